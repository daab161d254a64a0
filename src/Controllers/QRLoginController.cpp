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
    // The code of this round handed to the window and not yet reported on
    // screen; empty once reported, or when there is none to confirm.
    QString awaitedToken;
};

Confirmation& confirmation()
{
    static Confirmation c;
    return c;
}

// The caller holds the mutex. The round's queries go, queued or under way,
// and a late report of its code starts nothing.
void endRound(Confirmation& c)
{
    ++c.round;
    c.awaitedToken.clear();
    WebApiModel::dropLoginQueries();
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
    // Only the window's own operations carry one; a plain request has none.
    const QString opName = QStringLiteral("param_qr_login_op");
    const int op = request.hasParameter(opName) ? request.getParameter(opName).toInt() : NewCodeOp;
    if (op == ShownOp) {
        onCodeShown(request.getParameter(QStringLiteral("param_qrcodetoken")).toString());
        return false;
    }
    // The queries of the code on screen would hold the worker, and the new
    // code would only come after them.
    stopConfirmation();
    if (op == StopOp)
        return false;
    WebApiModel::getInstance()->genLoginQrcode(&QRLoginController::onQrCodeReady);
    return false;
}

void QRLoginController::stopConfirmation()
{
    Confirmation& c = confirmation();
    std::lock_guard<std::mutex> guard(c.mutex);
    endRound(c);
}

void QRLoginController::onCodeShown(const QString& token)
{
    Confirmation& c = confirmation();
    std::lock_guard<std::mutex> guard(c.mutex);
    // A report of an older code, or a second one of this code, starts nothing.
    if (token.isEmpty() || token != c.awaitedToken || c.validUntil.hasExpired()) {
        qDebug("%s: not the code awaited\n", "QRLoginController::onCodeShown");
        return;
    }
    c.awaitedToken.clear();
    sendQuery(c.round, 0);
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
    // Older codes' queries go: only this code can be on screen now. Its own
    // query waits for the window's report, which may come as soon as the
    // update is out, so the round is set up first.
    {
        Confirmation& c = confirmation();
        std::lock_guard<std::mutex> guard(c.mutex);
        endRound(c);
        const qint64 lifetimeMs = WebApiModel::qrLifetimeMs(expiry);
        // The window shows such a code as expired: nothing to confirm.
        if (lifetimeMs > 0 && WebApiModel::isUsableQrToken(token)) {
            c.validUntil = QDeadlineTimer(lifetimeMs);
            c.awaitedToken = token;
        } else {
            qDebug("%s: unusable code, no confirmation query\n", "QRLoginController::onQrCodeReady");
        }
    }
    GitlUpdateUIEvt update;
    update.setParameter("view_update_login_qrcode", 0);
    update.setParameter("param_qrcodetoken", token);
    update.setParameter("param_qrcode_expiresecond", QVariant::fromValue<qint64>(expiry));
    update.dispatch();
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
