/*
 * Tests how volumes are listed and found. SystemVolumeProvider reads the mount table, keeps only
 * disk file systems and judges types by name. FolderVolumeProvider lets a test declare folders as
 * volumes, with optional display names and fixed space figures. The free functions volumeForPath,
 * volumeHoldingPath and mountedVolumes ask the provider set by setVolumeProviderOverride, or the
 * system one when it is null. cleanup resets the override after every test function, so a test
 * that fails midway cannot leave its folders in place for the next.
 */
#include "common/PrivateMounts.h"
#include "platform/FolderVolumeProvider.h"
#include "platform/SystemVolumeProvider.h"

#include <QDir>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The mount table read here does not change under the test when another
// test mounts a card meanwhile.
PrivateMounts privateMounts;
} // namespace

class tst_VolumeProvider : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setVolumeProviderOverride(nullptr); }

    void pseudoFileSystems_data();
    void pseudoFileSystems();
    void diskFileSystems_data();
    void diskFileSystems();
    void systemVolumesAreSortedAndReal();
    void systemSpace();
    void folderVolumes();
    void folderSpace();
    void volumeForPathTakesTheDeepest();
    void holdingVolumeOfFolders();
    void holdingVolumeOfTheSystem();
    void overrideAndBack();
};

// Container layers (overlay, squashfs) count as pseudo file systems here, as proc and tmpfs do.
// Real disk types do not.
void tst_VolumeProvider::pseudoFileSystems_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("pseudo");
    for (const char* t : {"proc", "sysfs", "cgroup", "cgroup2", "devpts", "tmpfs", "devtmpfs", "debugfs"})
        QTest::newRow(t) << QByteArray(t) << true;
    for (const char* t : {"overlay", "squashfs"})
        QTest::newRow(t) << QByteArray(t) << true;
    for (const char* t : {"vfat", "exfat", "ext4", "ntfs", "fuseblk", "btrfs", "xfs"})
        QTest::newRow(t) << QByteArray(t) << false;
}

void tst_VolumeProvider::pseudoFileSystems()
{
    QFETCH(QByteArray, type);
    QFETCH(bool, pseudo);
    QCOMPARE(SystemVolumeProvider::isPseudoFileSystem(type), pseudo);
}

// What may appear as a disk: local file systems of a card or drive only.
void tst_VolumeProvider::diskFileSystems_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("disk");
    for (const char* t : {"vfat", "msdos", "exfat", "ntfs", "ntfs3", "fuseblk", "ext2", "ext3", "ext4", "btrfs", "xfs",
                          "f2fs", "hfsplus", "udf", "iso9660"})
        QTest::newRow(t) << QByteArray(t) << true;
    // Network file systems, as the kernel and FUSE name them.
    for (const char* t : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "sshfs", "fuse.sshfs", "ncpfs", "afs", "ceph",
                          "glusterfs", "fuse.glusterfs", "davfs", "fuse.rclone", "fuse.s3fs", "fuse.curlftpfs"})
        QTest::newRow(t) << QByteArray(t) << false;
    // Layers and images of containers and packages; pseudo file systems.
    for (const char* t : {"overlay", "aufs", "fuse.fuse-overlayfs", "squashfs", "fuse.squashfuse", "erofs", "proc",
                          "tmpfs", "cgroup2", "fuse.gvfsd-fuse"})
        QTest::newRow(t) << QByteArray(t) << false;
}

// Every listed type must be exactly one of two things: a disk, or a network or pseudo file system.
void tst_VolumeProvider::diskFileSystems()
{
    QFETCH(QByteArray, type);
    QFETCH(bool, disk);
    QCOMPARE(SystemVolumeProvider::isDiskFileSystem(type), disk);
    QCOMPARE(SystemVolumeProvider::isNetworkFileSystem(type) || SystemVolumeProvider::isPseudoFileSystem(type), !disk);
}

// Each listed volume must have an absolute root with no trailing slash (except "/"), a non-empty
// name and a disk file system type. Roots must be unique and in ascending order.
void tst_VolumeProvider::systemVolumesAreSortedAndReal()
{
    const QList<Volume> volumes = SystemVolumeProvider().volumes();
    QSet<QString> seen;
    for (int i = 0; i < volumes.size(); ++i) {
        const Volume& v = volumes.at(i);
        QVERIFY2(v.mountRoot.startsWith('/'), qPrintable(v.mountRoot));
        QVERIFY(!v.displayName.isEmpty());
        QVERIFY(v.mountRoot == "/" || !v.mountRoot.endsWith('/'));
        QVERIFY(!seen.contains(v.mountRoot));
        seen.insert(v.mountRoot);
        if (i > 0)
            QVERIFY(volumes.at(i - 1).mountRoot < v.mountRoot);
        QVERIFY2(SystemVolumeProvider::isDiskFileSystem(QStorageInfo(v.mountRoot).fileSystemType()),
                 qPrintable(v.mountRoot));
    }
    QVERIFY(!seen.contains("/proc"));
    QVERIFY(!seen.contains("/sys"));
    // Stable: a second listing gives the same.
    QCOMPARE(SystemVolumeProvider().volumes().size(), volumes.size());
}

// Expects available ≤ free ≤ total on a real folder. A path that does not exist gives ok false
// even though its parent exists.
void tst_VolumeProvider::systemSpace()
{
    QTemporaryDir dir;
    const VolumeSpace space = SystemVolumeProvider().space(dir.path());
    QVERIFY(space.ok);
    QVERIFY(space.totalBytes > 0);
    QVERIFY(space.freeBytes <= space.totalBytes);
    QVERIFY(space.availableBytes <= space.freeBytes);
    QVERIFY(!SystemVolumeProvider().space(dir.path() + "/missing/deeper").ok);
}

// A trailing slash is dropped, a missing name defaults to the last path component, and the list is
// sorted by root: a, sdcard, usb.
void tst_VolumeProvider::folderVolumes()
{
    QTemporaryDir dir;
    FolderVolumeProvider provider;
    provider.addVolume(dir.path() + "/sdcard/");
    provider.addVolume(dir.path() + "/usb", QString::fromUtf8("我的U盘"));
    provider.addVolume(dir.path() + "/a");
    // Same root as "/sdcard/" once the slash is dropped, so the entry count stays three and the
    // name becomes CARD.
    provider.addVolume(dir.path() + "/sdcard", "CARD"); // the same volume again replaces it

    const QList<Volume> volumes = provider.volumes();
    QCOMPARE(volumes.size(), 3);
    QCOMPARE(volumes.at(0).mountRoot, dir.path() + "/a");
    QCOMPARE(volumes.at(0).displayName, QString("a"));
    QCOMPARE(volumes.at(1).mountRoot, dir.path() + "/sdcard");
    QCOMPARE(volumes.at(1).displayName, QString("CARD"));
    QCOMPARE(volumes.at(2).displayName, QString::fromUtf8("我的U盘"));
}

// setSpace fixes total and free bytes for one volume, and paths below it report those figures.
// Paths outside any volume fail.
void tst_VolumeProvider::folderSpace()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.path() + "/card/corvenix/record"));
    QVERIFY(QDir().mkpath(dir.path() + "/disk"));
    FolderVolumeProvider provider;
    provider.addVolume(dir.path() + "/card");
    provider.addVolume(dir.path() + "/disk");
    // 32000 total and 19000 free bytes, read back below at a path three levels deep.
    provider.setSpace(dir.path() + "/card", 32000, 19000);

    const VolumeSpace fixed = provider.space(dir.path() + "/card/corvenix/record");
    QVERIFY(fixed.ok);
    QCOMPARE(fixed.totalBytes, quint64(32000));
    QCOMPARE(fixed.freeBytes, quint64(19000));
    QVERIFY(provider.space(dir.path() + "/disk").ok); // real figures of the folder's file system
    QVERIFY(!provider.space(dir.path() + "/elsewhere").ok);
    // "/cardx" shares the text prefix "/card" but not a whole path component, so it is not under
    // that volume.
    QVERIFY(!provider.space(dir.path() + "/cardx").ok);
}

// Of the roots that contain the path by whole components, the deepest one wins. "/m/innerx" falls
// back to "/m", and "/mm" is not under "/m".
void tst_VolumeProvider::volumeForPathTakesTheDeepest()
{
    QTemporaryDir dir;
    auto provider = std::make_shared<FolderVolumeProvider>();
    provider->addVolume(dir.path() + "/m");
    provider->addVolume(dir.path() + "/m/inner", "INNER");
    provider->addVolume(dir.path() + "/mm");
    setVolumeProviderOverride(provider);

    QCOMPARE(volumeForPath(dir.path() + "/m/inner/corvenix/record").displayName, QString("INNER"));
    QCOMPARE(volumeForPath(dir.path() + "/m/innerx").mountRoot, dir.path() + "/m");
    QCOMPARE(volumeForPath(dir.path() + "/mm").mountRoot, dir.path() + "/mm");
    QVERIFY(!volumeForPath(dir.path() + "/other").isValid());
    QVERIFY(!volumeForPath(QString()).isValid());
}

// The same deepest-root rule applies through volumeHoldingPath with folder volumes.
void tst_VolumeProvider::holdingVolumeOfFolders()
{
    QTemporaryDir dir;
    auto provider = std::make_shared<FolderVolumeProvider>();
    provider->addVolume(dir.path() + "/m", "OUTER");
    provider->addVolume(dir.path() + "/m/inner", "INNER");
    setVolumeProviderOverride(provider);

    QCOMPARE(volumeHoldingPath(dir.path() + "/m/inner/out").displayName, QString("INNER"));
    QCOMPARE(volumeHoldingPath(dir.path() + "/m/innerx").displayName, QString("OUTER"));
    QVERIFY(!volumeHoldingPath(dir.path() + "/other").isValid());
}

// The holding volume must equal QStorageInfo's root after cleanPath. Its name follows the storage
// name when there is one, and a missing path gives an invalid volume.
void tst_VolumeProvider::holdingVolumeOfTheSystem()
{
    // Also a folder on a file system that is never listed (tmpfs, say) has its
    // own volume, not the listed one above it.
    QTemporaryDir dir;
    const QStorageInfo info(dir.path());
    const Volume volume = SystemVolumeProvider().holdingVolume(dir.path());
    QVERIFY(volume.isValid());
    QCOMPARE(volume.mountRoot, QDir::cleanPath(info.rootPath()));
    QVERIFY(!volume.displayName.isEmpty());
    if (!info.name().isEmpty())
        QCOMPARE(volume.displayName, info.name());
    QVERIFY(!SystemVolumeProvider().holdingVolume(dir.path() + "/missing").isValid());
}

// With the override set, mountedVolumes lists only its folder. Passing null returns to the system
// listing.
void tst_VolumeProvider::overrideAndBack()
{
    QTemporaryDir dir;
    auto provider = std::make_shared<FolderVolumeProvider>();
    provider->addVolume(dir.path());
    setVolumeProviderOverride(provider);
    QCOMPARE(mountedVolumes().size(), 1);
    QCOMPARE(mountedVolumes().at(0).mountRoot, dir.path());
    setVolumeProviderOverride(nullptr);
    QCOMPARE(mountedVolumes().size(), SystemVolumeProvider().volumes().size());
}

QTEST_APPLESS_MAIN(tst_VolumeProvider)
#include "tst_VolumeProvider.moc"
