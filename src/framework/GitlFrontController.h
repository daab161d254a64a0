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
// command and have it finish first. Its thread runs until stopInstance().
class GitlFrontController : public GitlModule, public QThread
{
public:
    static GitlFrontController* getInstance();

    // Ends the controller's thread, if there is a controller, and waits for it
    // (at shut-down, before the application object goes): a request under way
    // there finishes, queued ones are dropped unexecuted, and later ones that
    // ask for the thread are dropped with a warning. Commands that run in the
    // caller's thread (all of them) go on working. False when the thread did
    // not end within waitMs.
    static bool stopInstance(int waitMs = 10000);

    bool registerCommand(QString name, const QMetaObject* meta);

    virtual bool receiveCommandEvent(GitlEvent& evt);
    virtual void onCommandRequestArrive(GitlIvkCmdEvt& req);

    static const int MaxPending = 1000;

protected:
    void run() override;

private:
    GitlFrontController();
    static GitlFrontController* instance(bool create);
    GitlAbstractCommand* createCommand(const QMetaObject* meta) const;

    QHash<QString, const QMetaObject*> m_registry;
    QList<GitlEvent*> m_queue;
    QMutex m_queueMutex;
    QWaitCondition m_notEmpty;
    QWaitCondition m_notFull;
    int m_maxPending = MaxPending;
    // Set by stopInstance under m_queueMutex: the thread leaves its loop.
    bool m_stopping = false;
    QRecursiveMutex m_executionMutex;
};

#endif // GITLFRONTCONTROLLER_H
