// The main window from its real classes: the disk page with three cards, the
// empty page in both states, the browser at depths 1 to 4 and the export road
// over it. The cards are folders of one-byte pieces served as volumes, which
// is all browsing reads.

#include "Shots.h"
#include "Views/CustomComponents/CancelConfirmView.h"
#include "Views/ExportCancelPopView.h"
#include "Views/ExportProgressView.h"
#include "Views/ExportRecordsView.h"
#include "Views/LumeviaMainWindowView.h"
#include "Views/TfCardContentItem.h"
#include "Views/TfCardContextShow.h"
#include "Views/TfCardDefaultShow.h"
#include "platform/FolderVolumeProvider.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

const char* const kAccount = "1234567890";
const char* const kDevice = "100023";
// 2023-08-10 15:00:00 UTC; ten recordings of one hour, 5 minutes apart.
const qint64 kFirstStartMs = 1691679600000LL;

void writePieces(const QString& volume, const QString& account, int recordings, const char* device = kDevice,
                 qint64 firstStartMs = kFirstStartMs, qint64 stepMs = 307000)
{
    const QString dir = QStringLiteral("%1/corvenix/record/%2/%3/20230810").arg(volume, account, device);
    QDir().mkpath(dir);
    for (int i = 0; i < recordings; ++i) {
        QFile f(QStringLiteral("%1/%2-2000-allday.mp4.enc").arg(dir).arg(firstStartMs + i * stepMs));
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
    }
}

// A card with three devices; the first has recordings on three dates and
// several hours, ten of them in its first hour.
void writeBrowsingCard(const QString& volume)
{
    writePieces(volume, kAccount, 10);
    writePieces(volume, kAccount, 6, kDevice, kFirstStartMs + 3600000LL, 1800000);
    writePieces(volume, kAccount, 3, kDevice, kFirstStartMs + 86400000LL, 86400000);
    writePieces(volume, kAccount, 2, "100024");
    writePieces(volume, kAccount, 2, "100031");
}

// The dialog's grab drawn centred over the window's, as the user sees it.
QPixmap overWindow(QWidget* window, QWidget* dialog)
{
    dialog->show();
    QApplication::processEvents();
    return shotOverBackdrop(window, dialog);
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

void shootBrowser()
{
    QTemporaryDir dir;
    auto provider = std::make_shared<FolderVolumeProvider>();
    writeBrowsingCard(dir.path() + "/card");
    provider->addVolume(dir.path() + "/card", QStringLiteral("TFCARD"));
    // Only named for the target dialog, which asks the provider for its space.
    const QString dataVolume = QStringLiteral("/media/user/Data");
    provider->addVolume(dataVolume, QStringLiteral("DATA"));
    setVolumeProviderOverride(provider);
    LumeviaMainWindowView* w = makeWindow();
    w->onSelectDisk(dir.path() + "/card/corvenix/record");
    settle();
    saveShot(w, QStringLiteral("mainWindow_depth1_devices"));
    openFirstItem(w);
    settle();
    saveShot(w, QStringLiteral("mainWindow_depth2_dates"));
    openFirstItem(w);
    settle();
    saveShot(w, QStringLiteral("mainWindow_depth3_hours"));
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

    // The export road over the window: three recordings of about 820 MB.
    const qint64 size = qint64(820.3 * (1 << 20));
    const QString folder = dataVolume + QStringLiteral("/录像导出");
    const quint64 gib = 1ULL << 30;
    provider->setSpace(dataVolume, 256 * gib, quint64(120.4 * gib));
    auto* target = new ExportRecordsView(false, 3, size, folder, w);
    saveShot(overWindow(w, target), QStringLiteral("mainWindow_export_target_room"));
    delete target;
    provider->setSpace(dataVolume, 256 * gib, quint64(0.5 * gib));
    target = new ExportRecordsView(false, 3, size, folder, w);
    saveShot(overWindow(w, target), QStringLiteral("mainWindow_export_target_full"));
    delete target;

    // Confirming the folder clears the ticks.
    list->setAllChecked(false);
    auto* replace = new CancelConfirmView(w);
    saveShot(overWindow(w, replace), QStringLiteral("mainWindow_export_replace_question"));
    delete replace;

    struct ProgressShot
    {
        int progress;
        int errors;
        bool finished;
        const char* name;
    };
    const ProgressShot shots[] = {
        {45, 0, false, "mainWindow_export_progress_running"},
        {30, 1, false, "mainWindow_export_progress_error"},
        {97, 0, true, "mainWindow_export_progress_finished"},
        {70, 1, true, "mainWindow_export_progress_finished_errors"},
    };
    for (const ProgressShot& shot : shots) {
        auto* progress = new ExportProgressView(false, 3, size, folder, w);
        progress->setProgress(shot.progress);
        for (int e = 0; e < shot.errors; ++e)
            progress->showExportError();
        if (shot.finished)
            progress->setProgress(100);
        saveShot(overWindow(w, progress), QString::fromLatin1(shot.name));
        progress->setAllowClose(true);
        delete progress;
    }
    auto* cancel = new ExportCancelPopView(1, 2, w);
    saveShot(overWindow(w, cancel), QStringLiteral("mainWindow_export_cancel_question"));
    delete cancel;

    delete w;
    setVolumeProviderOverride(nullptr);
}

void shootAll()
{
    shootDiskPage();
    shootEmptyPages();
    shootBrowser();
}

} // namespace

static ShotScene s("mainWindow", &shootAll);
