/*
 * Keeps the process-wide provider: either an override guarded by g_mutex, or else one
 * SystemVolumeProvider built on first use. The free functions route through it. Matching a path to
 * a volume is shared here: the deepest listed mount root that holds the path wins.
 */
#include "platform/VolumeProvider.h"

#include "platform/SystemVolumeProvider.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex g_mutex;

std::shared_ptr<const VolumeProvider>& overrideProvider()
{
    static std::shared_ptr<const VolumeProvider> provider;
    return provider;
}

// A root holds a path only at a component boundary. /mnt/data holds /mnt/data/x but not
// /mnt/data2, and "/" holds every absolute path.
bool isUnder(const QString& path, const QString& mountRoot)
{
    if (mountRoot == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountRoot || (path.startsWith(mountRoot) && path.at(mountRoot.size()) == QLatin1Char('/'));
}

Volume deepestHolding(const QList<Volume>& volumes, const QString& path)
{
    Volume best;
    for (const Volume& volume : volumes) {
        // The strict > keeps the first of equally long roots. With no match, best stays empty and
        // invalid.
        if (isUnder(path, volume.mountRoot) && volume.mountRoot.size() > best.mountRoot.size())
            best = volume;
    }
    return best;
}

} // namespace

Volume VolumeProvider::holdingVolume(const QString& path) const
{
    return deepestHolding(volumes(), path);
}

std::shared_ptr<const VolumeProvider> volumeProvider()
{
    {
        QMutexLocker locker(&g_mutex);
        // The caller gets its own shared_ptr copy, so its provider stays alive even if the
        // override is replaced meanwhile.
        if (overrideProvider())
            return overrideProvider();
    }
    static const auto system = std::make_shared<const SystemVolumeProvider>();
    return system;
}

void setVolumeProviderOverride(std::shared_ptr<const VolumeProvider> provider)
{
    QMutexLocker locker(&g_mutex);
    overrideProvider() = std::move(provider);
}

QList<Volume> mountedVolumes()
{
    return volumeProvider()->volumes();
}

VolumeSpace volumeSpace(const QString& path)
{
    return volumeProvider()->space(path);
}

Volume volumeForPath(const QString& path)
{
    // This always matches against the listed volumes, unlike volumeHoldingPath, which lets the
    // provider decide.
    return deepestHolding(mountedVolumes(), path);
}

Volume volumeHoldingPath(const QString& path)
{
    return volumeProvider()->holdingVolume(path);
}
