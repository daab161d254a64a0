/*
 * Serves folders kept in memory as volumes, with space figures that can be fixed per folder. Each
 * folder given to any method passes through normalisedRoot, so one folder spelled two ways names
 * the same entry in m_volumes and m_spaces. The list is re-sorted after each add. space picks the
 * deepest registered folder that holds a path and returns its fixed figures, or else the real
 * figures from SystemVolumeProvider.
 */
#include "platform/FolderVolumeProvider.h"

#include "platform/SystemVolumeProvider.h"

#include <QDir>

#include <algorithm>

namespace {

// Relative folders are made absolute against the working directory and cleaned. A trailing slash
// left after that is dropped, except for the bare root.
QString normalisedRoot(const QString& folder)
{
    QString root = QDir::cleanPath(QDir(folder).absolutePath());
    if (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

} // namespace

void FolderVolumeProvider::addVolume(const QString& folder, const QString& displayName)
{
    Volume volume;
    volume.mountRoot = normalisedRoot(folder);
    volume.displayName = displayName.isEmpty()
                             ? volume.mountRoot.mid(volume.mountRoot.lastIndexOf(QLatin1Char('/')) + 1)
                             : displayName;
    // Adding a root again replaces its entry instead of duplicating it, and the sort keeps
    // volumes() ascending by mount root.
    m_volumes.erase(std::remove_if(m_volumes.begin(), m_volumes.end(),
                                   [&](const Volume& v) { return v.mountRoot == volume.mountRoot; }),
                    m_volumes.end());
    m_volumes.append(volume);
    std::sort(m_volumes.begin(), m_volumes.end(),
              [](const Volume& a, const Volume& b) { return a.mountRoot < b.mountRoot; });
}

void FolderVolumeProvider::removeVolume(const QString& folder)
{
    const QString root = normalisedRoot(folder);
    m_volumes.erase(
        std::remove_if(m_volumes.begin(), m_volumes.end(), [&](const Volume& v) { return v.mountRoot == root; }),
        m_volumes.end());
    // Fixed figures go with the volume, so a folder added again reports real space until setSpace
    // is called.
    m_spaces.remove(root);
}

void FolderVolumeProvider::setSpace(const QString& folder, quint64 totalBytes, quint64 freeBytes)
{
    setSpace(folder, totalBytes, freeBytes, freeBytes);
}

void FolderVolumeProvider::setSpace(const QString& folder, quint64 totalBytes, quint64 freeBytes,
                                    quint64 availableBytes)
{
    VolumeSpace space;
    space.ok = true;
    space.totalBytes = totalBytes;
    space.freeBytes = freeBytes;
    space.availableBytes = availableBytes;
    m_spaces.insert(normalisedRoot(folder), space);
}

QList<Volume> FolderVolumeProvider::volumes() const
{
    return m_volumes;
}

VolumeSpace FolderVolumeProvider::space(const QString& path) const
{
    // The deepest volume folder that holds path decides.
    const QString target = normalisedRoot(path);
    QString best;
    for (const Volume& volume : m_volumes) {
        const QString& root = volume.mountRoot;
        // A root "/" already ends in a slash; other roots need a "/" after them, so /tmp/a does
        // not hold /tmp/ab. With /tmp/a and /tmp/a/b registered, /tmp/a/b/c picks /tmp/a/b.
        const bool under = target == root || target.startsWith(root == QLatin1String("/") ? root : root + '/');
        if (under && root.size() > best.size())
            best = root;
    }
    // No registered folder holds the path, so ok stays false.
    if (best.isEmpty())
        return VolumeSpace();
    const auto fixed = m_spaces.constFind(best);
    if (fixed != m_spaces.constEnd())
        return fixed.value();
    return SystemVolumeProvider().space(path);
}
