/*
 * One lazily created bus per process; post wraps a clone in a shared pointer and emits it to every
 * connected delegate.
 */
#include "framework/GitlEventBus.h"

#include <QMutex>
#include <QMutexLocker>

GitlEventBus* GitlEventBus::getInstance()
{
    static QMutex mutex;
    static GitlEventBus* instance = nullptr;
    QMutexLocker locker(&mutex);
    if (!instance)
        instance = new GitlEventBus();
    return instance;
}

void GitlEventBus::post(const GitlEvent& rcEvt)
{
    QSharedPointer<GitlEvent> shared(rcEvt.clone());
    emit eventTriggered(shared);
}
