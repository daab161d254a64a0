/*
 * Sends five setting commands through the front controller and checks each reply together with
 * what ends up in configs/settinginfo.ini. initTestCase binds each command name to its controller
 * class. dispatch sends a command event and returns the single reply that m_view caught under
 * command_name. Every test starts in an empty application folder with a Chinese default locale and
 * no account. init resets neither the SettingModel nor the PlayerModel singleton, and the tests
 * run in declaration order.
 */
#include "Controllers/GetMainVideoViewConfController.h"
#include "Controllers/GetMainWindowViewConfController.h"
#include "Controllers/LoadSettingCtrl.h"
#include "Controllers/LoginViewPageOpController.h"
#include "Controllers/MultiLangController.h"
#include "Models/PlayerModel.h"
#include "Models/SettingModel.h"
#include "Models/WebApiModel.h"
#include "common/LogCapture.h"
#include "framework/GitlFrontController.h"
#include "framework/GitlIvkCmdEvt.h"
#include "framework/GitlView.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_SettingCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loadSettingInfoRepliesAndLoads();
    void multiLang_data();
    void multiLang();
    void loginViewPage_data();
    void loginViewPage();
    void mainWindowConfBeforeLogIn();
    void mainWindowConfCarriesListModeAndAccount();
    void mainVideoConfRepliesWithoutFiles();
    void mainVideoConfLoadsTheAccountFiles();

private:
    GitlEventParams dispatch(const QString& name, const QVariantMap& params = QVariantMap());
    // The ini file the setting commands read and write, inside the current test's folder.
    QString ini() const { return m_dir->path() + "/configs/settinginfo.ini"; }
    void setAccount(const QString& id);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Receives the replies; its listener is registered once, in initTestCase.
    GitlView m_view;
    // Replies caught during one dispatch, cleared at the start of each.
    QList<GitlEventParams> m_replies;
};

void tst_SettingCommands::initTestCase()
{
    GitlFrontController* fc = GitlFrontController::getInstance();
    // Each registration maps a command name to the meta-object of the controller class that
    // handles it.
    QVERIFY(fc->registerCommand("command_load_setting_info", &LoadSettingCtrl::staticMetaObject));
    QVERIFY(fc->registerCommand("command_mutil_lang_op", &MultiLangController::staticMetaObject));
    QVERIFY(fc->registerCommand("command_loginviewpage_op", &LoginViewPageOpController::staticMetaObject));
    QVERIFY(fc->registerCommand("command_get_mainwindowviewconf", &GetMainWindowViewConfController::staticMetaObject));
    QVERIFY(fc->registerCommand("command_get_mainvideoviewconf", &GetMainVideoViewConfController::staticMetaObject));
    // Each reply's parameters are appended as they arrive during dispatch.
    m_view.listen("command_name", [this](GitlUpdateUIEvt& e) { m_replies << e.getParameters(); });
    // Every drive-root lookup in SettingModel gets an empty list for the whole run.
    SettingModel::setDriveRootsProvider([] { return QStringList(); });
}

void tst_SettingCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkpath("configs"));
    setAppDirPathOverride(m_dir->path());
    // With this default locale, the language query expects type 1 as the default it stores.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // No account, so PlayerModel files use the lan prefix unless a test sets one.
    setAccount(QString());
}

void tst_SettingCommands::cleanup()
{
    setAppDirPathOverride(QString());
    m_dir.reset();
}

void tst_SettingCommands::setAccount(const QString& id)
{
    WebApiModel* web = WebApiModel::getInstance();
    std::lock_guard<std::recursive_mutex> guard(web->lock);
    web->accessId = id;
}

GitlEventParams tst_SettingCommands::dispatch(const QString& name, const QVariantMap& params)
{
    m_replies.clear();
    GitlIvkCmdEvt req(name);
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        req.setParameter(it.key(), it.value());
    // The reply has been recorded by the time dispatch returns, and it is read right after.
    req.dispatch();
    // Anything other than exactly one reply gives empty parameters, so the caller's comparisons
    // fail, with the warning explaining why.
    if (m_replies.size() != 1) {
        qWarning("expected one reply to %s, got %d", qPrintable(name), int(m_replies.size()));
        return GitlEventParams();
    }
    return m_replies.first();
}

void tst_SettingCommands::loadSettingInfoRepliesAndLoads()
{
    const GitlEventParams reply = dispatch("command_load_setting_info");
    // The reply carries nothing but its command name.
    QCOMPARE(reply.values().keys(), QStringList{"command_name"});
    CommSettingInfo info;
    SettingModel::getInstance()->GetCommSettingInfo(info);
    // Loading from a missing ini yields autoLogin true and writes cicularRecord true to the file.
    QVERIFY(info.autoLogin);
    QSettings s(ini(), QSettings::IniFormat);
    QVERIFY(s.value("CommSetting/cicularRecord").toBool());
}

void tst_SettingCommands::multiLang_data()
{
    QTest::addColumn<QVariantMap>("request");
    QTest::addColumn<QVariantMap>("reply"); // besides command_name
    QTest::addColumn<int>("storedAfter");   // -1: key absent
    // Under the Chinese default, the query replies type 1 with result 0 and stores 1.
    QTest::newRow("query stores the locale default")
        << QVariantMap{{"param_multi_lang_op_type", 0}}
        << QVariantMap{{"param_multi_lang_op_type", 0}, {"view_multi_lang_op_ret", 0}, {"param_language_type", 1}} << 1;
    QTest::newRow("store") << QVariantMap{{"param_multi_lang_op_type", 1}, {"param_language_type", 2}}
                           << QVariantMap{{"param_multi_lang_op_type", 1}} << 2;
    // The unknown operation 7 is echoed back and nothing is stored.
    QTest::newRow("unknown operation only echoes")
        << QVariantMap{{"param_multi_lang_op_type", 7}} << QVariantMap{{"param_multi_lang_op_type", 7}} << -1;
    // With no operation the command behaves as the query, operation 0.
    QTest::newRow("no operation is a query")
        << QVariantMap()
        << QVariantMap{{"param_multi_lang_op_type", 0}, {"view_multi_lang_op_ret", 0}, {"param_language_type", 1}} << 1;
}

void tst_SettingCommands::multiLang()
{
    QFETCH(QVariantMap, request);
    QFETCH(QVariantMap, reply);
    QFETCH(int, storedAfter);
    const GitlEventParams got = dispatch("command_mutil_lang_op", request);
    QVariantMap expected = reply;
    // The expected reply is the row's map plus the command's own name.
    expected.insert("command_name", "command_mutil_lang_op");
    QCOMPARE(QVariantMap(got.values()), expected);
    // Beyond equality, every value other than the name must be an Int, not a string or another
    // number type.
    for (const QString& key : got.values().keys())
        if (key != "command_name")
            QCOMPARE(got.getParameter(key).type(), QVariant::Int);
    QSettings s(ini(), QSettings::IniFormat);
    if (storedAfter < 0)
        QVERIFY(!s.contains("languageSet/languageType"));
    else
        QCOMPARE(s.value("languageSet/languageType").toInt(), storedAfter);
}

void tst_SettingCommands::loginViewPage_data()
{
    QTest::addColumn<QVariantMap>("request");
    QTest::addColumn<QVariantMap>("reply");
    QTest::addColumn<QString>("storedAfter"); // empty: key absent
    // The query replies result 0 and type 0 and stores "0" when nothing was stored before.
    QTest::newRow("query stores 0") << QVariantMap{{"param_loginviewpage_op_type", 0}}
                                    << QVariantMap{{"view_loginviewpage_op_ret", 0}, {"param_loginviewpage_type", 0}}
                                    << "0";
    // A store replies with only the name and writes the given type.
    QTest::newRow("store") << QVariantMap{{"param_loginviewpage_op_type", 1}, {"param_loginviewpage_type", 3}}
                           << QVariantMap() << "3";
    // A missing type is stored as 0.
    QTest::newRow("store without type stores 0")
        << QVariantMap{{"param_loginviewpage_op_type", 1}} << QVariantMap() << "0";
    // Operation 4 neither replies with data nor writes the key.
    QTest::newRow("other operation does nothing")
        << QVariantMap{{"param_loginviewpage_op_type", 4}} << QVariantMap() << "";
}

void tst_SettingCommands::loginViewPage()
{
    QFETCH(QVariantMap, request);
    QFETCH(QVariantMap, reply);
    QFETCH(QString, storedAfter);
    const GitlEventParams got = dispatch("command_loginviewpage_op", request);
    QVariantMap expected = reply;
    expected.insert("command_name", "command_loginviewpage_op");
    QCOMPARE(QVariantMap(got.values()), expected);
    QSettings s(ini(), QSettings::IniFormat);
    if (storedAfter.isEmpty())
        QVERIFY(!s.contains("loginViewPageSet/loginViewPageType"));
    else
        QCOMPARE(s.value("loginViewPageSet/loginViewPageType").toString(), storedAfter);
}

void tst_SettingCommands::mainWindowConfBeforeLogIn()
{
    LogCapture log;
    const GitlEventParams got = dispatch("command_get_mainwindowviewconf");
    // The reply key holds a string, and the list mode is the bool false.
    QCOMPARE(got.getParameter("view_get_mainwindowviewconf").type(), QVariant::String);
    QCOMPARE(got.getParameter("param_mainwindowview_islistmode"), QVariant(false));
    // Before log-in the account id is an empty string, not an invalid variant.
    QCOMPARE(got.getParameter("param_access_id").type(), QVariant::String);
    QCOMPARE(got.getParameter("param_access_id").toString(), QString());
    // Exactly one debug line, with the list mode as 0.
    QCOMPARE(log.count("GetMainWindowViewConfController::execute: isListMode=0\n", QtDebugMsg), 1);
    QSettings s(ini(), QSettings::IniFormat);
    // The query also writes the default 0 to the ini.
    QCOMPARE(s.value("mainWindowViewConf/isListMode").toString(), QString("0"));
}

void tst_SettingCommands::mainWindowConfCarriesListModeAndAccount()
{
    // Stores list mode true through the singleton before the command is sent.
    SettingModel::getInstance()->SaveMainWindowViewIsListMode(true);
    setAccount("123456789");
    const GitlEventParams got = dispatch("command_get_mainwindowviewconf");
    QCOMPARE(got.getParameter("param_mainwindowview_islistmode"), QVariant(true));
    QCOMPARE(got.getParameter("param_access_id"), QVariant(QString("123456789")));
}

void tst_SettingCommands::mainVideoConfRepliesWithoutFiles()
{
    const GitlEventParams got = dispatch("command_get_mainvideoviewconf");
    QCOMPARE(got.values().keys(), QStringList{"command_name"});
    // Holds only because no earlier test has loaded a preset into the shared singleton.
    QVERIFY(!PlayerModel::getInstance()->isPresetLoaded());
}

void tst_SettingCommands::mainVideoConfLoadsTheAccountFiles()
{
    setAccount("42");
    auto write = [this](const QString& name, const QByteArray& text) {
        QFile f(m_dir->path() + "/configs/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("42PresetDevice.json", "[{\"Dev\":\"900\",\"Index\":\"4\"}]");
    write("42DeviceConf.json", "[{\"Dev\":\"900\",\"Definition\":\"1\"}]");
    // A lan file for the same slot, which must be ignored while account 42 is set.
    write("lanPresetDevice.json", "[{\"Dev\":\"lan\",\"Index\":\"4\"}]");
    dispatch("command_get_mainvideoviewconf");
    // Slot 4 holds the device from the 42 file, and the definitions come from 42DeviceConf.json.
    QCOMPARE(PlayerModel::getInstance()->windowDevice(4), QString("900"));
    QCOMPARE(PlayerModel::getInstance()->definitions(), (QMap<QString, int>{{"900", 1}}));
}

// QTEST_GUILESS_MAIN runs the tests with a QCoreApplication and no widgets.
QTEST_GUILESS_MAIN(tst_SettingCommands)
#include "tst_SettingCommands.moc"
