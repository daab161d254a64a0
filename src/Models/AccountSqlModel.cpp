/*
 * Keeps the saved-account store. A lazily created singleton opens the SQLite file under the app
 * folder on the named connection "sqliteAccountDb", creating the account table if it is missing.
 * It then reads the saved account back. openDb has to succeed before queryDb can return rows,
 * because queryDb only looks up the named connection and does not open it.
 */
#include "Models/AccountSqlModel.h"

#include "Models/SqlConnection.h"
#include "platform/AppPaths.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QVariant>

const char* const AccountSqlModel::ConnectionName = "sqliteAccountDb";

// The mutex makes the first creation happen once across threads; the instance is never deleted.
AccountSqlModel* AccountSqlModel::getInstance()
{
    static QMutex mutex;
    static AccountSqlModel* instance = nullptr;
    QMutexLocker locker(&mutex);
    if (!instance)
        instance = new AccountSqlModel();
    return instance;
}

bool AccountSqlModel::openDb()
{
    const char* const method = "AccountSqlModel::openDb";
    // isOpen is set only after a successful open, so a failed open is tried again on the next
    // call.
    if (isOpen) {
        qDebug("%s: have open the configueDb\n", method);
        return true;
    }

    // The path follows appDirPath, which the benchmark replaces through setAppDirPathOverride.
    const QString path = appDirPath() + "/configs/account/accountSql.db";
    if (!SqlConnection::openWithTableLogged(
            m_db, QString::fromLatin1(ConnectionName), path,
            "CREATE TABLE IF NOT EXISTS userAccountPasswrdTable (id INTEGER PRIMARY KEY,store INTEGER NOT "
            "NULL,countryCode TEXT NOT NULL, account TEXT NOT NULL, passwrd TEXT NOT NULL)",
            method, "userAccountPasswrdTable"))
        return false;
    isOpen = true;
    return true;
}

bool AccountSqlModel::queryDb(bool& store, QString& account, QString& passwrd, QString& countryCode)
{
    const char* const method = "AccountSqlModel::queryDb";
    const QString sql = "select id,store,countryCode,account,passwrd from userAccountPasswrdTable;";
    qDebug("%s %s\n", method, qUtf8Printable(sql));

    // Fetched without reopening: a store that failed to open stays closed.
    QSqlQuery query(QSqlDatabase::database(QString::fromLatin1(ConnectionName), false));
    // This fails when the connection does not exist or is not open, leaving every output
    // untouched.
    if (!query.exec(sql)) {
        qDebug("%s %s fail\n", method, qUtf8Printable(sql));
        return false;
    }
    // Each row overwrites the outputs, so the last row wins. With no rows, the outputs keep their
    // values and true is still returned.
    while (query.next()) {
        // Any nonzero stored value counts as true.
        store = query.value(1).toInt() != 0;
        countryCode = query.value(2).toString();
        account = query.value(3).toString();
        passwrd = query.value(4).toString();
        qDebug("%s: account=%s\n", method, qUtf8Printable(account));
    }
    return true;
}
