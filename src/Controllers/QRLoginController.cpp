#include "Controllers/QRLoginController.h"

#include "Models/WebApiModel.h"
#include "framework/GitlUpdateUIEvt.h"

#include <mutex>

QRLoginController::QRLoginController(QObject* parent)
    : GitlAbstractCommand(parent)
{
}

bool QRLoginController::execute(GitlEventParams&, GitlEventParams&)
{
    WebApiModel::getInstance()->genLoginQrcode(&QRLoginController::onQrCodeReady);
    return false;
}

void QRLoginController::onQrCodeReady(int code)
{
    if (code != 0)
        return;
    WebApiModel* model = WebApiModel::getInstance();
    QString token;
    int expiry = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(model->lock);
        token = model->qrToken;
        expiry = model->expireSecond;
    }
    GitlUpdateUIEvt update;
    update.setParameter("view_update_login_qrcode", 0);
    update.setParameter("param_qrcodetoken", token);
    update.setParameter("param_qrcode_expiresecond", expiry);
    update.dispatch();
    // The window has the code before its confirmation query is queued.
    model->queryLoginByQrcode(&QRLoginController::onLoginResult);
}

void QRLoginController::onLoginResult(int code)
{
    if (code != 0)
        return;
    GitlUpdateUIEvt update;
    update.setParameter("view_login_code", 0);
    update.setParameter("param_login_err_mesg", QString());
    update.dispatch();
}
