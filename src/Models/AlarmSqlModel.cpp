#include "Models/AlarmSqlModel.h"

#include "Models/SqlConnection.h"
#include "platform/AppPaths.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlQuery>

const char* const AlarmSqlModel::ConnectionName = "sqliteAlarmDb";

AlarmSqlModel* AlarmSqlModel::getInstance()
{
    static QMutex mutex;
    static AlarmSqlModel* instance = nullptr;
    QMutexLocker locker(&mutex);
    if (!instance)
        instance = new AlarmSqlModel();
    return instance;
}

bool AlarmSqlModel::openDb()
{
    const char* const method = "AlarmSqlModel::openDb";
    if (isOpen) {
        qDebug("%s: have open the configueDb\n", method);
        return true;
    }

    const QString name = QString::fromLatin1(ConnectionName);
    const QString path = appDirPath() + "/configs/alarm/alarmSql.db";
    m_db = SqlConnection::addSqlite(name, m_db);
    m_db.setDatabaseName(path);
    if (!m_db.open()) {
        qDebug("%s: error: can not open the configueDb!!! dbFile=%s\n", method, qUtf8Printable(path));
        return false;
    }

    QSqlQuery query(QSqlDatabase::database(name, false));
    if (!query.exec("CREATE TABLE IF NOT EXISTS alarmTable (id INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER NOT "
                    "NULL, endTime INTEGER NOT NULL, did INTEGER NOT NULL, randCode INTEGER NOT NULL,nickName TEXT "
                    "NOT NULL)")) {
        qDebug("%s: error: can not create the alarmTable table!!! dbFile=%s\n", method, qUtf8Printable(path));
        return false;
    }
    qDebug("%s: dbFile=%s success\n", method, qUtf8Printable(path));
    isOpen = true;
    return true;
}
