#ifndef VOLUME_H
#define VOLUME_H

#include <QString>
#include <QtGlobal>

// One mounted volume: what a drive letter stands for elsewhere. The mount
// root is compared and queried; the display name is what the user sees.
struct Volume
{
    QString mountRoot;   // absolute, without a trailing "/" (except "/" itself)
    QString displayName; // the volume label, else the last component of mountRoot

    bool isValid() const { return !mountRoot.isEmpty(); }
    bool operator==(const Volume& other) const
    {
        return mountRoot == other.mountRoot && displayName == other.displayName;
    }
    bool operator!=(const Volume& other) const { return !(*this == other); }
};

// Byte counts of the volume that holds a path.
struct VolumeSpace
{
    bool ok = false; // false: the volume could not be queried
    quint64 totalBytes = 0;
    quint64 freeBytes = 0;      // all free bytes, reserved ones included
    quint64 availableBytes = 0; // free bytes this user may write
};

#endif // VOLUME_H
