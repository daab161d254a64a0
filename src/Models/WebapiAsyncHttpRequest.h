#ifndef WEBAPIASYNCHTTPREQUEST_H
#define WEBAPIASYNCHTTPREQUEST_H

#include "Models/PendingRequest.h"
#include "framework/GitlModel.h"

#include <QDeadlineTimer>
#include <QNetworkReply>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class QEventLoop;
class QTimer;
class QNetworkAccessManager;

// The single background thread that sends the cloud's log-in requests: queued
// from any thread, sent one at a time in queue order as HTTPS POSTs, each
// answer awaited for at most timeoutMs(); callbacks run on this thread.
class WebapiAsyncHttpRequest : public GitlModel<WebapiAsyncHttpRequest>, public QThread
{
public:
    static constexpr int DefaultTimeoutMs = 58000;

    static WebapiAsyncHttpRequest* getInstance();

    // Ends the thread before the application's objects go: the request under
    // way is dropped without its callback, queued ones are not sent. False
    // when the thread did not end within waitMs.
    static bool stopInstance(int waitMs = 10000);

    // How long the server may take before its answer is complete.
    enum class HeadWait {
        Prompt, // the head comes at once: it must be complete within headTimeoutMs()
        Held,   // the server holds the answer back: the whole timeoutMs()
    };

    // kind, when not empty, names the request for dropRequests; delayMs
    // holds it back that long without holding back the requests behind it.
    void postReq(std::string url, std::string body, std::function<void(int, std::string)> callback,
                 const std::map<std::string, std::string>& headers, const std::string& kind = std::string(),
                 int delayMs = 0, HeadWait headWait = HeadWait::Prompt);

    // The requests of kind posted so far are dropped without their callbacks:
    // the queued ones are not sent, the one under way is aborted. Callable
    // from any thread.
    void dropRequests(const std::string& kind);
    // The same on the worker if there is one; none is started for it.
    static void dropInstanceRequests(const std::string& kind);

    // How long one request may wait for its answer; also used by the update
    // query. Tests shorten it.
    static int timeoutMs();
    static void setTimeoutMs(int ms);

    // How long a prompt head may take (see boundHeadTime). Tests shorten it.
    static constexpr int DefaultHeadTimeoutMs = 10000;
    static int headTimeoutMs();
    static void setHeadTimeoutMs(int ms);

    // Qt 5.15 holds a response head in memory without limit and tells nothing
    // before it is complete, so only its time can be bounded: head, a single
    // shot of the caller's interval and timeout action, runs from the end of
    // the handshake, when the request goes out (again after a redirect), to
    // the end of the head. Also used by the installer download.
    static void boundHeadTime(QNetworkReply* reply, QTimer& head);

    // What awaitReply gives when no answer came in time.
    static constexpr int TimedOut = -1;
    // ... when the answer announced or sent more than MaxAnswerBytes; the
    // rest is not read.
    static constexpr int AnswerTooLarge = -3;
    // ... when the answer came without a network error but with a status
    // outside 2xx (Qt reports 4xx and 5xx as errors of their own).
    static constexpr int NotSuccessStatus = QNetworkReply::UnknownServerError;

    // No cloud answer is larger.
    static constexpr qint64 MaxAnswerBytes = 1024 * 1024;

    // Runs loop, which must quit on manager's finished, until the answer to
    // reply is in or timeoutMs() has passed (or, for a prompt head,
    // headTimeoutMs() without a complete head); returns the reply's error,
    // NotSuccessStatus, or TimedOut or AnswerTooLarge after aborting it;
    // each failure is logged with its reason. trace, when given, is logged
    // before and after the wait.
    static int awaitReply(QNetworkAccessManager& manager, QEventLoop& loop, QNetworkReply* reply,
                          const char* trace = nullptr, HeadWait headWait = HeadWait::Prompt);

    ~WebapiAsyncHttpRequest() override;

protected:
    void run() override;

private:
    WebapiAsyncHttpRequest() = default;
    static WebapiAsyncHttpRequest* instance(bool create);
    bool stop(QDeadlineTimer deadline);
    // Whether a taken request goes out now; one held back goes back to the
    // queue, a dropped one is discarded.
    bool takeTurn(int64_t seq, PendingRequest& request);
    void send(const PendingRequest& request);

    std::mutex requestLock;
    std::map<int64_t, PendingRequest> requestQueue;
    int64_t requestSeq = 0;
    // By kind: requests numbered below are dropped.
    std::map<std::string, int64_t> m_dropBefore;
    // The request being sent, for dropRequests.
    struct Current
    {
        bool active = false;
        std::string kind;
        QEventLoop* loop = nullptr;
        bool dropped = false;
    } m_current;

    static std::atomic<int> s_timeoutMs;
    static std::atomic<int> s_headTimeoutMs;
};

#endif // WEBAPIASYNCHTTPREQUEST_H
