/*
 * Tests GitlFrontController, the singleton that maps command names to registered
 * GitlAbstractCommand subclasses by their meta-object. For each GitlIvkCmdEvt request it builds a
 * command, and on success it sends a reply that GitlView listeners receive by parameter name. The
 * command classes here record construction, destruction and execution in shared globals that
 * init() resets before each test, and initTestCase registers four of them once for the whole run.
 * The tests cover refused registrations and their log lines, replies on success only, nesting,
 * case sensitivity, dispatch from a worker thread, runAsync commands running off the GUI thread,
 * and stopping the controller's thread, which must run last.
 */
#include "common/LogCapture.h"
#include "framework/GitlAbstractCommand.h"
#include "framework/GitlFrontController.h"
#include "framework/GitlIvkCmdEvt.h"
#include "framework/GitlView.h"

#include <QtTest>

#include <atomic>
#include <memory>

namespace {
// Atomic, so counts stay consistent whichever thread constructs or destroys an EchoCommand.
std::atomic<int> g_constructed{0};
std::atomic<int> g_destroyed{0};
// Order of execute and handler steps, compared as a whole in the nesting and case tests.
QStringList g_trace;
} // namespace

class EchoCommand : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit EchoCommand(QObject* parent = nullptr)
        : GitlAbstractCommand(parent)
    {
        ++g_constructed;
    }
    ~EchoCommand() override { ++g_destroyed; }
    // Copies param_value into the reply as view_echo, the name views listen for. Without
    // param_value, the reply carries only what the controller adds.
    bool execute(GitlEventParams& request, GitlEventParams& reply) override
    {
        g_trace << "echo";
        if (request.hasParameter("param_value"))
            reply.setParameter("view_echo", request.getParameter("param_value"));
        return true;
    }
};

class SilentCommand : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit SilentCommand(QObject* parent = nullptr)
        : GitlAbstractCommand(parent)
    {
    }
    // Writes to the reply but returns false, so the test can show that a failed command sends no
    // reply at all.
    bool execute(GitlEventParams&, GitlEventParams& reply) override
    {
        reply.setParameter("view_silent", 1);
        return false;
    }
};

// Its reply triggers a view handler that dispatches a second request, so the test can see the
// inner request finish before the outer one logs success.
class NestingCommand : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit NestingCommand(QObject* parent = nullptr)
        : GitlAbstractCommand(parent)
    {
    }
    bool execute(GitlEventParams&, GitlEventParams& reply) override
    {
        g_trace << "outer";
        reply.setParameter("view_outer", 1);
        return true;
    }
};

// Has no Q_INVOKABLE constructor, so registration succeeds but the controller cannot build it when
// a request arrives.
class NotInvokableCommand : public GitlAbstractCommand
{
    Q_OBJECT
public:
    explicit NotInvokableCommand(QObject* parent = nullptr)
        : GitlAbstractCommand(parent)
    {
    }
};

// Has no Q_OBJECT, so its staticMetaObject is the base class's, and registration reports it as the
// abstract GitlAbstractCommand.
class ForgotQObjectCommand : public GitlAbstractCommand
{
public:
    using GitlAbstractCommand::GitlAbstractCommand;
};

class AsyncCommand : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit AsyncCommand(QObject* parent = nullptr)
        : GitlAbstractCommand(parent)
    {
        // runAsync makes the controller run execute away from the GUI thread, and param_on_gui in
        // the reply lets the test confirm that.
        runAsync = true;
    }
    bool execute(GitlEventParams& request, GitlEventParams& reply) override
    {
        reply.setParameter("view_async", request.getParameter("param_n"));
        reply.setParameter("param_on_gui", QThread::currentThread() == qApp->thread());
        return true;
    }
};

class tst_GitlFrontController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void registrationRefusals();
    void unregisteredNameWarnsOnce();
    void replySentOnlyOnSuccessWithCommandName();
    void constructedTwicePerRequest();
    void nestedDispatchCompletesFirst();
    void namesAreCaseSensitive();
    void notInvokableClassIsReported();
    void workerDispatchRunsLaterInGuiThread();
    void asyncCommandRunsOnControllerThread();
    // Last: the thread does not start again.
    void stopEndsTheThreadAndDropsLaterQueuedRequests();

private:
    // The singleton instance, not owned by the test and set once in initTestCase.
    GitlFrontController* fc = nullptr;
};

void tst_GitlFrontController::initTestCase()
{
    fc = GitlFrontController::getInstance();
    QCOMPARE(GitlFrontController::getInstance(), fc);
    QVERIFY(fc->isRunning());
    QVERIFY(fc->registerCommand("command_echo", &EchoCommand::staticMetaObject));
    QVERIFY(fc->registerCommand("command_silent", &SilentCommand::staticMetaObject));
    QVERIFY(fc->registerCommand("command_outer", &NestingCommand::staticMetaObject));
    QVERIFY(fc->registerCommand("command_async", &AsyncCommand::staticMetaObject));
}

// Runs before every test function so counts and traces start from zero.
void tst_GitlFrontController::init()
{
    g_constructed = 0;
    g_destroyed = 0;
    g_trace.clear();
}

void tst_GitlFrontController::registrationRefusals()
{
    LogCapture log;
    // A duplicate name must fail even with a different class, logging exactly one critical line.
    QVERIFY(!fc->registerCommand("command_echo", &SilentCommand::staticMetaObject));
    QCOMPARE(log.count("command_echo Register Fail! Duplicated command name!", QtCriticalMsg), 1);

    QVERIFY(!fc->registerCommand("command_abstract", &GitlAbstractCommand::staticMetaObject));
    QVERIFY(!fc->registerCommand("command_forgot", &ForgotQObjectCommand::staticMetaObject));
    QCOMPARE(log.count("Trying to register name 'command_forgot' for abstract class 'GitlAbstractCommand'! "
                       "You may miss the Q_OBJECT marco for the derived class of 'GitlAbstractCommand'",
                       QtCriticalMsg),
             1);

    // The first registration stays.
    GitlView v;
    QVariant echoed;
    v.listen("view_echo", [&](GitlUpdateUIEvt& e) { echoed = e.getParameter("view_echo"); });
    GitlIvkCmdEvt req("command_echo");
    req.setParameter("param_value", 9);
    req.dispatch();
    QCOMPARE(echoed.toInt(), 9);

    LogCapture ok;
    QVERIFY(fc->registerCommand("command_echo_again", &EchoCommand::staticMetaObject));
    // Success is logged with the class name, not the command name.
    QCOMPARE(ok.count("EchoCommand Register Success!", QtDebugMsg), 1);
}

void tst_GitlFrontController::unregisteredNameWarnsOnce()
{
    LogCapture log;
    int hits = 0;
    GitlView v;
    v.listen("command_name", [&](GitlUpdateUIEvt&) { ++hits; });
    GitlIvkCmdEvt("command_nobody").dispatch();
    // The empty name gets the same warning with nothing after the prefix.
    GitlIvkCmdEvt("").dispatch();
    QCOMPARE(log.count("No matched command name found. command_nobody", QtWarningMsg), 1);
    QCOMPARE(log.count("No matched command name found. ", QtWarningMsg), 1);
    // The reply listener never fires for a name that has no registered command.
    QCOMPARE(hits, 0);
}

void tst_GitlFrontController::replySentOnlyOnSuccessWithCommandName()
{
    LogCapture log;
    QList<QVariantMap> replies;
    GitlView v;
    v.listen("command_name", [&](GitlUpdateUIEvt& e) { replies << QVariantMap(e.getParameters().values()); });

    GitlIvkCmdEvt req("command_echo");
    req.setParameter("param_unrelated", 1);
    req.dispatch();
    QCOMPARE(replies.size(), 1);
    // Only command_name: the request's own parameters are not copied.
    QCOMPARE(replies.at(0), QVariantMap({{"command_name", "command_echo"}}));
    QCOMPARE(log.count("EchoCommand Execution Success!", QtDebugMsg), 1);

    GitlIvkCmdEvt("command_silent").dispatch();
    // Still 1: SilentCommand returned false, so its reply, view_silent included, is never sent.
    QCOMPARE(replies.size(), 1);
    QCOMPARE(log.count("GitlFrontController::onCommandRequestArrive \"SilentCommand Execution Failed!\"", QtDebugMsg),
             1);
}

void tst_GitlFrontController::constructedTwicePerRequest()
{
    GitlIvkCmdEvt("command_echo").dispatch();
    // Each request builds EchoCommand twice and destroys both before dispatch returns, so both
    // counts rise by two per request.
    QCOMPARE(g_constructed.load(), 2);
    QCOMPARE(g_destroyed.load(), 2);
    GitlIvkCmdEvt("command_echo").dispatch();
    QCOMPARE(g_constructed.load(), 4);
    QCOMPARE(g_destroyed.load(), 4);
}

void tst_GitlFrontController::nestedDispatchCompletesFirst()
{
    LogCapture log;
    GitlView v;
    v.listen("view_outer", [&](GitlUpdateUIEvt&) {
        g_trace << "outer-handler-before";
        GitlIvkCmdEvt inner("command_echo");
        inner.setParameter("param_value", 1);
        inner.dispatch();
        g_trace << "outer-handler-after";
    });
    v.listen("view_echo", [&](GitlUpdateUIEvt&) { g_trace << "echo-handler"; });
    GitlIvkCmdEvt("command_outer").dispatch();
    // The inner request runs through execute and its handler inside the outer handler, before
    // outer-handler-after, so nested dispatch is synchronous.
    QCOMPARE(g_trace, QStringList({"outer", "outer-handler-before", "echo", "echo-handler", "outer-handler-after"}));
    // Success lines follow the handlers of their own reply.
    const QStringList lines = log.texts();
    QVERIFY(lines.indexOf("EchoCommand Execution Success!") < lines.indexOf("NestingCommand Execution Success!"));
}

void tst_GitlFrontController::namesAreCaseSensitive()
{
    LogCapture log;
    GitlIvkCmdEvt("COMMAND_ECHO").dispatch();
    QCOMPARE(log.count("No matched command name found. COMMAND_ECHO", QtWarningMsg), 1);
    QCOMPARE(g_trace, QStringList());
}

void tst_GitlFrontController::notInvokableClassIsReported()
{
    LogCapture log;
    QVERIFY(fc->registerCommand("command_not_invokable", &NotInvokableCommand::staticMetaObject));
    GitlIvkCmdEvt("command_not_invokable").dispatch();
    QCOMPARE(log.count("Unable to create command class 'NotInvokableCommand'! "
                       "Please ensure the constructor have Q_INVOKABLE macro.",
                       QtCriticalMsg),
             1);
}

void tst_GitlFrontController::workerDispatchRunsLaterInGuiThread()
{
    QList<QThread*> handlerThreads;
    GitlView v;
    v.listen("view_echo", [&](GitlUpdateUIEvt&) { handlerThreads << QThread::currentThread(); });
    std::unique_ptr<QThread> worker(QThread::create([] {
        GitlIvkCmdEvt req("command_echo");
        req.setParameter("param_value", 1);
        req.dispatch();
    }));
    worker->start();
    worker->wait();
    // The worker has finished, yet no handler has run: the reply waits for this thread's event
    // loop, which QTRY_COMPARE then spins.
    QVERIFY(handlerThreads.isEmpty());
    QTRY_COMPARE(handlerThreads.size(), 1);
    QCOMPARE(handlerThreads.at(0), QThread::currentThread());
}

void tst_GitlFrontController::asyncCommandRunsOnControllerThread()
{
    QList<int> order;
    bool onGui = true;
    GitlView v;
    v.listen("view_async", [&](GitlUpdateUIEvt& e) {
        order << e.getParameter("view_async").toInt();
        onGui = onGui && e.getParameter("param_on_gui").toBool();
    });
    // Three requests are dispatched back to back, and the replies must still arrive in order 1, 2,
    // 3 even though execute runs off the GUI thread.
    for (int n = 1; n <= 3; ++n) {
        GitlIvkCmdEvt req("command_async");
        req.setParameter("param_n", n);
        req.dispatch();
    }
    QTRY_COMPARE(order, QList<int>({1, 2, 3}));
    // onGui starts true and is ANDed with each reply's flag, so it is false once any execute ran
    // off the GUI thread.
    QVERIFY(!onGui);
}

// At shut-down the controller's thread is stopped and joined before the
// application object goes; commands that run in the caller's thread still run.
void tst_GitlFrontController::stopEndsTheThreadAndDropsLaterQueuedRequests()
{
    QVERIFY(fc->isRunning());
    // Returns true once the controller's thread has ended within the given wait.
    QVERIFY(GitlFrontController::stopInstance(5000));
    QVERIFY(fc->isFinished());
    // A second stop finds nothing to do.
    QVERIFY(GitlFrontController::stopInstance(0));

    QList<int> async;
    int echoes = 0;
    GitlView v;
    v.listen("view_async", [&](GitlUpdateUIEvt& e) { async << e.getParameter("view_async").toInt(); });
    v.listen("view_echo", [&](GitlUpdateUIEvt&) { ++echoes; });
    // ignoreMessage both silences and requires this warning, so the test fails unless the async
    // request is dropped with exactly this text.
    QTest::ignoreMessage(QtWarningMsg, "command_async dropped: the controller's thread has stopped");
    GitlIvkCmdEvt queued("command_async");
    queued.setParameter("param_n", 7);
    queued.dispatch();
    GitlIvkCmdEvt echo("command_echo");
    echo.setParameter("param_value", 1);
    echo.dispatch();
    // command_echo runs in the caller's thread, so it still replies synchronously after the stop.
    QCOMPARE(echoes, 1);
    // Dropped at once (the warning above), so nothing is left to arrive.
    QCoreApplication::processEvents();
    QVERIFY(async.isEmpty());
}

QTEST_GUILESS_MAIN(tst_GitlFrontController)
#include "tst_GitlFrontController.moc"
