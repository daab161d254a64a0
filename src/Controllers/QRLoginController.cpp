#include "Controllers/QRLoginController.h"

#include "Models/WebApiModel.h"
#include "framework/GitlUpdateUIEvt.h"

#include <QDeadlineTimer>
#include <QDebug>

#include <chrono>
#include <cstdint>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// The confirmation of the code on screen. Every new code, request for one and
// stop starts a new round; a query that ends without a log-in is only sent
// again in its own round. The mutex is held while a query is queued, so that
// no query of an ended round is queued after that round's drop.
struct Confirmation
{
    std::mutex mutex;
    uint64_t round = 0;
    QDeadlineTimer validUntil;
};

Confirmation& confirmation()
{
    static Confirmation c;
    return c;
}

void onQueryEnded(uint64_t round, Clock::time_point sentAt, int code);

// The caller holds the mutex.
void sendQuery(uint64_t round, int delayMs)
{
    const Clock::time_point sentAt = Clock::now() + std::chrono::milliseconds(delayMs);
    WebApiModel::getInstance()->queryLoginByQrcode([round, sentAt](int code) { onQueryEnded(round, sentAt, code); },
                                                   delayMs);
}

void onQueryEnded(uint64_t round, Clock::time_point sentAt, int code)
{
    Confirmation& c = confirmation();
    if (code == 0) {
        {
            std::lock_guard<std::mutex> guard(c.mutex);
            ++c.round;
        }
        QRLoginController::onLoginResult(code);
        return;
    }
    std::lock_guard<std::mutex> guard(c.mutex);
    if (round != c.round || c.validUntil.hasExpired())
        return;
    // A cloud that refuses at once is not asked again at once.
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sentAt).count();
    const int delayMs = elapsedMs < QRLoginController::MinQueryIntervalMs
                            ? int(QRLoginController::MinQueryIntervalMs - elapsedMs)
                            : 0;
    if (c.validUntil.remainingTime() <= delayMs)
        return;
    qDebug("%s: code=%d, asked again in %d ms\n", "QRLoginController::onQueryEnded", code, delayMs);
    sendQuery(round, delayMs);
}

} // namespace

QRLoginController::QRLoginController(QObject* parent)
    : GitlAbstractCommand(parent)
{
}

bool QRLoginController::execute(GitlEventParams& request, GitlEventParams&)
{
    // The queries of the code on screen would hold the worker, and the new
    // code would only come after them.
    stopConfirmation();
    // Only the window's stop carries the operation; a plain request has none.
    const QString op = QStringLiteral("param_qr_login_op");
    if (request.hasParameter(op) && request.getParameter(op).toInt() == StopOp)
        return false;
    WebApiModel::getInstance()->genLoginQrcode(&QRLoginController::onQrCodeReady);
    return false;
}

void QRLoginController::stopConfirmation()
{
    Confirmation& c = confirmation();
    std::lock_guard<std::mutex> guard(c.mutex);
    ++c.round;
    WebApiModel::dropLoginQueries();
}

void QRLoginController::onQrCodeReady(int code)
{
    if (code != 0)
        return;
    WebApiModel* model = WebApiModel::getInstance();
    QString token;
    qint64 expiry = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(model->lock);
        token = model->qrToken;
        expiry = model->expireSecond;
    }
    GitlUpdateUIEvt update;
    update.setParameter("view_update_login_qrcode", 0);
    update.setParameter("param_qrcodetoken", token);
    update.setParameter("param_qrcode_expiresecond", QVariant::fromValue<qint64>(expiry));
    update.dispatch();

    // The window has the code before its confirmation query is queued. Older
    // codes' queries go: only this code is on screen now.
    Confirmation& c = confirmation();
    std::lock_guard<std::mutex> guard(c.mutex);
    const uint64_t round = ++c.round;
    WebApiModel::dropLoginQueries();
    const qint64 lifetimeMs = WebApiModel::qrLifetimeMs(expiry);
    // The window shows such a code as expired: nothing to confirm.
    if (lifetimeMs <= 0 || !WebApiModel::isUsableQrToken(token)) {
        qDebug("%s: unusable code, no confirmation query\n", "QRLoginController::onQrCodeReady");
        return;
    }
    c.validUntil = QDeadlineTimer(lifetimeMs);
    sendQuery(round, 0);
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
