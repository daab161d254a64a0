#include "Models/CommSqlModel.h"

#include "Models/SqlConnection.h"
#include "platform/AppPaths.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlQuery>

const char* const CommSqlModel::ConnectionName = "sqliteCommDb";

CommSqlModel* CommSqlModel::getInstance()
{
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
    if (m_db.isOpen()) {
        qDebug("%s comm sql is already open!", method);
        return true;
    }

    const QString path = appDirPath() + "/configs/sqlData/commSql.db";
    m_db = SqlConnection::addSqlite(QString::fromLatin1(ConnectionName), m_db);
    m_db.setDatabaseName(path);
    if (!m_db.open()) {
        qDebug("%s %s open failed!\n", method, qUtf8Printable(path));
        return false;
    }

    QSqlQuery query(m_db);
    if (!query.exec("CREATE TABLE IF NOT EXISTS LanDeviceTable (devid INTEGER PRIMARY KEY,passwrd TEXT NOT NULL)")) {
        qDebug("%s createLanDeviceTable failed!\n", method);
        return false;
    }
    qDebug("%s %s open success!\n", method, qUtf8Printable(path));
    return true;
}
