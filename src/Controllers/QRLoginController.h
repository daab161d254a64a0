#ifndef QRLOGINCONTROLLER_H
#define QRLOGINCONTROLLER_H

#include "framework/GitlAbstractCommand.h"

// "command_QR_login_out_web": asks the cloud for a new QR code. The outcome
// reaches the log-in window later, from the HTTP worker thread, as the view
// updates "view_update_login_qrcode" and "view_login_code"; the command itself
// never replies.
class QRLoginController : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit QRLoginController(QObject* parent = nullptr);

    bool execute(GitlEventParams& request, GitlEventParams& reply) override;

    // Callbacks of the two cloud requests; they run on the HTTP worker thread.
    static void onQrCodeReady(int code);
    static void onLoginResult(int code);
};

#endif // QRLOGINCONTROLLER_H
