/*
 * Drives the record list through five depths: disks, devices, dates, hours and recordings. It
 * works only on window-owned widgets and maps reached through RecordBrowserParts. Opening a disk
 * fills devDateInfoMap, and opening a device regroups its recordings into curEncMap and
 * curPlainMap. The two deeper levels are then read from those maps without touching the disk
 * again. The disk page shows one tile per record root, or the empty page, and volume changes
 * trigger a tip and may return the view to that page.
 */
#include "Views/RecordBrowser.h"

#include "Views/CustomComponents/SelectProperty.h"
#include "Views/CustomComponents/WindowPopupTip.h"
#include "Views/TfCardContextShow.h"
#include "Views/TfCardDefaultShow.h"
#include "Views/TfCardDiskShow.h"
#include "Views/TfCardPathSelectShow.h"
#include "export/RecordIndex.h"
#include "export/RecordSelection.h"
#include "export/RecordTimeText.h"
#include "platform/VolumeProvider.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QtGlobal>

#include <algorithm>
#include <set>

namespace {

QString sizeText(double bytes)
{
    // Divides by 2^30 and keeps one decimal; for example, 1610612736 bytes gives "1.5G".
    return QString::number(bytes / double(1ULL << 30), 'f', 1) + QStringLiteral("G");
}

} // namespace

RecordBrowser::RecordBrowser(const RecordBrowserParts& parts)
    : m_parts(parts)
{
}

// Needs at least 20 tiles, since tile row*5+col goes to each slot (row 2, column 3 takes tile 13).
// The row layouts are created without a parent, so the caller must place them.
void RecordBrowser::layOutDiskRows(QHBoxLayout* (&rows)[4]) const
{
    const int tilesPerRow = 5;
    for (int row = 0; row < 4; ++row) {
        rows[row] = new QHBoxLayout();
        rows[row]->setContentsMargins(0, 0, 0, 0);
        for (int col = 0; col < tilesPerRow; ++col) {
            rows[row]->addSpacing(20);
            rows[row]->addWidget((*m_parts.diskTiles)[size_t(row * tilesPerRow + col)]);
        }
        rows[row]->addStretch();
    }
}

// Grid rows 1, 2, 4 and 5 are used and rows 0 and 3 stay empty. widgetResizable makes the list
// follow the scroll area's width.
QGridLayout* RecordBrowser::layOutBrowser() const
{
    auto* grid = new QGridLayout();
    grid->setContentsMargins(4, 4, 4, 4);
    grid->addWidget(m_parts.pathBar, 1, 0, Qt::AlignTop);
    auto* selectRow = new QHBoxLayout();
    selectRow->setSpacing(6);
    selectRow->addWidget(m_parts.selectAllBox);
    selectRow->addStretch();
    grid->addLayout(selectRow, 2, 0, Qt::AlignLeft);
    m_parts.splitLine->setFrameShape(QFrame::HLine);
    m_parts.splitLine->setFrameShadow(QFrame::Plain);
    m_parts.splitLine->setEnabled(false);
    grid->addWidget(m_parts.splitLine, 4, 0);
    m_parts.listScroll->setWidgetResizable(true);
    m_parts.listScroll->setWidget(m_parts.list);
    grid->addWidget(m_parts.listScroll, 5, 0);
    m_parts.pathBar->hide();
    m_parts.selectAllBox->hide();
    m_parts.splitLine->hide();
    m_parts.listScroll->hide();
    return grid;
}

// The empty page is hidden before the depth check, so even the early return below leaves it
// hidden.
void RecordBrowser::jumpToNth(int nth, QString selectText)
{
    const char* const where = "LumeviaMainWindowView::jumpToNth";
    qDebug("%s: Enter nth=%d selectText=%s\n", where, nth, selectText.toUtf8().constData());
    m_parts.emptyPage->hide();
    if (nth < 0) {
        if (m_parts.pathBar->m_nth >= 4) {
            qDebug("%s: no need enter next. currNth=%d\n", where, m_parts.pathBar->m_nth);
            return;
        }
        // With -1 the target is one below the current depth; for example, from depth 2 it goes to
        // depth 3.
        nth = m_parts.pathBar->m_nth + 1;
    }
    qDebug("%s: nth=%d\n", where, nth);
    switch (nth) {
    case 0:
        m_parts.pathBar->hide();
        m_parts.selectAllBox->hide();
        m_parts.splitLine->hide();
        m_parts.listScroll->hide();
        m_parts.pathBar->resetPath();
        refreshDiskShow();
        break;
    case 1:
        // Depth 1 ignores selectText and re-reads the disk already open in the path bar.
        onSelectDisk(m_parts.pathBar->m_rootPath);
        break;
    case 2:
        onSelectDevice(selectText.isEmpty() ? m_parts.pathBar->m_path2Btn->text() : selectText);
        break;
    case 3: {
        const QString date = selectText.isEmpty() ? m_parts.pathBar->m_path3Btn->text() : selectText;
        m_parts.selectAllBox->setChecked(false);
        std::set<std::string> names;
        // Both maps feed one set, so a name found in both lists once, in sorted order, as a folder
        // row.
        getDateTimeFromMergeFileInfo(*m_parts.curPlainMap, date, names);
        getDateTimeFromMergeFileInfo(*m_parts.curEncMap, date, names);
        m_parts.list->showItems(false, names);
        m_parts.pathBar->setDatePath(date.toStdString());
        break;
    }
    case 4: {
        const QString hour = selectText.isEmpty() ? m_parts.pathBar->m_path4Btn->text() : selectText;
        m_parts.selectAllBox->setChecked(false);
        std::set<std::string> names;
        getRecordFileFromMergeFileInfo(*m_parts.curPlainMap, hour, names);
        getRecordFileFromMergeFileInfo(*m_parts.curEncMap, hour, names);
        // true makes these file rows, which answer a double-click with the cannot-play tip instead
        // of opening anything.
        m_parts.list->showItems(true, names);
        m_parts.pathBar->setHourPath(hour.toStdString());
        break;
    }
    // Depths above 4 change nothing.
    default:
        break;
    }
}

// This reads the disk synchronously in the GUI thread and replaces devDateInfoMap wholesale; its
// keys become the device rows. The window's select property is set here and cleared again by
// refreshDiskShow.
void RecordBrowser::onSelectDisk(QString root)
{
    m_parts.selectAllBox->setChecked(false);
    for (TfCardDiskShow* tile : *m_parts.diskTiles)
        tile->hide();
    m_parts.pathBar->show();
    m_parts.pathBar->setDiskPath(root.toStdString());
    m_parts.selectAllBox->show();
    m_parts.splitLine->show();
    *m_parts.devDateInfoMap = getDevDateInfo(root.toStdString(), *m_parts.userId);
    std::set<std::string> names;
    for (const auto& device : *m_parts.devDateInfoMap)
        names.insert(device.first);
    m_parts.listScroll->show();
    m_parts.list->showItems(false, names);
    setSelectProperty(m_parts.window, true);
}

void RecordBrowser::onSelectDevice(QString devId)
{
    m_parts.selectAllBox->setChecked(false);
    const std::string device = devId.toStdString();
    // Both maps are cleared first so that recordings of the previously opened device do not mix
    // into this one. The root comes from the path bar, so a disk must already be open.
    m_parts.curEncMap->clear();
    m_parts.curPlainMap->clear();
    groupDeviceRecordings(m_parts.pathBar->m_rootPath.toStdString(), *m_parts.userId, device, *m_parts.curEncMap,
                          *m_parts.curPlainMap);
    std::set<std::string> names;
    getDateFromMergeFileInfo(*m_parts.curEncMap, device, names);
    getDateFromMergeFileInfo(*m_parts.curPlainMap, device, names);
    m_parts.list->showItems(false, names);
    m_parts.pathBar->setDevicePath(device);
}

void RecordBrowser::refreshDiskShow()
{
    setSelectProperty(m_parts.window, false);
    for (TfCardDiskShow* tile : *m_parts.diskTiles)
        tile->hide();
    m_parts.emptyPage->hide();

    bool found = false;
    // When there are no roots, setState receives !found and the empty page is shown instead of
    // tiles.
    const std::vector<std::string> roots = getDiskPath(*m_parts.userId, &found);
    if (roots.empty()) {
        m_parts.emptyPage->setState(!found);
        m_parts.emptyPage->show();
        return;
    }
    // Root k always goes to tile k: a root whose size cannot be read leaves
    // its tile hidden rather than handing it to the next root.
    const size_t shown = std::min(roots.size(), m_parts.diskTiles->size());
    for (size_t k = 0; k < shown; ++k) {
        const QString root = QString::fromUtf8(roots[k].c_str(), int(roots[k].size()));
        const VolumeSpace space = volumeSpace(root);
        if (!space.ok)
            continue;
        const double total = double(space.totalBytes);
        const double free = double(space.freeBytes);
        // A size of 0 cannot give a share; show it as empty.
        const int percent = total > 0 ? int(100.0 - free / total * 100.0) : 0;
        (*m_parts.diskTiles)[k]->setDisk(root, sizeText(total - free), sizeText(total), percent);
        (*m_parts.diskTiles)[k]->show();
    }
}

void RecordBrowser::showCannotPlayTip()
{
    showSelectTip(QStringLiteral("青禾工具暂不支持播放，请先导出文件，再用播放器播放"));
}

void RecordBrowser::showDiskTip(const QString& text)
{
    // The tip is deleted once it is closed, through WA_DeleteOnClose below.
    auto* tip = new WindowPopupTip(m_parts.window, text, 0, QStringLiteral("2"));
    const QWidget* window = m_parts.window;
    // The x position assumes 30 px per character: a window 1080 px wide and 6 characters gives
    // (1080 - 180) / 2 = 450. The y position centres a 70 px height.
    tip->setGeometry((window->width() - text.length() * 30) / 2, (window->height() - 70) / 2, tip->width(),
                     tip->height());
    tip->setAttribute(Qt::WA_DeleteOnClose);
    tip->show();
}

void RecordBrowser::showSelectTip(const QString& text)
{
    auto* tip = new WindowPopupTip(m_parts.window, text, 1, QStringLiteral("1"));
    // The tip is placed 12 px below the split line and centred for 14 px per character.
    tip->setGeometry((m_parts.window->width() - 14 * text.length()) / 2, m_parts.splitLine->y() + 12, tip->width(),
                     tip->height());
    tip->setAttribute(Qt::WA_DeleteOnClose);
    tip->show();
}

void RecordBrowser::onVolumeChanged(bool arrived, const Volume& volume)
{
    const char* const where = "LumeviaMainWindowView::nativeEvent";
    const QByteArray name = volume.displayName.toUtf8();
    if (arrived) {
        qDebug("%s: insert USBDisk=%s", where, name.constData());
        showDiskTip(QStringLiteral("已插入") + volume.displayName + QStringLiteral("盘"));
        // An arrival redraws the disk page only while it is the page on show, so an open level is
        // not left.
        if (m_parts.pathBar->m_nth == 0)
            jumpToNth(0, QString());
        return;
    }
    qDebug("%s: delete USBDisk=%s", where, name.constData());
    showDiskTip(QStringLiteral("已拔出") + volume.displayName + QStringLiteral("盘"));
    // cleanPath on both sides means separators that differ only in form still compare equal. The
    // removal of any other disk leaves the browser where it is.
    const QString removedRoot = QDir::cleanPath(volume.mountRoot + QString::fromUtf8(kRecordRootSuffix));
    const QString openedRoot = m_parts.pathBar->m_rootPath;
    if (openedRoot.isEmpty() || QDir::cleanPath(openedRoot) == removedRoot)
        jumpToNth(0, QString());
}
