/*
 * Lists the machine's mounted volumes through QStorageInfo and keeps only types named in neither
 * the pseudo nor the network table. Mount roots are normalised, and each volume is named after its
 * label or else its last path component. volumes() collects them in a map keyed by root, which
 * both removes repeated mount points and sorts the result. holdingVolume and space ask
 * QStorageInfo about the given path directly, so they skip the type filter and answer for any
 * mount.
 */
#include "platform/SystemVolumeProvider.h"

#include <QDir>
#include <QMap>
#include <QStorageInfo>

#include <algorithm>

namespace {

QString lastComponent(const QString& mountRoot)
{
    // The bare root has no last component, so it names itself.
    if (mountRoot == QLatin1String("/"))
        return mountRoot;
    return mountRoot.mid(mountRoot.lastIndexOf(QLatin1Char('/')) + 1);
}

QString normalisedRoot(const QString& rootPath)
{
    QString root = QDir::cleanPath(rootPath);
    if (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

Volume volumeOf(const QStorageInfo& info)
{
    Volume volume;
    volume.mountRoot = normalisedRoot(info.rootPath());
    // An empty root leaves the name empty as well, and volumes() then drops the entry as invalid.
    if (!volume.mountRoot.isEmpty())
        volume.displayName = info.name().isEmpty() ? lastComponent(volume.mountRoot) : info.name();
    return volume;
}

} // namespace

bool SystemVolumeProvider::isPseudoFileSystem(const QByteArray& type)
{
    static const char* const pseudo[] = {
        "proc",
        "sysfs",
        "cgroup",
        "cgroup2",
        "devpts",
        "devtmpfs",
        "tmpfs",
        "ramfs",
        "securityfs",
        "pstore",
        "bpf",
        "tracefs",
        "debugfs",
        "configfs",
        "fusectl",
        "mqueue",
        "hugetlbfs",
        "autofs",
        "binfmt_misc",
        "efivarfs",
        "rpc_pipefs",
        "nsfs",
        "squashfs",
        "rootfs",
        "selinuxfs",
        "nfsd",
        "fuse.gvfsd-fuse",
        "fuse.portal",
        "fuse.lxcfs",
        // Read-only or layered images of packages and containers.
        "overlay",
        "aufs",
        "fuse.fuse-overlayfs",
        "fuse.squashfuse",
        "erofs",
        "cramfs",
    };
    // This is an exact, case-sensitive match on the whole type string, so a fuse type that is not
    // listed here does not count as pseudo.
    for (const char* name : pseudo) {
        if (type == name)
            return true;
    }
    return false;
}

bool SystemVolumeProvider::isNetworkFileSystem(const QByteArray& type)
{
    static const char* const network[] = {
        "nfs",          "nfs4",          "cifs",       "smb3",           "smbfs",          "ncpfs",
        "afs",          "coda",          "ceph",       "glusterfs",      "lustre",         "davfs",
        "afpfs",        "ftpfs",         "sshfs",      "fuse.sshfs",     "fuse.glusterfs", "fuse.ceph",
        "fuse.davfs2",  "fuse.smbnetfs", "fuse.afpfs", "fuse.curlftpfs", "fuse.rclone",    "fuse.s3fs",
        "fuse.gcsfuse",
    };
    for (const char* name : network) {
        if (type == name)
            return true;
    }
    return false;
}

bool SystemVolumeProvider::isDiskFileSystem(const QByteArray& type)
{
    // Any type found in neither table counts as a disk and is listed, unknown types included.
    return !isPseudoFileSystem(type) && !isNetworkFileSystem(type);
}

QList<Volume> SystemVolumeProvider::volumes() const
{
    // One entry per mount point: a later mount on the same point hides the earlier.
    QMap<QString, Volume> byRoot;
    for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
        if (!info.isValid() || !isDiskFileSystem(info.fileSystemType()))
            continue;
        const Volume volume = volumeOf(info);
        // insert overwrites, so when several mounts share one point, the last one that
        // QStorageInfo reports stays.
        if (volume.isValid())
            byRoot.insert(volume.mountRoot, volume);
    }
    return byRoot.values(); // QMap: ascending by mount root
}

Volume SystemVolumeProvider::holdingVolume(const QString& path) const
{
    // QStorageInfo(path) resolves the mount that contains path, whatever its type. An invalid
    // result gives an empty Volume.
    const QStorageInfo info(path);
    return info.isValid() ? volumeOf(info) : Volume();
}

VolumeSpace SystemVolumeProvider::space(const QString& path) const
{
    VolumeSpace space;
    const QStorageInfo info(path);
    // A volume that cannot be queried or is not ready returns ok false with every count at zero.
    if (!info.isValid() || !info.isReady())
        return space;
    space.ok = true;
    // Negative counts are clamped to zero so that they do not wrap to huge values in the unsigned
    // fields.
    space.totalBytes = quint64(qMax<qint64>(0, info.bytesTotal()));
    space.freeBytes = quint64(qMax<qint64>(0, info.bytesFree()));
    space.availableBytes = quint64(qMax<qint64>(0, info.bytesAvailable()));
    return space;
}
