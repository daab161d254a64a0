/*
 * Opens the alarm-message SQLite store under the app folder on the named connection
 * "sqliteAlarmDb", creating alarmTable if missing. A singleton keeps whether it is already open.
 */
#include "Models/AlarmSqlModel.h"

#include "Models/SqlConnection.h"
#include "platform/AppPaths.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

const char* const AlarmSqlModel::ConnectionName = "sqliteAlarmDb";

// Created once under the mutex and never deleted, so every caller shares one isOpen flag and one
// connection.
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
    // Already open: no second open is attempted on the named connection.
    if (isOpen) {
        qDebug("%s: have open the configueDb\n", method);
        return true;
    }

    const QString path = appDirPath() + "/configs/alarm/alarmSql.db";
    if (!SqlConnection::openWithTableLogged(
            m_db, QString::fromLatin1(ConnectionName), path,
            "CREATE TABLE IF NOT EXISTS alarmTable (id INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER NOT "
            "NULL, endTime INTEGER NOT NULL, did INTEGER NOT NULL, randCode INTEGER NOT NULL,nickName TEXT "
            "NOT NULL)",
            method, "alarmTable"))
        return false;
    // Reached only after a successful open, so a failure leaves isOpen false and the next call
    // tries again.
    isOpen = true;
    return true;
}
