/*
 * Tests VolumeWatcher, which keeps a volume list and emits volumeAdded or volumeRemoved with a
 * Volume argument for each change it finds. The first test drives it through a
 * FolderVolumeProvider override and explicit rescan calls. The later ones mount loop-device images
 * on the real mount table inside the test's private mount namespace, and skip without root and
 * mount rights. Unmount guards undo every mount, even when a check returns early.
 */
#include "MountHostClient.h"
#include "common/ChildProcess.h"
#include "common/PrivateMounts.h"
#include "platform/FolderVolumeProvider.h"
#include "platform/VolumeWatcher.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace MountHostClient;

namespace {

// The cards mounted here stay out of the sight of other runs.
PrivateMounts privateMounts;

// Paths are added only after their mount succeeds, so the destructor unmounts just what this test
// mounted.
struct Unmount
{
    QStringList paths;
    ~Unmount()
    {
        for (const QString& path : paths)
            runCommand("umount", {path});
    }
};

// True when any recorded emission carries a volume with this mount root.
bool reported(const QSignalSpy& spy, const QString& mountRoot)
{
    for (const QList<QVariant>& args : spy)
        if (args.at(0).value<Volume>().mountRoot == mountRoot)
            return true;
    return false;
}

} // namespace

class tst_VolumeWatcher : public QObject
{
    Q_OBJECT

private slots:
    // Resets the override after each test, so later watchers see the system volumes.
    void cleanup() { setVolumeProviderOverride(nullptr); }

    void reportsArrivalAndRemoval();
    void startsWithTheSystemVolumes();
    void containerLayerIsNoArrival();
    void ownCardComesAndGoesOthersAreNotSeen();
};

// The spies attach after construction, so the starting volume "/a" is never counted as added.
void tst_VolumeWatcher::reportsArrivalAndRemoval()
{
    QTemporaryDir dir;
    auto provider = std::make_shared<FolderVolumeProvider>();
    provider->addVolume(dir.path() + "/a");
    setVolumeProviderOverride(provider);

    VolumeWatcher watcher;
    QCOMPARE(watcher.volumes().size(), 1);
    QSignalSpy added(&watcher, &VolumeWatcher::volumeAdded);
    QSignalSpy removed(&watcher, &VolumeWatcher::volumeRemoved);

    watcher.rescan(); // nothing changed
    QCOMPARE(added.count(), 0);
    QCOMPARE(removed.count(), 0);

    provider->addVolume(dir.path() + "/b", "CARD");
    watcher.rescan();
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).value<Volume>().displayName, QString("CARD"));
    QCOMPARE(added.at(0).at(0).value<Volume>().mountRoot, dir.path() + "/b");

    // A removal emits only volumeRemoved, and added stays at 1.
    provider->removeVolume(dir.path() + "/a");
    watcher.rescan();
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(0).value<Volume>().mountRoot, dir.path() + "/a");
    QCOMPARE(added.count(), 1);
    QCOMPARE(watcher.volumes().size(), 1);
}

void tst_VolumeWatcher::startsWithTheSystemVolumes()
{
    // With no override the starting list must equal mountedVolumes.
    VolumeWatcher watcher;
    QCOMPARE(watcher.volumes(), mountedVolumes());
}

// Real mounts on the system's table: a card image arrives, an overlay (the
// layers of a container) does not.
void tst_VolumeWatcher::containerLayerIsNoArrival()
{
    // lower, upper and work are the folders the overlay mount options below point to.
    QTemporaryDir dir;
    const QString card = dir.path() + "/card";
    const QString layer = dir.path() + "/layer";
    for (const QString& d : {card, layer, dir.path() + "/lower", dir.path() + "/upper", dir.path() + "/work"})
        QVERIFY(QDir().mkpath(d));
    const QString img = dir.path() + "/card.img";
    if (!makeCardImage(img))
        QSKIP("mkfs.ext2 is not available");

    VolumeWatcher watcher;
    QSignalSpy added(&watcher, &VolumeWatcher::volumeAdded);
    if (PrivateMounts::error() != 0)
        QSKIP("no mount namespace of the test's own here (needs root and mount rights)");
    Unmount unmount;
    if (!runCommand("mount", {"-o", "loop", img, card}))
        QSKIP("cannot mount a loop device here (needs root and mount rights)");
    unmount.paths << card;
    // Once a loop mount has worked here, the overlay mount is expected to work too, so it is
    // verified rather than skipped.
    QVERIFY(runCommand("mount",
                       {"-t", "overlay", "overlay", "-o",
                        QStringLiteral("lowerdir=%1/lower,upperdir=%1/upper,workdir=%1/work").arg(dir.path()), layer}));
    unmount.paths << layer;
    // rescan reads the table at once instead of waiting for the watcher to notice.
    watcher.rescan();
    QVERIFY(reported(added, card));
    QVERIFY(!reported(added, layer));
    for (const Volume& v : watcher.volumes())
        QVERIFY2(v.mountRoot != layer, qPrintable(v.mountRoot));
}

// The watcher sees the card this run mounts arrive and leave, as the mount
// table tells it; a card another run mounts meanwhile is never seen.
void tst_VolumeWatcher::ownCardComesAndGoesOthersAreNotSeen()
{
    // QTRY waits run the event loop, so the watcher must report the mount and the unmount of its
    // own accord within 60 s, without rescan.
    if (PrivateMounts::error() != 0)
        QSKIP("no mount namespace of the test's own here (needs root and mount rights)");
    QTemporaryDir dir;
    const QString own = dir.path() + "/own";
    const QString other = dir.path() + "/other";
    for (const QString& name : {own, other}) {
        QVERIFY(QDir().mkpath(name));
        if (!makeCardImage(name + ".img"))
            QSKIP("mkfs.ext2 is not available");
    }

    VolumeWatcher watcher;
    QSignalSpy added(&watcher, &VolumeWatcher::volumeAdded);
    QSignalSpy removed(&watcher, &VolumeWatcher::volumeRemoved);
    ChildProcess otherRun;
    // The child must answer "mounted\n" before this run mounts its own card.
    QCOMPARE(startMountHost(otherRun, other + ".img", other), QByteArray("mounted\n"));

    Unmount unmount;
    QVERIFY(runCommand("mount", {"-o", "loop,ro", own + ".img", own}));
    unmount.paths << own;
    QTRY_VERIFY_WITH_TIMEOUT(reported(added, own), 60000);
    QVERIFY(runCommand("umount", {own}));
    // Clearing the list stops the guard from unmounting a second time.
    unmount.paths.clear();
    QTRY_VERIFY_WITH_TIMEOUT(reported(removed, own), 60000);

    watcher.rescan();
    QVERIFY(!reported(added, other));
    for (const Volume& v : watcher.volumes())
        QVERIFY2(v.mountRoot != other, qPrintable(v.mountRoot));
    // The other run must still be alive, so its mount stood during the checks above.
    QVERIFY(otherRun.state() == QProcess::Running);
}

// A core application object supplies the event loop that the QTRY waits need.
QTEST_GUILESS_MAIN(tst_VolumeWatcher)
#include "tst_VolumeWatcher.moc"
