#ifndef FOLDERVOLUMEPROVIDER_H
#define FOLDERVOLUMEPROVIDER_H

#include "platform/VolumeProvider.h"

#include <QMap>

// Volumes that are plain folders, for tests: each folder stands for the mount
// root of one volume. Space is the real space of the folder's file system
// unless fixed figures are set for it.
class FolderVolumeProvider : public VolumeProvider
{
public:
    // displayName empty: the last component of the folder.
    void addVolume(const QString& folder, const QString& displayName = QString());
    void removeVolume(const QString& folder);
    // Every free byte available to the user.
    void setSpace(const QString& folder, quint64 totalBytes, quint64 freeBytes);
    // Some free bytes reserved (as a file system keeps some for root).
    void setSpace(const QString& folder, quint64 totalBytes, quint64 freeBytes, quint64 availableBytes);

    QList<Volume> volumes() const override;
    VolumeSpace space(const QString& path) const override;

private:
    QList<Volume> m_volumes;
    QMap<QString, VolumeSpace> m_spaces; // by mount root
};

#endif // FOLDERVOLUMEPROVIDER_H
