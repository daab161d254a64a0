#ifndef MAINWINDOWFIXTURE_H
#define MAINWINDOWFIXTURE_H

// A program folder and volumes of the test's own: settings go to a temporary
// folder, the style sheets are those of the build, and every volume is a
// folder served by a FolderVolumeProvider.

#include "Views/LumeviaMainWindowView.h"
#include "platform/AppPaths.h"
#include "platform/FolderVolumeProvider.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace MainWindowFixture {

const char* const kAccount = "1234567890";

// Points the program folder at dir (with the build's resources linked in).
inline bool useAppDir(const QString& dir)
{
    const QString bin = qEnvironmentVariable("APP_BIN_DIR");
    if (!bin.isEmpty() && QDir(bin + "/resource").exists() && !QFile::exists(dir + "/resource"))
        QFile::link(bin + "/resource", dir + "/resource");
    setAppDirPathOverride(dir);
    return QDir().mkpath(dir + "/configs");
}

// Empty piece files named as a camera names them: enough for browsing,
// which reads only names. One piece per entry of startsMs, pieceMs long.
inline bool writeNamedPieces(const QString& volume, const QString& account, const QString& device,
                             const QString& dateFolder, const QList<qint64>& startsMs, int pieceMs,
                             bool encrypted)
{
    const QString dir = QStringLiteral("%1/corvenix/record/%2/%3/%4").arg(volume, account, device, dateFolder);
    if (!QDir().mkpath(dir))
        return false;
    for (qint64 start : startsMs) {
        QFile f(QStringLiteral("%1/%2-%3-allday.mp4%4").arg(dir).arg(start).arg(pieceMs)
                    .arg(encrypted ? ".enc" : ""));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QByteArray(16, 'x'));
    }
    return true;
}

// Widgets the window shows over itself (questions, tips, dialogs).
template <typename T>
T* visibleChild(QWidget* window)
{
    for (T* w : window->findChildren<T*>())
        if (w->isVisible())
            return w;
    return nullptr;
}

} // namespace MainWindowFixture

#endif // MAINWINDOWFIXTURE_H
