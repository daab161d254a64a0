/*
 * Drives the store commands through the front controller. initTestCase registers four command
 * names against controller classes, and a view collects replies sent under command_name. dispatch
 * clears the collected replies, sends one command event and returns what arrived during the call,
 * so a count of 0 means the controller sent no reply. The broken-common-store cases show that the
 * account open runs only after the common store opens.
 */
#include "Controllers/AccountSqlOpenDBController.h"
#include "Controllers/AccountSqlQueryDBController.h"
#include "Controllers/AlarmSqlOpenDBController.h"
#include "Controllers/LoadSettingCtrl.h"
#include "Models/AccountSqlModel.h"
#include "Models/AlarmSqlModel.h"
#include "Models/CommSqlModel.h"
#include "common/LogCapture.h"
#include "framework/GitlFrontController.h"
#include "framework/GitlIvkCmdEvt.h"
#include "framework/GitlView.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The store commands on the program's own model instances. Each case starts
// from a fresh program folder and models that have opened nothing, so the
// cases pass in any order.
class tst_StoreCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void alarmOpenCreatesItsStore();
    void accountOpenStopsAtBrokenCommonStore();
    void queryWithoutAccountStoreStillReplies();
    void accountOpenAfterCommonStoreIsMended();
    void queryRepliesTheLastAccount();

private:
    QList<GitlEventParams> dispatch(const QString& name);
    QString path(const char* relative) const { return m_dir->path() + relative; }
    void breakCommonStore();

    // Fresh for each case; the program-path override points at it until cleanupTestCase clears it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lives for the whole run, so the listener set once in initTestCase keeps collecting replies.
    GitlView m_view;
    // Filled by the view's listener and cleared at the start of every dispatch.
    QList<GitlEventParams> m_replies;
};

void tst_StoreCommands::initTestCase()
{
    GitlFrontController* fc = GitlFrontController::getInstance();
    // Registration happens once for the whole run, mapping each command name to a controller class
    // through its metaobject.
    QVERIFY(fc->registerCommand("command_load_setting_info", &LoadSettingCtrl::staticMetaObject));
    QVERIFY(fc->registerCommand("command_alqrmsql_open", &AlarmSqlOpenDBController::staticMetaObject));
    QVERIFY(fc->registerCommand("command_accountsql_open", &AccountSqlOpenDBController::staticMetaObject));
    QVERIFY(fc->registerCommand("command_accountsql_query", &AccountSqlQueryDBController::staticMetaObject));
    m_view.listen("command_name", [this](GitlUpdateUIEvt& e) { m_replies << e.getParameters(); });
}

void tst_StoreCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (const char* folder : {"configs/sqlData", "configs/account", "configs/alarm"})
        QVERIFY(QDir(m_dir->path()).mkpath(folder));
    // The override is not cleared in cleanup; it is replaced here for each case and cleared only
    // in cleanupTestCase.
    setAppDirPathOverride(m_dir->path());
    // The commands use the program's instances; give them back their first
    // state (a later open closes and removes the old connection by name).
    *CommSqlModel::getInstance() = CommSqlModel();
    *AccountSqlModel::getInstance() = AccountSqlModel();
    *AlarmSqlModel::getInstance() = AlarmSqlModel();
}

void tst_StoreCommands::cleanup()
{
    *CommSqlModel::getInstance() = CommSqlModel();
    *AccountSqlModel::getInstance() = AccountSqlModel();
    *AlarmSqlModel::getInstance() = AlarmSqlModel();
    // Removes the three named connections so each case's opens start with none registered.
    for (const char* name :
         {CommSqlModel::ConnectionName, AccountSqlModel::ConnectionName, AlarmSqlModel::ConnectionName})
        QSqlDatabase::removeDatabase(QString::fromLatin1(name));
    m_dir.reset();
}

void tst_StoreCommands::cleanupTestCase()
{
    setAppDirPathOverride(QString());
}

// The common database is not SQLite, whatever its name says.
void tst_StoreCommands::breakCommonStore()
{
    QFile broken(path("/configs/sqlData/commSql.db"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a database, not at all, whatever the name says");
}

QList<GitlEventParams> tst_StoreCommands::dispatch(const QString& name)
{
    m_replies.clear();
    // Replies are gathered by the listener during this call, so m_replies is complete when it is
    // returned.
    GitlIvkCmdEvt(name).dispatch();
    return m_replies;
}

void tst_StoreCommands::alarmOpenCreatesItsStore()
{
    const QList<GitlEventParams> replies = dispatch("command_alqrmsql_open");
    QCOMPARE(replies.size(), 1);
    // The alarm reply carries only the command_name parameter.
    QCOMPARE(replies[0].values().keys(), QStringList{"command_name"});
    // A non-empty file shows that the store actually wrote its table, not just created the file.
    QVERIFY(QFileInfo(path("/configs/alarm/alarmSql.db")).size() > 0);
}

void tst_StoreCommands::accountOpenStopsAtBrokenCommonStore()
{
    breakCommonStore();
    LogCapture log;
    // No reply is sent and the common store's create failure is logged. The account store's openDb
    // never runs, and the front controller logs the controller's failure.
    QCOMPARE(dispatch("command_accountsql_open").size(), 0);
    QCOMPARE(log.count("CommSqlModel::OpenDataBase createLanDeviceTable failed!\n", QtDebugMsg), 1);
    QCOMPARE(log.countContaining("AccountSqlModel::openDb"), 0);
    QCOMPARE(log.count("GitlFrontController::onCommandRequestArrive \"AccountSqlOpenDBController Execution Failed!\"",
                       QtDebugMsg),
             1);
    QVERIFY(!QFileInfo::exists(path("/configs/account/accountSql.db")));
}

void tst_StoreCommands::queryWithoutAccountStoreStillReplies()
{
    dispatch("command_load_setting_info"); // fresh settings: autoLogin true
    // Even with no account store open, the query replies: an empty string message, store false,
    // empty fields and the auto-login flag from the fresh settings.
    const QList<GitlEventParams> replies = dispatch("command_accountsql_query");
    QCOMPARE(replies.size(), 1);
    const GitlEventParams& r = replies[0];
    QCOMPARE(r.getParameter("view_account_mesg_return").type(), QVariant::String);
    QCOMPARE(r.getParameter("view_account_mesg_return").toString(), QString());
    QCOMPARE(r.getParameter("param_accountinfo_store"), QVariant(false));
    QCOMPARE(r.getParameter("param_accountinfo_account"), QVariant(QString()));
    QCOMPARE(r.getParameter("param_accountinfo_passwrd"), QVariant(QString()));
    QCOMPARE(r.getParameter("param_accountinfo_countrycode"), QVariant(QString()));
    QCOMPARE(r.getParameter("param_is_user_auto_login"), QVariant(true));
}

void tst_StoreCommands::accountOpenAfterCommonStoreIsMended()
{
    // The common connection stays open after its table failed, so the next
    // request finds it open and goes on to the account store.
    breakCommonStore();
    QCOMPARE(dispatch("command_accountsql_open").size(), 0);
    QVERIFY(!AccountSqlModel::getInstance()->isOpen);
    // Removing the broken file lets the still-open common connection work while the account store
    // is opened.
    QVERIFY(QFile::remove(path("/configs/sqlData/commSql.db")));
    LogCapture log;
    // The second request now replies; the log shows the common store being found already open.
    QCOMPARE(dispatch("command_accountsql_open").size(), 1);
    QCOMPARE(log.count("CommSqlModel::OpenDataBase comm sql is already open!", QtDebugMsg), 1);
    QVERIFY(AccountSqlModel::getInstance()->isOpen);
}

void tst_StoreCommands::queryRepliesTheLastAccount()
{
    // Opening through the command makes the account singleton use this file before rows are added
    // with a separate connection.
    QCOMPARE(dispatch("command_accountsql_open").size(), 1);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
        db.setDatabaseName(path("/configs/account/accountSql.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("insert into userAccountPasswrdTable values (1,1,'86','first','a')"));
        QVERIFY(q.exec("insert into userAccountPasswrdTable values (2,0,'1','last','b')"));
    }
    QSqlDatabase::removeDatabase("fill");
    const QList<GitlEventParams> replies = dispatch("command_accountsql_query");
    QCOMPARE(replies.size(), 1);
    // The values come from the row with id 2, whose store value 0 gives false.
    QCOMPARE(replies[0].getParameter("param_accountinfo_store"), QVariant(false));
    QCOMPARE(replies[0].getParameter("param_accountinfo_account"), QVariant(QString("last")));
    QCOMPARE(replies[0].getParameter("param_accountinfo_passwrd"), QVariant(QString("b")));
    QCOMPARE(replies[0].getParameter("param_accountinfo_countrycode"), QVariant(QString("1")));
}

// QTEST_GUILESS_MAIN creates a QCoreApplication without a GUI; unlike the other two files, this
// test runs under an application object.
QTEST_GUILESS_MAIN(tst_StoreCommands)
#include "tst_StoreCommands.moc"
