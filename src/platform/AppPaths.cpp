#include "platform/AppPaths.h"

#include <QCoreApplication>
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
