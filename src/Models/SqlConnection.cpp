/*
 * Opens SQLite databases under a named Qt connection, replacing any earlier connection of that
 * name, then runs a table-creating statement on it. openWithTable reports which step failed, and
 * openWithTableLogged turns that into a log line and a bool.
 */
#include "Models/SqlConnection.h"

#include <QDebug>
#include <QSqlQuery>

namespace SqlConnection {

QSqlDatabase addSqlite(const QString& name, QSqlDatabase& held)
{
    if (held.isValid())
        held.close();
    // The caller's handle is dropped before removeDatabase, since Qt warns when removing a
    // connection that a QSqlDatabase still refers to.
    held = QSqlDatabase();
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    return QSqlDatabase::addDatabase("QSQLITE", name);
}

OpenResult openWithTable(QSqlDatabase& db, const QString& name, const QString& path, const QString& createTable)
{
    db = addSqlite(name, db);
    db.setDatabaseName(path);
    // On failure, db still holds the new, unopened connection under name.
    if (!db.open())
        return OpenResult::OpenFailed;

    QSqlQuery query(db);
    if (!query.exec(createTable))
        return OpenResult::CreateTableFailed;
    return OpenResult::Opened;
}

bool openWithTableLogged(QSqlDatabase& db, const QString& name, const QString& path, const QString& createTable,
                         const char* method, const char* table)
{
    // Only Opened gives true; both failure cases log the method and the file path.
    switch (openWithTable(db, name, path, createTable)) {
    case OpenResult::OpenFailed:
        qDebug("%s: error: can not open the configueDb!!! dbFile=%s\n", method, qUtf8Printable(path));
        return false;
    case OpenResult::CreateTableFailed:
        qDebug("%s: error: can not create the %s table!!! dbFile=%s\n", method, table, qUtf8Printable(path));
        return false;
    case OpenResult::Opened:
        break;
    }
    qDebug("%s: dbFile=%s success\n", method, qUtf8Printable(path));
    return true;
}

} // namespace SqlConnection
