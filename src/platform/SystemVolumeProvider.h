#ifndef SYSTEMVOLUMEPROVIDER_H
#define SYSTEMVOLUMEPROVIDER_H

#include "platform/VolumeProvider.h"

// The mounted volumes of the system (from QStorageInfo), without pseudo file
// systems such as proc, sysfs, cgroup, devpts or tmpfs, the layered images of
// containers and packages, and network file systems.
class SystemVolumeProvider : public VolumeProvider
{
public:
    QList<Volume> volumes() const override;
    VolumeSpace space(const QString& path) const override;
    // Asks the file system itself, so pseudo file systems count too.
    Volume holdingVolume(const QString& path) const override;

    // True for file system types that never hold user files.
    static bool isPseudoFileSystem(const QByteArray& type);
    // True for file systems reached over a network: not a disk of this machine.
    static bool isNetworkFileSystem(const QByteArray& type);
    // Whether volumes of this type are listed (offered as disks).
    static bool isDiskFileSystem(const QByteArray& type);
};

#endif // SYSTEMVOLUMEPROVIDER_H
