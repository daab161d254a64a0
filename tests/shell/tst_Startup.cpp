#include "common/ChildProcess.h"
#include "common/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>

namespace {

// The program as a shell with "ulimit -f" starts it: SIGXFSZ at its default,
// whatever this test ignores.
class LimitedProcess : public ChildProcess
{
public:
    explicit LimitedProcess(rlim_t fileSizeLimit)
        : m_fileSizeLimit(fileSizeLimit)
    {
        if (m_fileSizeLimit != RLIM_INFINITY)
            setDefaultSignals({SIGXFSZ});
    }

protected:
    void setupChildProcess() override
    {
        ChildProcess::setupChildProcess();
        if (m_fileSizeLimit == RLIM_INFINITY)
            return;
        const struct rlimit limit = {m_fileSizeLimit, m_fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }

private:
    const rlim_t m_fileSizeLimit;
};

} // namespace

// The program, copied into a temporary folder, started from another working
// directory.
class tst_Startup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void firstStartCreatesFoldersAndStores();
    void secondStartKeepsStores();
    void fileSizeLimitEndsNothing();
    void noDisplayEndsWithOneLine_data();
    void noDisplayEndsWithOneLine();

private:
    struct Run
    {
        bool ended = false;   // ended by itself, with exitCode
        bool waiting = false; // showed its log-in window and waited for the user
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // fileSizeLimit: the program's limit on the size of the files it writes.
    Run runProgram(rlim_t fileSizeLimit = RLIM_INFINITY);
    QString logText() const;
    void checkRunEndedWell(const Run& run);
    QStringList tablesOf(const QString& file);
    // Copies the program and its libraries into dir.
    static bool copyProgram(const QString& dir);

    QTemporaryDir m_root;
    QString m_appDir;
    QString m_cwd;
};

void tst_Startup::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_appDir = m_root.path() + "/app";
    m_cwd = m_root.path() + "/elsewhere";
    QVERIFY(QDir().mkpath(m_appDir) && QDir().mkpath(m_cwd) && QDir().mkpath(m_root.path() + "/runtime"));
    QFile::setPermissions(m_root.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(copyProgram(m_appDir));
}

bool tst_Startup::copyProgram(const QString& dir)
{
    const QString bin = qEnvironmentVariable("APP_BIN_DIR");
    for (const QString& name : QDir(bin).entryList(QStringList() << "LumeviaExport"
                                                                 << "*.so*",
                                                   QDir::Files))
        if (!QFile::copy(bin + "/" + name, dir + "/" + name))
            return false;
    return QFile::setPermissions(dir + "/LumeviaExport", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

tst_Startup::Run tst_Startup::runProgram(rlim_t fileSizeLimit)
{
    LimitedProcess p(fileSizeLimit);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", m_root.path() + "/runtime");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_cwd);
    p.start(m_appDir + "/LumeviaExport", QStringList());
    Run run;
    // The program either ends by itself or shows its log-in window and waits
    // for the user ("login.showEnd"); one that does neither within the limit
    // hangs, and the run counts as failed.
    QElapsedTimer timer;
    timer.start();
    while (p.state() != QProcess::NotRunning && !run.err.contains("login.showEnd") && timer.elapsed() < 60000) {
        p.waitForReadyRead(100);
        run.err += p.readAllStandardError();
    }
    if (p.state() == QProcess::NotRunning) {
        run.ended = true;
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    } else {
        run.waiting = run.err.contains("login.showEnd");
        // A waiting program writes its log within moments; it is ended only
        // once the start-up lines are there.
        // (The caller checks the log itself.)
        if (run.waiting)
            static_cast<void>(
                QTest::qWaitFor([this] { return logText().contains("]AccountSqlModel::openDb: dbFile="); }, 10000));
        p.terminate();
        if (!p.waitForFinished(10000))
            p.kill();
        p.waitForFinished(5000);
    }
    run.out = p.readAllStandardOutput();
    run.err += p.readAllStandardError();
    return run;
}

// The text of every log file the program wrote, in name order.
QString tst_Startup::logText() const
{
    QString text;
    QDir log(m_appDir + "/log");
    for (const QString& name : log.entryList(QStringList() << "*.log", QDir::Files, QDir::Name))
        text += QString::fromUtf8(TestFiles::readAll(log.filePath(name)));
    return text;
}

QStringList tst_Startup::tablesOf(const QString& file)
{
    QStringList tables;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery q("select name from sqlite_master where type='table' and name not like 'sqlite_%'", db);
            while (q.next())
                tables << q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("inspect");
    return tables;
}

void tst_Startup::checkRunEndedWell(const Run& run)
{
    QVERIFY2(run.ended || run.waiting, "the program hung");
    if (run.ended)
        QCOMPARE(run.exitCode, 0);
}

void tst_Startup::firstStartCreatesFoldersAndStores()
{
    const Run run = runProgram();
    checkRunEndedWell(run);
    if (QTest::currentTestFailed())
        return;

    for (const char* folder : {"log", "crash", "configs/alarm", "configs/serverPush", "configs/account",
                               "configs/videoImg", "configs/sqlData"})
        QVERIFY2(QFileInfo(m_appDir + "/" + folder).isDir(), folder);
    QCOMPARE(tablesOf(m_appDir + "/configs/sqlData/commSql.db"), QStringList{"LanDeviceTable"});
    QCOMPARE(tablesOf(m_appDir + "/configs/account/accountSql.db"), QStringList{"userAccountPasswrdTable"});
    QCOMPARE(tablesOf(m_appDir + "/configs/alarm/alarmSql.db"), QStringList{"alarmTable"});
    QCOMPARE(QDir(m_cwd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

    // The logger's handler saw the start-up: registrations first, then the stores.
    const QString err = QString::fromUtf8(run.err);
    const int registered = err.indexOf("]GetMainVideoViewConfController Register Success!\n");
    const int alarm = err.indexOf("]AlarmSqlModel::openDb: dbFile=" + m_appDir
                                  + "/configs/alarm/alarmSql.db success\n");
    const int comm = err.indexOf("]CommSqlModel::OpenDataBase " + m_appDir
                                 + "/configs/sqlData/commSql.db open success!\n");
    const int account = err.indexOf("]AccountSqlModel::openDb: dbFile=" + m_appDir
                                    + "/configs/account/accountSql.db success\n");
    QVERIFY2(registered > 0 && registered < alarm && alarm < comm && comm < account, run.err.constData());
    QCOMPARE(err.count(" Register Success!\n"), 14);

    // The same lines reach the log file, all of them, in the same order.
    const QString log = logText();
    const int logRegistered = log.indexOf("]GetMainVideoViewConfController Register Success!\n");
    const int logAccount = log.indexOf("]AccountSqlModel::openDb: dbFile=" + m_appDir
                                       + "/configs/account/accountSql.db success\n");
    QVERIFY2(logRegistered > 0 && logRegistered < logAccount, qPrintable(log));
    QCOMPARE(log.count(" Register Success!\n"), 14);
}

void tst_Startup::secondStartKeepsStores()
{
    const QByteArray before = TestFiles::readAll(m_appDir + "/configs/account/accountSql.db");
    QVERIFY(!before.isEmpty());
    const Run run = runProgram();
    checkRunEndedWell(run);
    QCOMPARE(TestFiles::readAll(m_appDir + "/configs/account/accountSql.db"), before);
    QVERIFY(run.err.contains("AccountSqlModel::openDb: dbFile="));
    QCOMPARE(QDir(m_cwd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void tst_Startup::fileSizeLimitEndsNothing()
{
    // Every file the program writes is at a limit of one byte: each write
    // fails, as on a full disk, and none ends the program (SIGXFSZ would, at
    // its lock file or its log).
    const Run run = runProgram(1);
    QVERIFY2(run.waiting,
             qPrintable(QStringLiteral("ended with %1: %2").arg(run.exitCode).arg(QString::fromUtf8(run.err))));
}

void tst_Startup::noDisplayEndsWithOneLine_data()
{
    QTest::addColumn<bool>("displaySet");
    QTest::newRow("DISPLAY not set") << false;
    // A name without a colon: refused at once, no host is looked up.
    QTest::newRow("DISPLAY unreachable") << true;
}

void tst_Startup::noDisplayEndsWithOneLine()
{
    QFETCH(bool, displaySet);
    // A copy of its own, beside a stand-in crash notice that records that it
    // ran, started from a folder with a crash folder of its own.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString appDir = root.path() + "/app";
    const QString cwd = root.path() + "/elsewhere";
    QVERIFY(QDir().mkpath(appDir + "/crash") && QDir().mkpath(cwd + "/crash"));
    QVERIFY(copyProgram(appDir));
    QFile notice(appDir + "/LumeviaCrashNotice");
    QVERIFY(notice.open(QIODevice::WriteOnly));
    notice.write("#!/bin/sh\n: > \"$(dirname \"$0\")/notice-ran\"\n");
    notice.close();
    QVERIFY(notice.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    ChildProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    const QByteArray display = (root.path() + "/no-display").toUtf8();
    if (displaySet)
        env.insert("DISPLAY", QString::fromUtf8(display));
    env.insert("XDG_RUNTIME_DIR", m_root.path() + "/runtime");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    // The program's standard output runs through cat, so the shell ends only
    // when every holder of that pipe has closed it: a crash notice the
    // program started inherits it, and has run by then.
    p.start("/bin/sh", {"-c", "ulimit -c 0; { \"$0\"; echo \"exit $?\"; } | cat", appDir + "/LumeviaExport"});
    QVERIFY(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();

    // A normal exit; the shell shows a signal as 128 + its number.
    QVERIFY2(out.endsWith("exit 1\n"), (out + err).constData());
    const QByteArray reason = displaySet ? "DISPLAY is \"" + display + "\"" : QByteArray("DISPLAY is not set");
    const QByteArray line = "LumeviaExport: no display can be reached (" + reason
                            + "): start it in a graphical session\n";
    QVERIFY2(err.count(line) == 1, err.constData());
    QVERIFY(!QFile::exists(appDir + "/crash/crash.dmp"));
    QVERIFY(!QFile::exists(cwd + "/crash/crash.dmp"));
    QVERIFY(!QFile::exists(appDir + "/notice-ran"));
}

QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_Startup.moc"
