/*
 * Replies under "view_person_center_user" with the logged-in user's account id, terminal id, user
 * id and nickname, all taken from WebApiModel.
 */
#include "Controllers/GetWebUserInfoCtl.h"

#include "Models/WebApiModel.h"
#include "framework/CommonUtils.h"

#include <string>

GetWebUserInfoCtl::GetWebUserInfoCtl(QObject* parent)
    : GitlAbstractCommand(parent)
{
}

bool GetWebUserInfoCtl::execute(GitlEventParams&, GitlEventParams& reply)
{
    WebApiModel* model = WebApiModel::getInstance();
    const std::string text = model->accountId().toStdString();
    // The text is parsed into a uint64_t and printed back with std::to_string. The reply therefore
    // carries the parsed value's plain decimal form, not the stored text.
    const uint64_t id = stringToUInt64(text);
    const std::string decimal = std::to_string(id);
    qDebug("%s: u64AccessId=%llu accessId=%s\n", "GetWebUserInfoCtl::execute", static_cast<unsigned long long>(id),
           decimal.c_str());

    QString terminalId, userId, nick;
    // The three outputs start empty, so whatever getUserInfo does not fill reaches the reply as an
    // empty string.
    model->getUserInfo(terminalId, userId, nick);

    reply.setParameter("view_person_center_user", QString());
    reply.setParameter("param_access_id", QString::fromStdString(decimal));
    reply.setParameter("param_terminal_id", terminalId);
    reply.setParameter("param_user_id", userId);
    reply.setParameter("param_user_nick_name", nick);
    return true;
}
