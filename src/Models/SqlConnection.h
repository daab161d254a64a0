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

} // namespace SqlConnection

#endif // SQLCONNECTION_H
