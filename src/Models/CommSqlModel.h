#ifndef COMMSQLMODEL_H
#define COMMSQLMODEL_H

#include <QSqlDatabase>

// Device passwords for the local network: "<app folder>/configs/sqlData/commSql.db".
class CommSqlModel
{
public:
    static CommSqlModel* getInstance();

    bool OpenDataBase();

    static const char* const ConnectionName; // "sqliteCommDb"

    // Public so that tests can start from a model that has opened nothing; the
    // program uses the one instance of getInstance().
    CommSqlModel() = default;

private:
    QSqlDatabase m_db;
};

#endif // COMMSQLMODEL_H
