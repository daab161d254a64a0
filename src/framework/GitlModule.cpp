/*
 * Construction and listener registration pass straight to the delegate QObject that receives bus
 * events.
 */
#include "framework/GitlModule.h"

GitlModule::GitlModule(GitlEventBus* bus)
    : m_delegate(this, bus)
{
}

void GitlModule::listenToEvent(const QString& eventName, std::function<bool(GitlEvent&)> listener)
{
    m_delegate.listenToEvent(eventName, std::move(listener));
}
