#ifndef LUMEVIAMAINWINDOWVIEW_H
#define LUMEVIAMAINWINDOWVIEW_H

#include "Views/ExportSession.h"
#include "export/RecordFileInfo.h"
#include "framework/GitlView.h"
#include "platform/Volume.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <set>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QCloseEvent;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QResizeEvent;
class QScrollArea;
class QTimerEvent;
class RecordBrowser;
class TDragProxy;
class TfCardContextShow;
class TfCardDefaultShow;
class TfCardDiskShow;
class TfCardPathSelectShow;
class VolumeWatcher;

// The window the user works in after the log-in: the disk page (tiles or the
// empty page) and the record browser (path bar, select-all row, record list).
// Created without a parent by the log-in window; it deletes itself on close
// and outlives its export worker.
class LumeviaMainWindowView : public QDialog, public GitlView
{
    Q_OBJECT

public:
    LumeviaMainWindowView(QWidget* parent, bool loginType, int language, bool isListMode, std::string userId);
    ~LumeviaMainWindowView() override;

    void sendUpdateSoftCommand(bool onlyTip);
    void checkUpdateCallBack(GitlUpdateUIEvt& evt);

    // Record browser: depth 0 disks, 1 devices, 2 dates, 3 hours, 4 recordings.
    void jumpToNth(int nth, QString selectText);
    void onSelectDisk(QString root);
    void onSelectDevice(QString devId);
    void refreshDiskShow();
    void showCannotPlayTip();

    // Export selection and run.
    void onExportRecordFile();
    qint64 getExportFileSize();
    void onExecExport(QString exportPath, int nth, qint64 totalSize);
    void exportRecordFile(std::set<std::string> sameNameFiles, bool replace, int nth, QString dir, qint64 totalSize);

    // A volume came or went (the mount table changed).
    void onVolumeChanged(bool arrived, const Volume& volume);

    // Read-only views for tests and the screenshot tool.
    const std::string& userId() const { return m_userId; }
    bool isListMode() const { return m_isListMode; }
    bool isExportRunning() const { return m_exportSession.isRunning(); }

signals:
    void unexpectExport();
    void closeExportProgress();
    void finishExportProgress();
    void setProgress(int progress);
    void logWindowReshow();
    void exitLogin();
    void multiLanguageChange(int language);

public slots:
    void onMinBtnClicked();
    void onMaxBtnClicked();
    virtual void onCloseBtnClicked();
    void onUserInfoBtnClicked();
    void onMenuPersonCenter();
    void onMenuFeedBack();
    void onMenuVersionAct();
    void onMenuLoginOutAct();

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

private:
    void initUI();
    void createWidgets();
    void initUserInfoMenu();
    void initObjectName();
    void initLayout();
    void initConnect();
    void refreshAllText();
    void confirmClose(bool exitApp);

    int m_resizeTimerId = 0;
    int m_updateCheckTimerId = 0;
    TDragProxy* m_dragProxy = nullptr;
    QLabel* m_logoPic = nullptr;
    QPushButton* m_userInfoBtn = nullptr;
    QPushButton* m_closeBtn = nullptr;
    QPushButton* m_minBtn = nullptr;
    QPushButton* m_maxBtn = nullptr;
    QMenu* m_userInfoMenu = nullptr;
    QAction* m_personCenterAct = nullptr;
    QAction* m_feedBackAct = nullptr;
    QAction* m_versionAct = nullptr;
    QAction* m_loginOutAct = nullptr;
    bool m_isMax = false;
    int m_normalWidth = 1080;
    int m_normalHeight = 820;
    bool m_allowClose = false;
    // The version check waits for the cloud in a nested event loop whose
    // caller is this window; a window closed meanwhile is deleted only once
    // every such check has returned.
    int m_checksRunning = 0;
    bool m_deleteAfterChecks = false;
    bool m_loginType = false;
    std::string m_userId;
    bool m_exitApp = false;
    bool m_isListMode = false;
    int m_language = 0;
    QString m_lastExportDir;
    TfCardPathSelectShow* m_pathSelectShow = nullptr;
    QScrollArea* m_contextScroll = nullptr;
    TfCardContextShow* m_contextShow = nullptr;
    QCheckBox* m_selectAllBox = nullptr;
    QFrame* m_splitLine = nullptr;
    QGridLayout* m_browserLayout = nullptr;
    TfCardDefaultShow* m_defaultShow = nullptr;
    QHBoxLayout* m_diskRowLayouts[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<TfCardDiskShow*> m_diskShows;
    MergeDevRecordFileInfoMap m_curEncMergeMap;
    MergeDevRecordFileInfoMap m_curPlainMergeMap;
    MergeDevRecordFileInfoMap m_exportEncMergeMap;
    MergeDevRecordFileInfoMap m_exportPlainMergeMap;
    // What the ticked rows stand for, as the counts before and after a run see them.
    ExportItemList m_exportItems;
    DevDateInfoMap m_devDateInfoMap;
    // The progress and cancel dialogs of a run and its worker; runs export the two maps above.
    ExportSession m_exportSession{this, m_exportEncMergeMap, m_exportPlainMergeMap, m_exportItems};

    // Navigation, the disk page and the tips, on the widgets and maps above.
    std::unique_ptr<RecordBrowser> m_browser;
    // Volume arrival and removal, handed to onVolumeChanged.
    VolumeWatcher* m_volumeWatcher = nullptr;
};

#endif // LUMEVIAMAINWINDOWVIEW_H
