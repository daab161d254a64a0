#ifndef RECORDBROWSER_H
#define RECORDBROWSER_H

#include "export/RecordFileInfo.h"
#include "platform/Volume.h"

#include <QString>

#include <string>
#include <vector>

class QCheckBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QScrollArea;
class QWidget;
class TfCardContextShow;
class TfCardDefaultShow;
class TfCardDiskShow;
class TfCardPathSelectShow;

// The main window's widgets and state that the record browser works on; all
// of them belong to the window.
struct RecordBrowserParts
{
    QWidget* window = nullptr;
    TfCardPathSelectShow* pathBar = nullptr;
    TfCardContextShow* list = nullptr;
    QCheckBox* selectAllBox = nullptr;
    QFrame* splitLine = nullptr;
    QScrollArea* listScroll = nullptr;
    const std::vector<TfCardDiskShow*>* diskTiles = nullptr;
    TfCardDefaultShow* emptyPage = nullptr;
    const std::string* userId = nullptr;
    MergeDevRecordFileInfoMap* curEncMap = nullptr;   // the open device's encrypted recordings
    MergeDevRecordFileInfoMap* curPlainMap = nullptr; // and its plain ones
    DevDateInfoMap* devDateInfoMap = nullptr;         // device and date folders of the open disk
};

// The drill-down over disks, devices, dates, hours and recordings, the disk
// page, and the tips for disks coming and going and for what cannot be done.
// Everything runs in the GUI thread; opening a disk or a device reads it there.
class RecordBrowser
{
public:
    explicit RecordBrowser(const RecordBrowserParts& parts);

    // The disk page's four rows of five tiles into rows, each tile after 20 px
    // and each row ended by a stretch.
    void layOutDiskRows(QHBoxLayout* (&rows)[4]) const;
    // The browser's grid: path bar, select-all row, line and the list in its
    // scroll area, all hidden until a disk is opened.
    QGridLayout* layOutBrowser() const;

    // Depth 0 disks, 1 devices, 2 dates, 3 hours, 4 recordings; -1 one deeper,
    // opening selectText (or the path bar's button of that depth when empty).
    void jumpToNth(int nth, QString selectText);
    void onSelectDisk(QString root);
    void onSelectDevice(QString devId);
    // One tile per record root, or the empty page when there is none.
    void refreshDiskShow();
    void onVolumeChanged(bool arrived, const Volume& volume);
    void showCannotPlayTip();

    // Centred in the window, for 30 px per character.
    void showDiskTip(const QString& text);
    // Centred for 14 px per character, just below the line.
    void showSelectTip(const QString& text);

private:
    RecordBrowserParts m_parts;
};

#endif // RECORDBROWSER_H
