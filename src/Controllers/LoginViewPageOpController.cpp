/*
 * Reads or saves the log-in view's page type. Op 0 replies with the stored type, and op 1 saves
 * the requested one.
 */
#include "Controllers/LoginViewPageOpController.h"

#include "Models/SettingModel.h"

LoginViewPageOpController::LoginViewPageOpController(QObject* parent)
    : GitlAbstractCommand(parent)
{
}

bool LoginViewPageOpController::execute(GitlEventParams& request, GitlEventParams& reply)
{
    const int op = request.getParameter("param_loginviewpage_op_type").toInt();
    if (op == 0) {
        const int type = SettingModel::getInstance()->GetLoginViewPageType();
        reply.setParameter("view_loginviewpage_op_ret", 0);
        reply.setParameter("param_loginviewpage_type", type);
    } else if (op == 1) {
        SettingModel::getInstance()->SaveLoginViewPageType(request.getParameter("param_loginviewpage_type").toInt());
    }
    return true;
}
