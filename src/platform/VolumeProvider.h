#ifndef VOLUMEPROVIDER_H
#define VOLUMEPROVIDER_H

#include "platform/Volume.h"

#include <QList>
#include <QString>

#include <memory>

// Source of the volumes searched for record folders. The program uses the
// mounted volumes of the system; tests install folders of their own.
class VolumeProvider
{
public:
    virtual ~VolumeProvider() = default;

    // Every volume once, ascending by mount root (a stable order).
    virtual QList<Volume> volumes() const = 0;
    // Space of the volume that holds path (which must exist).
    virtual VolumeSpace space(const QString& path) const = 0;
    // The volume a file written under path lands on, listed or not (an export
    // folder may lie on a file system that never carries records); invalid
    // when none holds it. By default the deepest listed volume that holds it.
    virtual Volume holdingVolume(const QString& path) const;
};

// The provider in use: the override when one is set, else the system's.
std::shared_ptr<const VolumeProvider> volumeProvider();
// nullptr: back to the system's volumes.
void setVolumeProviderOverride(std::shared_ptr<const VolumeProvider> provider);

// Shorthands on the provider in use.
QList<Volume> mountedVolumes();
VolumeSpace volumeSpace(const QString& path);
// The volume whose mount root holds path (the deepest one); invalid when none.
Volume volumeForPath(const QString& path);
// The volume a file written under path lands on (see holdingVolume).
Volume volumeHoldingPath(const QString& path);

#endif // VOLUMEPROVIDER_H
