#include "Controllers/GetMainVideoViewConfController.h"
#include "Controllers/GetMainWindowViewConfController.h"
#include "Controllers/LoadSettingCtrl.h"
#include "Controllers/LoginViewPageOpController.h"
#include "Controllers/MultiLangController.h"
#include "Controllers/QRLoginController.h"
#include "Models/SettingModel.h"
#include "Views/CustomComponents/CheckSignOutView.h"
#include "Views/LoginAppQRScanCode.h"
#include "Views/LoginView.h"
#include "Views/LumeviaMainWindowView.h"
#include "common/ChildProcess.h"
#include "common/LogCapture.h"
#include "framework/GitlAbstractCommand.h"
#include "framework/GitlFrontController.h"
#include "framework/GitlUpdateUIEvt.h"
#include "framework/GitlView.h"
#include "platform/AppPaths.h"
#include "platform/FolderVolumeProvider.h"
#include "singleapp/QtSingleApplication.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <limits>
#include <memory>

namespace {

std::atomic<int> g_qrRequests{0};
std::atomic<int> g_qrStops{0};
// Tokens reported as drawn, in report order; codesOnScreen compares the whole list, so a repeated
// report of one code fails it.
QStringList g_shownCodes; // GUI thread only

// Stands in for the cloud: counts the QR code requests, stops and codes
// reported on screen, and answers nothing, as the real command does.
class CountingQrLogin : public GitlAbstractCommand
{
    Q_OBJECT
public:
    // Registration passes only the meta-object, so the constructor is marked Q_INVOKABLE to let
    // instances be created through it.
    Q_INVOKABLE explicit CountingQrLogin(QObject* parent = nullptr)
        : GitlAbstractCommand(parent)
    {
    }
    bool execute(GitlEventParams& request, GitlEventParams&) override
    {
        // A request with no op parameter counts as a new-code request, as construction and the
        // refresh button send it.
        const int op = request.hasParameter("param_qr_login_op") ? request.getParameter("param_qr_login_op").toInt()
                                                                 : QRLoginController::NewCodeOp;
        // Any op other than StopOp and ShownOp, including an unknown value, falls through to the
        // request counter.
        if (op == QRLoginController::StopOp)
            ++g_qrStops;
        else if (op == QRLoginController::ShownOp)
            g_shownCodes << request.getParameter("param_qrcodetoken").toString();
        else
            ++g_qrRequests;
        // Returns false with the reply left empty; the tests never wait for an answer from this
        // command.
        return false;
    }
};

class SilentAccountQuery : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit SilentAccountQuery(QObject* parent = nullptr)
        : GitlAbstractCommand(parent)
    {
    }
    bool execute(GitlEventParams&, GitlEventParams& reply) override
    {
        // Zero is the only value these tests give; no test checks other return codes.
        reply.setParameter("view_account_mesg_return", 0);
        return true;
    }
};

// Expected tip while a code is on screen; the leading spaces are part of the exact comparison.
const char* const ScanTip = "            请通过家安通app - 设备\n设置页- 卡录像设置 - 扫码验证进行扫码";
// Expected tip while the expired picture is shown; compared exactly, leading spaces included.
const char* const ExpiredTip = "           二维码已失效，请点击刷新";

} // namespace

// The log-in window against the real settings commands, in a program folder
// of its own; the cloud is replaced by a command that only counts requests,
// and the cloud's answers are posted from another thread as the HTTP worker
// posts them.
class tst_LoginView : public QObject
{
    Q_OBJECT
private slots:
    // Runs once: the front controller is a single shared instance, so commands and listeners are
    // set up a single time for every test.
    void initTestCase();
    void init();
    void cleanup();
    void constructionSendsItsCommandsInOrder();
    void languageFromSettings_data();
    void languageFromSettings();
    void languageChangeReplacesTranslator();
    void pageTypeRestoredAndStored_data();
    void pageTypeRestoredAndStored();
    void pressOnHeadingShowsQRPage();
    void escapeDoesNothing();
    void codeFromWorkerIsShown();
    void codesOnScreen_data();
    void codesOnScreen();
    void refreshAsksForNewCode();
    void failedLogInChangesNothing();
    void logInOpensOneMainWindow();
    void secondStartWithoutMainWindowOnlyPrints();
    void secondStartRestoresMinimisedMainWindow();
    void closeButtonClosesWindow();

private:
    // Each call opens its own QSettings on the current test's ini file, so a write is flushed when
    // it goes out of scope, before a window is built.
    void writeSetting(const QString& key, const QVariant& value);
    QVariant readSetting(const QString& key) const;
    // Posts a view update from a thread of its own, as the HTTP worker does,
    // and returns once the GUI thread has delivered it.
    void postFromWorker(const QVariantMap& params);
    // Counts exact matches of a command name in the recorder's log since the last init.
    int commandRuns(const QString& name) const { return m_commandLog.count(name); }
    // Scans the application's top-level widgets, so it finds main windows that the log-in window
    // opened without handing out.
    static QList<LumeviaMainWindowView*> mainWindows();
    // Answers the main window's log-out (exitApp false) or exit question with OK.
    static void confirmClose(LumeviaMainWindowView* window, bool exitApp);
    // Launches the helper with this app's id and waits for it to end with exit code 1.
    void secondStart();

    // Recreated by init and dropped by cleanup, so pictures and settings never carry over between
    // tests.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lives for the whole test case, so its two listeners from initTestCase keep recording across
    // tests.
    GitlView m_recorder;
    QStringList m_commandLog;
    // Incremented by each test_marker update; postFromWorker waits on it.
    int m_markers = 0;
};

void tst_LoginView::initTestCase()
{
    GitlFrontController* fc = GitlFrontController::getInstance();
    QVERIFY(fc->registerCommand("command_load_setting_info", &LoadSettingCtrl::staticMetaObject));
    QVERIFY(fc->registerCommand("command_mutil_lang_op", &MultiLangController::staticMetaObject));
    QVERIFY(fc->registerCommand("command_loginviewpage_op", &LoginViewPageOpController::staticMetaObject));
    QVERIFY(fc->registerCommand("command_get_mainwindowviewconf", &GetMainWindowViewConfController::staticMetaObject));
    QVERIFY(fc->registerCommand("command_get_mainvideoviewconf", &GetMainVideoViewConfController::staticMetaObject));
    QVERIFY(fc->registerCommand("command_QR_login_out_web", &CountingQrLogin::staticMetaObject));
    QVERIFY(fc->registerCommand("command_accountsql_query", &SilentAccountQuery::staticMetaObject));
    // No drive roots at all, so the settings model sees no drives.
    SettingModel::setDriveRootsProvider([] { return QStringList(); });
    // No volume at all: the main window shows its empty page.
    setVolumeProviderOverride(std::make_shared<FolderVolumeProvider>());
    // Every update carrying command_name appends that name; commandRuns and the order check in
    // constructionSendsItsCommandsInOrder read this log.
    m_recorder.listen("command_name",
                      [this](GitlUpdateUIEvt& e) { m_commandLog << e.getParameter("command_name").toString(); });
    m_recorder.listen("test_marker", [this](GitlUpdateUIEvt&) { ++m_markers; });
}

void tst_LoginView::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString bin = qEnvironmentVariable("APP_BIN_DIR");
    // Copies only the files at the top of each resource folder; QDirIterator without
    // Subdirectories does not descend.
    for (const char* sub : {"lvqss", "lvicon", "language"}) {
        const QString from = bin + "/resource/" + sub;
        const QString to = m_dir->path() + "/resource/" + sub;
        QVERIFY(QDir().mkpath(to));
        QDirIterator it(from, QDir::Files);
        while (it.hasNext()) {
            it.next();
            QVERIFY(QFile::copy(it.filePath(), to + "/" + it.fileName()));
        }
    }
    // An empty configs folder: there is no settings file until writeSetting creates one, which the
    // absent-setting rows rely on.
    QVERIFY(QDir().mkpath(m_dir->path() + "/configs"));
    // From here the window's code resolves the program folder to the temporary one.
    setAppDirPathOverride(m_dir->path());
    m_commandLog.clear();
    g_qrRequests = 0;
    g_qrStops = 0;
    g_shownCodes.clear();
}

void tst_LoginView::cleanup()
{
    // The override is cleared before the folder is deleted, so nothing resolves paths into a
    // removed folder.
    setAppDirPathOverride(QString());
    m_dir.reset();
}

void tst_LoginView::writeSetting(const QString& key, const QVariant& value)
{
    QSettings settings(m_dir->path() + "/configs/settinginfo.ini", QSettings::IniFormat);
    settings.setValue(key, value);
}

QVariant tst_LoginView::readSetting(const QString& key) const
{
    QSettings settings(m_dir->path() + "/configs/settinginfo.ini", QSettings::IniFormat);
    return settings.value(key);
}

void tst_LoginView::postFromWorker(const QVariantMap& params)
{
    // Taken before the thread starts; for example with 3 markers so far the wait below ends when
    // the count reaches 4.
    const int before = m_markers;
    // Parameters are captured by value, so the thread owns its copy after this function returns.
    QThread* worker = QThread::create([params]() {
        GitlUpdateUIEvt update;
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            update.setParameter(it.key(), it.value());
        // Dispatched off the GUI thread, the way the HTTP worker reports cloud answers.
        update.dispatch();
        // Deliveries keep their order, so the marker arrives after the update.
        GitlUpdateUIEvt marker;
        marker.setParameter("test_marker", 1);
        marker.dispatch();
    });
    worker->start();
    // Joins the worker before deleting it; the dispatched events may still be queued for the GUI
    // thread.
    QVERIFY(worker->wait(10000));
    delete worker;
    // QTRY_COMPARE spins the event loop, which is what lets the queued update and then the marker
    // be delivered.
    QTRY_COMPARE(m_markers, before + 1);
}

void tst_LoginView::constructionSendsItsCommandsInOrder()
{
    LoginView view(nullptr);
    // The exact list also proves no other command ran during construction.
    QCOMPARE(m_commandLog, QStringList({"command_mutil_lang_op", "command_loginviewpage_op",
                                        "command_load_setting_info", "command_accountsql_query"}));
    // Construction alone asks the cloud for one code.
    QCOMPARE(g_qrRequests.load(), 1);
    QCOMPARE(view.windowTitle(), QStringLiteral("青禾管家"));
    // The flags are compared as one integer, so any added or removed flag fails the test.
    QCOMPARE(int(view.windowFlags()), 0xC801);
    QVERIFY(!view.styleSheet().isEmpty());
    auto* heading = view.findChild<QLabel*>("scanCodeLogin");
    QVERIFY(heading);
    QCOMPARE(heading->text(), QStringLiteral("手机扫码登录"));
    // Neither the heading nor the QR widget takes focus, so no key press lands on them.
    QCOMPARE(heading->focusPolicy(), Qt::NoFocus);
    QCOMPARE(view.findChild<LoginAppQRScanCode*>()->focusPolicy(), Qt::NoFocus);
}

void tst_LoginView::languageFromSettings_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("translated");
    QTest::addColumn<bool>("unknownLogged");
    QTest::newRow("0 English") << 0 << "lang_english.qm"
                               << "Exit now?" << false;
    QTest::newRow("1 simplified") << 1 << "lang_china_simple.qm" << QStringLiteral("确认退出吗？") << false;
    QTest::newRow("2 traditional") << 2 << "lang_china_traditional.qm" << QStringLiteral("確認退出嗎？") << false;
    // An unknown type still loads the English file, and the unknown value is logged.
    QTest::newRow("7 unknown") << 7 << "lang_english.qm"
                               << "Exit now?" << true;
}

void tst_LoginView::languageFromSettings()
{
    QFETCH(int, type);
    QFETCH(QString, file);
    QFETCH(QString, translated);
    QFETCH(bool, unknownLogged);
    writeSetting("languageSet/languageType", type);
    // Captures messages logged while it is alive, so only this window's messages are counted.
    LogCapture log;
    {
        LoginView view(nullptr);
        // language() reports the stored number as it is, even the unknown 7.
        QCOMPARE(view.language(), type);
        QCOMPARE(QCoreApplication::translate("CheckSignOutView", "确认退出吗？"), translated);
        // The message is matched verbatim, two spaces included; for type 7 it must appear once,
        // for the known types never.
        QCOMPARE(log.countContaining("unKowun type =  " + QString::number(type)), unknownLogged ? 1 : 0);
        // The path is matched in quotes; for type 1 that is the temporary folder followed by
        // /resource/language/lang_china_simple.qm.
        QCOMPARE(log.countContaining("file: \"" + m_dir->path() + "/resource/language/" + file + "\""), 1);
        QCOMPARE(log.countContaining("load fail:"), 0);
    }
    // The window's translator leaves with it.
    QCOMPARE(QCoreApplication::translate("CheckSignOutView", "确认退出吗？"), QStringLiteral("确认退出吗？"));
}

void tst_LoginView::languageChangeReplacesTranslator()
{
    const auto text = [] { return QCoreApplication::translate("CheckSignOutView", "确认退出吗？"); };
    // Posts the result of a language change with result 0 and op type 0, carrying the new language
    // number.
    const auto change = [this](int type) {
        postFromWorker({{"view_multi_lang_op_ret", 0}, {"param_multi_lang_op_type", 0}, {"param_language_type", type}});
    };
    writeSetting("languageSet/languageType", 1);
    {
        LoginView view(nullptr);
        QCOMPARE(text(), QStringLiteral("确认退出吗？"));
        change(0);
        QCOMPARE(view.language(), 0);
        // Switching from 1 to 0 has to change the translation, so the earlier translator no longer
        // answers.
        QCOMPARE(text(), QStringLiteral("Exit now?"));
        change(2);
        QCOMPARE(view.language(), 2);
        QCOMPARE(text(), QStringLiteral("確認退出嗎？"));
    }
    // No earlier translator is left behind to answer in its language.
    QCOMPARE(text(), QStringLiteral("确认退出吗？"));
}

void tst_LoginView::pageTypeRestoredAndStored_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("qrPage");
    QTest::addColumn<int>("storedAfter");
    // With no stored value the QR page shows, and 0 is written back.
    QTest::newRow("absent") << QVariant() << true << 0;
    QTest::newRow("0 QR page") << QVariant(0) << true << 0;
    QTest::newRow("1 collapsed") << QVariant(1) << false << 1;
    // Both 1 and 2 collapse the QR page; 2 is written back as 1.
    QTest::newRow("2 collapsed, stored as 1") << QVariant(2) << false << 1;
    // An out-of-range value falls back to the QR page and is stored as 0.
    QTest::newRow("5 unknown, QR page") << QVariant(5) << true << 0;
}

void tst_LoginView::pageTypeRestoredAndStored()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, qrPage);
    QFETCH(int, storedAfter);
    // The absent row writes nothing, so the key does not exist when the window reads it.
    if (stored.isValid())
        writeSetting("loginViewPageSet/loginViewPageType", stored);
    {
        LoginView view(nullptr);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* qr = view.findChild<LoginAppQRScanCode*>();
        auto* tip = view.findChild<QLabel*>("loginAppQRScanCodeTip");
        auto* heading = view.findChild<QLabel*>("scanCodeLogin");
        QCOMPARE(qr->isVisible(), qrPage);
        QCOMPARE(tip->isVisible(), qrPage);
        QVERIFY(heading->isVisible());
        // The heading's select property follows the page: true only while the QR page is open.
        QCOMPARE(heading->property("select").toBool(), qrPage);
        QCOMPARE(view.pageType(), storedAfter);
    }
    // Read after the window is destroyed, so this is the value the window stored.
    QCOMPARE(readSetting("loginViewPageSet/loginViewPageType").toInt(), storedAfter);
}

void tst_LoginView::pressOnHeadingShowsQRPage()
{
    // Starts collapsed so the click has something to change.
    writeSetting("loginViewPageSet/loginViewPageType", 2);
    {
        LoginView view(nullptr);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* qr = view.findChild<LoginAppQRScanCode*>();
        QVERIFY(!qr->isVisible());
        // A plain press on the heading label opens the QR page and records 0 as the page type.
        QTest::mouseClick(view.findChild<QLabel*>("scanCodeLogin"), Qt::LeftButton);
        QVERIFY(qr->isVisible());
        QCOMPARE(view.pageType(), 0);
    }
    QCOMPARE(readSetting("loginViewPageSet/loginViewPageType").toInt(), 0);
}

void tst_LoginView::escapeDoesNothing()
{
    LoginView view(nullptr);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy rejected(&view, &QDialog::rejected);
    LogCapture log;
    QTest::keyClick(&view, Qt::Key_Escape);
    QVERIFY(view.isVisible());
    QCOMPARE(rejected.count(), 0);
    // The key press is seen by the window's event filter exactly once, and the dialog stays open.
    QCOMPARE(log.countContaining("LoginView::eventFilter: Key Press..."), 1);
}

void tst_LoginView::codeFromWorkerIsShown()
{
    LoginView view(nullptr);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* tip = view.findChild<QLabel*>("loginAppQRScanCodeTip");
    auto* refresh = view.findChild<QPushButton*>("btnQRCodeFresh");
    // Before any code: the expired picture with its tip and refresh button.
    QTRY_COMPARE(tip->text(), QString::fromUtf8(ExpiredTip));
    QVERIFY(refresh->isVisible());

    postFromWorker({{"view_update_login_qrcode", 0},
                    {"param_qrcodetoken", "0123456789abcdef0123456789abcdef"},
                    {"param_qrcode_expiresecond", 120}});
    QCOMPARE(tip->text(), QString::fromUtf8(ScanTip));
    QVERIFY(!refresh->isVisible());
    // Showing a code writes its picture into the temporary icon folder.
    QVERIFY(QFile::exists(m_dir->path() + "/resource/lvicon/QRCode.png"));

    // A lifetime of 0 is not shown at all, so the expired state returns with the refresh button.
    postFromWorker({{"view_update_login_qrcode", 0}, {"param_qrcodetoken", "short"}, {"param_qrcode_expiresecond", 0}});
    QTRY_COMPARE(tip->text(), QString::fromUtf8(ExpiredTip));
    QVERIFY(refresh->isVisible());
}

void tst_LoginView::codesOnScreen_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QVariant>("lifetime");
    QTest::addColumn<bool>("blockPicture");
    QTest::addColumn<bool>("shown");

    const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
    QTest::newRow("120 s") << token << QVariant(120) << false << true;
    // Lifetimes past 32 bits, as the command posts them.
    QTest::newRow("2^31 s") << token << QVariant(qlonglong(2147483648LL)) << false << true;
    QTest::newRow("64-bit maximum") << token << QVariant(std::numeric_limits<qlonglong>::max()) << false << true;
    // Negative after the cut: 120 minus 2^32 seconds is treated as already expired.
    QTest::newRow("120 - 2^32 s") << token << QVariant(qlonglong(120 - 4294967296LL)) << false << false;
    QTest::newRow("0 s") << token << QVariant(0) << false << false;
    // Codes that cannot be drawn.
    QTest::newRow("900 KB token") << QString(900 * 1024, QLatin1Char('7')) << QVariant(120) << false << false;
    // The picture path is blocked by a folder, so writing fails.
    QTest::newRow("picture cannot be written") << token << QVariant(120) << true << false;
}

// The window shows what the command posts, whatever lifetime it carries, and
// reports a code as on screen only when it is drawn: no other is confirmed.
void tst_LoginView::codesOnScreen()
{
    QFETCH(QString, token);
    QFETCH(QVariant, lifetime);
    QFETCH(bool, blockPicture);
    QFETCH(bool, shown);

    if (blockPicture) {
        // A folder in the file's place: it can be neither removed nor written.
        // The copied resource folder may hold a picture of an earlier run.
        const QString picture = m_dir->path() + "/resource/lvicon/QRCode.png";
        // The result is not checked because no earlier picture may exist.
        QFile::remove(picture);
        QVERIFY(QDir().mkpath(picture + "/occupied"));
    }
    LoginView view(nullptr);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* tip = view.findChild<QLabel*>("loginAppQRScanCodeTip");
    auto* refresh = view.findChild<QPushButton*>("btnQRCodeFresh");
    postFromWorker(
        {{"view_update_login_qrcode", 0}, {"param_qrcodetoken", token}, {"param_qrcode_expiresecond", lifetime}});
    // A code not drawn shows the expired tip and leaves the refresh button visible.
    QCOMPARE(tip->text(), QString::fromUtf8(shown ? ScanTip : ExpiredTip));
    QCOMPARE(refresh->isVisible(), !shown);
    // The report is sent while the update is handled, before the marker.
    QCOMPARE(g_shownCodes, shown ? QStringList({token}) : QStringList());
    // Only the request sent at construction; showing or rejecting a code asks for nothing and
    // stops nothing.
    QCOMPARE(g_qrRequests.load(), 1);
    QCOMPARE(g_qrStops.load(), 0);
}

void tst_LoginView::refreshAsksForNewCode()
{
    LoginView view(nullptr);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(g_qrRequests.load(), 1);
    auto* refresh = view.findChild<QPushButton*>("btnQRCodeFresh");
    QTRY_VERIFY(refresh->isVisible());
    // The click adds exactly one new-code request to the one sent at construction.
    QTest::mouseClick(refresh, Qt::LeftButton);
    QCOMPARE(g_qrRequests.load(), 2);
}

void tst_LoginView::failedLogInChangesNothing()
{
    LoginView view(nullptr);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // A login code of -1 must leave the window open and start no main window.
    postFromWorker({{"view_login_code", -1}, {"param_login_err_mesg", QString()}});
    QVERIFY(view.isVisible());
    // Any timer the failure started would have run by the next update.
    postFromWorker({{"view_update_login_qrcode", 0}, {"param_qrcodetoken", "x"}, {"param_qrcode_expiresecond", 60}});
    QVERIFY(view.isVisible());
    // The main window configuration was never requested.
    QCOMPARE(commandRuns("command_get_mainwindowviewconf"), 0);
}

QList<LumeviaMainWindowView*> tst_LoginView::mainWindows()
{
    QList<LumeviaMainWindowView*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<LumeviaMainWindowView*>(w))
            out << m;
    return out;
}

void tst_LoginView::confirmClose(LumeviaMainWindowView* window, bool exitApp)
{
    // Exit goes through the close button handler, log-out through the menu action; both raise a
    // confirmation question.
    if (exitApp)
        window->onCloseBtnClicked();
    else
        window->onMenuLoginOutAct();
    // The last visible question among the window's children is the one answered.
    CheckSignOutView* question = nullptr;
    for (auto* q : window->findChildren<CheckSignOutView*>())
        if (q->isVisible())
            question = q;
    QVERIFY(question);
    // Clicking OK confirms the log-out or exit.
    QTest::mouseClick(question->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
}

void tst_LoginView::logInOpensOneMainWindow()
{
    LogCapture log;
    LoginView view(nullptr);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // A successful login hides the log-in window at once.
    postFromWorker({{"view_login_code", 0}, {"param_login_err_mesg", QString()}});
    QVERIFY(!view.isVisible());
    // A second result while the main window is being opened is ignored.
    postFromWorker({{"view_login_code", 0}, {"param_login_err_mesg", QString()}});
    // The second result is refused once, with this exact message.
    QCOMPARE(log.countContaining("LoginView::loginCallback: is have ShowMainWindow"), 1);
    // QTRY because the main window is opened after the login result is handled.
    QTRY_VERIFY(view.mainWindow());
    QCOMPARE(commandRuns("command_get_mainwindowviewconf"), 1);
    QCOMPARE(commandRuns("command_get_mainvideoviewconf"), 1);
    // The video configuration command runs immediately before the window configuration command.
    QCOMPARE(m_commandLog.indexOf("command_get_mainvideoviewconf") + 1,
             m_commandLog.indexOf("command_get_mainwindowviewconf"));
    // The page type is stored once the main window is open.
    QCOMPARE(m_commandLog.last(), QStringLiteral("command_loginviewpage_op"));
    QCOMPARE(readSetting("loginViewPageSet/loginViewPageType").toInt(), 0);
    // And after it, too.
    postFromWorker({{"view_login_code", 0}, {"param_login_err_mesg", QString()}});
    QCOMPARE(commandRuns("command_get_mainwindowviewconf"), 1);
    QCOMPARE(mainWindows().size(), 1);
    // QPointer turns null when the window is deleted, which the later QTRY waits for.
    QPointer<LumeviaMainWindowView> first = mainWindows().first();
    QVERIFY(first->isVisible());
    // Delete-on-close is what lets closing the window destroy it.
    QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));

    // Log-out: the main window goes, the log-in window comes back with the
    // expired picture in place of the code it still held.
    auto* tip = view.findChild<QLabel*>("loginAppQRScanCodeTip");
    // A long-lived code is on screen when the user logs out.
    postFromWorker(
        {{"view_update_login_qrcode", 0}, {"param_qrcodetoken", "valid"}, {"param_qrcode_expiresecond", 3600}});
    QCOMPARE(tip->text(), QString::fromUtf8(ScanTip));
    confirmClose(first, false);
    QVERIFY(view.isVisible());
    QVERIFY(!view.mainWindow());
    // The main window is deleted, not just hidden.
    QTRY_VERIFY(!first);
    QCOMPARE(tip->text(), QString::fromUtf8(ExpiredTip));
    QVERIFY(view.findChild<QPushButton*>("btnQRCodeFresh")->isVisible());
    // Returning to the log-in window sends no new-code request by itself.
    QCOMPARE(g_qrRequests.load(), 1); // no cloud call until the user asks
    // The used code is no longer confirmed.
    QCOMPARE(g_qrStops.load(), 1);

    // A new log-in opens a new main window; exit from it closes both.
    postFromWorker({{"view_login_code", 0}, {"param_login_err_mesg", QString()}});
    // Logging in again hides the log-in window and opens a new main window.
    QVERIFY(!view.isVisible());
    QTRY_VERIFY(view.mainWindow());
    QCOMPARE(commandRuns("command_get_mainwindowviewconf"), 2);
    QPointer<LumeviaMainWindowView> second = mainWindows().first();
    confirmClose(second, true);
    QTRY_VERIFY(!second);
    QVERIFY(!view.isVisible());
    QCOMPARE(mainWindows().size(), 0);
    // Exit from the main window is the second stop of this test.
    QCOMPARE(g_qrStops.load(), 2);
}

void tst_LoginView::secondStartWithoutMainWindowOnlyPrints()
{
    // Passing the single application lets the window react to messages from a second start.
    LoginView view(qobject_cast<QtSingleApplication*>(qApp));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy received(qApp, SIGNAL(messageReceived(QString)));
    secondStart();
    // The helper sends exactly one message to this process.
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.first().at(0).toString(), QStringLiteral("raise_mainInterface_showNormal"));
    QVERIFY(view.isVisible());
    QVERIFY(!view.isMinimized());
    // With no main window, the message changes nothing on screen.
    QVERIFY(!view.mainWindow());
}

void tst_LoginView::secondStart()
{
    ChildProcess second;
    // The helper gets this instance's id, so it finds this process already running.
    second.start(qEnvironmentVariable("APP_TEST_BIN_DIR") + "/SingleAppHost",
                 {static_cast<QtSingleApplication*>(qApp)->id()});
    QVERIFY(second.waitForStarted(10000));
    // Up to 20 seconds for the helper to finish on its own.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
    // Every second start in these tests must end with exit code 1.
    QCOMPARE(second.exitCode(), 1);
}

void tst_LoginView::secondStartRestoresMinimisedMainWindow()
{
    LoginView view(qobject_cast<QtSingleApplication*>(qApp));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    postFromWorker({{"view_login_code", 0}, {"param_login_err_mesg", QString()}});
    QTRY_VERIFY(view.mainWindow());
    QPointer<LumeviaMainWindowView> main = mainWindows().first();
    QSignalSpy received(qApp, SIGNAL(messageReceived(QString)));

    // Not minimised: nothing changes.
    secondStart();
    QTRY_COMPARE(received.count(), 1);
    QVERIFY(!main->isMinimized());
    QVERIFY(!view.isVisible());

    // Minimised so the next second start has something to restore.
    main->showMinimized();
    QVERIFY(main->isMinimized());
    secondStart();
    QTRY_COMPARE(received.count(), 2);
    QVERIFY(!main->isMinimized());
    QVERIFY(main->isVisible());
    // The log-in window itself is not raised.
    QVERIFY(!view.isVisible());

    // After log-out there is no main window to restore.
    confirmClose(main, false);
    QTRY_VERIFY(!main);
    // Minimised log-in window, no main window: the message must leave it minimised.
    view.showMinimized();
    secondStart();
    QTRY_COMPARE(received.count(), 3);
    QVERIFY(view.isMinimized());
    QCOMPARE(mainWindows().size(), 0);
}

void tst_LoginView::closeButtonClosesWindow()
{
    {
        LoginView view(nullptr);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The close button only hides the window; the stop comes later.
        QTest::mouseClick(view.findChild<QPushButton*>("closeBtn"), Qt::LeftButton);
        QVERIFY(!view.isVisible());
        // No stop is sent while the window still exists.
        QCOMPARE(g_qrStops.load(), 0);
    }
    // The program ends with the window: the code on screen is not confirmed
    // any more.
    QCOMPARE(g_qrStops.load(), 1);
    // Only the construction request was sent; closing asks for no new code.
    QCOMPARE(g_qrRequests.load(), 1);
}

int main(int argc, char** argv)
{
    // The process id in the app id keeps parallel test runs from seeing each other as the running
    // instance.
    QtSingleApplication app(QStringLiteral("tst_LoginView_%1").arg(QCoreApplication::applicationPid()), argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // Exits with 2 if an instance with this id is already running.
    if (app.isRunning())
        return 2;
    // Closing the log-in and main windows during tests must not quit the application.
    app.setQuitOnLastWindowClosed(false);
    tst_LoginView test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LoginView.moc"
