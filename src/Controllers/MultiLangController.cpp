/*
 * Reads or saves the interface language type. Op 0 replies with the stored type, and op 1 saves
 * the requested one.
 */
#include "Controllers/MultiLangController.h"

#include "Models/SettingModel.h"

MultiLangController::MultiLangController(QObject* parent)
    : GitlAbstractCommand(parent)
{
}

bool MultiLangController::execute(GitlEventParams& request, GitlEventParams& reply)
{
    const int op = request.getParameter("param_multi_lang_op_type").toInt();
    // The op is echoed into every reply. For a save or an unknown op, that is all the reply
    // carries.
    reply.setParameter("param_multi_lang_op_type", op);
    if (op == 0) {
        const int type = SettingModel::getInstance()->GetLanguageType();
        reply.setParameter("view_multi_lang_op_ret", 0);
        reply.setParameter("param_language_type", type);
    } else if (op == 1) {
        SettingModel::getInstance()->SaveLanguageType(request.getParameter("param_language_type").toInt());
    }
    return true;
}
