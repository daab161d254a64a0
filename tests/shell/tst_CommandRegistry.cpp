#include "app/AppStartup.h"
#include "common/LogCapture.h"
#include "framework/GitlIvkCmdEvt.h"
#include "platform/AppPaths.h"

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
    setAppDirPathOverride(m_dir.path());
    createAppDirectories();
    LogCapture log;
    registerAllCommands();
    m_registrationLog = log.texts();
}

void tst_CommandRegistry::cleanupTestCase()
{
    setAppDirPathOverride(QString());
}

void tst_CommandRegistry::registersInTableOrder()
{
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
    QTest::newRow("2") << "command_person_center_get_user" << "GetWebUserInfoCtl";
    QTest::newRow("3") << "command_load_setting_info" << "LoadSettingCtrl";
    QTest::newRow("4") << "command_alqrmsql_open" << "AlarmSqlOpenDBController";
    // No update is offered, so these two do nothing; the check would ask the
    // real cloud and the install would end this process.
    QTest::newRow("6") << "command_update_cms" << "UpdateController";
    QTest::newRow("8") << "command_cancel_install_cms" << "CancelInsatllController";
    QTest::newRow("9") << "command_accountsql_open" << "AccountSqlOpenDBController";
    QTest::newRow("10") << "command_accountsql_query" << "AccountSqlQueryDBController";
    QTest::newRow("11") << "command_mutil_lang_op" << "MultiLangController";
    QTest::newRow("12") << "command_loginviewpage_op" << "LoginViewPageOpController";
    QTest::newRow("13") << "command_get_mainwindowviewconf" << "GetMainWindowViewConfController";
    QTest::newRow("14") << "command_get_mainvideoviewconf" << "GetMainVideoViewConfController";
}

void tst_CommandRegistry::everyNameReachesItsClass()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    LogCapture log;
    GitlIvkCmdEvt(name).dispatch();
    QCOMPARE(log.count(className + " Execution Success!", QtDebugMsg), 1);
    QCOMPARE(log.countContaining("No matched command name found."), 0);
}

void tst_CommandRegistry::unknownNameIsReported()
{
    LogCapture log;
    GitlIvkCmdEvt("command_Load_setting_info").dispatch();
    QCOMPARE(log.count("No matched command name found. command_Load_setting_info", QtWarningMsg), 1);
}

QTEST_GUILESS_MAIN(tst_CommandRegistry)
#include "tst_CommandRegistry.moc"
