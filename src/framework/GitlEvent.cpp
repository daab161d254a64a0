/*
 * Events copy themselves through the virtual clone, and dispatch hands this object to a bus, which
 * posts a clone of it.
 */
#include "framework/GitlEvent.h"

#include "framework/GitlEventBus.h"

GitlEvent::GitlEvent(const QString& name)
    : m_name(name)
{
}

GitlEvent::~GitlEvent() = default;

GitlEvent* GitlEvent::clone() const
{
    return new GitlEvent(*this);
}

void GitlEvent::dispatch(GitlEventBus* bus)
{
    if (!bus)
        bus = GitlEventBus::getInstance();
    bus->post(*this);
}
