#include "Controllers/GetMainWindowViewConfController.h"

#include "Models/SettingModel.h"
#include "Models/WebApiModel.h"

#include <QDebug>

#include <mutex>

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

    QString accessId;
    {
        WebApiModel* web = WebApiModel::getInstance();
        std::lock_guard<std::recursive_mutex> guard(web->lock);
        accessId = web->accessId;
    }
    reply.setParameter("param_access_id", accessId);
    return true;
}
