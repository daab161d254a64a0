/*
 * A singleton that maps command names to meta-objects and receives command requests from the bus.
 * Each request is either executed at once or queued as a clone for the controller's own thread.
 * receiveCommandEvent builds a throwaway instance only to read runAsync; onCommandRequestArrive
 * builds a fresh one, runs it under the recursive execution lock and dispatches the reply on
 * success. The queue is bounded by m_maxPending: posters wait on m_notFull, the thread waits on
 * m_notEmpty, and stopInstance sets m_stopping and wakes both.
 */
#include "framework/GitlFrontController.h"

#include "framework/GitlAbstractCommand.h"
#include "framework/GitlUpdateUIEvt.h"
#include "platform/ThreadSignalStack.h"

#include <QDebug>
#include <QMutexLocker>

#include <cstdio>
#include <memory>

GitlFrontController* GitlFrontController::getInstance()
{
    return instance(true);
}

// The mutex makes creation happen once even when threads race; create false lets stopInstance look
// without building a controller.
GitlFrontController* GitlFrontController::instance(bool create)
{
    static QMutex mutex;
    static GitlFrontController* instance = nullptr;
    QMutexLocker locker(&mutex);
    if (!instance && create)
        instance = new GitlFrontController();
    return instance;
}

bool GitlFrontController::stopInstance(int waitMs)
{
    GitlFrontController* controller = instance(false);
    if (!controller)
        return true;
    {
        QMutexLocker locker(&controller->m_queueMutex);
        controller->m_stopping = true;
        // The queue owns its clones, so they are deleted here rather than dropped.
        qDeleteAll(controller->m_queue);
        controller->m_queue.clear();
    }
    // Both are woken so the thread and any poster blocked on a full queue see m_stopping and leave
    // their waits.
    controller->m_notEmpty.wakeAll();
    controller->m_notFull.wakeAll();
    return controller->wait(QDeadlineTimer(waitMs));
}

GitlFrontController::GitlFrontController()
    : GitlModule(nullptr)
    , QThread(nullptr)
{
    listenToEvent(QString::fromLatin1(GitlIvkCmdEvt::EventName),
                  [this](GitlEvent& evt) { return receiveCommandEvent(evt); });
    start(QThread::InheritPriority);
}

bool GitlFrontController::registerCommand(QString name, const QMetaObject* meta)
{
    // A duplicate name fails rather than replacing the earlier registration.
    if (m_registry.contains(name)) {
        qCritical("%s", qPrintable(QString("%1 Register Fail! Duplicated command name!").arg(name)));
        return false;
    }
    const QString abstractName = QString::fromLatin1(GitlAbstractCommand::staticMetaObject.className());
    // A subclass without Q_OBJECT reports the base's class name, so that name is refused like a
    // null meta-object.
    if (!meta || QString::fromLatin1(meta->className()) == abstractName) {
        qCritical("%s", qPrintable(QString("Trying to register name '%1' for abstract class '%2'! "
                                           "You may miss the Q_OBJECT marco for the derived class of '%3'")
                                       .arg(name, abstractName, abstractName)));
        return false;
    }
    m_registry.insert(name, meta);
    qDebug("%s", qPrintable(QString("%1 Register Success!").arg(QString::fromLatin1(meta->className()))));
    return true;
}

GitlAbstractCommand* GitlFrontController::createCommand(const QMetaObject* meta) const
{
    // newInstance needs a Q_INVOKABLE constructor; an object that is not a command is deleted and
    // null is returned.
    QObject* obj = meta->newInstance();
    auto* cmd = qobject_cast<GitlAbstractCommand*>(obj);
    if (!cmd) {
        delete obj;
        qCritical("%s", qPrintable(QString("Unable to create command class '%1'! "
                                           "Please ensure the constructor have Q_INVOKABLE macro.")
                                       .arg(QString::fromLatin1(meta->className()))));
    }
    return cmd;
}

bool GitlFrontController::receiveCommandEvent(GitlEvent& evt)
{
    auto* req = dynamic_cast<GitlIvkCmdEvt*>(&evt);
    if (!req)
        return true;
    const QString name = req->getCommandName();
    const QMetaObject* meta = m_registry.value(name, nullptr);
    if (!meta) {
        qWarning("%s", qPrintable(QString("No matched command name found. %1").arg(name)));
        return true;
    }

    // This instance is read only for runAsync and is destroyed on return; execution builds another
    // one.
    std::unique_ptr<GitlAbstractCommand> probe(createCommand(meta));
    if (!probe)
        return true;

    if (!probe->runAsync) {
        onCommandRequestArrive(*req);
    } else {
        QMutexLocker locker(&m_queueMutex);
        // With m_maxPending requests waiting, the poster blocks until the thread takes one or a
        // stop is requested.
        if (m_queue.size() >= m_maxPending && !m_stopping) {
            std::fputs("Too Many Events Pending...Waiting...\n", stderr);
            while (m_queue.size() >= m_maxPending && !m_stopping)
                m_notFull.wait(&m_queueMutex);
            std::fputs("Event Queue Not Full...Moving on...\n", stderr);
        }
        if (m_stopping) {
            // Nobody would take it: the thread has ended or is ending.
            qWarning("%s", qPrintable(QString("%1 dropped: the controller's thread has stopped").arg(name)));
            return true;
        }
        // The delivered event is shared and released after delivery, so the queue keeps its own
        // clone.
        m_queue.append(evt.clone());
        locker.unlock();
        m_notEmpty.wakeAll();
    }
    return true;
}

void GitlFrontController::onCommandRequestArrive(GitlIvkCmdEvt& req)
{
    // Recursive, so a command that synchronously dispatches another command in this thread
    // re-enters without deadlock; other threads execute one at a time.
    QMutexLocker locker(&m_executionMutex);

    // The reply carries the command name, so a view can listen for "command_name".
    GitlUpdateUIEvt reply;
    reply.setParameter("command_name", req.getCommandName());

    const QMetaObject* meta = m_registry.value(req.getCommandName(), nullptr);
    if (!meta) {
        qWarning("%s", qPrintable(QString("No matched command name found. %1").arg(req.getCommandName())));
        return;
    }
    std::unique_ptr<GitlAbstractCommand> cmd(createCommand(meta));
    if (!cmd)
        return;

    const QString className = QString::fromLatin1(meta->className());
    // The command reads the request's parameters and fills the reply's.
    const bool ok = cmd->execute(req.getParameters(), reply.getParameters());
    if (ok) {
        reply.dispatch();
        qDebug("%s", qPrintable(QString("%1 Execution Success!").arg(className)));
    } else {
        qDebug() << "GitlFrontController::onCommandRequestArrive" << QString("%1 Execution Failed!").arg(className);
    }
}

void GitlFrontController::run()
{
    ThreadSignalStack signalStack;
    for (;;) {
        QMutexLocker locker(&m_queueMutex);
        while (m_queue.isEmpty() && !m_stopping)
            m_notEmpty.wait(&m_queueMutex);
        // stopInstance empties the queue as it sets the flag.
        if (m_stopping)
            return;
        // Taken under the lock, the event is then owned here and deleted after it runs.
        std::unique_ptr<GitlEvent> evt(m_queue.takeFirst());
        locker.unlock();
        // A slot is now free, so a poster blocked on a full queue may go on.
        m_notFull.wakeAll();
        if (auto* req = dynamic_cast<GitlIvkCmdEvt*>(evt.get()))
            onCommandRequestArrive(*req);
    }
}
