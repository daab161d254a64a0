#ifndef ALARMSQLMODEL_H
#define ALARMSQLMODEL_H

#include <QSqlDatabase>

// Alarm messages: "<app folder>/configs/alarm/alarmSql.db".
class AlarmSqlModel
{
public:
    static AlarmSqlModel* getInstance();

    bool openDb();

    static const char* const ConnectionName; // "sqliteAlarmDb"

    // Public so that tests can start from a model that has opened nothing.
    AlarmSqlModel() = default;

    bool isOpen = false;

private:
    QSqlDatabase m_db;
};

#endif // ALARMSQLMODEL_H
