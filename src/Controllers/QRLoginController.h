#ifndef QRLOGINCONTROLLER_H
#define QRLOGINCONTROLLER_H

#include "framework/GitlAbstractCommand.h"

// "command_QR_login_out_web": asks the cloud for a new QR code. The outcome
// reaches the log-in window later, from the HTTP worker thread, as the view
// updates "view_update_login_qrcode" and "view_login_code"; the command itself
// never replies.
//
// A code is confirmed only once the window reports it on screen
// ("param_qr_login_op" = ShownOp with its "param_qrcodetoken"): a code it
// cannot draw is never asked for. While the code on screen is valid, its
// confirmation query is sent again each time it ends without a log-in, at most
// once per MinQueryIntervalMs. A new code, a request for one, a log-in and
// "param_qr_login_op" = StopOp (log-out, exit) end that.
class QRLoginController : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit QRLoginController(QObject* parent = nullptr);

    // Values of "param_qr_login_op"; absent is NewCodeOp.
    static constexpr int NewCodeOp = 0;
    static constexpr int StopOp = 1;
    static constexpr int ShownOp = 2;
    static constexpr int MinQueryIntervalMs = 2000;

    bool execute(GitlEventParams& request, GitlEventParams& reply) override;

    // Callbacks of the two cloud requests; they run on the HTTP worker thread.
    static void onQrCodeReady(int code);
    static void onLoginResult(int code);

private:
    static void stopConfirmation();
    static void onCodeShown(const QString& token);
};

#endif // QRLOGINCONTROLLER_H
