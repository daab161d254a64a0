/*
 * Opens the shared communication database and then the account store; the account store is not
 * tried when the first one fails.
 */
#include "Controllers/AccountSqlOpenDBController.h"

#include "Models/AccountSqlModel.h"
#include "Models/CommSqlModel.h"

AccountSqlOpenDBController::AccountSqlOpenDBController(QObject* parent)
    : GitlAbstractCommand(parent)
{
}

bool AccountSqlOpenDBController::execute(GitlEventParams&, GitlEventParams&)
{
    // The command reports false as soon as the shared database cannot be opened.
    if (!CommSqlModel::getInstance()->OpenDataBase())
        return false;
    return AccountSqlModel::getInstance()->openDb();
}
