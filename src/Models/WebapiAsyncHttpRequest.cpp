/*
 * Runs one worker thread that sends queued HTTP POSTs one at a time and hands each result to its
 * callback on that thread. postReq files each request under a rising sequence number in a map, so
 * run() takes requests in posting order. takeTurn then decides whether a request goes now, waits
 * out its delay, or is discarded after dropRequests. send builds and posts the request, and
 * awaitReply bounds the wait by time and by size. requestLock guards the queue, the sequence, the
 * drop marks and m_current, which is how another thread cuts short the request under way.
 */
#include "Models/WebapiAsyncHttpRequest.h"

#include "Models/CloudConfig.h"
#include "Models/SecretMask.h"
#include "platform/ThreadSignalStack.h"

#include <QDebug>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <iterator>

// Atomic because the setters may run on any thread while awaitReply reads the limits at each wait.
std::atomic<int> WebapiAsyncHttpRequest::s_timeoutMs{WebapiAsyncHttpRequest::DefaultTimeoutMs};
std::atomic<int> WebapiAsyncHttpRequest::s_headTimeoutMs{WebapiAsyncHttpRequest::DefaultHeadTimeoutMs};

// Function-local statics behind one mutex: only a call with create true makes and starts the
// worker, so stopping or dropping before any post finds null and does nothing.
WebapiAsyncHttpRequest* WebapiAsyncHttpRequest::instance(bool create)
{
    static QMutex mutex;
    static WebapiAsyncHttpRequest* instance = nullptr;
    QMutexLocker locker(&mutex);
    if (!instance && create) {
        instance = new WebapiAsyncHttpRequest();
        // From here run() polls the queue until interrupted.
        instance->start(QThread::InheritPriority);
    }
    return instance;
}

WebapiAsyncHttpRequest* WebapiAsyncHttpRequest::getInstance()
{
    return instance(true);
}

bool WebapiAsyncHttpRequest::stopInstance(int waitMs)
{
    WebapiAsyncHttpRequest* worker = instance(false);
    // No worker counts as stopped; otherwise the result is whether the thread ended before the
    // deadline. The object itself is not deleted.
    return !worker || worker->stop(QDeadlineTimer(waitMs));
}

bool WebapiAsyncHttpRequest::stop(QDeadlineTimer deadline)
{
    {
        std::lock_guard<std::mutex> guard(requestLock);
        // Cleared first so requests not yet taken are never sent; those run() has already swapped
        // out are caught by its interruption checks.
        requestQueue.clear();
    }
    requestInterruption();
    // Ends the wait for an answer at once, and any later one before it starts.
    quit();
    // With QDeadlineTimer::Forever this blocks until run() has returned; otherwise it is false
    // when the deadline passes first.
    return wait(deadline);
}

int WebapiAsyncHttpRequest::timeoutMs()
{
    return s_timeoutMs.load();
}

void WebapiAsyncHttpRequest::setTimeoutMs(int ms)
{
    // Zero or negative restores the default: setTimeoutMs(0) gives 58000.
    s_timeoutMs.store(ms > 0 ? ms : DefaultTimeoutMs);
}

int WebapiAsyncHttpRequest::headTimeoutMs()
{
    return s_headTimeoutMs.load();
}

void WebapiAsyncHttpRequest::setHeadTimeoutMs(int ms)
{
    // Same rule: setHeadTimeoutMs(-5) gives 10000.
    s_headTimeoutMs.store(ms > 0 ? ms : DefaultHeadTimeoutMs);
}

void WebapiAsyncHttpRequest::boundHeadTime(QNetworkReply* reply, QTimer& head)
{
    head.setSingleShot(true);
    // Tied to head: they end with the caller's frame.
    QObject::connect(reply, &QNetworkReply::encrypted, &head, qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::redirected, &head, qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &head, &QTimer::stop);
}

int WebapiAsyncHttpRequest::awaitReply(QNetworkAccessManager& manager, QEventLoop& loop, QNetworkReply* reply,
                                       const char* trace, HeadWait headWait)
{
    if (trace)
        qInfo("%s", trace);
    // An answer past the cap is dropped as soon as it shows: by the length it
    // announces, or by what has arrived when it announces none (or lies).
    bool tooLarge = false;
    // Both guards may fire for one reply; the flag makes only the first one abort.
    const auto refuse = [&tooLarge, reply] {
        if (tooLarge)
            return;
        tooLarge = true;
        reply->abort();
    };
    const QMetaObject::Connection onHeaders = QObject::connect(
        reply, &QNetworkReply::metaDataChanged, &loop, [reply, refuse] {
            // The header is invalid when the server gives no length; then only downloadProgress
            // guards the size. Content-Length 2000000 exceeds 1048576 and is refused before any
            // body is read.
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > MaxAnswerBytes)
                refuse();
        });
    const QMetaObject::Connection onProgress = QObject::connect(
        reply, &QNetworkReply::downloadProgress, &loop, [refuse](qint64 received, qint64 total) {
            // total is -1 when unknown, so received carries the check: received 1048577 refuses.
            if (received > MaxAnswerBytes || total > MaxAnswerBytes)
                refuse();
        });
    // A head that does not end grows in memory until Qt aborts the program;
    // one that comes at once is bounded by a time of its own.
    bool headTooSlow = false;
    QTimer head;
    // Set in both modes, but only boundHeadTime ever starts this timer, so a Held wait is bounded
    // by the overall timer alone.
    head.setInterval(headTimeoutMs());
    // The flag tells a head timeout from a plain failure, because after the abort the overall
    // timer is still active.
    QObject::connect(&head, &QTimer::timeout, &loop, [&headTooSlow, reply] {
        headTooSlow = true;
        reply->abort();
    });
    if (headWait == HeadWait::Prompt)
        boundHeadTime(reply, head);
    // Without a limit a silent server would hold the caller for the rest of
    // the run.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Read at each wait, so a changed limit applies from the next request.
    timer.start(timeoutMs());
    // Ends on the manager's finished (also after an abort), on the overall timeout, on a queued
    // quit from dropRequests, or when stop() quits the thread.
    loop.exec();
    // The guards refer to this frame.
    QObject::disconnect(onHeaders);
    QObject::disconnect(onProgress);
    head.stop();
    if (trace)
        qInfo("%s", trace);

    // Checked before the timer test because both this abort and refuse leave the overall timer
    // running.
    if (headTooSlow) {
        timer.stop();
        qWarning("time out: no complete head in %d ms: url=%s\n", headTimeoutMs(),
                 qUtf8Printable(reply->url().toString()));
        return TimedOut;
    }

    if (tooLarge) {
        timer.stop();
        qWarning("%s: answer too large (more than %lld bytes), not read: url=%s\n", "WebapiAsyncHttpRequest",
                 static_cast<long long>(MaxAnswerBytes), qUtf8Printable(reply->url().toString()));
        return AnswerTooLarge;
    }
    // The single shot has fired, so the loop ended by timeout and the reply is still running; it
    // is aborted with finished unhooked from the loop.
    if (!timer.isActive()) {
        QObject::disconnect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
        reply->abort();
        qWarning("time out");
        return TimedOut;
    }
    timer.stop();
    // The callers log only the number; the reason is here.
    if (reply->error() != QNetworkReply::NoError) {
        qWarning("%s: error %d (%s): url=%s\n", "WebapiAsyncHttpRequest::awaitReply", int(reply->error()),
                 qUtf8Printable(reply->errorString()), qUtf8Printable(reply->url().toString()));
        return reply->error();
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An invalid status, as with a non-HTTP reply, passes. Statuses 200 and 204 pass, while 302
    // gives NotSuccessStatus.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        qWarning("%s: error %d (HTTP status %d): url=%s\n", "WebapiAsyncHttpRequest::awaitReply", int(NotSuccessStatus),
                 status.toInt(), qUtf8Printable(reply->url().toString()));
        return NotSuccessStatus;
    }
    return QNetworkReply::NoError;
}

WebapiAsyncHttpRequest::~WebapiAsyncHttpRequest()
{
    // Blocks until run() has returned, so the queue and m_current outlive the worker.
    stop(QDeadlineTimer(QDeadlineTimer::Forever));
}

void WebapiAsyncHttpRequest::postReq(std::string url, std::string body, std::function<void(int, std::string)> callback,
                                     const std::map<std::string, std::string>& headers, const std::string& kind,
                                     int delayMs, HeadWait headWait)
{
    std::lock_guard<std::mutex> guard(requestLock);
    // Negative delays count as zero. A delayMs of 500 sets notBefore 500 ms ahead, and takeTurn
    // keeps putting the request back until then.
    const auto notBefore = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(delayMs, 0));
    PendingRequest request{std::move(url), std::move(body), std::move(callback),       headers,
                           kind,           notBefore,       headWait == HeadWait::Held};
    qDebug("%s: url=%s\n", "WebapiAsyncHttpRequest::postReq", request.url.c_str());
    // The number both orders the map and dates the request for dropRequests; it only rises.
    const int64_t seq = requestSeq++;
    requestQueue.emplace(seq, std::move(request));
}

void WebapiAsyncHttpRequest::dropRequests(const std::string& kind)
{
    // Requests without a kind can never be dropped, since takeTurn skips the mark check for them
    // too.
    if (kind.empty())
        return;
    std::lock_guard<std::mutex> guard(requestLock);
    // Also covers those already taken from the queue and not yet sent.
    m_dropBefore[kind] = requestSeq;
    for (auto it = requestQueue.begin(); it != requestQueue.end();)
        it = it->second.kind == kind ? requestQueue.erase(it) : std::next(it);
    // active tells a request being sent from an idle worker whose last kind lingers.
    if (m_current.active && m_current.kind == kind) {
        // send reads this flag both before posting and after the wait.
        m_current.dropped = true;
        // The loop lives on the worker thread; a queued call is safe, and is
        // discarded with the loop if it has ended meanwhile.
        if (m_current.loop)
            QMetaObject::invokeMethod(m_current.loop, "quit", Qt::QueuedConnection);
    }
}

void WebapiAsyncHttpRequest::dropInstanceRequests(const std::string& kind)
{
    if (WebapiAsyncHttpRequest* worker = instance(false))
        worker->dropRequests(kind);
}

bool WebapiAsyncHttpRequest::takeTurn(int64_t seq, PendingRequest& request)
{
    std::lock_guard<std::mutex> guard(requestLock);
    if (!request.kind.empty()) {
        const auto drop = m_dropBefore.find(request.kind);
        // With a mark of 7, requests 0 to 6 of that kind are discarded and request 7 onward goes.
        if (drop != m_dropBefore.end() && seq < drop->second)
            return false;
    }
    if (request.notBefore > std::chrono::steady_clock::now()) {
        // Reinserted under its own number, so it keeps its place ahead of later posts; run() meets
        // it on a later pass.
        requestQueue.emplace(seq, std::move(request));
        return false;
    }
    // A fresh record clears loop and dropped from the previous request; being under the lock,
    // dropRequests never sees a half-set one.
    m_current = Current();
    m_current.active = true;
    m_current.kind = request.kind;
    return true;
}

void WebapiAsyncHttpRequest::run()
{
    ThreadSignalStack signalStack;
    if (isInterruptionRequested())
        return;
    for (;;) {
        std::map<int64_t, PendingRequest> taken;
        {
            std::lock_guard<std::mutex> guard(requestLock);
            // Takes the whole queue in one step; posts made while sending land in the emptied
            // queue and wait for the next pass.
            taken.swap(requestQueue);
        }
        bool sent = false;
        for (auto& entry : taken) {
            // Checked before each request so stop does not wait through the rest of the batch.
            if (isInterruptionRequested())
                return;
            if (!takeTurn(entry.first, entry.second))
                continue;
            send(entry.second);
            sent = true;
        }
        // Nothing or only held-back requests waiting: no busy loop.
        if (!sent)
            QThread::msleep(50);
        // What remains are discarded requests and shells whose contents were moved back into the
        // queue.
        taken.clear();
        if (isInterruptionRequested())
            return;
    }
}

void WebapiAsyncHttpRequest::send(const PendingRequest& request)
{
    qDebug("%s: \n", "WebapiAsyncHttpRequest::run");
    int err = 0;
    std::string response;
    {
        // Made per request on the worker thread, so their signals reach this thread's nested loop;
        // both die at the block's end, before the callback.
        QNetworkAccessManager manager;
        QEventLoop loop;
        QObject::connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);

        const QUrl url(QString::fromStdString(request.url), QUrl::TolerantMode);
        qDebug("%s: url=%s\n", "WebapiAsyncHttpRequest::run", request.url.c_str());

        QNetworkRequest netRequest(url);
        for (const auto& header : request.headers)
            netRequest.setRawHeader(QByteArray::fromStdString(header.first), QByteArray::fromStdString(header.second));
        CloudConfig::applyTls(netRequest);
        // Set after the raw headers, so a caller's Content-Type is replaced.
        netRequest.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");

        qDebug() << "body:" << QString::fromStdString(bodyForLog(request.body));

        {
            std::lock_guard<std::mutex> guard(requestLock);
            // A drop that came between takeTurn and here ends the request before anything is sent,
            // and without its callback.
            if (m_current.dropped) {
                m_current = Current();
                qDebug("%s: dropped, url=%s\n", "WebapiAsyncHttpRequest::run", request.url.c_str());
                return;
            }
            // Set under the lock, so a drop is either seen just above or reaches this loop.
            m_current.loop = &loop;
        }
        QNetworkReply* reply = manager.post(netRequest, QByteArray(request.body.c_str()));
        // Only logs; the errors are not ignored, so the reply still fails with a TLS error.
        QObject::connect(reply, &QNetworkReply::sslErrors, [&request](const QList<QSslError>& errors) {
            for (const QSslError& e : errors)
                qWarning("%s: url=%s tls error: %s\n", "WebapiAsyncHttpRequest::run", request.url.c_str(),
                         qUtf8Printable(e.errorString()));
        });

        err = awaitReply(manager, loop, reply, nullptr, request.headHeld ? HeadWait::Held : HeadWait::Prompt);
        bool dropped = false;
        {
            std::lock_guard<std::mutex> guard(requestLock);
            // Read and reset together; after this, dropRequests no longer targets this request.
            dropped = m_current.dropped;
            m_current = Current();
        }
        if (dropped) {
            // The loop may have been quit before the reply finished; the callback is skipped.
            reply->abort();
            qDebug("%s: dropped, url=%s\n", "WebapiAsyncHttpRequest::run", request.url.c_str());
            return;
        }
        if (isInterruptionRequested()) {
            // Stopped while waiting: whatever came is not the answer, and
            // nobody is left to take it.
            reply->abort();
            qDebug("%s: stopped, url=%s dropped\n", "WebapiAsyncHttpRequest::run", request.url.c_str());
            return;
        }
        // After a timeout or an oversized answer the reply was aborted and response stays empty.
        // An error reply's body is still read.
        if (err != TimedOut && err != AnswerTooLarge) {
            if (err != 0) {
                qWarning("request protobufHttp handle errors here");
                qWarning() << "status code: " << err << " url=" << QString::fromStdString(request.url);
            } else {
                qWarning("request protobufHttp success");
            }
            // Never more than the cap, even if more has arrived.
            response = reply->read(MaxAnswerBytes).toStdString();
            qWarning() << "response: " << QString::fromStdString(bodyForLog(response));
        }
        // The reply is a child of the manager, so the manager's destruction at the block's end
        // also deletes it.
        reply->deleteLater();

        qDebug("%s: err=%d response=%s\n", "WebapiAsyncHttpRequest::run", err, bodyForLog(response).c_str());
    }
    // The manager and the loop are gone; the callback may queue the next
    // request, which the next pass takes.
    if (request.callback)
        request.callback(err, response);
}
