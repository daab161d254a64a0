#include "MountHostClient.h"
#include "common/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace MountHostClient;

namespace {

// Starts a host that mounts a fresh card image; what it printed ("mounted\n"
// once it has, empty when the image could not be made).
QByteArray startHost(ChildProcess& host, const QString& image, const QString& point)
{
    if (!makeCardImage(image) || !QDir().mkpath(point))
        return QByteArray();
    return startMountHost(host, image, point);
}

// Whether a host that did not mount was kept from it by the machine: no
// namespace of its own, or its mount failed (exit code 3), as where the test
// may not mount.
bool cannotMountHere(const QProcess& host, const QByteArray& said)
{
    return said.startsWith("no namespace") || host.exitCode() == 3;
}

// Whether a mount on point is in the table of the given process.
bool mountedFor(const QString& pid, const QString& point)
{
    QFile table("/proc/" + pid + "/mounts");
    if (!table.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : table.readAll().split('\n'))
        if (line.split(' ').value(1) == point.toUtf8())
            return true;
    return false;
}

// Whether a loop device of the machine still holds the image.
bool loopHolds(const QString& image)
{
    for (const QString& device : QDir("/sys/block").entryList({"loop*"}, QDir::AllEntries | QDir::System)) {
        QFile backing("/sys/block/" + device + "/loop/backing_file");
        if (backing.open(QIODevice::ReadOnly) && backing.readAll().trimmed() == image.toUtf8())
            return true;
    }
    return false;
}

} // namespace

// The mount namespace a test that mounts runs in, seen from the rest of the
// machine (this test runs in the machine's own): its mounts are not seen
// here, and neither they nor their loop devices outlive it, however it ends.
class tst_PrivateMounts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mountsGoWithTheTest_data();
    void mountsGoWithTheTest();
    void earlierCardsOfOtherRunsAreNotSeen();

private:
    QTemporaryDir m_dir;
    QString m_host;
};

void tst_PrivateMounts::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_host = mountHostProgram();
    QVERIFY(QFile::exists(m_host));
}

void tst_PrivateMounts::mountsGoWithTheTest_data()
{
    QTest::addColumn<bool>("aborted");
    // QtTest's time limit ends a test with a fatal error.
    QTest::newRow("aborted") << true;
    // CTest's time limit kills it.
    QTest::newRow("killed") << false;
}

void tst_PrivateMounts::mountsGoWithTheTest()
{
    QFETCH(bool, aborted);
    const QString image = m_dir.path() + "/" + QTest::currentDataTag() + ".img";
    const QString point = m_dir.path() + "/" + QTest::currentDataTag();
    ChildProcess host;
    const QByteArray said = startHost(host, image, point);
    if (said != "mounted\n") {
        if (cannotMountHere(host, said))
            QSKIP(said.isEmpty() ? "cannot mount here" : said.constData());
        QFAIL(said.constData());
    }
    const QString pid = QString::number(host.processId());
    QVERIFY(mountedFor(pid, point));
    QVERIFY(loopHolds(image));
    QVERIFY(!mountedFor("self", point));

    if (aborted) {
        host.closeWriteChannel();
        QVERIFY(host.waitForFinished(60000));
        QCOMPARE(host.exitStatus(), QProcess::CrashExit);
    } else {
        host.kill();
        QVERIFY(host.waitForFinished(60000));
    }
    // The kernel lets the loop device go once the namespace is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!loopHolds(image), 60000);
    QVERIFY(!mountedFor("self", point));
}

// A card another run mounted before this one began (and could not unmount)
// is not seen by a run that starts later.
void tst_PrivateMounts::earlierCardsOfOtherRunsAreNotSeen()
{
    const QString image = m_dir.path() + "/earlier.img";
    const QString point = m_dir.path() + "/earlier";
    ChildProcess earlier;
    const QByteArray said = startHost(earlier, image, point);
    if (said != "mounted\n") {
        if (cannotMountHere(earlier, said))
            QSKIP(said.isEmpty() ? "cannot mount here" : said.constData());
        QFAIL(said.constData());
    }
    const QString pid = QString::number(earlier.processId());
    QVERIFY(mountedFor(pid, point));
    // The later run starts where the card is mounted.
    ChildProcess later;
    later.start("nsenter", {"--mount=/proc/" + pid + "/ns/mnt", m_host, "sees", point});
    QVERIFY(later.waitForFinished(60000));
    QCOMPARE(later.readAllStandardOutput(), QByteArray("does not see\n"));
    QVERIFY(mountedFor(pid, point));
}

QTEST_GUILESS_MAIN(tst_PrivateMounts)
#include "tst_PrivateMounts.moc"
