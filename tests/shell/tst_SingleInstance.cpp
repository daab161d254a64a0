#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <signal.h>

// Two real processes: the first instance is a test host that uses the
// program's QtSingleApplication; the second is either the host or a copy of
// the program itself. Each test has its own runtime folder, so nothing here
// meets another instance of the program.
class tst_SingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void programAsSecondInstance();
    void secondExitsWhenFirstDoesNotAnswer();
    void staleLockDoesNotBlock();
    void otherIdsDoNotMeet();

private:
    QProcess* startHost(const QString& appId, int lifetimeMs = 60000);
    bool waitForLine(QProcess& p, const QByteArray& line, int timeoutMs = 20000);
    QProcessEnvironment env() const;
    QString copyProgram();

    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<QTemporaryDir> m_work;
    std::vector<std::unique_ptr<QProcess>> m_started;
};

void tst_SingleInstance::init()
{
    m_runtime = std::make_unique<QTemporaryDir>();
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid() && m_work->isValid());
    QFile::setPermissions(m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void tst_SingleInstance::cleanup()
{
    for (auto& p : m_started) {
        if (p->state() != QProcess::NotRunning) {
            ::kill(pid_t(p->processId()), SIGCONT);
            p->kill();
            p->waitForFinished(5000);
        }
    }
    m_started.clear();
}

QProcessEnvironment tst_SingleInstance::env() const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("XDG_RUNTIME_DIR", m_runtime->path());
    e.insert("QT_QPA_PLATFORM", "offscreen");
    return e;
}

QProcess* tst_SingleInstance::startHost(const QString& appId, int lifetimeMs)
{
    m_started.push_back(std::make_unique<QProcess>());
    QProcess* p = m_started.back().get();
    p->setProcessEnvironment(env());
    p->setWorkingDirectory(m_work->path());
    p->setProgram(qEnvironmentVariable("APP_TEST_BIN_DIR") + "/SingleAppHost");
    p->setArguments({appId, QString::number(lifetimeMs)});
    p->start();
    return p;
}

bool tst_SingleInstance::waitForLine(QProcess& p, const QByteArray& line, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray seen;
    while (timer.elapsed() < timeoutMs) {
        seen += p.readAllStandardOutput();
        if (seen.split('\n').contains(line))
            return true;
        if (p.state() == QProcess::NotRunning && !p.bytesAvailable())
            break;
        p.waitForReadyRead(100);
    }
    qWarning("expected line %s, saw %s", line.constData(), seen.constData());
    return false;
}

QString tst_SingleInstance::copyProgram()
{
    const QString bin = qEnvironmentVariable("APP_BIN_DIR");
    const QString dir = m_work->path() + "/program";
    QDir().mkpath(dir);
    for (const QString& name : QDir(bin).entryList(QStringList() << "LumeviaExport" << "*.so*", QDir::Files))
        QFile::copy(bin + "/" + name, dir + "/" + name);
    QFile::setPermissions(dir + "/LumeviaExport", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir + "/LumeviaExport";
}

void tst_SingleInstance::programAsSecondInstance()
{
    auto first = startHost("appid_lumevia");
    QVERIFY(waitForLine(*first, "ready"));

    const QString program = copyProgram();
    QProcess second;
    second.setProcessEnvironment(env());
    second.setWorkingDirectory(m_work->path());
    second.start(program, QStringList());
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 1);
    QCOMPARE(second.readAllStandardOutput(), QByteArray("this is already running"));

    QVERIFY(waitForLine(*first, "received:raise_mainInterface_showNormal"));
    QVERIFY(first->waitForFinished(10000));
    QCOMPARE(first->exitCode(), 0);

    // The second start created no folder and wrote no log.
    QCOMPARE(QDir(QFileInfo(program).absolutePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

void tst_SingleInstance::secondExitsWhenFirstDoesNotAnswer()
{
    auto first = startHost("appid_frozen");
    QVERIFY(waitForLine(*first, "ready"));
    QCOMPARE(::kill(pid_t(first->processId()), SIGSTOP), 0);

    auto second = startHost("appid_frozen");
    QVERIFY(second->waitForFinished(20000));
    QCOMPARE(second->exitCode(), 1);
    QCOMPARE(second->readAllStandardOutput(), QByteArray("this is already running"));

    QCOMPARE(::kill(pid_t(first->processId()), SIGCONT), 0);
}

void tst_SingleInstance::staleLockDoesNotBlock()
{
    auto crashed = startHost("appid_stale");
    QVERIFY(waitForLine(*crashed, "ready"));
    crashed->kill(); // SIGKILL: the lock file and the socket stay behind
    QVERIFY(crashed->waitForFinished(5000));
    QVERIFY(!QDir(m_runtime->path()).entryList(QStringList() << "*.lock", QDir::Files | QDir::Hidden).isEmpty());

    auto next = startHost("appid_stale");
    QVERIFY(waitForLine(*next, "ready"));

    // And it is a working first instance.
    auto third = startHost("appid_stale");
    QVERIFY(third->waitForFinished(20000));
    QCOMPARE(third->exitCode(), 1);
    QVERIFY(waitForLine(*next, "received:raise_mainInterface_showNormal"));
}

void tst_SingleInstance::otherIdsDoNotMeet()
{
    auto a = startHost("appid_one");
    QVERIFY(waitForLine(*a, "ready"));
    auto b = startHost("appid_two");
    QVERIFY(waitForLine(*b, "ready"));
}

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"
