/*
 * Replies under "view_account_mesg_return" with the saved log-in account from AccountSqlModel and
 * the auto-login flag from SettingModel.
 */
#include "Controllers/AccountSqlQueryDBController.h"

#include "Models/AccountSqlModel.h"
#include "Models/SettingModel.h"

AccountSqlQueryDBController::AccountSqlQueryDBController(QObject* parent)
    : GitlAbstractCommand(parent)
{
}

bool AccountSqlQueryDBController::execute(GitlEventParams&, GitlEventParams& reply)
{
    // queryDb's result is ignored. On a failed query or an empty table, these defaults are sent:
    // store false and empty strings.
    bool store = false;
    QString account;
    QString passwrd;
    QString countryCode;
    AccountSqlModel::getInstance()->queryDb(store, account, passwrd, countryCode);

    CommSettingInfo settings;
    SettingModel::getInstance()->GetCommSettingInfo(settings);

    reply.setParameter("view_account_mesg_return", QString());
    reply.setParameter("param_accountinfo_store", store);
    reply.setParameter("param_accountinfo_account", account);
    reply.setParameter("param_accountinfo_passwrd", passwrd);
    reply.setParameter("param_accountinfo_countrycode", countryCode);
    // The auto-login flag comes from the settings, so it is sent even when no account is stored.
    reply.setParameter("param_is_user_auto_login", settings.autoLogin);
    return true;
}
