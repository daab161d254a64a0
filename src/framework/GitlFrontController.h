#ifndef GITLFRONTCONTROLLER_H
#define GITLFRONTCONTROLLER_H

#include "framework/GitlIvkCmdEvt.h"
#include "framework/GitlModule.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QRecursiveMutex>
#include <QThread>
#include <QWaitCondition>

class GitlAbstractCommand;

// Runs command classes registered by name. Commands that do not ask to run
// asynchronously (all of them) run inside the delivery of their request; the
// recursive execution lock lets a command or a handler dispatch another
// command and have it finish first.
class GitlFrontController : public GitlModule, public QThread
{
public:
    static GitlFrontController* getInstance();

    bool registerCommand(QString name, const QMetaObject* meta);

    virtual bool receiveCommandEvent(GitlEvent& evt);
    virtual void onCommandRequestArrive(GitlIvkCmdEvt& req);

    static const int MaxPending = 1000;

protected:
    void run() override;

private:
    GitlFrontController();
    GitlAbstractCommand* createCommand(const QMetaObject* meta) const;

    QHash<QString, const QMetaObject*> m_registry;
    QList<GitlEvent*> m_queue;
    QMutex m_queueMutex;
    QWaitCondition m_notEmpty;
    QWaitCondition m_notFull;
    int m_maxPending = MaxPending;
    QRecursiveMutex m_executionMutex;
};

#endif // GITLFRONTCONTROLLER_H
