// The log-in window: before a code arrives (expired picture with its refresh
// button), with a code, back after a log-out, and on its collapsed page.
#include "Shots.h"
#include "Views/LoginAppQRScanCode.h"
#include "Views/LoginView.h"
#include "framework/GitlUpdateUIEvt.h"

#include <QApplication>

namespace {

void shootLogin()
{
    // No command is registered here: the window asks, nothing answers, and it
    // keeps the QR page with the expired picture.
    {
        LoginView view(nullptr);
        saveShot(&view, QStringLiteral("LoginView_expired"));
    }
    {
        LoginView view(nullptr);
        view.show();
        QApplication::processEvents();
        GitlUpdateUIEvt code;
        code.setParameter(QStringLiteral("view_update_login_qrcode"), 0);
        code.setParameter(QStringLiteral("param_qrcodetoken"), QStringLiteral("5d1f0c9e7b2a48e3a6c4f8b0d2e7193c"));
        code.setParameter(QStringLiteral("param_qrcode_expiresecond"), 300);
        code.dispatch();
        saveShot(&view, QStringLiteral("LoginView_code"));
        // Back after a log-out: the code is gone, the expired picture shows.
        view.hide();
        view.findChild<LoginAppQRScanCode*>()->reshowQR();
        view.show();
        QApplication::processEvents();
        saveShot(&view, QStringLiteral("LoginView_expired_after_log_out"));
    }
    {
        LoginView view(nullptr);
        GitlUpdateUIEvt page;
        page.setParameter(QStringLiteral("view_loginviewpage_op_ret"), 0);
        page.setParameter(QStringLiteral("param_loginviewpage_type"), 1);
        page.dispatch();
        saveShot(&view, QStringLiteral("LoginView_collapsed"));
    }
}

ShotScene s("login", &shootLogin);

} // namespace
