/*
 * Tests the single-instance guard with real processes: SingleAppHost hosts are taken from
 * APP_TEST_BIN_DIR, and a copy of the program is made from APP_BIN_DIR. init gives each test a
 * fresh owner-only folder for XDG_RUNTIME_DIR, where the lock and socket files appear, and a work
 * folder. startHost records every host in m_started so that cleanup can end it. Hosts report on
 * standard output ("ready", "received:…"), and waitForLine reads that output. connectRaw sends
 * hand-made bytes to the socket that socketPath finds. secondStartRaisesFirst then checks that a
 * normal second start still reaches the first instance.
 */
#include "common/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <QtEndian>

#include <memory>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
    void onlyWholeMessagesArePassedOn_data();
    void onlyWholeMessagesArePassedOn();
    void keepsListeningAfterAcceptFails();
    void peersAreCapped();

private:
    QProcess* startHost(const QString& appId, int lifetimeMs = 60000, const QStringList& options = {});
    bool waitForLine(QProcess& p, const QByteArray& line, int timeoutMs = 20000);
    QString socketPath() const;
    static int connectRaw(const QString& path, bool blocking);
    void secondStartRaisesFirst(const QString& appId, QProcess& first);
    QProcessEnvironment env() const;
    QString copyProgram();

    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<QTemporaryDir> m_work;
    // Owns every host started, so the pointers returned by startHost stay valid until cleanup
    // clears the list.
    std::vector<std::unique_ptr<QProcess>> m_started;
};

void tst_SingleInstance::init()
{
    m_runtime = std::make_unique<QTemporaryDir>();
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid() && m_work->isValid());
    // Owner-only access, as the XDG rules require of a runtime folder.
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
    // Lets the hosts and the program start without a display.
    e.insert("QT_QPA_PLATFORM", "offscreen");
    return e;
}

QProcess* tst_SingleInstance::startHost(const QString& appId, int lifetimeMs, const QStringList& options)
{
    m_started.push_back(std::make_unique<ChildProcess>());
    QProcess* p = m_started.back().get();
    p->setProcessEnvironment(env());
    p->setWorkingDirectory(m_work->path());
    p->setProgram(qEnvironmentVariable("APP_TEST_BIN_DIR") + "/SingleAppHost");
    // Arguments in order: the id, the lifetime in milliseconds as decimal text, then any extra
    // options.
    p->setArguments(QStringList{appId, QString::number(lifetimeMs)} + options);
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
        // Checks whole lines among all bytes read so far. This catches a line split across reads,
        // and "ready" does not match inside a longer line. Output read here is used up, so a later
        // call cannot see it.
        if (seen.split('\n').contains(line))
            return true;
        // Gives up early once the host has ended and nothing is left to read.
        if (p.state() == QProcess::NotRunning && !p.bytesAvailable())
            break;
        // Waits at most 100 ms, so the timeout is checked again often.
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
    // Only the executable and its shared libraries are copied, so the copy's folder starts with no
    // subfolders. The check at the end of programAsSecondInstance relies on this.
    for (const QString& name : QDir(bin).entryList(QStringList() << "LumeviaExport"
                                                                 << "*.so*",
                                                   QDir::Files))
        QFile::copy(bin + "/" + name, dir + "/" + name);
    QFile::setPermissions(dir + "/LumeviaExport", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir + "/LumeviaExport";
}

void tst_SingleInstance::programAsSecondInstance()
{
    auto first = startHost("appid_lumevia");
    QVERIFY(waitForLine(*first, "ready"));

    const QString program = copyProgram();
    ChildProcess second;
    second.setProcessEnvironment(env());
    second.setWorkingDirectory(m_work->path());
    second.start(program, QStringList());
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // The second start must end normally with code 1 and print exactly this text, with no newline.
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
    // A stopped host still holds the lock but cannot answer. The second start must still end, not
    // hang.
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
    // The filter includes Hidden, so a lock file whose name starts with a dot is still found.
    QVERIFY(!QDir(m_runtime->path()).entryList(QStringList() << "*.lock", QDir::Files | QDir::Hidden).isEmpty());

    auto next = startHost("appid_stale");
    // The lock left behind by a killed host must not stop the next one from becoming the first
    // instance.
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
    // Each id gets its own lock and socket, so both hosts reach "ready" as first instances.
    QVERIFY(waitForLine(*b, "ready"));
}

QString tst_SingleInstance::socketPath() const
{
    // Sockets are not regular files, so QDir::System is needed to list them. Anything other than
    // exactly one socket yields an empty path, and connecting to it then fails.
    const QStringList sockets = QDir(m_runtime->path()).entryList(QStringList() << "*.sock", QDir::System);
    return sockets.size() == 1 ? m_runtime->path() + "/" + sockets.first() : QString();
}

// A peer of our own, closer to the wire than QLocalSocket: it can stop
// writing and still see when the first instance closes its end. -1 when it
// cannot connect.
int tst_SingleInstance::connectRaw(const QString& path, bool blocking)
{
    // SOCK_CLOEXEC keeps this descriptor out of hosts started later.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The path must leave room for a terminating zero. The zeroed address supplies that zero after
    // the memcpy.
    if (fd < 0 || size_t(name.size()) >= sizeof(address.sun_path)) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A second start makes the first instance receive its message, and nothing
// before it.
void tst_SingleInstance::secondStartRaisesFirst(const QString& appId, QProcess& first)
{
    auto second = startHost(appId);
    QVERIFY(second->waitForFinished(20000));
    QCOMPARE(second->exitCode(), 1);
    QByteArray seen;
    QElapsedTimer timer;
    timer.start();
    // Reads until a "received:" line appears, the first instance ends, or 20 s pass.
    while (!seen.contains("received:") && first.state() != QProcess::NotRunning && timer.elapsed() < 20000) {
        first.waitForReadyRead(100);
        seen += first.readAllStandardOutput();
    }
    // Picks up any output written after the last read in the loop.
    seen += first.readAllStandardOutput();
    const int at = seen.indexOf("received:");
    QVERIFY2(at >= 0, seen.constData());
    // The first "received:" must be the whole message, so any malformed message passed on earlier
    // fails here.
    QCOMPARE(seen.mid(at, seen.indexOf('\n', at) - at), QByteArray("received:raise_mainInterface_showNormal"));
}

void tst_SingleInstance::onlyWholeMessagesArePassedOn_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("stopWriting"); // else the peer goes silent
    const auto header = [](quint32 length) {
        QByteArray h(4, '\0');
        // Each message starts with a four-byte big-endian length.
        qToBigEndian<quint32>(length, reinterpret_cast<uchar*>(h.data()));
        return h;
    };
    const QByteArray part = "raise_main";
    // 30 bytes are announced but only 10 are sent, then the peer stops writing.
    QTest::newRow("closed mid-message") << header(30) + part << true;
    // The same bytes, but the peer stays open. The --peer-timeout-ms=500 option makes the host
    // stop waiting for it.
    QTest::newRow("silent mid-message") << header(30) + part << false;
    QTest::newRow("closed inside the length") << header(30).left(2) << true;
    QTest::newRow("more than announced") << header(5) + part << true;
    // A length of 1048576 is announced, which the row name places past the limit.
    QTest::newRow("announced past the cap") << header(1024 * 1024) + part << true;
    // With no prefix, the first four bytes of the text are read as the length.
    QTest::newRow("no length at all") << QByteArray("raise_mainInterface_showNormal") << true;
}

void tst_SingleInstance::onlyWholeMessagesArePassedOn()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, stopWriting);
    auto first = startHost("appid_whole", 60000, {"--peer-timeout-ms=500"});
    QVERIFY(waitForLine(*first, "ready"));

    const int fd = connectRaw(socketPath(), true);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    // SHUT_WR signals end of input but keeps the read side open, so the test can see the host
    // close its end.
    if (stopWriting)
        QCOMPARE(::shutdown(fd, SHUT_WR), 0);
    // The first instance has dealt with this peer once it closes its end.
    pollfd closed{fd, POLLIN, 0};
    char byte;
    QCOMPARE(::poll(&closed, 1, 20000), 1);
    // A read of zero bytes means the first instance closed the connection.
    QCOMPARE(::read(fd, &byte, 1), ssize_t(0));
    ::close(fd);

    secondStartRaisesFirst("appid_whole", *first);
}

void tst_SingleInstance::keepsListeningAfterAcceptFails()
{
    auto first = startHost("appid_accept");
    QVERIFY(waitForLine(*first, "ready"));
    const QString socket = socketPath();
    QVERIFY(!socket.isEmpty());

    // With every descriptor taken, the next connection cannot be accepted.
    first->write("hoard\n");
    QVERIFY(waitForLine(*first, "hoarding"));
    const int fd = connectRaw(socket, true);
    QVERIFY(fd >= 0);
    QByteArray errors;
    // Either an "accept failed" message or the socket file vanishing ends the wait. The check
    // after "released" then fails the test if the file is gone.
    QTRY_VERIFY_WITH_TIMEOUT(
        (errors += first->readAllStandardError()).contains("accept failed") || !QFileInfo::exists(socket), 20000);
    ::close(fd);
    first->write("release\n");
    QVERIFY(waitForLine(*first, "released"));

    QVERIFY(QFileInfo::exists(socket));
    secondStartRaisesFirst("appid_accept", *first);
}

void tst_SingleInstance::peersAreCapped()
{
    // Far more peers than the first instance has descriptors: served a few
    // at a time, the others wait, and no accept fails.
    auto first = startHost("appid_capped", 60000, {"--fd-limit=48"});
    QVERIFY(waitForLine(*first, "ready"));
    const QString socket = socketPath();
    QVERIFY(!socket.isEmpty());
    std::vector<int> peers;
    for (int i = 0; i < 60; ++i) {
        // A non-blocking connect fails at once instead of waiting when the backlog is full.
        // Requiring all 60 to connect therefore shows that the host kept accepting.
        const int fd = connectRaw(socket, false);
        if (fd >= 0)
            peers.push_back(fd);
    }
    QCOMPARE(int(peers.size()), 60);
    for (int fd : peers)
        ::close(fd);

    secondStartRaisesFirst("appid_capped", *first);
    // This host's standard error has not been read in this test, so this check covers all of it
    // since start.
    QVERIFY(!first->readAllStandardError().contains("accept failed"));
}

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"
