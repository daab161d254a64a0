#include "common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// A host program that installs the program's crash-dump filter faults; it is
// copied into a temporary folder beside a stand-in notice program that records
// the text it was asked to show.
class tst_CrashHandler : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void dumpAfterFatalSignal_data();
    void dumpAfterFatalSignal();
    void secondCrashReplacesDump();
    void dumpInProgramFolderFromAnyWorkingDirectory();
    void missingCrashFolderStillEnds();

private:
    // Runs the host through a shell so that its wait status comes back as $?;
    // from the host's own folder unless workingDir is given.
    int runHost(const QString& mode, const QString& where = QString(), const QString& workingDir = QString());
    QByteArray dump() const;

    QTemporaryDir m_dir;
    QString m_host;
};

void tst_CrashHandler::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_host = m_dir.path() + "/CrashHost";
    QVERIFY(QFile::copy(qEnvironmentVariable("APP_TEST_BIN_DIR") + "/CrashHost", m_host));
    QFile::setPermissions(m_host, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString notice = m_dir.path() + "/LumeviaCrashNotice";
    QFile script(notice);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/notice.txt\"\n");
    script.close();
    QFile::setPermissions(notice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(QDir(m_dir.path()).mkpath("crash"));
}

int tst_CrashHandler::runHost(const QString& mode, const QString& where, const QString& workingDir)
{
    QProcess p;
    p.setWorkingDirectory(workingDir.isEmpty() ? m_dir.path() : workingDir);
    p.start("/bin/sh", {"-c", "ulimit -c 0; \"$0\" \"$1\" \"$2\"; echo $?", m_host, mode, where});
    if (!p.waitForFinished(60000))
        return -1;
    return p.readAllStandardOutput().trimmed().toInt();
}

QByteArray tst_CrashHandler::dump() const
{
    return TestFiles::readAll(m_dir.path() + "/crash/crash.dmp");
}

void tst_CrashHandler::dumpAfterFatalSignal_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("segv") << "segv"
                          << "" << 11 << QByteArray("signal: 11 (SIGSEGV)\n");
    QTest::newRow("abort") << "abort"
                           << "" << 6 << QByteArray("signal: 6 (SIGABRT)\n");
    QTest::newRow("fpe") << "fpe"
                         << "" << 8 << QByteArray("signal: 8 (SIGFPE)\n");
    QTest::newRow("ill") << "ill"
                         << "" << 4 << QByteArray("signal: 4 (SIGILL)\n");
    QTest::newRow("bus") << "bus"
                         << "" << 7 << QByteArray("signal: 7 (SIGBUS)\n");
    QTest::newRow("stack overflow") << "overflow"
                                    << "" << 11 << QByteArray("signal: 11 (SIGSEGV)\n");
    QTest::newRow("segv in a thread") << "segv"
                                      << "thread" << 11 << QByteArray("signal: 11 (SIGSEGV)\n");
    // Each thread has a stack of its own, which the overflow uses up: the
    // handler needs an alternate stack in that very thread.
    QTest::newRow("stack overflow in a thread") << "overflow"
                                                << "thread" << 11 << QByteArray("signal: 11 (SIGSEGV)\n");
    for (const char* thread : {"export", "request", "download", "logger", "controller"}) {
        QTest::newRow(qPrintable(QStringLiteral("stack overflow in the %1 thread").arg(thread)))
            << "overflow" << thread << 11 << QByteArray("signal: 11 (SIGSEGV)\n");
        QTest::newRow(qPrintable(QStringLiteral("segv in the %1 thread").arg(thread)))
            << "segv" << thread << 11 << QByteArray("signal: 11 (SIGSEGV)\n");
    }
}

void tst_CrashHandler::dumpAfterFatalSignal()
{
    QFETCH(QString, mode);
    QFETCH(QString, where);
    QFETCH(int, signal);
    QFETCH(QByteArray, header);
    QFile::remove(m_dir.path() + "/crash/crash.dmp");
    QFile::remove(m_dir.path() + "/notice.txt");

    // Ended by the signal's default action: the shell reports 128 + signal.
    QCOMPARE(runHost(mode, where), 128 + signal);

    const QByteArray text = dump();
    QVERIFY2(text.startsWith("crash dump\n" + header), text.left(200).constData());
    QVERIFY(text.contains("\nfault address: 0x"));
    QVERIFY(text.contains("\nthread: "));
    QVERIFY(text.contains("\nbacktrace:\n"));
    QVERIFY(text.contains("\nmemory map:\n"));
    QVERIFY(text.contains("CrashHost\n")); // a mapping of the program itself
    if (mode == "segv")
        QVERIFY(text.contains("\nfault address: 0x10\n"));
    if (!where.isEmpty()) {
        const QByteArray pid = text.mid(text.indexOf("pid: ") + 5).split('\n').first();
        const QByteArray tid = text.mid(text.indexOf("thread: ") + 8).split('\n').first();
        QVERIFY(pid != tid);
    }

    // The notice runs on its own after the crash; it records the text it was given.
    const auto notice = [this] { return TestFiles::readAll(m_dir.path() + "/notice.txt"); };
    QTRY_COMPARE(notice(), QByteArray("ths process crash!please wait senconds"));
}

void tst_CrashHandler::secondCrashReplacesDump()
{
    QCOMPARE(runHost("overflow"), 128 + 11);
    const QByteArray first = dump();
    QCOMPARE(runHost("abort"), 128 + 6);
    const QByteArray second = dump();
    QVERIFY(second.startsWith("crash dump\nsignal: 6 (SIGABRT)\n"));
    QCOMPARE(second.count("crash dump\n"), 1);
    QVERIFY(!second.contains("SIGSEGV"));
    QVERIFY(first.size() > 0);
}

void tst_CrashHandler::dumpInProgramFolderFromAnyWorkingDirectory()
{
    // A crash before start-up makes the program folder current: the caller's
    // own crash folder stays as it was.
    QTemporaryDir caller;
    QVERIFY(caller.isValid() && QDir(caller.path()).mkpath("crash"));
    QFile::remove(m_dir.path() + "/crash/crash.dmp");
    QFile::remove(m_dir.path() + "/notice.txt");

    QCOMPARE(runHost("abort", QString(), caller.path()), 128 + 6);

    QVERIFY(dump().startsWith("crash dump\nsignal: 6 (SIGABRT)\n"));
    QCOMPARE(QDir(caller.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"crash"});
    QCOMPARE(QDir(caller.path() + "/crash").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    const auto notice = [this] { return TestFiles::readAll(m_dir.path() + "/notice.txt"); };
    QTRY_COMPARE(notice(), QByteArray("ths process crash!please wait senconds"));
}

void tst_CrashHandler::missingCrashFolderStillEnds()
{
    // A copy of the host in a folder without a "crash" folder, started there.
    QTemporaryDir elsewhere;
    const QString host = elsewhere.path() + "/CrashHost";
    QVERIFY(QFile::copy(m_host, host));
    QProcess p;
    p.setWorkingDirectory(elsewhere.path());
    p.start("/bin/sh", {"-c", "ulimit -c 0; \"$0\" segv; echo $?", host});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.readAllStandardOutput().trimmed().toInt(), 128 + 11);
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"CrashHost"});
}

QTEST_GUILESS_MAIN(tst_CrashHandler)
#include "tst_CrashHandler.moc"
