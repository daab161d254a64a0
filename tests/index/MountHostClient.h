#ifndef MOUNTHOSTCLIENT_H
#define MOUNTHOSTCLIENT_H

// Card images for the tests that mount, and the host (MountHost.cpp) that
// mounts one as another test run would.

#include "common/ChildProcess.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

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

inline QString mountHostProgram()
{
    return qEnvironmentVariable("APP_TEST_BIN_DIR") + "/MountHost";
}

// Starts host mounting image on point and waits until it has. What it
// printed: "mounted\n" once it has, else all it said before it ended or the
// wait ran out.
inline QByteArray startMountHost(ChildProcess& host, const QString& image, const QString& point)
{
    host.start(mountHostProgram(), {"mount", image, point});
    if (!QTest::qWaitFor([&]() { return host.canReadLine() || host.state() == QProcess::NotRunning; }, 60000))
        return host.readAll();
    const QByteArray said = host.readLine();
    return said == "mounted\n" ? said : said + host.readAll();
}

} // namespace MountHostClient

#endif // MOUNTHOSTCLIENT_H
