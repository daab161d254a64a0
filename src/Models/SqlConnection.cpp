#include "Models/SqlConnection.h"

namespace SqlConnection {

QSqlDatabase addSqlite(const QString& name, QSqlDatabase& held)
{
    if (held.isValid())
        held.close();
    held = QSqlDatabase();
    if (QSqlDatabase::contains(name))
        QSqlDatabase::removeDatabase(name);
    return QSqlDatabase::addDatabase("QSQLITE", name);
}

} // namespace SqlConnection
