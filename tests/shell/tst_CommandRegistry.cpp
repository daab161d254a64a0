/*
 * Calls registerAllCommands once, in initTestCase, with the program folder moved to a temporary
 * one and the cloud host set to a local port, and keeps the log lines of that registration. The
 * test functions then check those lines against a fixed list, dispatch each command name and count
 * its class's success or failure line, and dispatch a near-miss name to see it reported as
 * unmatched. All of them share the registry built in initTestCase, so none of them registers
 * anything itself.
 */
#include "app/AppStartup.h"
#include "common/EarlyExitGuard.h"
#include "common/LogCapture.h"
#include "framework/GitlIvkCmdEvt.h"
#include "platform/AppPaths.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class tst_CommandRegistry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void registersInTableOrder();
    void everyNameReachesItsClass_data();
    void everyNameReachesItsClass();
    void unknownNameIsReported();

private:
    QTemporaryDir m_dir;
    QStringList m_registrationLog;
};

void tst_CommandRegistry::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The override comes before createAppDirectories and the settings file, so both land in the
    // temporary folder; cleanupTestCase clears it again.
    setAppDirPathOverride(m_dir.path());
    createAppDirectories();
    // The update check asks a cloud that refuses at once, never the real one.
    QSettings settings(m_dir.path() + "/configs/settinginfo.ini", QSettings::IniFormat);
    settings.setValue("Cloud/apiHost", "127.0.0.1:1");
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
    // Without a downloaded installer the install returns; should it ever end
    // the process, the run fails instead of passing with tests skipped.
    EarlyExitGuard::arm();
    // The capture only sees messages logged while it lives, so its texts are copied into
    // m_registrationLog before it goes out of scope.
    LogCapture log;
    registerAllCommands();
    m_registrationLog = log.texts();
}

void tst_CommandRegistry::cleanupTestCase()
{
    EarlyExitGuard::disarm();
    setAppDirPathOverride(QString());
}

void tst_CommandRegistry::registersInTableOrder()
{
    // An exact comparison: both the order of registration and each class name as it is logged must
    // match, so adding or reordering a command means editing this list.
    QCOMPARE(m_registrationLog, (QStringList{
                                    "QRLoginController Register Success!",
                                    "GetWebUserInfoCtl Register Success!",
                                    "LoadSettingCtrl Register Success!",
                                    "AlarmSqlOpenDBController Register Success!",
                                    "CheckNeedUpdateController Register Success!",
                                    "UpdateController Register Success!",
                                    "InsatllController Register Success!",
                                    "CancelInsatllController Register Success!",
                                    "AccountSqlOpenDBController Register Success!",
                                    "AccountSqlQueryDBController Register Success!",
                                    "MultiLangController Register Success!",
                                    "LoginViewPageOpController Register Success!",
                                    "GetMainWindowViewConfController Register Success!",
                                    "GetMainVideoViewConfController Register Success!",
                                }));
}

void tst_CommandRegistry::everyNameReachesItsClass_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    // True expects exactly one success line for the class and no failure line; false expects the
    // reverse.
    QTest::addColumn<bool>("succeeds");
    // The log-in request goes to a cloud that refuses the connection; its
    // command always answers through views, never through its result.
    QTest::newRow("1") << "command_QR_login_out_web"
                       << "QRLoginController" << false;
    QTest::newRow("2") << "command_person_center_get_user"
                       << "GetWebUserInfoCtl" << true;
    QTest::newRow("3") << "command_load_setting_info"
                       << "LoadSettingCtrl" << true;
    QTest::newRow("4") << "command_alqrmsql_open"
                       << "AlarmSqlOpenDBController" << true;
    // The check finds no cloud, so no update is offered and the next three
    // have nothing to download, cancel or install.
    QTest::newRow("5") << "command_check_need_update"
                       << "CheckNeedUpdateController" << true;
    QTest::newRow("6") << "command_update_cms"
                       << "UpdateController" << true;
    QTest::newRow("7") << "command_install_cms"
                       << "InsatllController" << false;
    QTest::newRow("8") << "command_cancel_install_cms"
                       << "CancelInsatllController" << true;
    QTest::newRow("9") << "command_accountsql_open"
                       << "AccountSqlOpenDBController" << true;
    QTest::newRow("10") << "command_accountsql_query"
                        << "AccountSqlQueryDBController" << true;
    QTest::newRow("11") << "command_mutil_lang_op"
                        << "MultiLangController" << true;
    QTest::newRow("12") << "command_loginviewpage_op"
                        << "LoginViewPageOpController" << true;
    QTest::newRow("13") << "command_get_mainwindowviewconf"
                        << "GetMainWindowViewConfController" << true;
    QTest::newRow("14") << "command_get_mainvideoviewconf"
                        << "GetMainVideoViewConfController" << true;
}

void tst_CommandRegistry::everyNameReachesItsClass()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(bool, succeeds);
    LogCapture log;
    GitlIvkCmdEvt(name).dispatch();
    // Success is counted only at debug level and as the whole message, while failure is matched as
    // a part of any message; for row 7, succeeds false expects 0 and 1.
    QCOMPARE(log.count(className + " Execution Success!", QtDebugMsg), succeeds ? 1 : 0);
    QCOMPARE(log.countContaining(className + " Execution Failed!"), succeeds ? 0 : 1);
    // Confirms the name itself was found, so a count of zero above comes from the command and not
    // from a missed lookup.
    QCOMPARE(log.countContaining("No matched command name found."), 0);
}

void tst_CommandRegistry::unknownNameIsReported()
{
    LogCapture log;
    // Differs from row 3's name only by a capital L, so the lookup must tell case apart; the
    // warning carries the name after the fixed text.
    GitlIvkCmdEvt("command_Load_setting_info").dispatch();
    QCOMPARE(log.count("No matched command name found. command_Load_setting_info", QtWarningMsg), 1);
}

QTEST_GUILESS_MAIN(tst_CommandRegistry)
#include "tst_CommandRegistry.moc"
