#include "app/TerminationSignals.h"
#include "common/ChildProcess.h"
#include "common/OpenGateControl.h"
#include "common/TestFiles.h"
#include "export/ExportFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace {

// The action the process takes on sig.
void (*actionOf(int sig))(int)
{
    struct sigaction current;
    sigaction(sig, nullptr, &current);
    return current.sa_handler;
}

// Sets sig's action for a scope.
class ScopedAction
{
public:
    ScopedAction(int sig, void (*handler)(int))
        : m_sig(sig)
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, &m_old);
    }
    ~ScopedAction() { sigaction(m_sig, &m_old, nullptr); }

private:
    int m_sig;
    struct sigaction m_old;
};

} // namespace

// A real process ended by SIGTERM, SIGINT or SIGHUP in the middle of an export: it
// must end in order, not die with a half-written file in the target. The
// test waits on states, never on time: the export worker is held (OpenGate,
// preloaded into the host) as it opens a piece in the middle of the second
// recording, the signal goes, and the worker is let go only once the program
// has asked it to drop that recording.
class tst_Termination : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void signalDuringExportEndsInOrder_data();
    void signalDuringExportEndsInOrder();
    void hangUpIgnoredAtStartStaysIgnored_data();
    void hangUpIgnoredAtStartStaysIgnored();

private:
    static QStringList hidden(const QStringList& files);
    static QStringList finished(const QStringList& files);
    QString logText(const QString& appDir) const;

    static constexpr const char* Account = "100000123";
    static constexpr qint64 FirstStartMs = 1691653415000LL;
    static constexpr qint64 SecondStartMs = FirstStartMs + 600000;

    QTemporaryDir m_dir;
    QString m_card;
    QString m_twins;
};

void tst_Termination::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_card = m_dir.path() + "/card";
    m_twins = m_dir.path() + "/twins";
    const QString maker = qEnvironmentVariable("RECORDCARD");
    QVERIFY(QFile::exists(maker));
    // One short recording, then two of the longest kind (30 s, 30 pieces of
    // 2.5 MB): the second one's join is still running when the signal comes,
    // even on a busy machine.
    const QList<QStringList> recordings{
        {"--count", "1", "--start-ms", QString::number(FirstStartMs)},
        {"--count", "60", "--start-ms", QString::number(SecondStartMs), "--piece-ms", "1000", "--width", "1280",
         "--height", "720", "--bitrate-k", "20000"},
    };
    for (const QStringList& extra : recordings) {
        QProcess p;
        p.start(maker, QStringList{"card", "--root", m_card, "--twins", m_twins, "--account", Account} + extra);
        QVERIFY(p.waitForFinished(300000));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, p.readAllStandardError().constData());
    }
}

QStringList tst_Termination::hidden(const QStringList& files)
{
    QStringList out;
    for (const QString& f : files)
        if (QFileInfo(f).fileName().startsWith('.'))
            out << f;
    return out;
}

QStringList tst_Termination::finished(const QStringList& files)
{
    QStringList out;
    for (const QString& f : files)
        if (!QFileInfo(f).fileName().startsWith('.') && f.endsWith(".mp4"))
            out << f;
    return out;
}

QString tst_Termination::logText(const QString& appDir) const
{
    return TestFiles::joinedText(appDir + "/log", {"*.log"});
}

void tst_Termination::signalDuringExportEndsInOrder_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void tst_Termination::signalDuringExportEndsInOrder()
{
    QFETCH(int, signalNumber);
    const QString run = m_dir.path() + "/" + QTest::currentDataTag();
    const QString appDir = run + "/app";
    const QString target = run + "/exported";
    QVERIFY(QDir().mkpath(appDir + "/log") && QDir().mkpath(target));

    // The gate: the piece ten seconds into the second recording.
    const QString gate = run + "/gate";
    QVERIFY(OpenGateControl::makeGate(gate));
    const QString heldPiece = QStringLiteral("/%1-1000-allday").arg(SecondStartMs + 10000);

    ChildProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LUMEVIA_TEST_VOLUMES", m_card + ":" + target);
    env.insert("TZ", "UTC");
    env.insert("LD_PRELOAD", qEnvironmentVariable("OPEN_GATE"));
    env.insert("OPEN_GATE_MATCH", heldPiece);
    env.insert("OPEN_GATE_DIR", gate);
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // As started from a terminal, even if this test was not.
    host.setDefaultSignals({signalNumber});
    host.start(qEnvironmentVariable("APP_TEST_BIN_DIR") + "/TerminateHost",
               {appDir, m_card, target, QString::fromLatin1(Account)});
    QVERIFY(host.waitForStarted());

    // The worker holds in the second recording: the first one is in place,
    // the second one's temporary file is being written.
    QVERIFY2(QTest::qWaitFor([&]() { return QFile::exists(gate + "/reached") || host.state() == QProcess::NotRunning; },
                             120000),
             "the export did not reach the held piece");
    QVERIFY2(host.state() == QProcess::Running, "the host ended before the held piece");
    const QStringList before = TestFiles::filesUnder(target);
    QCOMPARE(finished(before).size(), 1);
    QCOMPARE(hidden(before).size(), 1);
    QCOMPARE(::kill(pid_t(host.processId()), signalNumber), 0);

    // The program has asked the worker to drop the recording under way (the
    // line comes after the request); only then does the worker go on.
    QVERIFY2(QTest::qWaitFor(
                 [&]() {
                     return logText(appDir).contains("ExportRunner::abandon: the recording under way is dropped")
                            || host.state() == QProcess::NotRunning;
                 },
                 60000),
             qPrintable(logText(appDir).right(2000)));
    QVERIFY(QTest::qWaitFor(
        [&]() {
            // No reader yet (ENXIO): the worker is on its way into the gate.
            return OpenGateControl::openGate(OpenGateControl::releaseFifo(gate))
                   || host.state() == QProcess::NotRunning;
        },
        30000));

    QVERIFY(host.waitForFinished(60000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 128 + signalNumber);

    // The temporary file is gone; the finished file stays, whole.
    const QStringList after = TestFiles::filesUnder(target);
    QCOMPARE(after, finished(before));
    const QString twin = m_twins + QStringLiteral("/100023/20230810/%1-2000-allday.mp4").arg(FirstStartMs);
    QCOMPARE(ExportFixtures::compareWithTwins(target + "/" + after.first(), {twin}), QString());

    // The log holds everything up to the program's last line.
    const QString log = logText(appDir);
    QVERIFY2(log.contains(QStringLiteral("endOnTerminationSignal: signal %1").arg(signalNumber)),
             qPrintable(log.right(2000)));
    QVERIFY(log.contains("abandoned!"));
    QVERIFY2(log.endsWith(QStringLiteral("main: exit code %1\n").arg(128 + signalNumber)), qPrintable(log.right(500)));
}

void tst_Termination::hangUpIgnoredAtStartStaysIgnored_data()
{
    QTest::addColumn<bool>("ignoredAtStart");
    QTest::newRow("from a terminal") << false;
    QTest::newRow("nohup") << true;
}

// Started with SIGHUP ignored (nohup), the program is meant to outlive its
// terminal: SIGHUP stays ignored, also once the handling has gone, while
// SIGTERM and SIGINT are handled all the same.
void tst_Termination::hangUpIgnoredAtStartStaysIgnored()
{
    QFETCH(bool, ignoredAtStart);
    const ScopedAction atStart(SIGHUP, ignoredAtStart ? SIG_IGN : SIG_DFL);
    const ScopedAction term(SIGTERM, SIG_DFL);
    const ScopedAction interrupt(SIGINT, SIG_DFL);
    {
        TerminationSignals handling;
        QVERIFY(handling.isInstalled());
        for (int sig : {SIGTERM, SIGINT})
            QVERIFY(actionOf(sig) != SIG_DFL && actionOf(sig) != SIG_IGN);
        if (ignoredAtStart)
            QVERIFY(actionOf(SIGHUP) == SIG_IGN);
        else
            QVERIFY(actionOf(SIGHUP) == actionOf(SIGTERM));
    }
    for (int sig : {SIGTERM, SIGINT})
        QVERIFY(actionOf(sig) == SIG_DFL);
    QVERIFY(actionOf(SIGHUP) == (ignoredAtStart ? SIG_IGN : SIG_DFL));
}

QTEST_GUILESS_MAIN(tst_Termination)
#include "tst_Termination.moc"
