#ifndef SYSTEMVOLUMEPROVIDER_H
#define SYSTEMVOLUMEPROVIDER_H

#include "platform/VolumeProvider.h"

// The mounted volumes of the system (from QStorageInfo), without pseudo file
// systems such as proc, sysfs, cgroup, devpts or tmpfs.
class SystemVolumeProvider : public VolumeProvider
{
public:
    QList<Volume> volumes() const override;
    VolumeSpace space(const QString& path) const override;
    // Asks the file system itself, so pseudo file systems count too.
    Volume holdingVolume(const QString& path) const override;

    // True for file system types that never hold user files.
    static bool isPseudoFileSystem(const QByteArray& type);
};

#endif // SYSTEMVOLUMEPROVIDER_H
