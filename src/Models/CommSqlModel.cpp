/*
 * Opens the local-network device password database through a lazily created singleton.
 * SqlConnection::openWithTable opens the file under the fixed connection name and makes sure
 * LanDeviceTable exists.
 */
#include "Models/CommSqlModel.h"

#include "Models/SqlConnection.h"
#include "platform/AppPaths.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

const char* const CommSqlModel::ConnectionName = "sqliteCommDb";

CommSqlModel* CommSqlModel::getInstance()
{
    // The mutex makes concurrent first callers share one instance, which is never deleted.
    static QMutex mutex;
    static CommSqlModel* instance = nullptr;
    QMutexLocker locker(&mutex);
    if (!instance)
        instance = new CommSqlModel();
    return instance;
}

bool CommSqlModel::OpenDataBase()
{
    const char* const method = "CommSqlModel::OpenDataBase";
    // A second call returns true without opening the database again.
    if (m_db.isOpen()) {
        qDebug("%s comm sql is already open!", method);
        return true;
    }

    const QString path = appDirPath() + "/configs/sqlData/commSql.db";
    // Either failure result makes the method return false; only Opened goes on to report success.
    switch (SqlConnection::openWithTable(
        m_db, QString::fromLatin1(ConnectionName), path,
        "CREATE TABLE IF NOT EXISTS LanDeviceTable (devid INTEGER PRIMARY KEY,passwrd TEXT NOT NULL)")) {
    case SqlConnection::OpenResult::OpenFailed:
        qDebug("%s %s open failed!\n", method, qUtf8Printable(path));
        return false;
    case SqlConnection::OpenResult::CreateTableFailed:
        qDebug("%s createLanDeviceTable failed!\n", method);
        return false;
    case SqlConnection::OpenResult::Opened:
        break;
    }
    qDebug("%s %s open success!\n", method, qUtf8Printable(path));
    return true;
}
