// The export dialogs: target folder with and without room, progress while
// running, paused on an error and finished, and the cancel question; each
// alone and over the main window's stand-in.

#include "Shots.h"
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

void shootExportRecords(quint64 freeBytes, const QString& name)
{
    auto volumes = std::make_shared<FolderVolumeProvider>();
    volumes->addVolume(kVolumeRoot, QStringLiteral("Data"));
    volumes->setSpace(kVolumeRoot, freeBytes * 2, freeBytes);
    setVolumeProviderOverride(volumes);
    shootOverWindow(new ExportRecordsView(true, 3, kGiB + kGiB / 2, kExportDir, nullptr), name);
    setVolumeProviderOverride(nullptr);
}

void shootExportDialogs()
{
    shootExportRecords(quint64(120.4 * kGiB), QStringLiteral("ExportRecordsView_room"));
    shootExportRecords(quint64(1.2 * kGiB), QStringLiteral("ExportRecordsView_full"));
}

ShotScene s("export_dialogs", &shootExportDialogs);

} // namespace
