#ifndef ACCOUNTSQLMODEL_H
#define ACCOUNTSQLMODEL_H

#include <QSqlDatabase>
#include <QString>

// Saved log-in accounts: "<app folder>/configs/account/accountSql.db".
class AccountSqlModel
{
public:
    static AccountSqlModel* getInstance();

    bool openDb();
    // Fills the outputs from the account table (the last row wins); false when
    // the query could not run, leaving the outputs as they were.
    bool queryDb(bool& store, QString& account, QString& passwrd, QString& countryCode);

    static const char* const ConnectionName; // "sqliteAccountDb"

    // Public so that tests can start from a model that has opened nothing.
    AccountSqlModel() = default;

    bool isOpen = false;

private:
    QSqlDatabase m_db;
};

#endif // ACCOUNTSQLMODEL_H
