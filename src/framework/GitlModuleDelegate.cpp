#include "framework/GitlModuleDelegate.h"

GitlModuleDelegate::GitlModuleDelegate(GitlModule* owner, GitlEventBus* bus)
    : QObject(nullptr)
    , m_name("undefined_module_name")
    , m_bus(bus ? bus : GitlEventBus::getInstance())
    , m_owner(owner)
{
    qRegisterMetaType<QSharedPointer<GitlEvent>>("QSharedPointer<GitlEvent>");
    connect(m_bus, &GitlEventBus::eventTriggered, this, &GitlModuleDelegate::detonate, Qt::AutoConnection);
}

void GitlModuleDelegate::listenToEvent(const QString& eventName, std::function<bool(GitlEvent&)> listener)
{
    m_listeners[eventName] = std::move(listener);
}

bool GitlModuleDelegate::detonate(QSharedPointer<GitlEvent> pcEvt)
{
    const auto it = m_listeners.find(pcEvt->getEventName());
    if (it == m_listeners.end())
        return true;
    // A copy, so a listener that re-registers itself cannot pull the function
    // out from under the running call.
    const auto listener = it->second;
    listener(*pcEvt);
    return true;
}
