#ifndef GITLEVENTBUS_H
#define GITLEVENTBUS_H

#include "framework/GitlEvent.h"

#include <QObject>
#include <QSharedPointer>

// The process-wide bus: every posted event reaches every module once, as one
// shared clone. Posts from the GUI thread are delivered synchronously, posts
// from other threads are queued to the GUI thread in order.
class GitlEventBus : public QObject
{
    Q_OBJECT
public:
    static GitlEventBus* getInstance();

public slots:
    void post(const GitlEvent& rcEvt);

signals:
    void eventTriggered(QSharedPointer<GitlEvent> pcEvt);

private:
    GitlEventBus() = default;
};

Q_DECLARE_METATYPE(QSharedPointer<GitlEvent>)

#endif // GITLEVENTBUS_H
