/*
 * Tests the common, account and alarm SQLite stores directly on local instances, each test in a
 * fresh temporary program folder whose three configs subfolders are made in init. Stores are
 * opened, the schema they created is read back through a separate inspection connection, and exact
 * log lines are compared. Helper connections under their own names are opened in a nested scope
 * and removed afterwards. cleanup also removes every connection still registered, so no connection
 * name carries over into the next test.
 */
#include "Models/AccountSqlModel.h"
#include "Models/AlarmSqlModel.h"
#include "Models/CommSqlModel.h"
#include "common/LogCapture.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_SqlStores : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void freshFolderCreatesTheThreeTables();
    void existingFilesOnlyLogSuccess();
    void notSqliteFiles_data();
    void notSqliteFiles();
    void unopenableFileThenRetry();
    void queryOnEmptyTable();
    void queryLastRowWins();
    void queryWithoutOpenStoreFails();

private:
    // relative must start with a slash, because it is appended straight onto the folder path.
    QString path(const char* relative) const { return m_dir->path() + relative; }
    // Returns the concatenated CREATE statements of the file's user tables, or an empty string if
    // the file cannot be opened.
    static QString schemaOf(const QString& file);
    // Each row holds id, store, countryCode, account and passwrd, in that order.
    void fillAccounts(const QList<QVariantList>& rows);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_SqlStores::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // These are the folders where the three stores' database files live, as the paths checked
    // below show.
    for (const char* folder : {"configs/sqlData", "configs/account", "configs/alarm"})
        QVERIFY(QDir(m_dir->path()).mkpath(folder));
    setAppDirPathOverride(m_dir->path());
}

void tst_SqlStores::cleanup()
{
    setAppDirPathOverride(QString());
    // Removes any connection a test or store left registered, so the next test can add the same
    // names again.
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
    m_dir.reset();
}

QString tst_SqlStores::schemaOf(const QString& file)
{
    QString schema;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
        db.setDatabaseName(file);
        if (db.open()) {
            // sqlite_master holds each table's CREATE text. Internal sqlite_ tables, such as the
            // one AUTOINCREMENT adds, are skipped so only the store's own table is compared.
            QSqlQuery q("select sql from sqlite_master where type='table' and name not like 'sqlite_%'", db);
            while (q.next())
                schema += q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("inspect");
    return schema;
}

void tst_SqlStores::fillAccounts(const QList<QVariantList>& rows)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
        db.setDatabaseName(path("/configs/account/accountSql.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QVariantList& row : rows) {
            // Prepared afresh for each row, with the values bound in column order.
            q.prepare("insert into userAccountPasswrdTable (id,store,countryCode,account,passwrd) values (?,?,?,?,?)");
            for (const QVariant& v : row)
                q.addBindValue(v);
            QVERIFY(q.exec());
        }
    }
    QSqlDatabase::removeDatabase("fill");
}

void tst_SqlStores::freshFolderCreatesTheThreeTables()
{
    LogCapture log;
    CommSqlModel comm;
    AccountSqlModel account;
    AlarmSqlModel alarm;
    QVERIFY(comm.OpenDataBase());
    QVERIFY(account.openDb());
    QVERIFY(alarm.openDb());
    QVERIFY(account.isOpen && alarm.isOpen);

    // The comparison is on the exact CREATE text, including its irregular spacing, so any change
    // to a store's schema string fails here.
    QCOMPARE(schemaOf(path("/configs/sqlData/commSql.db")),
             QString("CREATE TABLE LanDeviceTable (devid INTEGER PRIMARY KEY,passwrd TEXT NOT NULL)"));
    QCOMPARE(schemaOf(path("/configs/account/accountSql.db")),
             QString("CREATE TABLE userAccountPasswrdTable (id INTEGER PRIMARY KEY,store INTEGER NOT NULL,countryCode "
                     "TEXT NOT NULL, account TEXT NOT NULL, passwrd TEXT NOT NULL)"));
    QCOMPARE(schemaOf(path("/configs/alarm/alarmSql.db")),
             QString("CREATE TABLE alarmTable (id INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER NOT NULL, endTime "
                     "INTEGER NOT NULL, did INTEGER NOT NULL, randCode INTEGER NOT NULL,nickName TEXT NOT NULL)"));
    QCOMPARE(log.texts(),
             (QStringList{"CommSqlModel::OpenDataBase " + path("/configs/sqlData/commSql.db") + " open success!\n",
                          "AccountSqlModel::openDb: dbFile=" + path("/configs/account/accountSql.db") + " success\n",
                          "AlarmSqlModel::openDb: dbFile=" + path("/configs/alarm/alarmSql.db") + " success\n"}));

    // A repeated request is a logged no-op that succeeds.
    log.clear();
    QVERIFY(comm.OpenDataBase());
    QVERIFY(account.openDb());
    QVERIFY(alarm.openDb());
    // The common store's repeat message has no trailing newline, unlike the other two.
    QCOMPARE(log.texts(), (QStringList{"CommSqlModel::OpenDataBase comm sql is already open!",
                                       "AccountSqlModel::openDb: have open the configueDb\n",
                                       "AlarmSqlModel::openDb: have open the configueDb\n"}));
}

void tst_SqlStores::existingFilesOnlyLogSuccess()
{
    {
        // The first instance only creates the empty table. Leaving the scope ends it before rows
        // are inserted through a separate connection.
        AccountSqlModel first;
        QVERIFY(first.openDb());
    }
    fillAccounts({{1, 1, "86", "kept", "pw"}});
    LogCapture log;
    AccountSqlModel second; // as a new process would
    // When the file already holds the table, only the success line is logged, with no other
    // message.
    QVERIFY(second.openDb());
    QCOMPARE(log.texts(),
             QStringList{"AccountSqlModel::openDb: dbFile=" + path("/configs/account/accountSql.db") + " success\n"});
    bool store = false;
    QString account, passwrd, country;
    QVERIFY(second.queryDb(store, account, passwrd, country));
    QCOMPARE(account, QString("kept"));
}

void tst_SqlStores::notSqliteFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text") << QByteArray("this is not a database, just some text that is long enough to be a header\n");
    QTest::newRow("json") << QByteArray("[{\"Dev\":\"7\"}]");
    // The explicit length keeps the bytes after the embedded zero, which the plain char*
    // constructor would stop at.
    QTest::newRow("fake header") << QByteArray("SQLite format 3\0garbagegarbagegarbagegarbage", 45);
}

void tst_SqlStores::notSqliteFiles()
{
    QFETCH(QByteArray, content);
    for (const char* file :
         {"/configs/sqlData/commSql.db", "/configs/account/accountSql.db", "/configs/alarm/alarmSql.db"}) {
        QFile f(path(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    LogCapture log;
    CommSqlModel comm;
    AccountSqlModel account;
    AlarmSqlModel alarm;
    // Each store fails at creating its table rather than at opening, so every open returns false
    // and isOpen stays false.
    QVERIFY(!comm.OpenDataBase());
    QVERIFY(!account.openDb());
    QVERIFY(!alarm.openDb());
    QVERIFY(!account.isOpen && !alarm.isOpen);
    QCOMPARE(log.count("CommSqlModel::OpenDataBase createLanDeviceTable failed!\n", QtDebugMsg), 1);
    QCOMPARE(log.count("AccountSqlModel::openDb: error: can not create the userAccountPasswrdTable table!!! dbFile="
                           + path("/configs/account/accountSql.db") + "\n",
                       QtDebugMsg),
             1);
    QCOMPARE(log.count("AlarmSqlModel::openDb: error: can not create the alarmTable table!!! dbFile="
                           + path("/configs/alarm/alarmSql.db") + "\n",
                       QtDebugMsg),
             1);
    // The files are left as they were.
    QFile f(path("/configs/account/accountSql.db"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), content);

    bool store = true;
    QString name = "unchanged";
    QString pw, cc;
    // A failed query leaves all of its out-parameters at the caller's values.
    QVERIFY(!account.queryDb(store, name, pw, cc));
    QVERIFY(store);
    QCOMPARE(name, QString("unchanged"));
}

void tst_SqlStores::unopenableFileThenRetry()
{
    // A folder where the file should be cannot be opened as a database.
    QVERIFY(QDir().mkpath(path("/configs/alarm/alarmSql.db")));
    AlarmSqlModel alarm;
    {
        LogCapture log;
        QVERIFY(!alarm.openDb());
        QCOMPARE(log.count("AlarmSqlModel::openDb: error: can not open the configueDb!!! dbFile="
                               + path("/configs/alarm/alarmSql.db") + "\n",
                           QtDebugMsg),
                 1);
        QVERIFY(!alarm.isOpen);
    }
    // rmdir removes only an empty folder, so its success also shows the failed open put nothing
    // inside.
    QVERIFY(QDir().rmdir(path("/configs/alarm/alarmSql.db")));
    LogCapture log;
    QVERIFY(alarm.openDb()); // again under the same connection name
    QVERIFY(alarm.isOpen);
    // Reopening under the same connection name must trigger neither of Qt's duplicate-name or
    // still-in-use warnings.
    QCOMPARE(log.countContaining("duplicate connection name"), 0);
    QCOMPARE(log.countContaining("still in use"), 0);
    // false asks QSqlDatabase::database not to open the connection, so isOpen reflects the state
    // the store left.
    QVERIFY(QSqlDatabase::database(AlarmSqlModel::ConnectionName, false).isOpen());
}

void tst_SqlStores::queryOnEmptyTable()
{
    AccountSqlModel account;
    QVERIFY(account.openDb());
    LogCapture log;
    bool store = false;
    QString name, pw, cc;
    // An empty table is not a failure: the query returns true, the outputs keep their values and
    // only the SQL is logged.
    QVERIFY(account.queryDb(store, name, pw, cc));
    QVERIFY(!store);
    QVERIFY(name.isEmpty() && pw.isEmpty() && cc.isEmpty());
    QCOMPARE(log.texts(), QStringList{"AccountSqlModel::queryDb select id,store,countryCode,account,passwrd from "
                                      "userAccountPasswrdTable;\n"});
}

void tst_SqlStores::queryLastRowWins()
{
    AccountSqlModel account;
    QVERIFY(account.openDb());
    // The first row's account is non-ASCII, which checks that the per-row log line carries it
    // intact.
    fillAccounts({{1, 0, "86", QString::fromUtf8("张三"), "first"}, {2, 5, "852", "second@example.org", "p2"}});
    LogCapture log;
    bool store = false;
    QString name, pw, cc;
    // Every row is logged, and the outputs hold the values of the last row read.
    QVERIFY(account.queryDb(store, name, pw, cc));
    QVERIFY(store); // 5 is a set flag
    QCOMPARE(name, QString("second@example.org"));
    QCOMPARE(pw, QString("p2"));
    QCOMPARE(cc, QString("852"));
    QCOMPARE(log.count(QString::fromUtf8("AccountSqlModel::queryDb: account=张三\n"), QtDebugMsg), 1);
    QCOMPARE(log.count("AccountSqlModel::queryDb: account=second@example.org\n", QtDebugMsg), 1);
}

void tst_SqlStores::queryWithoutOpenStoreFails()
{
    AccountSqlModel account;
    LogCapture log;
    bool store = true;
    QString name = "n", pw = "p", cc = "c";
    // Without openDb the query fails, leaves the outputs unchanged and logs its SQL followed by
    // fail.
    QVERIFY(!account.queryDb(store, name, pw, cc));
    QVERIFY(store);
    QCOMPARE(name, QString("n"));
    QCOMPARE(log.count("AccountSqlModel::queryDb select id,store,countryCode,account,passwrd from "
                       "userAccountPasswrdTable; fail\n",
                       QtDebugMsg),
             1);
    // Nothing was created by the attempt.
    QVERIFY(!QFileInfo::exists(path("/configs/account/accountSql.db")));
}

QTEST_APPLESS_MAIN(tst_SqlStores)
#include "tst_SqlStores.moc"
