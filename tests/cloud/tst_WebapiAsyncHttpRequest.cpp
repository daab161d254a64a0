/*
 * Tests the WebapiAsyncHttpRequest worker thread, a singleton that takes POST requests through
 * postReq and runs their callbacks on itself. The tests queue requests against a local HTTPS test
 * cloud or a misbehaving server, wait on an Outcome or a Trace filled from the worker, then
 * compare error numbers, bodies, the order in which requests reached the server, and the log. They
 * cover status and size handling, header order and a body cut at a NUL, sending one request at a
 * time, TLS trust from an extra CA file, dropping requests by kind, delayed requests, head
 * time-outs and stopping the worker. The worker must be running in initTestCase, and the last test
 * stops it, so slot order matters.
 */
#include "CloudTestServer.h"
#include "Models/CloudConfig.h"
#include "Models/SecretMask.h"
#include "Models/WebapiAsyncHttpRequest.h"
#include "common/LogCapture.h"
#include "common/OpenGateControl.h"
#include "common/TestFiles.h"
#include "platform/AppPaths.h"
#include "update/HostileHttpsServer.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QNetworkReply>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <memory>

#include <sys/stat.h>

namespace {

// Far more than the connection from the local cloud holds unread.
constexpr int kHugeBodyBytes = 64 * 1024 * 1024;

// What one callback received, filled on the worker thread.
struct Outcome
{
    // Guards every field below, since the worker writes them while the test thread polls.
    QMutex mutex;
    bool done = false;
    // The error number given to the callback; 0 for success.
    int err = 0;
    std::string response;
    // The thread the callback ran on, compared with the worker in answers().
    QThread* thread = nullptr;

    // Polled by the QTRY macros; the other fields are read under the same lock once this is true.
    bool isDone()
    {
        QMutexLocker locker(&mutex);
        return done;
    }
};

// The order in which callbacks ran, written on the worker thread, read on the test's.
class Trace
{
public:
    void note(const QString& what)
    {
        QMutexLocker locker(&m_mutex);
        m_list << what;
    }
    QStringList list()
    {
        QMutexLocker locker(&m_mutex);
        return m_list;
    }

private:
    QMutex m_mutex;
    QStringList m_list;
};

} // namespace

class tst_WebapiAsyncHttpRequest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void answers_data();
    void answers();
    void headersInByteOrderAndBodyUpToNul();
    void secondWaitsForFirstCallback();
    void queuedFromCallbackGoesInNextPass();
    void tlsTrust_data();
    void tlsTrust();
    void dropRequestsOfAKind();
    void heldBackRequestLetsOthersPass();
    void headMustComeInTime_data();
    void headMustComeInTime();
    // Stops the worker, so it runs last.
    void stopDropsTheWaitingRequest();

private:
    // kind is the tag that dropRequests matches, delayMs holds the request back before it is sent,
    // and headWait chooses whether the answer's head must come within the head time-out.
    std::shared_ptr<Outcome> post(const QString& url, const std::string& body,
                                  const std::map<std::string, std::string>& headers = {},
                                  const std::string& kind = std::string(), int delayMs = 0,
                                  WebapiAsyncHttpRequest::HeadWait headWait = WebapiAsyncHttpRequest::HeadWait::Prompt);
    QString url(const QString& path) const { return QStringLiteral("https://%1%2").arg(m_server.host(), path); }

    QTemporaryDir m_appDir;
    CloudTestServer m_server;
};

void tst_WebapiAsyncHttpRequest::initTestCase()
{
    QVERIFY(QSslSocket::supportsSsl());
    QVERIFY(m_appDir.isValid());
    setAppDirPathOverride(m_appDir.path());
    QVERIFY(m_server.makeCertificates());
    QVERIFY(m_server.start());
    m_server.configure(m_appDir.path(), true);
    // The worker must be running before any test posts to it.
    QVERIFY(WebapiAsyncHttpRequest::getInstance()->isRunning());
}

void tst_WebapiAsyncHttpRequest::cleanupTestCase()
{
    // This runs after stopDropsTheWaitingRequest has already stopped the worker, so a second stop
    // must also report success.
    QVERIFY(WebapiAsyncHttpRequest::stopInstance());
}

void tst_WebapiAsyncHttpRequest::init()
{
    // Some tests change both time-outs; restoring them here keeps one test's values from leaking
    // into the next.
    WebapiAsyncHttpRequest::setTimeoutMs(WebapiAsyncHttpRequest::DefaultTimeoutMs);
    WebapiAsyncHttpRequest::setHeadTimeoutMs(WebapiAsyncHttpRequest::DefaultHeadTimeoutMs);
    m_server.configure(m_appDir.path(), true);
}

std::shared_ptr<Outcome> tst_WebapiAsyncHttpRequest::post(const QString& url, const std::string& body,
                                                          const std::map<std::string, std::string>& headers,
                                                          const std::string& kind, int delayMs,
                                                          WebapiAsyncHttpRequest::HeadWait headWait)
{
    // The callback captures this shared_ptr, so the Outcome outlives a test that stops waiting
    // before the callback runs.
    auto outcome = std::make_shared<Outcome>();
    WebapiAsyncHttpRequest::getInstance()->postReq(
        url.toStdString(), body,
        [outcome](int err, std::string response) {
            // Taking the lock makes all the writes below appear together to isDone() and to the
            // test's reads.
            QMutexLocker locker(&outcome->mutex);
            outcome->err = err;
            outcome->response = response;
            outcome->thread = QThread::currentThread();
            outcome->done = true;
        },
        headers, kind, delayMs, headWait);
    return outcome;
}

void tst_WebapiAsyncHttpRequest::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("padBytes");
    QTest::addColumn<int>("err");
    QTest::addColumn<QString>("response");
    QTest::addColumn<QString>("reason"); // logged beside a network error's number

    // The largest answer the worker accepts; the padded rows are sized against it.
    const int cap = WebapiAsyncHttpRequest::MaxAnswerBytes;
    const QString padded = R"({"code":0,"pad":"@PAD@"})"; // 19 bytes besides the padding
    QTest::newRow("success") << 200 << R"({"code":0,"data":{}})"
                             << "normal" << 0 << 0 << R"({"code":0,"data":{}})"
                             << "";
    QTest::newRow("empty") << 200 << ""
                           << "normal" << 0 << 0 << ""
                           << "";
    QTest::newRow("error status with body")
        << 500 << R"({"code":500,"msg":"boom"})"
        << "normal" << 0 << int(QNetworkReply::InternalServerError) << R"({"code":500,"msg":"boom"})"
        << "server replied: Internal Server Error";
    // A non-2xx status still delivers the body along with the mapped QNetworkReply error.
    QTest::newRow("not found") << 404 << "gone"
                               << "normal" << 0 << int(QNetworkReply::ContentNotFoundError) << "gone"
                               << "server replied: Not Found";
    // A 3xx status is not taken as success: the worker reports its own NotSuccessStatus, and the
    // logged reason names the status.
    QTest::newRow("redirect status with body")
        << 302 << R"({"code":0,"data":{}})"
        << "normal" << 0 << int(WebapiAsyncHttpRequest::NotSuccessStatus) << R"({"code":0,"data":{}})"
        << "HTTP status 302";
    // The server puts padBytes bytes of x in place of @PAD@ (5 bytes): 24 - 5 + (cap - 19) is
    // exactly the cap, and cap - 18 in the next row is one byte over.
    QTest::newRow("body exactly at the cap") << 200 << padded << "normal" << cap - 19 << 0 << "padded"
                                             << "";
    QTest::newRow("body one byte past the cap")
        << 200 << padded << "normal" << cap - 18 << int(WebapiAsyncHttpRequest::AnswerTooLarge) << ""
        << "";
    // A 64 MiB body; the end of answers() checks that the worker refused it before most of it was
    // sent.
    QTest::newRow("huge body") << 200 << padded << "normal" << kHugeBodyBytes
                               << int(WebapiAsyncHttpRequest::AnswerTooLarge) << ""
                               << "";
    QTest::newRow("endless body") << 200 << R"({"code":0,"pad":")"
                                  << "endless" << 0 << int(WebapiAsyncHttpRequest::AnswerTooLarge) << ""
                                  << "";
    // Only the declared length, two billion bytes, is announced; the worker refuses it from the
    // head without waiting for a body.
    QTest::newRow("announced past the cap, nothing sent")
        << 200 << ""
        << "declare" << 2000000000 << int(WebapiAsyncHttpRequest::AnswerTooLarge) << ""
        << "";
    // Ten tries are scripted because Qt sends the request again after an early close; the reason
    // is the text Qt gives RemoteHostClosedError.
    QTest::newRow("closed without answer") << 200 << ""
                                           << "close" << 0 << int(QNetworkReply::RemoteHostClosedError) << ""
                                           << "Connection closed";
    // A request with no answer ends with -1, no network reason and only the time-out warning.
    QTest::newRow("no answer") << 200 << ""
                               << "hang" << 0 << -1 << ""
                               << "";
}

void tst_WebapiAsyncHttpRequest::answers()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, mode);
    QFETCH(int, padBytes);
    QFETCH(int, err);
    QFETCH(QString, response);
    QFETCH(QString, reason);

    // Each row gets its own path from a hash of its tag, so the scripts and recorded answers of
    // different rows stay apart.
    const QString path = "/t/answers/" + QString::number(qHash(QString(QTest::currentDataTag())));
    // Qt sends a request again a few times when the connection closes before
    // any answer; the server closes those too (the path is this row's own).
    QVERIFY(m_server.script(path, status, body, mode, padBytes, mode == "close" ? 10 : 1));
    // Short enough that a wait for a body that never ends shows as a time-out.
    WebapiAsyncHttpRequest::setTimeoutMs(mode == "hang" ? 1500 : 15000);

    LogCapture log;
    auto outcome = post(url(path), "{}");
    QTRY_VERIFY_WITH_TIMEOUT(outcome->isDone(), 30000);
    QMutexLocker locker(&outcome->mutex);
    QCOMPARE(outcome->err, err);
    // Callbacks run on the worker thread, and that thread is the WebapiAsyncHttpRequest object
    // itself.
    QCOMPARE(outcome->thread, static_cast<QThread*>(WebapiAsyncHttpRequest::getInstance()));
    if (response == "padded") {
        QCOMPARE(outcome->response.size(), size_t(WebapiAsyncHttpRequest::MaxAnswerBytes));
        QVERIFY(outcome->response.find("\"pad\":\"xxxx") != std::string::npos);
    } else {
        QCOMPARE(QString::fromStdString(outcome->response), response);
    }
    if (mode == "hang") {
        QCOMPARE(log.count("time out", QtWarningMsg), 1);
        // A time-out logs neither the success line nor the error-handling line.
        QCOMPARE(log.countContaining("request protobufHttp"), 0);
    } else if (err == 0) {
        QCOMPARE(log.count("request protobufHttp success", QtWarningMsg), 1);
    } else if (err == WebapiAsyncHttpRequest::AnswerTooLarge) {
        QCOMPARE(log.countContaining("answer too large"), 1);
    } else {
        QCOMPARE(log.count("request protobufHttp handle errors here", QtWarningMsg), 1);
        QCOMPARE(log.countContaining(QString("status code:  %1  url= \"%2\"").arg(err).arg(url(path))), 1);
    }
    // Each row logs the posted url once at debug level, whatever the outcome.
    QCOMPARE(log.count(QString("WebapiAsyncHttpRequest::postReq: url=%1\n").arg(url(path)), QtDebugMsg), 1);
    if (padBytes == kHugeBodyBytes) {
        // Refused from its head on: the rest of the body was never taken.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.answersTo(path).size(), 1, 30000);
        const QJsonObject answer = m_server.answersTo(path).first();
        // bodyBytes is what the server meant to send, 24 - 5 + 64 MiB here; sentBytes staying
        // below it shows that the worker stopped taking the body early.
        QCOMPARE(answer.value("bodyBytes").toDouble(), double(body.toUtf8().size() - 5 + padBytes));
        QVERIFY2(
            answer.value("sentBytes").toDouble() < answer.value("bodyBytes").toDouble(),
            qPrintable(QString("%1 bytes of the body were sent").arg(qint64(answer.value("sentBytes").toDouble()))));
    }
    const QString reasonLine = QString("WebapiAsyncHttpRequest::awaitReply: error %1 (").arg(err);
    if (reason.isEmpty()) {
        // Rows without a reason, meaning success, size and time-out outcomes, expect no awaitReply
        // error line at all.
        QCOMPARE(log.countContaining("WebapiAsyncHttpRequest::awaitReply: error"), 0);
    } else {
        int lines = 0;
        for (const QString& line : log.texts())
            lines += line.startsWith(reasonLine) && line.contains(reason + "): url=" + url(path) + "\n") ? 1 : 0;
        QVERIFY2(lines == 1, qPrintable(log.texts().join(QLatin1Char('|'))));
    }
    // A body reaches the log with its first 4 KiB at most.
    for (const QString& line : log.texts())
        QVERIFY2(line.toUtf8().size() < MaxLoggedBodyBytes + 200,
                 qPrintable(QString("log line of %1 bytes").arg(line.toUtf8().size())));
}

void tst_WebapiAsyncHttpRequest::headersInByteOrderAndBodyUpToNul()
{
    const QString path = "/t/headers";
    const std::map<std::string, std::string> headers = {
        {"b-low", "1"}, {"X-Corvenix-Nonce", "2"}, {"A-Up", "3"}, {"a-low", "4"}, {"X-Corvenix-AccessID", "5"}};
    // The explicit length of 12 keeps the NUL and the tail in the string; the server must receive
    // only the part before the NUL.
    auto outcome = post(url(path), std::string("{\"a\":1}\0tail", 12), headers);
    QTRY_VERIFY_WITH_TIMEOUT(outcome->isDone(), 20000);
    const QList<QJsonObject> seen = m_server.requestsTo(path);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).value("method").toString(), QString("POST"));
    QCOMPARE(seen.at(0).value("body").toString(), QString("{\"a\":1}"));
    QStringList names;
    for (const auto& h : CloudTestServer::headersOf(seen.at(0)))
        if (QStringList({"b-low", "X-Corvenix-Nonce", "A-Up", "a-low", "X-Corvenix-AccessID"}).contains(h.first))
            names << h.first;
    QCOMPARE(names, QStringList({"A-Up", "X-Corvenix-AccessID", "X-Corvenix-Nonce", "a-low", "b-low"}));
    QCOMPARE(CloudTestServer::headerOf(seen.at(0), "Content-Type"), QString("application/json; charset=utf-8"));
}

void tst_WebapiAsyncHttpRequest::secondWaitsForFirstCallback()
{
    const QString first = "/t/order-1", second = "/t/order-2", third = "/t/order-3";
    // The first callback blocks on this semaphore, which keeps the worker inside that callback
    // until the test releases it.
    QSemaphore release;
    Trace trace;
    auto note = [&](const QString& what) { trace.note(what); };
    auto traced = [&] { return trace.list(); };
    std::atomic<bool> inFirst{false};
    WebapiAsyncHttpRequest* worker = WebapiAsyncHttpRequest::getInstance();
    worker->postReq(url(first).toStdString(), "{}",
                    [&](int, std::string) {
                        note("cb1");
                        inFirst = true;
                        // Blocks the worker thread; the test expects the second and third requests
                        // to wait until this returns.
                        release.acquire();
                    },
                    {});
    worker->postReq(url(second).toStdString(), "{}", [&](int, std::string) { note("cb2"); }, {});
    worker->postReq(url(third).toStdString(), "{}", [&](int, std::string) { note("cb3"); }, {});

    QTRY_VERIFY_WITH_TIMEOUT(inFirst.load(), 20000);
    // While the first callback runs, nothing else goes out: a marker request
    // sent by the test itself, answered before the callback is released,
    // reaches the server before the second and the third.
    const QString marker = "/t/order-marker";
    // The marker goes through the test's own manager, outside the worker, so it can reach the
    // server while the worker is blocked.
    QNetworkAccessManager manager;
    QNetworkRequest markerRequest(QUrl(url(marker)));
    markerRequest.setSslConfiguration(CloudConfig::tlsConfiguration());
    std::unique_ptr<QNetworkReply> markerReply(manager.post(markerRequest, QByteArray("{}")));
    QSignalSpy markerDone(markerReply.get(), &QNetworkReply::finished);
    QVERIFY(markerDone.wait(20000));
    // Still only cb1: the worker has not moved on while its callback blocks.
    QCOMPARE(traced(), QStringList({"cb1"}));
    release.release();

    QTRY_COMPARE_WITH_TIMEOUT(traced().size(), 3, 20000);
    QCOMPARE(traced(), QStringList({"cb1", "cb2", "cb3"}));
    QStringList order;
    for (const QJsonObject& r : m_server.requests())
        if (r.value("path").toString().startsWith("/t/order-"))
            order << r.value("path").toString();
    // The marker arrives between the first request and the second, which shows that the worker
    // sent nothing while the first callback ran.
    QCOMPARE(order, QStringList({first, marker, second, third}));
}

void tst_WebapiAsyncHttpRequest::queuedFromCallbackGoesInNextPass()
{
    const QString a = "/t/pass-a", b = "/t/pass-b", c = "/t/pass-c";
    Trace trace;
    auto note = [&](const QString& what) { trace.note(what); };
    auto traced = [&] { return trace.list(); };
    WebapiAsyncHttpRequest* worker = WebapiAsyncHttpRequest::getInstance();
    const auto onB = [&](int, std::string) { note("cbB"); };
    // Hold the worker so that A and C are taken in one pass.
    QSemaphore gate;
    // The gate callback blocks the worker, so A and C are both queued before the worker takes from
    // its queue again.
    worker->postReq(url("/t/pass-gate").toStdString(), "{}", [&](int, std::string) { gate.acquire(); }, {});
    worker->postReq(url(a).toStdString(), "{}",
                    [&](int, std::string) {
                        // B is queued from inside A's callback, after C was already queued, and is
                        // expected to be sent and called back after C.
                        WebapiAsyncHttpRequest::getInstance()->postReq(url(b).toStdString(), "{}", onB, {});
                        note("cbA");
                    },
                    {});
    worker->postReq(url(c).toStdString(), "{}", [&](int, std::string) { note("cbC"); }, {});
    gate.release();

    QTRY_COMPARE_WITH_TIMEOUT(traced().size(), 3, 20000);
    // cbA is noted after B is queued, yet it still comes before cbB, because B has not been sent
    // yet.
    QCOMPARE(traced(), QStringList({"cbA", "cbC", "cbB"}));
    QStringList order;
    for (const QJsonObject& r : m_server.requests())
        if (r.value("path").toString().startsWith("/t/pass-") && r.value("path").toString() != "/t/pass-gate")
            order << r.value("path").toString();
    QCOMPARE(order, QStringList({a, c, b}));
}

void tst_WebapiAsyncHttpRequest::tlsTrust_data()
{
    QTest::addColumn<QString>("cert");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("extraCa"); // a file of the server's folder, or what the row names
    QTest::addColumn<int>("padTo");       // the CA file padded to this size; 0: as it is
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("notRead"); // why the extra CA file is not read; empty: it is
    // Each row starts a separate server with the named certificate and key and configures the
    // extra CA file to trust; accepted says whether the handshake should succeed.
    QTest::newRow("private CA not configured") << "server.pem"
                                               << "server.key"
                                               << "" << 0 << false << "";
    QTest::newRow("private CA configured") << "server.pem"
                                           << "server.key"
                                           << "ca.pem" << 0 << true << "";
    QTest::newRow("another CA configured") << "server.pem"
                                           << "server.key"
                                           << "other-ca.pem" << 0 << false << "";
    QTest::newRow("self-signed, nothing configured") << "self.pem"
                                                     << "self.key"
                                                     << "" << 0 << false << "";
    QTest::newRow("self-signed, itself configured") << "self.pem"
                                                    << "self.key"
                                                    << "self.pem" << 0 << true << "";
    // Read whole, a device without end would fill the memory; a FIFO would
    // block the worker in open() until a writer came.
    const QString special = QStringLiteral("not a regular file");
    QTest::newRow("extra CA is /dev/zero") << "server.pem"
                                           << "server.key"
                                           << "/dev/zero" << 0 << false << special;
    QTest::newRow("extra CA is a FIFO") << "server.pem"
                                        << "server.key"
                                        << "fifo" << 0 << false << special;
    QTest::newRow("extra CA is a folder") << "server.pem"
                                          << "server.key"
                                          << "folder" << 0 << false << special;
    const int cap = 1024 * 1024; // no CA file of ours is larger
    // Newline padding up to exactly 1 MiB keeps the file valid and accepted; one byte more is
    // refused, and the warning names the limit.
    QTest::newRow("private CA at the size cap") << "server.pem"
                                                << "server.key"
                                                << "ca.pem" << cap << true << "";
    QTest::newRow("private CA past the size cap")
        << "server.pem"
        << "server.key"
        << "ca.pem" << cap + 1 << false << QStringLiteral("larger than %1 bytes").arg(cap);
}

void tst_WebapiAsyncHttpRequest::tlsTrust()
{
    QFETCH(QString, cert);
    QFETCH(QString, key);
    QFETCH(QString, extraCa);
    QFETCH(int, padTo);
    QFETCH(bool, accepted);
    QFETCH(QString, notRead);

    CloudTestServer other;
    QVERIFY(other.makeCertificates());
    QVERIFY(other.start({}, cert, key));
    // Relative names are files in the other server's folder; the branches below turn some rows
    // into special files.
    QString caPath = extraCa.isEmpty() ? QString() : other.file(extraCa);
    if (extraCa.startsWith(QLatin1Char('/'))) {
        caPath = extraCa;
    } else if (extraCa == "fifo") {
        // With no writer, opening a FIFO for reading blocks until one appears.
        QVERIFY(::mkfifo(QFile::encodeName(caPath).constData(), 0600) == 0);
    } else if (extraCa == "folder") {
        // mkpath also creates caPath itself, so the configured path is a directory.
        QVERIFY(QDir().mkpath(caPath + "/ca.pem"));
    } else if (padTo > 0) {
        QByteArray pem = TestFiles::readAll(caPath);
        // The padding must add bytes, so the original file has to be smaller than the target size.
        QVERIFY(pem.size() < padTo);
        pem += QByteArray(padTo - pem.size(), '\n');
        caPath = other.file("padded.pem");
        QVERIFY(TestFiles::writeFile(caPath, pem));
    }
    // A worker still waiting in open() would outlive the row: a writer lets
    // it go.
    auto releaseFifo = qScopeGuard([&]() { OpenGateControl::openGate(caPath); });
    if (extraCa != "fifo")
        releaseFifo.dismiss();
    // An extra CA is configured only when a path was set.
    other.configure(m_appDir.path(), !caPath.isEmpty(), caPath);

    LogCapture log;
    auto outcome = post(QStringLiteral("https://%1/t/tls").arg(other.host()), "{}");
    QTRY_VERIFY_WITH_TIMEOUT(outcome->isDone(), 20000);
    if (notRead.isEmpty())
        QCOMPARE(log.countContaining(" is not read: "), 0);
    else
        QCOMPARE(
            log.count(QStringLiteral("CloudConfig::trustedCaCertificates: %1 is not read: %2\n").arg(caPath, notRead),
                      QtWarningMsg),
            1);
    QMutexLocker locker(&outcome->mutex);
    if (accepted) {
        QCOMPARE(outcome->err, int(QNetworkReply::ContentNotFoundError)); // the server's 404 for an unknown path
        QCOMPARE(other.requestsTo("/t/tls").size(), 1);
    } else {
        QCOMPARE(outcome->err, int(QNetworkReply::SslHandshakeFailedError));
        QCOMPARE(outcome->response, std::string());
        // A refused handshake also means that the server recorded no request.
        QCOMPARE(other.requestsTo("/t/tls").size(), 0);
        // The number alone does not tell a refused certificate.
        const QString reasonLine =
            QString("WebapiAsyncHttpRequest::awaitReply: error %1 (SSL handshake failed").arg(outcome->err);
        QVERIFY2(log.countContaining(reasonLine) == 1, qPrintable(log.texts().join(QLatin1Char('|'))));
    }
}

// A caller drops the requests of one kind that no longer matter: the one
// waiting for an answer ends at once, the queued ones are not sent, none of
// them calls back; other kinds and later requests of that kind go out.
void tst_WebapiAsyncHttpRequest::dropRequestsOfAKind()
{
    // The held request gets no answer, which keeps the worker busy so the next query waits in the
    // queue behind it.
    QVERIFY(m_server.script("/t/drop-held", 200, "{}", "hang"));
    const auto held = post(url("/t/drop-held"), "{}", {}, "query");
    const auto queued = post(url("/t/drop-queued"), "{}", {}, "query");
    const auto untagged = post(url("/t/drop-untagged"), "{}");
    const auto other = post(url("/t/drop-other"), "{}", {}, "other");
    // The drop comes only after the held request reached the server, so it has to end a request
    // that is waiting for its answer, not only queued ones.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsTo("/t/drop-held").size(), 1, 20000);

    QElapsedTimer clock;
    clock.start();
    WebapiAsyncHttpRequest::getInstance()->dropRequests("query");
    // Posted after the drop with the same kind, this one must still go out.
    const auto later = post(url("/t/drop-later"), "{}", {}, "query");
    QTRY_VERIFY_WITH_TIMEOUT(later->isDone(), 20000);
    // Well before the 58 s the held one would have taken.
    QVERIFY(clock.elapsed() < 20000);
    QVERIFY(untagged->isDone());
    QVERIFY(other->isDone());
    // Dropped requests never call back, so their Outcomes stay not done.
    QVERIFY(!held->isDone());
    QVERIFY(!queued->isDone());
    QCOMPARE(m_server.requestsTo("/t/drop-queued").size(), 0);
    QStringList order;
    for (const QJsonObject& r : m_server.requests())
        if (r.value("path").toString().startsWith("/t/drop-"))
            order << r.value("path").toString();
    // The untagged and other-kind requests follow the held one once the drop ends it, and
    // drop-queued is missing.
    QCOMPARE(order, QStringList({"/t/drop-held", "/t/drop-untagged", "/t/drop-other", "/t/drop-later"}));
}

// A request held back for a while does not hold back those queued after it.
void tst_WebapiAsyncHttpRequest::heldBackRequestLetsOthersPass()
{
    Trace trace;
    WebapiAsyncHttpRequest* worker = WebapiAsyncHttpRequest::getInstance();
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> heldBackAt{0};
    worker->postReq(
        url("/t/later").toStdString(), "{}",
        [&](int, std::string) {
            heldBackAt = clock.elapsed();
            trace.note("later");
        },
        {}, "", 1500);
    worker->postReq(url("/t/now").toStdString(), "{}", [&](int, std::string) { trace.note("now"); }, {});
    QTRY_COMPARE_WITH_TIMEOUT(trace.list().size(), 2, 20000);
    QCOMPARE(trace.list(), QStringList({"now", "later"}));
    // The clock starts before postReq, so the callback cannot come sooner than 1500 ms.
    QVERIFY(heldBackAt.load() >= 1500);
}

// The program stops the worker on its way out while a request may still wait
// for an answer that would take the whole time-out: the stop ends that wait,
// the callback never runs, and what is queued behind is not sent.
void tst_WebapiAsyncHttpRequest::headMustComeInTime_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<int>("err");
    // Without the bound, the head would grow until the time-out, or until
    // Qt aborts the program.
    QTest::newRow("head without end") << false << int(HostileHttpsServer::EndlessHead)
                                      << int(WebapiAsyncHttpRequest::TimedOut);
    QTest::newRow("late answer") << false << int(HostileHttpsServer::Late) << int(WebapiAsyncHttpRequest::TimedOut);
    // The confirmation query: the cloud holds its answer until the phone app
    // confirms.
    QTest::newRow("late answer, held by design") << true << int(HostileHttpsServer::Late) << 0;
}

void tst_WebapiAsyncHttpRequest::headMustComeInTime()
{
    QFETCH(bool, held);
    QFETCH(int, behaviour);
    QFETCH(int, err);
    HostileHttpsServer server(m_server.file("server.pem"), m_server.file("server.key"));
    QVERIFY(server.start());
    const QByteArray body = R"({"code":0})";
    server.setBehaviour(HostileHttpsServer::Behaviour(behaviour), body);
    server.setCap(64 * 1024 * 1024);
    // The server waits 1500 ms before answering, well past the 300 ms head time-out but far inside
    // the 30 s overall time-out.
    server.setDelayMs(1500);
    WebapiAsyncHttpRequest::setTimeoutMs(30000);
    WebapiAsyncHttpRequest::setHeadTimeoutMs(300);

    LogCapture log;
    auto outcome = post(server.url(), "{}", {}, std::string(), 0,
                        held ? WebapiAsyncHttpRequest::HeadWait::Held : WebapiAsyncHttpRequest::HeadWait::Prompt);
    QTRY_VERIFY_WITH_TIMEOUT(outcome->isDone(), 15000);
    QMutexLocker locker(&outcome->mutex);
    QCOMPARE(outcome->err, err);
    QCOMPARE(QString::fromStdString(outcome->response), err == 0 ? QString::fromLatin1(body) : QString());
    // The warning gives the head time-out in milliseconds, here 300, and is absent when the answer
    // is accepted.
    QCOMPARE(log.countContaining("time out: no complete head in 300 ms"), err == 0 ? 0 : 1);
}

void tst_WebapiAsyncHttpRequest::stopDropsTheWaitingRequest()
{
    // A ten-minute time-out means only the stop can end the wait within the test.
    WebapiAsyncHttpRequest::setTimeoutMs(600000);
    QVERIFY(m_server.script("/t/stop", 200, "{}", "hang"));
    const auto waiting = post(url("/t/stop"), "{}");
    // The stop comes only once the first request is at the server, so it has to end a wait in
    // progress.
    QTRY_COMPARE(m_server.requestsTo("/t/stop").size(), 1);
    const auto queued = post(url("/t/after"), "{}");

    QVERIFY(WebapiAsyncHttpRequest::stopInstance());
    // Once stopInstance returns, the worker thread has finished.
    QVERIFY(WebapiAsyncHttpRequest::getInstance()->isFinished());
    QVERIFY(!waiting->isDone());
    QVERIFY(!queued->isDone());
    // The request queued behind was never sent.
    QCOMPARE(m_server.requestsTo("/t/after").size(), 0);
}

QTEST_GUILESS_MAIN(tst_WebapiAsyncHttpRequest)
#include "tst_WebapiAsyncHttpRequest.moc"
