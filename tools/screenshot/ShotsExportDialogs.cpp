// The export dialogs: target folder with room, without room and with space
// that cannot be read, progress while running, paused on an error and
// finished, and the cancel question; each alone and over the main window's
// stand-in.

#include "Shots.h"
#include "Views/ExportCancelPopView.h"
#include "Views/ExportProgressView.h"
#include "Views/ExportRecordsView.h"
#include "platform/FolderVolumeProvider.h"

#include <QApplication>
#include <QWidget>

#include <memory>

namespace {

const qint64 kGiB = qint64(1) << 30;
const QString kVolumeRoot = QStringLiteral("/media/user/Data");
const QString kExportDir = kVolumeRoot + QStringLiteral("/录像导出");

void shootOverWindow(QWidget* dialog, const QString& name)
{
    QWidget* backdrop = makeShotBackdrop();
    backdrop->show();
    dialog->setParent(backdrop, dialog->windowFlags());
    dialog->show();
    QApplication::processEvents();
    saveShot(dialog->grab(), name);
    saveShot(shotOverBackdrop(backdrop, dialog), name + QStringLiteral("_over_window"));
    delete dialog;
    delete backdrop;
}

// measurable false: the folder lies on no volume, so its space cannot be read.
void shootExportRecords(quint64 freeBytes, const QString& name, bool measurable = true)
{
    auto volumes = std::make_shared<FolderVolumeProvider>();
    if (measurable) {
        volumes->addVolume(kVolumeRoot, QStringLiteral("Data"));
        volumes->setSpace(kVolumeRoot, freeBytes * 2, freeBytes);
    }
    setVolumeProviderOverride(volumes);
    shootOverWindow(new ExportRecordsView(true, 3, kGiB + kGiB / 2, kExportDir, nullptr), name);
    setVolumeProviderOverride(nullptr);
}

// leftOut recordings the selection left out, progress, then errors failed
// recordings, then the run's final 100 if finished.
void shootExportProgress(bool isItems, int count, int progress, int errors, bool finished, const QString& name,
                         int leftOut = 0)
{
    auto* view = new ExportProgressView(isItems, count, qint64(820.3 * (1 << 20)), kExportDir, nullptr);
    view->addAbnormalFiles(leftOut);
    view->setProgress(progress);
    for (int i = 0; i < errors; ++i)
        view->showExportError();
    if (finished)
        view->setProgress(100);
    shootOverWindow(view, name);
}

void shootExportDialogs()
{
    shootExportRecords(quint64(120.4 * kGiB), QStringLiteral("ExportRecordsView_room"));
    shootExportRecords(quint64(1.2 * kGiB), QStringLiteral("ExportRecordsView_full"));
    shootExportRecords(0, QStringLiteral("ExportRecordsView_unmeasured"), false);
    shootExportProgress(true, 3, 62, 0, false, QStringLiteral("ExportProgressView_running"));
    shootExportProgress(false, 5, 40, 1, false, QStringLiteral("ExportProgressView_error"));
    shootExportProgress(true, 3, 97, 0, true, QStringLiteral("ExportProgressView_finished"));
    shootExportProgress(false, 5, 70, 2, true, QStringLiteral("ExportProgressView_finished_errors"));
    shootExportProgress(true, 1, 90, 0, true, QStringLiteral("ExportProgressView_finished_left_out"), 1);
    shootOverWindow(new ExportCancelPopView(4, 6, nullptr), QStringLiteral("ExportCancelPopView"));
}

ShotScene s("export_dialogs", &shootExportDialogs);

} // namespace
