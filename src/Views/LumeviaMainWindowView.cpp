/*
 * The window shown after log-in. It builds the header, a fixed set of disk tiles, an empty page
 * and a RecordBrowser, then forwards all browsing work (disk and device choice, path jumps, volume
 * changes) to that browser. It keeps the window chrome, the user menu, update checks and exports
 * itself. An export runs from the path bar's button through selectExportRecordings and
 * ExportRecordsView, then through an optional same-name question, into m_exportSession. Closing is
 * allowed only once confirmClose has set m_allowClose. m_checksRunning and m_deleteAfterChecks
 * keep the window alive while an update check dispatched from it is still on the stack.
 */
#include "Views/LumeviaMainWindowView.h"

#include "Models/SettingModel.h"
#include "Views/CustomComponents/CancelConfirmView.h"
#include "Views/CustomComponents/CheckSignOutView.h"
#include "Views/CustomComponents/ShowModal.h"
#include "Views/CustomComponents/StyleSheetLoader.h"
#include "Views/CustomComponents/TDragProxy.h"
#include "Views/ExportRecordsView.h"
#include "Views/FeedBackView.h"
#include "Views/MainWindowHeader.h"
#include "Views/PersonCenterView.h"
#include "Views/RecordBrowser.h"
#include "Views/TfCardContextShow.h"
#include "Views/TfCardDefaultShow.h"
#include "Views/TfCardDiskShow.h"
#include "Views/TfCardPathSelectShow.h"
#include "Views/UpdateAnswer.h"
#include "Views/UserInfoMenu.h"
#include "export/RecordSelection.h"
#include "framework/CommonUtils.h"
#include "framework/GitlIvkCmdEvt.h"
#include "platform/VolumeWatcher.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// Disk tiles are built once, all hidden, and handed to the record browser through parts.diskTiles;
// no tiles are created or destroyed later.
const int kDiskTileCount = 20;

} // namespace

// The user id is passed through stringToUInt64 and back to text, so m_userId holds that number's
// decimal form rather than the caller's exact string.
LumeviaMainWindowView::LumeviaMainWindowView(QWidget* parent, bool loginType, int language, bool isListMode,
                                             std::string userId)
    : QDialog(parent)
    , GitlView(nullptr)
    , m_loginType(loginType)
    , m_userId(std::to_string(stringToUInt64(std::move(userId))))
    , m_isListMode(isListMode)
    , m_language(language)
{
    Q_UNUSED(m_loginType);
    Q_UNUSED(m_language);
    initUI();
    // Replies to update checks arrive here whether the check came from the start-up timer or the
    // menu's version action.
    listen(QStringLiteral("view_check_update_return"), [this](GitlUpdateUIEvt& evt) { checkUpdateCallBack(evt); });
    // This one-second timer fires once: timerEvent kills it on its first tick and sends a tip-only
    // check.
    m_updateCheckTimerId = startTimer(1000, Qt::CoarseTimer);

    // The program is ending without the window being closed (a termination
    // signal): the recording under way is abandoned rather than finished.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [this]() { m_exportSession.abandon(); });

    // The watcher is parented to the window, so Qt deletes it with the window; added and removed
    // volumes share one handler told apart by the bool.
    m_volumeWatcher = new VolumeWatcher(this);
    connect(m_volumeWatcher, &VolumeWatcher::volumeAdded, this,
            [this](const Volume& volume) { onVolumeChanged(true, volume); });
    connect(m_volumeWatcher, &VolumeWatcher::volumeRemoved, this,
            [this](const Volume& volume) { onVolumeChanged(false, volume); });
}

LumeviaMainWindowView::~LumeviaMainWindowView()
{
    // The worker reads nothing of the window, but its signals name it: let it end first.
    m_exportSession.stop();
    // The list or grid mode is saved on every destruction, whether the window went by log-out or
    // exit.
    SettingModel::getInstance()->SaveMainWindowViewIsListMode(m_isListMode);
}

void LumeviaMainWindowView::initUI()
{
    const char* const where = "LumeviaMainWindowView::initUI";
    QElapsedTimer timer;
    timer.start();
    // The window filters its own events so that eventFilter can swallow Escape and double clicks
    // before QDialog sees them.
    installEventFilter(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    loadStyleSheet(this, QStringLiteral("mainWindow"));
    qDebug("%s: 001 timer.elapsed()=%d\n", where, int(timer.elapsed()));
    // The order matters: the later steps use the pointers createWidgets sets, and refreshAllText
    // needs the menu actions made in initUserInfoMenu.
    createWidgets();
    qDebug("%s: 002 timer.elapsed()=%d\n", where, int(timer.elapsed()));
    initObjectName();
    qDebug("%s: 003 timer.elapsed()=%d\n", where, int(timer.elapsed()));
    initLayout();
    qDebug("%s: 004 timer.elapsed()=%d\n", where, int(timer.elapsed()));
    initConnect();
    qDebug("%s: 005 timer.elapsed()=%d\n", where, int(timer.elapsed()));
    m_userInfoBtn->setProperty("select", false);
    qDebug("%s: 006 timer.elapsed()=%d\n", where, int(timer.elapsed()));
    refreshAllText();
    qDebug("%s: 007 timer.elapsed()=%d\n", where, int(timer.elapsed()));
    // With these filters, pressing or hovering over the user button opens the menu (see
    // eventFilter).
    m_userInfoBtn->installEventFilter(this);
    m_userInfoMenu->installEventFilter(this);
    m_dragProxy = new TDragProxy(this);
    m_dragProxy->setBorderWidth(4, 4, 4, 4);
    // The minimum size equals the restore size used by onMaxBtnClicked, so the window is never
    // smaller than its normal size.
    setMinimumSize(m_normalWidth, m_normalHeight);
}

void LumeviaMainWindowView::createWidgets()
{
    // These widgets start without a parent; they are reparented when initLayout adds them to
    // layouts on this window.
    m_pathSelectShow = new TfCardPathSelectShow();
    m_contextScroll = new QScrollArea();
    m_contextShow = new TfCardContextShow();
    m_selectAllBox = new QCheckBox();
    m_splitLine = new QFrame();
    m_logoPic = new QLabel();
    m_closeBtn = new QPushButton();
    m_userInfoBtn = new QPushButton();
    m_minBtn = new QPushButton();
    m_maxBtn = new QPushButton();
    m_defaultShow = new TfCardDefaultShow();
    m_defaultShow->hide();
    m_diskShows.reserve(kDiskTileCount);
    for (int i = 0; i < kDiskTileCount; ++i) {
        auto* tile = new TfCardDiskShow();
        // Every tile reports its chosen root through onSelectDisk, which forwards it to the
        // browser.
        connect(tile, &TfCardDiskShow::selectDisk, this, &LumeviaMainWindowView::onSelectDisk);
        tile->hide();
        m_diskShows.push_back(tile);
    }
    initUserInfoMenu();

    // The browser gets raw pointers to these widgets and to the window's id and record maps. The
    // window owns them all, so they must outlive m_browser and must not be replaced while it
    // exists.
    RecordBrowserParts parts;
    parts.window = this;
    parts.pathBar = m_pathSelectShow;
    parts.list = m_contextShow;
    parts.selectAllBox = m_selectAllBox;
    parts.splitLine = m_splitLine;
    parts.listScroll = m_contextScroll;
    parts.diskTiles = &m_diskShows;
    parts.emptyPage = m_defaultShow;
    parts.userId = &m_userId;
    parts.curEncMap = &m_curEncMergeMap;
    parts.curPlainMap = &m_curPlainMergeMap;
    parts.devDateInfoMap = &m_devDateInfoMap;
    m_browser.reset(new RecordBrowser(parts));
}

void LumeviaMainWindowView::initUserInfoMenu()
{
    // The menu is a child of the window; only its four actions are kept here so that their text
    // can be set and their triggers connected.
    auto* menu = new UserInfoMenu(this);
    m_userInfoMenu = menu;
    m_personCenterAct = menu->personCenterAct();
    m_feedBackAct = menu->feedBackAct();
    m_versionAct = menu->versionAct();
    m_loginOutAct = menu->loginOutAct();
    connect(m_personCenterAct, &QAction::triggered, this, &LumeviaMainWindowView::onMenuPersonCenter);
    connect(m_feedBackAct, &QAction::triggered, this, &LumeviaMainWindowView::onMenuFeedBack);
    connect(m_versionAct, &QAction::triggered, this, &LumeviaMainWindowView::onMenuVersionAct);
    connect(m_loginOutAct, &QAction::triggered, this, &LumeviaMainWindowView::onMenuLoginOutAct);
}

void LumeviaMainWindowView::initObjectName()
{
    // These names and the select property are what the window's style sheet can match on.
    setProperty("select", false);
    m_splitLine->setObjectName(QStringLiteral("splitLine"));
    m_logoPic->setObjectName(QStringLiteral("logoPic"));
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    m_minBtn->setObjectName(QStringLiteral("minBtn"));
    m_maxBtn->setObjectName(QStringLiteral("maxBtn"));
    m_userInfoBtn->setObjectName(QStringLiteral("userInfoBtn"));
    m_contextScroll->setObjectName(QStringLiteral("tfCardContextScro"));
    m_selectAllBox->setObjectName(QStringLiteral("isSelect"));
}

void LumeviaMainWindowView::initLayout()
{
    // The layout is a vertical stack: header, 8 pixels, disk rows, the centered empty page
    // (stretch 1), the browser's own layout, then a stretch.
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(1, 1, 1, 1);

    auto* header = new MainWindowHeader(m_logoPic, m_userInfoBtn, m_minBtn, m_maxBtn, m_closeBtn);
    mainLayout->addWidget(header, 0, Qt::AlignTop | Qt::AlignVCenter);
    mainLayout->addSpacing(8);

    // The browser fills m_diskRowLayouts with its tile rows, and each row is added in order.
    m_browser->layOutDiskRows(m_diskRowLayouts);
    for (QHBoxLayout* row : m_diskRowLayouts)
        mainLayout->addLayout(row);

    mainLayout->addWidget(m_defaultShow, 1, Qt::AlignCenter);

    m_browserLayout = m_browser->layOutBrowser();
    mainLayout->addLayout(m_browserLayout);
    mainLayout->addStretch();

    // This runs after layout so that the browser sets which tiles and pages are visible once they
    // sit in the window.
    refreshDiskShow();
}

void LumeviaMainWindowView::initConnect()
{
    connect(m_userInfoBtn, &QPushButton::clicked, this, &LumeviaMainWindowView::onUserInfoBtnClicked);
    connect(m_selectAllBox, &QCheckBox::clicked, this, [this](bool checked) { m_contextShow->setAllChecked(checked); });
    // Entering an item passes -1 as the depth and the item's name, so the browser goes one level
    // into that name.
    connect(m_contextShow, &TfCardContextShow::selectEnterItem, this, [this](QString name) { jumpToNth(-1, name); });
    connect(m_contextShow, &TfCardContextShow::cannotPlaySignalTip, this, &LumeviaMainWindowView::showCannotPlayTip);
    // When the list asks for select-all, both the box and the items are ticked, keeping the two in
    // step.
    connect(m_contextShow, &TfCardContextShow::selectAllSign, this, [this]() {
        m_selectAllBox->setChecked(true);
        m_contextShow->setAllChecked(true);
    });
    // A path bar jump carries a depth but no item name.
    connect(m_pathSelectShow, &TfCardPathSelectShow::jumpToNth, this, [this](int nth) { jumpToNth(nth, QString()); });
    connect(m_pathSelectShow, &TfCardPathSelectShow::exportRecordFile, this,
            &LumeviaMainWindowView::onExportRecordFile);
    connect(m_closeBtn, &QPushButton::clicked, this, &LumeviaMainWindowView::onCloseBtnClicked);
    connect(m_minBtn, &QPushButton::clicked, this, &LumeviaMainWindowView::onMinBtnClicked);
    connect(m_maxBtn, &QPushButton::clicked, this, &LumeviaMainWindowView::onMaxBtnClicked);
}

void LumeviaMainWindowView::refreshAllText()
{
    // These are fixed strings, not translation lookups, so a LanguageChange event only sets the
    // same texts again.
    m_selectAllBox->setText(QStringLiteral("全选"));
    m_personCenterAct->setText(QStringLiteral("个人中心"));
    m_feedBackAct->setText(QStringLiteral("    反馈"));
    m_versionAct->setText(QStringLiteral("    关于"));
    m_loginOutAct->setText(QStringLiteral("    退出"));
}

void LumeviaMainWindowView::onUserInfoBtnClicked()
{
    qDebug() << "LumeviaMainWindowView::onUserInfoBtnClicked";
    const QPoint p = m_userInfoBtn->mapToGlobal(QPoint(0, 0));
    printf("%s: p.x()=%d p.y()=%d m_userInfoMenu->width()=%d m_userInfoBtn->width()=%d\n",
           "LumeviaMainWindowView::onUserInfoBtnClicked", p.x(), p.y(), m_userInfoMenu->width(),
           m_userInfoBtn->width());
    fflush(stdout);
    // The menu is centered under the button, 8 pixels below it; e.g. button at global x=1000,
    // width 40, menu width 120 gives x = 1000 + 20 - 60 = 960.
    const int x = p.x() + m_userInfoBtn->width() / 2 - m_userInfoMenu->width() / 2;
    const int y = p.y() + m_userInfoBtn->height() + 8;
    m_userInfoMenu->exec(QPoint(x, y));
}

void LumeviaMainWindowView::onMaxBtnClicked()
{
    // Maximizing does not use the window manager's state: the window is moved to (0,0) and sized
    // to the primary screen's available area.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (!m_isMax) {
        move(0, 0);
        resize(available.width(), available.height());
        m_isMax = true;
    } else {
        // Restoring centers the normal size; e.g. available 1920x1040 and normal 1200x800 give
        // (360,120).
        move((available.width() - m_normalWidth) / 2, (available.height() - m_normalHeight) / 2);
        resize(m_normalWidth, m_normalHeight);
        m_isMax = false;
    }
}

void LumeviaMainWindowView::onMinBtnClicked()
{
    showMinimized();
}

void LumeviaMainWindowView::onMenuPersonCenter()
{
    qDebug("%s: Enter.", "LumeviaMainWindowView::onMenuPersonCenter");
    showModal(new PersonCenterView(this));
}

void LumeviaMainWindowView::onMenuFeedBack()
{
    qDebug("%s: 001\n", "LumeviaMainWindowView::onMenuFeedBack");
    showModal(new FeedBackView(this));
    qDebug("%s: 002\n", "LumeviaMainWindowView::onMenuFeedBack");
}

void LumeviaMainWindowView::onMenuVersionAct()
{
    qDebug("%s: Enter.", "LumeviaMainWindowView::onMenuVersionAct");
    // The version action asks for a full check, not a tip-only one; answerUpdateCheck then handles
    // the reply.
    sendUpdateSoftCommand(false);
}

void LumeviaMainWindowView::onMenuLoginOutAct()
{
    qDebug("%s: Enter.", "LumeviaMainWindowView::onMenuLoginOutAct");
    qDebug("%s: \n", "LumeviaMainWindowView::onMenuLoginOutAct");
    // Mode 0 asks about logging out; a confirmed answer reshows the login window instead of ending
    // the program.
    auto* question = new CheckSignOutView(this, 0);
    connect(question, &CheckSignOutView::sigSignOut, this, [this]() { confirmClose(false); });
    showModal(question);
}

void LumeviaMainWindowView::onCloseBtnClicked()
{
    qDebug() << "LumeviaMainWindowView::onCloseBtnClicked";
    // Mode 1 asks about closing; a confirmed answer emits exitLogin.
    auto* question = new CheckSignOutView(this, 1);
    connect(question, &CheckSignOutView::sigSignOut, this, [this]() { confirmClose(true); });
    showModal(question);
}

void LumeviaMainWindowView::confirmClose(bool exitApp)
{
    m_exitApp = exitApp;
    if (m_exitApp)
        emit exitLogin();
    else
        emit logWindowReshow();
    // m_allowClose must be set before close(), or closeEvent would open the question again. It
    // also makes checkUpdateCallBack ignore late replies.
    m_allowClose = true;
    close();
}

void LumeviaMainWindowView::closeEvent(QCloseEvent* event)
{
    if (m_allowClose) {
        // A running export is stopped after its current recording; the window waits for it.
        m_exportSession.stop();
        // Deleted inside the check's loop, the window would be gone under
        // the frame that started the check.
        if (m_checksRunning > 0 && testAttribute(Qt::WA_DeleteOnClose)) {
            // Deletion is put off instead: sendUpdateSoftCommand calls deleteLater once the last
            // running check returns.
            setAttribute(Qt::WA_DeleteOnClose, false);
            m_deleteAfterChecks = true;
        }
        QDialog::closeEvent(event);
        return;
    }
    // Any close not approved through confirmClose, such as one asked for by the system, is turned
    // into the close question and ignored.
    onCloseBtnClicked();
    event->ignore();
}

void LumeviaMainWindowView::sendUpdateSoftCommand(bool onlyTip)
{
    qDebug("%s: Enter.", "LumeviaMainWindowView::sendUpdateSoftCommand");
    GitlIvkCmdEvt evt(QStringLiteral("command_check_need_update"));
    evt.setParameter(QStringLiteral("param_is_only_check_upate_app_fortip"), onlyTip);
    evt.setParameter(QStringLiteral("param_is_auto_check_upate_app"), false);
    // The counter brackets dispatch because a close confirmed during it must not delete the window
    // before dispatch returns into this frame.
    ++m_checksRunning;
    evt.dispatch();
    if (--m_checksRunning == 0 && m_deleteAfterChecks)
        deleteLater();
}

void LumeviaMainWindowView::checkUpdateCallBack(GitlUpdateUIEvt& evt)
{
    qDebug() << "LumeviaMainWindowView::checkUpdateCallBack";
    // A check that returns after the log-out or exit answers nobody.
    if (m_allowClose)
        return;
    answerUpdateCheck(this, evt, m_versionAct, m_userInfoMenu, m_userInfoBtn);
}

void LumeviaMainWindowView::resizeEvent(QResizeEvent* event)
{
    qDebug("%s: \n", "LumeviaMainWindowView::resizeEvent");
    if (m_resizeTimerId != 0)
        killTimer(m_resizeTimerId);
    // Each resize restarts a 100 ms timer, so the scroll-area height in timerEvent is worked out
    // only after resizing pauses.
    m_resizeTimerId = startTimer(100);
    QDialog::resizeEvent(event);
}

void LumeviaMainWindowView::timerEvent(QTimerEvent* event)
{
    if (m_updateCheckTimerId != 0 && event->timerId() == m_updateCheckTimerId) {
        killTimer(m_updateCheckTimerId);
        m_updateCheckTimerId = 0;
        sendUpdateSoftCommand(true);
        return;
    }
    if (m_resizeTimerId != 0 && event->timerId() == m_resizeTimerId) {
        // The list may grow down to 18 pixels above the bottom; e.g. height 800 with the split
        // line at y=200 gives a minimum of 582, clamped at 0 if the line is lower.
        const int lineY = m_splitLine->mapTo(this, QPoint(0, 0)).y();
        m_contextScroll->setMinimumHeight(qMax(0, height() - lineY - 18));
    }
}

bool LumeviaMainWindowView::eventFilter(QObject* obj, QEvent* event)
{
    const char* const where = "LumeviaMainWindowView::eventFilter";
    // One filter serves the window, the user button and the menu, so each case checks obj where it
    // matters.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        qDebug("%s: Mouse Button Press...\n", where);
        if (obj == m_userInfoBtn) {
            // A press on the user button opens the menu and is consumed, so the button's own
            // clicked signal does not open it again.
            onUserInfoBtnClicked();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        qDebug("%s: Mouse Button Release...\n", where);
        break;
    case QEvent::MouseButtonDblClick:
        qDebug("%s: Mouse Button DblClick...\n", where);
        // Double clicks are swallowed on every watched object, including the frameless window
        // itself.
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            qDebug("%s: ignore the escape...\n", where);
            return true;
        }
        break;
    case QEvent::Enter:
        // Hovering over the user button also opens the menu, without consuming the event.
        if (obj == m_userInfoBtn)
            onUserInfoBtnClicked();
        break;
    case QEvent::LanguageChange:
        refreshAllText();
        break;
    default:
        break;
    }
    return QObject::eventFilter(obj, event);
}

bool LumeviaMainWindowView::nativeEvent(const QByteArray& eventType, void* message, long* result)
{
    // Volume arrival and removal come from the VolumeWatcher; Qt's own handling goes on.
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    Q_UNUSED(result);
    // Returning false lets Qt handle every native message as usual.
    return false;
}

// ---- record browser ----

void LumeviaMainWindowView::jumpToNth(int nth, QString selectText)
{
    // These slots only forward to the browser, which holds all browsing state; they exist so that
    // signals can be connected to window members.
    m_browser->jumpToNth(nth, std::move(selectText));
}

void LumeviaMainWindowView::onSelectDisk(QString root)
{
    m_browser->onSelectDisk(std::move(root));
}

void LumeviaMainWindowView::onSelectDevice(QString devId)
{
    m_browser->onSelectDevice(std::move(devId));
}

void LumeviaMainWindowView::refreshDiskShow()
{
    m_browser->refreshDiskShow();
}

void LumeviaMainWindowView::showCannotPlayTip()
{
    m_browser->showCannotPlayTip();
}

void LumeviaMainWindowView::onVolumeChanged(bool arrived, const Volume& volume)
{
    m_browser->onVolumeChanged(arrived, volume);
}

// ---- export ----

void LumeviaMainWindowView::onExportRecordFile()
{
    const char* const where = "LumeviaMainWindowView::onExportRecordFile";
    // m_nth is the path bar's current depth; depth 4 means files are listed rather than grouped
    // items.
    const int nth = m_pathSelectShow->m_nth;
    qDebug("%s: currNth=%d!\n", where, nth);
    // One export at a time; a cancelled run may still be finishing its recording.
    if (isExportRunning()) {
        qDebug("%s: an export is still running, press ignored\n", where);
        return;
    }
    const std::set<std::string> names = m_contextShow->getSelectItems();
    // The current merge maps are filtered by the ticked names into the export maps, which the size
    // sum and the later run read.
    m_exportItems = selectExportRecordings(nth, names, m_pathSelectShow->m_rootPath.toStdString(), m_userId,
                                           m_pathSelectShow->m_path2Btn->text().toStdString(), m_curEncMergeMap,
                                           m_curPlainMergeMap, m_exportEncMergeMap, m_exportPlainMergeMap);
    printMergeDevRecordFileInfoMap(m_exportEncMergeMap);
    printMergeDevRecordFileInfoMap(m_exportPlainMergeMap);

    // With nothing selected, a tip is shown and no dialog opens.
    if (m_exportEncMergeMap.empty() && m_exportPlainMergeMap.empty()) {
        qDebug("%s: select 0 file!\n", where);
        m_browser->showSelectTip(QStringLiteral("请先选择要导出的文件"));
        return;
    }
    // The files (depth 4) or items the run will write, as its summary counts
    // them: one ticked second can stand for several recordings.
    const int count = int(m_exportItems.size());
    const qint64 totalSize = getExportFileSize();
    // The first argument is false only at file depth. The path bar's depth and the summed size are
    // captured now, so navigating before confirming does not change the run.
    auto* dialog = new ExportRecordsView(nth != 4, count, totalSize, m_lastExportDir, this);
    connect(dialog, &ExportRecordsView::execExport, this,
            [this, nth, totalSize](QString exportPath) { onExecExport(exportPath, nth, totalSize); });
    showModal(dialog);
}

qint64 LumeviaMainWindowView::getExportFileSize()
{
    const qint64 fileSize = sumPieceSizes(m_exportEncMergeMap, m_exportPlainMergeMap);
    qDebug("%s: fileSize=%lld\n", "LumeviaMainWindowView::getExportFileSize", static_cast<long long>(fileSize));
    return fileSize;
}

void LumeviaMainWindowView::onExecExport(QString exportPath, int nth, qint64 totalSize)
{
    const char* const where = "LumeviaMainWindowView::onExecExport";
    // The chosen folder is remembered and offered the next time the export dialog opens.
    m_lastExportDir = exportPath;
    const std::set<std::string> sameNameFiles = findSameNameFiles(where, exportPath, nth, m_exportEncMergeMap,
                                                                  m_exportPlainMergeMap);
    // When names already exist in the folder, the user's answer becomes the replace flag;
    // otherwise the run starts with replace false.
    if (!sameNameFiles.empty()) {
        auto* question = new CancelConfirmView(this);
        connect(question, &CancelConfirmView::confirm, this,
                [this, sameNameFiles, nth, exportPath, totalSize](bool isConfirm) {
                    exportRecordFile(sameNameFiles, isConfirm, nth, exportPath, totalSize);
                });
        showModal(question);
    } else {
        exportRecordFile(sameNameFiles, false, nth, exportPath, totalSize);
    }
    // The ticks are cleared right after the run starts or the question is shown, not after the
    // export ends.
    m_selectAllBox->setChecked(false);
    m_contextShow->setAllChecked(false);
}

void LumeviaMainWindowView::exportRecordFile(std::set<std::string> sameNameFiles, bool replace, int nth, QString dir,
                                             qint64 totalSize)
{
    const char* const where = "LumeviaMainWindowView::exportRecordFile";
    // The running check is made again here because the same-name question can be answered after
    // another export has started.
    if (isExportRunning()) {
        qDebug("%s: an export is still running\n", where);
        return;
    }
    m_exportSession.start(std::move(sameNameFiles), replace, nth, dir, totalSize, m_userId);
}
