#ifndef MOUNTHOSTCLIENT_H
#define MOUNTHOSTCLIENT_H

// Card images for the tests that mount.

#include "common/ChildProcess.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace MountHostClient {

inline bool runCommand(const QString& program, const QStringList& args)
{
    ChildProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// An empty 4 MiB ext2 image at path; false when it cannot be made (no mkfs).
inline bool makeCardImage(const QString& path)
{
    QFile img(path);
    if (!img.open(QIODevice::WriteOnly) || !img.resize(4 * 1024 * 1024))
        return false;
    img.close();
    return runCommand("mkfs.ext2", {"-q", "-F", path});
}

} // namespace MountHostClient

#endif // MOUNTHOSTCLIENT_H
