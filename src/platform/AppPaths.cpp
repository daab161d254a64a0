#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_mutex;
QString g_override;
} // namespace

QString appDirPath()
{
    {
        QMutexLocker locker(&g_mutex);
        if (!g_override.isEmpty())
            return g_override;
    }
    return QCoreApplication::applicationDirPath();
}

void setAppDirPathOverride(const QString& path)
{
    QMutexLocker locker(&g_mutex);
    g_override = path;
}

QString makePath(QString path)
{
    if (QDir(path).exists(path))
        return path;
    const int i = path.lastIndexOf('/');
    // No "/" (the empty path included): no parent to walk up to, so stop here.
    if (i < 0)
        return path;
    // A folder right below the root has the root as its parent, which exists.
    const QString parent = i == 0 ? QStringLiteral("/") : makePath(path.left(i));
    const QString last = path.mid(i + 1);
    if (!last.isEmpty())
        QDir(parent).mkpath(last);
    return i == 0 ? path : parent + "/" + last;
}

void createAppDirectories()
{
    const char* const suffixes[] = {"/log",
                                    "/crash",
                                    "/configs/alarm",
                                    "/configs/serverPush",
                                    "/configs/account",
                                    "/configs/videoImg",
                                    "/configs/sqlData"};
    const QString base = appDirPath();
    for (const char* suffix : suffixes)
        makePath(base + suffix);
}
