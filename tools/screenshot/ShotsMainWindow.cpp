// The main window from its real classes: the disk page with three cards, the
// empty page in both states and the recordings of one hour. The cards are
// folders of empty pieces served as volumes, which is all browsing reads.

#include "Shots.h"
#include "Views/LumeviaMainWindowView.h"
#include "Views/TfCardContentItem.h"
#include "Views/TfCardContextShow.h"
#include "Views/TfCardDefaultShow.h"
#include "platform/FolderVolumeProvider.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

const char* const kAccount = "1234567890";
const char* const kDevice = "100023";
// 2023-08-10 15:00:00 UTC; ten recordings of one hour, 5 minutes apart.
const qint64 kFirstStartMs = 1691679600000LL;

void writePieces(const QString& volume, const QString& account, int recordings)
{
    const QString dir = QStringLiteral("%1/corvenix/record/%2/%3/20230810").arg(volume, account, kDevice);
    QDir().mkpath(dir);
    for (int i = 0; i < recordings; ++i) {
        QFile f(QStringLiteral("%1/%2-2000-allday.mp4.enc").arg(dir).arg(kFirstStartMs + i * 300000LL + i * 7000LL));
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
    }
}

// Lets the window's 100 ms resize timer size the list.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(250, &loop, &QEventLoop::quit);
    loop.exec();
}

LumeviaMainWindowView* makeWindow()
{
    auto* w = new LumeviaMainWindowView(nullptr, false, 0, false, kAccount);
    w->resize(1080, 820);
    w->show();
    settle();
    return w;
}

void shootDiskPage()
{
    QTemporaryDir dir;
    auto provider = std::make_shared<FolderVolumeProvider>();
    const char* names[] = {"E", "F", "TFCARD"};
    const quint64 gib = 1ULL << 30;
    const quint64 totals[] = {32 * gib, 64 * gib, 128 * gib};
    const quint64 frees[] = {19 * gib, 60 * gib, 11 * gib};
    for (int i = 0; i < 3; ++i) {
        const QString volume = dir.path() + QStringLiteral("/v%1").arg(i);
        writePieces(volume, kAccount, 1);
        provider->addVolume(volume, QString::fromLatin1(names[i]));
        provider->setSpace(volume, totals[i], frees[i]);
    }
    setVolumeProviderOverride(provider);
    LumeviaMainWindowView* w = makeWindow();
    saveShot(w, QStringLiteral("mainWindow_depth0_disks"));
    delete w;
    setVolumeProviderOverride(nullptr);
}

void shootEmptyPages()
{
    QTemporaryDir dir;
    auto provider = std::make_shared<FolderVolumeProvider>();
    setVolumeProviderOverride(provider);
    LumeviaMainWindowView* w = makeWindow();
    saveShot(w, QStringLiteral("mainWindow_empty_noCard"));
    delete w;
    // A card whose records belong to another account.
    writePieces(dir.path() + "/other", QStringLiteral("999"), 1);
    provider->addVolume(dir.path() + "/other", QStringLiteral("E"));
    w = makeWindow();
    saveShot(w, QStringLiteral("mainWindow_empty_noData"));
    delete w;
    setVolumeProviderOverride(nullptr);
}

// Opens the first item of each level, as a double-click would.
void openFirstItem(LumeviaMainWindowView* w)
{
    auto* list = w->findChild<TfCardContextShow*>();
    const QString first = QString::fromStdString(list->items().begin()->first);
    w->jumpToNth(-1, first);
}

void shootRecordings()
{
    QTemporaryDir dir;
    auto provider = std::make_shared<FolderVolumeProvider>();
    writePieces(dir.path() + "/card", kAccount, 10);
    provider->addVolume(dir.path() + "/card", QStringLiteral("TFCARD"));
    setVolumeProviderOverride(provider);
    LumeviaMainWindowView* w = makeWindow();
    w->onSelectDisk(dir.path() + "/card/corvenix/record");
    for (int depth = 2; depth <= 4; ++depth)
        openFirstItem(w);
    settle();
    auto* list = w->findChild<TfCardContextShow*>();
    int i = 0;
    for (const auto& item : list->items()) {
        if (i == 1 || i == 2 || i == 5)
            item.second->_setCheck(true);
        if (i == 3) {
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(item.second, &enter);
        }
        ++i;
    }
    saveShot(w, QStringLiteral("mainWindow_depth4_recordings"));
    delete w;
    setVolumeProviderOverride(nullptr);
}

void shootAll()
{
    shootDiskPage();
    shootEmptyPages();
    shootRecordings();
}

} // namespace

static ShotScene s("mainWindow", &shootAll);
