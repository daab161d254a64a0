#ifndef SQLCONNECTION_H
#define SQLCONNECTION_H

#include <QSqlDatabase>
#include <QString>

// Shared by the three SQLite stores.
namespace SqlConnection {

// A fresh QSQLITE connection under name. An earlier connection of that name is
// closed and removed first (held is the caller's handle to it, released here),
// so no query of the old connection can outlive it.
QSqlDatabase addSqlite(const QString& name, QSqlDatabase& held);

enum class OpenResult { Opened, OpenFailed, CreateTableFailed };

// Opens the database file at path as a fresh connection under name (db becomes
// its handle, see addSqlite) and runs createTable on it. Logs nothing.
OpenResult openWithTable(QSqlDatabase& db, const QString& name, const QString& path, const QString& createTable);

// openWithTable with the log lines of the account and alarm stores, each
// starting with method; table is the table's name in the failure line.
bool openWithTableLogged(QSqlDatabase& db, const QString& name, const QString& path, const QString& createTable,
                         const char* method, const char* table);

} // namespace SqlConnection

#endif // SQLCONNECTION_H
