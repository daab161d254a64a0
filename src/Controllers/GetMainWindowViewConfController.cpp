/*
 * Replies with whether the main window shows devices as a list, read from SettingModel, and with
 * the account id from WebApiModel.
 */
#include "Controllers/GetMainWindowViewConfController.h"

#include "Models/SettingModel.h"
#include "Models/WebApiModel.h"

#include <QDebug>

GetMainWindowViewConfController::GetMainWindowViewConfController(QObject* parent)
    : GitlAbstractCommand(parent)
{
}

bool GetMainWindowViewConfController::execute(GitlEventParams&, GitlEventParams& reply)
{
    const bool isListMode = SettingModel::getInstance()->GetMainWindowViewIsListMode();
    qDebug("%s: isListMode=%d\n", "GetMainWindowViewConfController::execute", isListMode ? 1 : 0);
    reply.setParameter("view_get_mainwindowviewconf", QString());
    reply.setParameter("param_mainwindowview_islistmode", isListMode);

    // The id is passed on as WebApiModel holds it, without the decimal round trip
    // GetWebUserInfoCtl applies.
    reply.setParameter("param_access_id", WebApiModel::getInstance()->accountId());
    return true;
}
