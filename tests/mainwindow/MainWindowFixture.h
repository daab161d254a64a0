#ifndef MAINWINDOWFIXTURE_H
#define MAINWINDOWFIXTURE_H

// A program folder and volumes of the test's own: settings go to a temporary
// folder, the style sheets are those of the build, and every volume is a
// folder served by a FolderVolumeProvider.

#include "Views/LumeviaMainWindowView.h"
#include "Views/TfCardContextShow.h"
#include "Views/TfCardPathSelectShow.h"
#include "common/WidgetFinders.h"
#include "platform/AppPaths.h"
#include "platform/FolderVolumeProvider.h"
#include "platform/VolumeProvider.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace MainWindowFixture {

const char* const kAccount = "1234567890";

// Starts (UTC) of the pieces on the cards.
const qint64 k0810_1500 = 1691679600000LL;
const qint64 k0810_1505 = 1691679907000LL;
const qint64 k0810_1600 = 1691683200000LL;
const qint64 k0811_0010 = 1691712600000LL; // in the 20230810 folder all the same
const qint64 k0812_1000 = 1691834400000LL;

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
                             const QString& dateFolder, const QList<qint64>& startsMs, int pieceMs, bool encrypted)
{
    const QString dir = QStringLiteral("%1/corvenix/record/%2/%3/%4").arg(volume, account, device, dateFolder);
    if (!QDir().mkpath(dir))
        return false;
    for (qint64 start : startsMs) {
        QFile f(QStringLiteral("%1/%2-%3-allday.mp4%4").arg(dir).arg(start).arg(pieceMs).arg(encrypted ? ".enc" : ""));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        // Each piece holds its own name, so a copy tells which piece it came from.
        f.write(QFileInfo(f).fileName().toUtf8());
    }
    return true;
}

// A fresh folder of volumes, served by a provider of its own that the program
// uses from now on. False when the folder cannot be made.
inline bool openVolumes(QTemporaryDir*& volumes, std::shared_ptr<FolderVolumeProvider>& provider)
{
    volumes = new QTemporaryDir();
    if (!volumes->isValid())
        return false;
    provider = std::make_shared<FolderVolumeProvider>();
    setVolumeProviderOverride(provider);
    return true;
}

// Closes the window, if there is one, and drops the volumes again.
inline void closeWindowAndVolumes(QPointer<LumeviaMainWindowView>& window, QTemporaryDir*& volumes)
{
    delete window;
    setVolumeProviderOverride(nullptr);
    delete volumes;
    volumes = nullptr;
}

// The main window of kAccount, shown.
inline LumeviaMainWindowView* showMainWindow()
{
    auto* window = new LumeviaMainWindowView(nullptr, false, 0, false, kAccount);
    window->show();
    return window;
}

// What the window system delivers for a real double-click: the second
// release follows the double-click event.
inline void realDoubleClick(QWidget* w)
{
    const QPoint pos = w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, pos);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(w, &dbl);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, pos);
}

// A double-click as a hand makes it, delivered through the window system's
// event path (double-click detection, mouse grab, cursor position) to the
// window: the first click at the global point first, the pointer moving by
// firstJitter between its press and release, the second click at second,
// moving by secondJitter. The second click comes as one burst, as when its
// release arrives while the window is still busy with the double-click:
// nothing else runs between its events.
inline void handDoubleClickAt(QWindow* window, const QPoint& first, const QPoint& firstJitter, const QPoint& second,
                              const QPoint& secondJitter)
{
    QVERIFY(window);
    // After every earlier QTest event, and far enough from it to start a new click.
    int time = QTest::lastMouseTimestamp + 2 * QTest::mouseDoubleClickInterval;
    auto send = [&](QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        qt_handleMouseEvent(window, window->mapFromGlobal(global), global, buttons, button, type, Qt::NoModifier,
                            time += 20);
    };
    // The offscreen cursor stays where it is set; a real one follows the hand.
    auto moveCursor = [](const QPoint& global) {
        QCursor::setPos(global);
        QCoreApplication::processEvents();
    };
    const QPoint moved = first + firstJitter;
    moveCursor(first);
    send(QEvent::MouseButtonPress, first, Qt::LeftButton);
    if (moved != first) {
        moveCursor(moved);
        send(QEvent::MouseMove, moved, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, moved, Qt::NoButton);
    QCoreApplication::processEvents();
    if (second != moved) {
        moveCursor(second);
        send(QEvent::MouseMove, second, Qt::NoButton);
    }

    send(QEvent::MouseButtonPress, second, Qt::LeftButton);
    if (!secondJitter.isNull())
        send(QEvent::MouseMove, second + secondJitter, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, second + secondJitter, Qt::NoButton);
    moveCursor(second + secondJitter);
    QTest::lastMouseTimestamp = time + 2 * QTest::mouseDoubleClickInterval;
}

// One click of a hand at a global point, gapMs after the click before it
// ended (or after every earlier event, for the first).
struct HandClick
{
    QPoint at;
    int gapMs;
};

// Clicks one after another through the window system's event path: the
// pointer moves to each point, presses and releases there. The window system
// pairs two of them into a double-click as it would a hand's, by time and
// distance, whatever widget each falls on.
inline void handClicksAt(QWindow* window, std::initializer_list<HandClick> clicks)
{
    QVERIFY(window);
    int time = QTest::lastMouseTimestamp + 2 * QTest::mouseDoubleClickInterval;
    for (const HandClick& click : clicks) {
        time += click.gapMs;
        const QPoint local = window->mapFromGlobal(click.at);
        QCursor::setPos(click.at);
        QCoreApplication::processEvents();
        qt_handleMouseEvent(window, local, click.at, Qt::NoButton, Qt::NoButton, QEvent::MouseMove, Qt::NoModifier,
                            time);
        qt_handleMouseEvent(window, local, click.at, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                            Qt::NoModifier, time += 10);
        qt_handleMouseEvent(window, local, click.at, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                            Qt::NoModifier, time += 10);
        QCoreApplication::processEvents();
    }
    QTest::lastMouseTimestamp = time + 2 * QTest::mouseDoubleClickInterval;
}

// The same at the centre of w, the second click where the first one ended.
inline void handDoubleClick(QWidget* w, const QPoint& firstJitter, const QPoint& secondJitter)
{
    const QPoint start = w->mapToGlobal(w->rect().center());
    handDoubleClickAt(w->window()->windowHandle(), start, firstJitter, start + firstJitter, secondJitter);
}

// How far the pointer moves between the press and the release of each click
// of a hand's double-click.
struct HandJitter
{
    const char* name;
    QPoint first;
    QPoint second;
};

// Rows for a hand's double-click: every jitter on a row unticked and on a
// ticked one ("unticked, still", ...), in the columns tickColumn (bool),
// firstJitter and secondJitter.
inline void addHandDoubleClickRows(const char* tickColumn, std::initializer_list<HandJitter> jitters)
{
    QTest::addColumn<bool>(tickColumn);
    QTest::addColumn<QPoint>("firstJitter");
    QTest::addColumn<QPoint>("secondJitter");
    for (bool ticked : {false, true})
        for (const HandJitter& j : jitters)
            QTest::addRow("%s, %s", ticked ? "ticked" : "unticked", j.name) << ticked << j.first << j.second;
}

// Opens the user menu of window by pressing the user button and clicks the
// entry of that text, as a user would.
inline void clickUserMenuEntry(QObject* context, QWidget* window, const QString& text)
{
    QTimer::singleShot(0, context, [text]() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
                return;
            }
        }
        menu->close();
        QFAIL("no such menu entry");
    });
    QTest::mousePress(window->findChild<QPushButton*>("userInfoBtn"), Qt::LeftButton);
}

// Widgets the window shows over itself, and the texts of its labels.
using WidgetFinders::labelTexts;
using WidgetFinders::visibleChild;
using WidgetFinders::visibleChildren;

// Answers the next folder chooser with folder (Qt's own dialog, as the
// offscreen platform has no native one).
inline void answerFolderChooser(const QString& folder)
{
    auto* poll = new QTimer();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, folder]() {
        QFileDialog* chooser = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w))
                if (d->isVisible())
                    chooser = d;
        if (!chooser)
            return;
        if (chooser->directory() != QDir(folder))
            chooser->setDirectory(folder);
        // The chooser lists folders in the background and may still move its
        // selection: answer only once it says exactly folder.
        if (chooser->selectedFiles() != QStringList{folder}) {
            chooser->selectFile(folder);
            return;
        }
        // One answer per chooser: a later test's chooser is not this one's.
        poll->stop();
        poll->deleteLater();
        static_cast<QDialog*>(chooser)->accept(); // the chooser's own checks run
    });
    poll->start(10);
}

// What a main-window test program keeps: its program folder (pointed at with
// useAppDir once), its volumes (openVolumes and closeWindowAndVolumes around
// each test) and the window under test.
class WindowFixture
{
protected:
    LumeviaMainWindowView* makeWindow()
    {
        m_window = showMainWindow();
        return m_window;
    }
    TfCardContextShow* list() const { return m_window->findChild<TfCardContextShow*>(); }
    TfCardPathSelectShow* bar() const { return m_window->findChild<TfCardPathSelectShow*>(); }
    QString cardPath(const QString& name) const { return m_volumes->path() + "/" + name; }

    QTemporaryDir m_appDir;
    QTemporaryDir* m_volumes = nullptr;
    std::shared_ptr<FolderVolumeProvider> m_provider;
    QPointer<LumeviaMainWindowView> m_window;
};

} // namespace MainWindowFixture

#endif // MAINWINDOWFIXTURE_H
