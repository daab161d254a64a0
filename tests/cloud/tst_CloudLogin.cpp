/*
 * Runs the QR-code log-in against the local cloud of CloudTestServer, started once with its own CA
 * and holding each confirmation query for 20 s unless a test restarts it with other arguments.
 * Some slots call WebApiModel directly; others dispatch the log-in command as the window would and
 * follow the view updates through GitlView listeners. Each test then reads what the server
 * recorded (requests, minted codes, answers), which init() clears together with scripted answers
 * and settings. Requests pass through the WebapiAsyncHttpRequest worker, so an answered marker
 * request shows that earlier ones were sent.
 */
#include "CloudTestServer.h"
#include "Controllers/GetWebUserInfoCtl.h"
#include "Controllers/QRLoginController.h"
#include "CorvenixSDK.h"
#include "Models/CloudConfig.h"
#include "Models/WebApiModel.h"
#include "Models/WebapiAsyncHttpRequest.h"
#include "common/LogCapture.h"
#include "framework/CommonUtils.h"
#include "framework/GitlFrontController.h"
#include "framework/GitlIvkCmdEvt.h"
#include "framework/GitlView.h"
#include "platform/AppPaths.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <climits>
#include <limits>
#include <memory>

namespace {

// Written by a request's callback and polled by the test's wait; atomics let both sides use it
// without a lock, even from different threads.
struct Result
{
    std::atomic<bool> done{false};
    std::atomic<int> code{0};
};

// The callback holds the result through a shared pointer, so an answer that comes after the test
// stopped waiting still writes to live memory.
std::shared_ptr<Result> expectResult(std::function<void(std::function<void(int)>)> start)
{
    auto result = std::make_shared<Result>();
    start([result](int code) {
        result->code = code;
        result->done = true;
    });
    return result;
}

const QString kGenPath = WebApiModel::GenQrPath;
const QString kQueryPath = WebApiModel::QueryLoginPath;

// What the log-in window sends once it has drawn a code.
void reportShown(const QString& token)
{
    // Starting, stopping and reporting a shown code all use this one command; the op parameter
    // picks which.
    GitlIvkCmdEvt shown("command_QR_login_out_web");
    shown.setParameter("param_qr_login_op", QRLoginController::ShownOp);
    shown.setParameter("param_qrcodetoken", token);
    shown.dispatch();
}

} // namespace

class tst_CloudLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void qrRequestAsSent();
    void noncesStepAndWrap();
    void qrAnswers_data();
    void qrAnswers();
    void qrLifetimes_data();
    void qrLifetimes();
    void appTokenComesFromTheSettings();
    void confirmationQueryAsSent();
    void confirmationAnswers_data();
    void confirmationAnswers();
    void logInThroughTheCommands();
    void longLifetimeLogsIn_data();
    void longLifetimeLogsIn();
    void onlyACodeOnScreenIsConfirmed_data();
    void onlyACodeOnScreenIsConfirmed();
    void refusedQrCodePostsNothing();
    void confirmationAskedAgainWhileValid_data();
    void confirmationAskedAgainWhileValid();
    void refusingCloudIsAskedAfterAPause();
    void newCodeDropsTheOldQuery();
    void stopEndsTheQuery();

private:
    void useServer(const QStringList& args);
    // Posts a request through the worker and waits for its answer: whatever
    // was queued before it (and due) has been sent by then.
    bool passMarker(int delayMs = 0);
    static void stopQrLogin();
    WebApiModel* model() { return WebApiModel::getInstance(); }
    void resetModel();
    int genQr();
    QString expectedQrBody() const;
    void checkSignedHeaders(const QJsonObject& request, qint64 from, qint64 to);

    // Unless a code is confirmed first, the server holds each confirmation query this long.
    const QStringList m_defaultArgs = {"--hold-ms", "20000"};
    QStringList m_serverArgs;
    QTemporaryDir m_appDir;
    CloudTestServer m_server;
    std::string m_anonymousId;
    std::string m_anonymousKey;
};

// Order matters: the application folder is overridden before any settings are read, the
// certificates exist before the server starts, and configure runs after start because only then is
// the port known.
void tst_CloudLogin::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    setAppDirPathOverride(m_appDir.path());
    QVERIFY(m_server.makeCertificates());
    QVERIFY(m_server.start(m_defaultArgs));
    m_serverArgs = m_defaultArgs;
    m_server.configure(m_appDir.path(), true);
    // Creates the request worker before any test posts to it.
    WebapiAsyncHttpRequest::getInstance();
    GitlFrontController* fc = GitlFrontController::getInstance();
    // Without these registrations the dispatched commands would reach no controller.
    QVERIFY(fc->registerCommand("command_QR_login_out_web", &QRLoginController::staticMetaObject));
    QVERIFY(fc->registerCommand("command_person_center_get_user", &GetWebUserInfoCtl::staticMetaObject));

    char id[1024] = {}, key[1024] = {};
    // Derived from the input that qrRequestAsSent sees in the log; checkSignedHeaders expects the
    // AccessID header to equal this id, and logInThroughTheCommands expects this key in no log
    // line.
    QCOMPARE(cx_gen_sdk_anonymous_secure_key("c7e05b19d2f84a6e3b90d1c5a7f2e84610", id, key), 0);
    m_anonymousId = id;
    m_anonymousKey = key;
}

void tst_CloudLogin::cleanupTestCase()
{
    // The worker has to stop cleanly for the run to pass.
    QVERIFY(WebapiAsyncHttpRequest::stopInstance());
}

void tst_CloudLogin::init()
{
    // Nothing of an earlier test's log-in goes on.
    stopQrLogin();
    useServer(m_defaultArgs);
    WebapiAsyncHttpRequest::setTimeoutMs(WebapiAsyncHttpRequest::DefaultTimeoutMs);
    // Drops scripts and confirmations left by an earlier test; clearRequests then limits the
    // recorded lines to this test.
    QCOMPARE(m_server.control("/control/reset"), 200);
    m_server.clearRequests();
    // Removes settings an earlier test wrote, such as its app token; configure then writes the
    // host and CA again.
    QFile::remove(CloudConfig::settingsFilePath());
    m_server.configure(m_appDir.path(), true);
}

void tst_CloudLogin::useServer(const QStringList& args)
{
    // A restart is slow and brings a new port, so the server restarts only for other arguments,
    // and the settings are pointed at it again afterwards.
    if (args == m_serverArgs)
        return;
    QVERIFY(m_server.start(args));
    m_serverArgs = args;
    m_server.configure(m_appDir.path(), true);
}

bool tst_CloudLogin::passMarker(int delayMs)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    // delayMs holds the marker back in the worker, so requests due before that time go out ahead
    // of it.
    WebapiAsyncHttpRequest::getInstance()->postReq(
        WebApiModel::cloudUrl("/marker").toStdString(), "{}", [done](int, std::string) { *done = true; }, {}, "",
        delayMs);
    // The flag is shared so a callback that comes after the wait gave up still finds it; the wait
    // allows the delay plus 20 s.
    return QTest::qWaitFor([&] { return done->load(); }, delayMs + 20000);
}

void tst_CloudLogin::stopQrLogin()
{
    GitlIvkCmdEvt stop("command_QR_login_out_web");
    stop.setParameter("param_qr_login_op", QRLoginController::StopOp);
    stop.dispatch();
}

void tst_CloudLogin::resetModel()
{
    // Tests hold the model's lock whenever they touch its fields, because request callbacks write
    // them too.
    std::lock_guard<std::recursive_mutex> guard(model()->lock);
    model()->accessId = model()->terminalId = model()->userId = model()->accessToken = model()->nick =
        model()->headUrl = model()->m_queryLoginByQrUrl = model()->topic = model()->qrToken = QString();
    model()->expireSecond = 0;
}

int tst_CloudLogin::genQr()
{
    auto r = expectResult([this](std::function<void(int)> cb) { QCOMPARE(model()->genLoginQrcode(cb), 0); });
    // INT_MIN on a time-out is a result no row expects, so the caller's compare fails.
    if (!QTest::qWaitFor([&] { return r->done.load(); }, 30000))
        return INT_MIN;
    return r->code;
}

QString tst_CloudLogin::expectedQrBody() const
{
    // Compact JSON with keys in alphabetical order; uniqueId is the machine's MAC address from
    // getMacAddress.
    return QString(
               R"({"accessId":-1,"action":"genLoginQrcode","apiVersion":10,"appId":"c7e05b19d2f84a6e3b90d1c5a7f2e846",)"
               R"("appName":"Parvex.PC","appToken":"%1","appVersion":"10","language":"ZH",)"
               R"("pkgName":"Parvex.PC","platform":2,"qrcodeType":4,"terminalOS":1,"uniqueId":"%2"})")
        .arg(CloudConfig::DefaultAppToken, getMacAddress());
}

void tst_CloudLogin::checkSignedHeaders(const QJsonObject& request, qint64 from, qint64 to)
{
    // The server's recorded verdict on the signature it received has to be "ok".
    QCOMPARE(request.value("signature").toString(), QString("ok"));
    QStringList names;
    // Names are collected in the order they were sent, so the compare also checks order and exact
    // case: the four mixed-case headers come before the three lower-case ones.
    for (const auto& h : CloudTestServer::headersOf(request))
        if (h.first.startsWith("X-Corvenix-") || h.first.startsWith("x-corvenix-"))
            names << h.first;
    QCOMPARE(names,
             QStringList({"X-Corvenix-AccessID", "X-Corvenix-Nonce", "X-Corvenix-Signature", "X-Corvenix-Timestamp",
                          "x-corvenix-anonymous", "x-corvenix-appid", "x-corvenix-appver"}));
    QCOMPARE(CloudTestServer::headerOf(request, "X-Corvenix-AccessID"), QString::fromStdString(m_anonymousId));
    const QString signature = CloudTestServer::headerOf(request, "X-Corvenix-Signature");
    QCOMPARE(signature.size(), 28);
    QVERIFY(signature.endsWith('='));
    const qint64 timestamp = CloudTestServer::headerOf(request, "X-Corvenix-Timestamp").toLongLong();
    // from and to bracket the request in whole seconds, so the timestamp header must fall between
    // them.
    QVERIFY(timestamp >= from && timestamp <= to);
    bool ok = false;
    const int nonce = CloudTestServer::headerOf(request, "X-Corvenix-Nonce").toInt(&ok);
    QVERIFY(ok && nonce >= 0 && nonce <= 999);
    QCOMPARE(CloudTestServer::headerOf(request, "x-corvenix-anonymous"), QString("anonymous"));
    QCOMPARE(CloudTestServer::headerOf(request, "x-corvenix-appid"), QString("c7e05b19d2f84a6e3b90d1c5a7f2e846"));
    QCOMPARE(CloudTestServer::headerOf(request, "x-corvenix-appver"), QString("10"));
    QCOMPARE(CloudTestServer::headerOf(request, "Content-Type"), QString("application/json; charset=utf-8"));
}

// Runs first: the nonce counter starts at the current time on first use.
void tst_CloudLogin::qrRequestAsSent()
{
    resetModel();
    LogCapture log;
    const qint64 from = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(genQr(), 0);
    const qint64 to = QDateTime::currentSecsSinceEpoch();

    const QList<QJsonObject> seen = m_server.requestsTo(kGenPath);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).value("method").toString(), QString("POST"));
    QCOMPARE(seen.at(0).value("body").toString(), expectedQrBody());
    checkSignedHeaders(seen.at(0), from, to);
    const int nonce = CloudTestServer::headerOf(seen.at(0), "X-Corvenix-Nonce").toInt();
    // The first nonce is one more than the current second, modulo 1000: with from = 1700000000 it
    // is 1. Two values are allowed because the second may tick during the request.
    QVERIFY(nonce == (from + 1) % 1000 || nonce == (to + 1) % 1000);

    // The code is stored; the query goes to our own host whatever the answer says.
    std::lock_guard<std::recursive_mutex> guard(model()->lock);
    // The 32-character token, the 120 s lifetime and the topic are what the local server gives by
    // default.
    QCOMPARE(model()->qrToken.size(), 32);
    QCOMPARE(model()->expireSecond, qint64(120));
    QCOMPARE(model()->topic, QString("loginQrcode"));
    // The query URL is built from the configured host, whatever URL the answer named.
    QCOMPARE(model()->m_queryLoginByQrUrl,
             QString("https://%1/openapi/app/blockQueryOperationResult").arg(m_server.host()));
    QCOMPARE(
        log.count(QString("WebApiModel::genLoginQrcode: (APP_ID + appVersion)=c7e05b19d2f84a6e3b90d1c5a7f2e84610\n"),
                  QtDebugMsg),
        1);
    // The signing key shows in the log only as "***".
    QCOMPARE(log.count("signatureKey: \"***\"", QtDebugMsg), 1);
    // The body is logged with the app token replaced by "***".
    QCOMPARE(log.count(QString("WebApiModel::genLoginQrcode: 0000000000001 body=%1\n")
                           .arg(expectedQrBody().replace(CloudConfig::DefaultAppToken, "***")),
                       QtDebugMsg),
             1);
}

void tst_CloudLogin::noncesStepAndWrap()
{
    QCOMPARE(genQr(), 0);
    QCOMPARE(genQr(), 0);
    QList<QJsonObject> seen = m_server.requestsTo(kGenPath);
    QCOMPARE(seen.size(), 2);
    const int a = CloudTestServer::headerOf(seen.at(0), "X-Corvenix-Nonce").toInt();
    const int b = CloudTestServer::headerOf(seen.at(1), "X-Corvenix-Nonce").toInt();
    // Consecutive requests of one kind take consecutive nonces, modulo 1000.
    QCOMPARE(b, (a + 1) % 1000);

    // From 998 the next nonces are 999 and then 0, so the request after them carries 1.
    WebApiModel::setNonceCounter(WebApiModel::NonceKind::GenQr, 998);
    QCOMPARE(WebApiModel::nextNonce(WebApiModel::NonceKind::GenQr), 999u);
    QCOMPARE(WebApiModel::nextNonce(WebApiModel::NonceKind::GenQr), 0u);
    QCOMPARE(genQr(), 0);
    seen = m_server.requestsTo(kGenPath);
    QCOMPARE(CloudTestServer::headerOf(seen.last(), "X-Corvenix-Nonce"), QString("1"));

    // The signed 32-bit counter wraps; the nonce is taken unsigned.
    WebApiModel::setNonceCounter(WebApiModel::NonceKind::GenQr, INT32_MAX);
    // INT32_MAX plus one wraps to INT32_MIN; read unsigned that is 2147483648, whose last three
    // digits give 648.
    QCOMPARE(WebApiModel::nextNonce(WebApiModel::NonceKind::GenQr), 648u); // 2^31 mod 1000
    QCOMPARE(WebApiModel::nextNonce(WebApiModel::NonceKind::GenQr), 649u);

    // The two request kinds count separately.
    WebApiModel::setNonceCounter(WebApiModel::NonceKind::QueryLogin, 41);
    // Setting the query counter left this one alone; it goes on from 649 to 650.
    QCOMPARE(WebApiModel::nextNonce(WebApiModel::NonceKind::GenQr), 650u);
    QCOMPARE(WebApiModel::nextNonce(WebApiModel::NonceKind::QueryLogin), 42u);
}

void tst_CloudLogin::qrAnswers_data()
{
    // Each row scripts one answer to the code request and gives the expected result (0 success, -1
    // a refused or broken answer, -2 an empty or missing one, otherwise the cloud's own non-zero
    // code) plus the token and lifetime the model holds afterwards.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("padBytes");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("token");
    QTest::addColumn<qint64>("expiry");

    const QString good = R"({"code":0,"data":{"token":"tok-1","expireSecond":90}})";
    // The URL and topic in this answer are not used: qrAnswers expects the model's own values.
    QTest::newRow("success")
        << 200
        << R"({"code":0,"data":{"token":"tok-1","expireSecond":90,"queryLoginByQrUrl":"https://elsewhere.example/q","topic":"other"}})"
        << "normal" << 0 << 0 << "tok-1" << qint64(90);
    QTest::newRow("success without expiry") << 200 << R"({"code":0,"data":{"token":"tok-2"}})"
                                            << "normal" << 0 << 0 << "tok-2" << qint64(0);
    // The lifetime as the cloud gave it, in whole seconds; the cap comes later.
    const auto withExpiry = [](const char* value) {
        return QString(R"({"code":0,"data":{"token":"tok-e","expireSecond":%1}})").arg(value);
    };
    // A lifetime past 32 bits is kept whole in 64 bits.
    QTest::newRow("expiry past 32 bits") << 200 << withExpiry("2147483648") << "normal" << 0 << 0 << "tok-e"
                                         << qint64(2147483648LL);
    QTest::newRow("expiry at the 64-bit limit") << 200 << withExpiry("9223372036854775807") << "normal" << 0 << 0
                                                << "tok-e" << std::numeric_limits<qint64>::max();
    // A number beyond the 64-bit range saturates to the largest value, and -1e300 below to the
    // smallest.
    QTest::newRow("expiry past 64 bits") << 200 << withExpiry("1e300") << "normal" << 0 << 0 << "tok-e"
                                         << std::numeric_limits<qint64>::max();
    QTest::newRow("expiry far below 0") << 200 << withExpiry("-1e300") << "normal" << 0 << 0 << "tok-e"
                                        << std::numeric_limits<qint64>::min();
    // The fraction is dropped: 120.9 gives 120 and 0.5 gives 0.
    QTest::newRow("expiry with a fraction")
        << 200 << withExpiry("120.9") << "normal" << 0 << 0 << "tok-e" << qint64(120);
    QTest::newRow("expiry below a second") << 200 << withExpiry("0.5") << "normal" << 0 << 0 << "tok-e" << qint64(0);
    QTest::newRow("expiry negative") << 200 << withExpiry("-5") << "normal" << 0 << 0 << "tok-e" << qint64(-5);
    // A lifetime given as text or null counts as 0 while the code itself is accepted.
    QTest::newRow("expiry as text") << 200 << withExpiry(R"("120")") << "normal" << 0 << 0 << "tok-e" << qint64(0);
    QTest::newRow("expiry null") << 200 << withExpiry("null") << "normal" << 0 << 0 << "tok-e" << qint64(0);
    // 0e3 is a JSON number equal to zero, so it passes as code 0.
    QTest::newRow("code as a whole number in exponent form") << 200 << R"({"code":0e3,"data":{"token":"tok-3"}})"
                                                             << "normal" << 0 << 0 << "tok-3" << qint64(0);
    // Hostile or broken answers: each is a failure that leaves the old code.
    QTest::newRow("code 0 without data") << 200 << R"({"code":0})"
                                         << "normal" << 0 << -1 << "old" << qint64(5);
    QTest::newRow("data not an object") << 200 << R"({"code":0,"data":"tok"})"
                                        << "normal" << 0 << -1 << "old" << qint64(5);
    QTest::newRow("token not a string") << 200 << R"({"code":0,"data":{"token":7}})"
                                        << "normal" << 0 << -1 << "old" << qint64(5);
    QTest::newRow("empty token") << 200 << R"({"code":0,"data":{"token":"","expireSecond":60}})"
                                 << "normal" << 0 << -1 << "old" << qint64(5);
    QTest::newRow("code as text") << 200 << R"({"code":"E500","data":{"token":"tok"}})"
                                  << "normal" << 0 << -1 << "old" << qint64(5);
    QTest::newRow("code null") << 200 << R"({"code":null,"data":{"token":"tok"}})"
                               << "normal" << 0 << -1 << "old" << qint64(5);
    QTest::newRow("code with a fraction") << 200 << R"({"code":0.5,"data":{"token":"tok"}})"
                                          << "normal" << 0 << -1 << "old" << qint64(5);
    // 4294967296 is 2^32, one past the 32-bit unsigned range; cut to 32 bits it would read as 0, a
    // success, so it has to be refused.
    QTest::newRow("code out of range") << 200 << R"({"code":4294967296,"data":{"token":"tok"}})"
                                       << "normal" << 0 << -1 << "old" << qint64(5);
    // A non-zero code is passed on as the result and logged with its message.
    QTest::newRow("non-zero code with msg") << 200 << R"({"code":1234,"msg":"refused"})"
                                            << "normal" << 0 << 1234 << "old" << qint64(5);
    QTest::newRow("no code") << 200 << R"({"msg":"x"})"
                             << "normal" << 0 << -1 << "old" << qint64(5);
    QTest::newRow("not JSON") << 200 << "<html>busy</html>"
                              << "normal" << 0 << -1 << "old" << qint64(5);
    // An empty answer gives -2, like no answer at all, and not the -1 of a broken one.
    QTest::newRow("empty") << 200 << ""
                           << "normal" << 0 << -2 << "old" << qint64(5);
    // padBytes adds 8 MiB to the answer; the row expects it refused even though its JSON is well
    // formed.
    QTest::newRow("too large") << 200 << R"({"code":0,"data":{"token":"tok-h","expireSecond":60,"pad":"@PAD@"}})"
                               << "normal" << 8 * 1024 * 1024 << -1 << "old" << qint64(5);
    // Any status but 200 fails even with a success body, a redirect included.
    QTest::newRow("error status with a success body") << 503 << good << "normal" << 0 << -1 << "old" << qint64(5);
    QTest::newRow("redirect status with a success body") << 302 << good << "normal" << 0 << -1 << "old" << qint64(5);
    // In hang mode the server sends nothing; the 1.5 s worker time-out set in qrAnswers ends the
    // wait with -2.
    QTest::newRow("no answer") << 200 << ""
                               << "hang" << 0 << -2 << "old" << qint64(5);
}

void tst_CloudLogin::qrAnswers()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, mode);
    QFETCH(int, padBytes);
    QFETCH(int, result);
    QFETCH(QString, token);
    QFETCH(qint64, expiry);

    // A token and lifetime set before the request let the failing rows check that neither was
    // replaced.
    resetModel();
    {
        std::lock_guard<std::recursive_mutex> guard(model()->lock);
        model()->qrToken = "old";
        model()->expireSecond = 5;
    }
    if (mode == "hang")
        WebapiAsyncHttpRequest::setTimeoutMs(1500);
    QVERIFY(m_server.script(kGenPath, status, body, mode, padBytes));

    LogCapture log;
    QCOMPARE(genQr(), result);
    std::lock_guard<std::recursive_mutex> guard(model()->lock);
    QCOMPARE(model()->qrToken, token);
    QCOMPARE(model()->expireSecond, expiry);
    if (result == 0) {
        QCOMPARE(model()->m_queryLoginByQrUrl,
                 QString("https://%1/openapi/app/blockQueryOperationResult").arg(m_server.host()));
        QCOMPARE(model()->topic, QString("loginQrcode"));
    } else {
        // resetModel cleared the query URL, and a failed request must leave it empty.
        QCOMPARE(model()->m_queryLoginByQrUrl, QString());
    }
    if (result == 1234) {
        QCOMPARE(log.count("processGenQR ,code: 1234", QtDebugMsg), 1);
        QCOMPARE(log.count("processGenQR ,mesg: \"refused\"", QtDebugMsg), 1);
    }
    // The body that is not JSON has to log exactly one parse error.
    if (body.startsWith("<html>"))
        QCOMPARE(log.countContaining("processGenQR ,response json parse error:"), 1);
}

void tst_CloudLogin::qrLifetimes_data()
{
    // Each row maps a lifetime in seconds to how long the code is shown, in milliseconds.
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("shownMs");
    const qint64 day = 24LL * 3600 * 1000;
    QTest::newRow("64-bit minimum") << std::numeric_limits<qint64>::min() << qint64(0);
    QTest::newRow("-1") << qint64(-1) << qint64(0);
    QTest::newRow("0") << qint64(0) << qint64(0);
    // 1 s is shown for 1000 ms; 86400 s and anything above is capped at one day.
    QTest::newRow("1") << qint64(1) << qint64(1000);
    QTest::newRow("one day") << qint64(86400) << day;
    QTest::newRow("one day and a second") << qint64(86401) << day;
    QTest::newRow("2^31") << qint64(2147483648LL) << day;
    // Multiplied by 1000 it would overflow.
    QTest::newRow("2^60") << (qint64(1) << 60) << day;
    QTest::newRow("64-bit maximum") << std::numeric_limits<qint64>::max() << day;
}

// How long a code is shown: never less than 0, never more than a day.
void tst_CloudLogin::qrLifetimes()
{
    QFETCH(qint64, seconds);
    QFETCH(qint64, shownMs);
    QCOMPARE(WebApiModel::qrLifetimeMs(seconds), shownMs);
}

void tst_CloudLogin::appTokenComesFromTheSettings()
{
    {
        // The settings object closes at the brace, so the value is written to the file before
        // genQr reads it.
        QSettings s(CloudConfig::settingsFilePath(), QSettings::IniFormat);
        s.setValue("Cloud/appToken", "token-of-a-private-deployment");
    }
    LogCapture log;
    // The local cloud expects the built-in token and refuses this one.
    QCOMPARE(genQr(), 1002);
    const QList<QJsonObject> seen = m_server.requestsTo(kGenPath);
    QCOMPARE(seen.size(), 1);
    // The configured token goes out in the request body, yet the next check finds it in no
    // captured log line.
    QVERIFY(seen.at(0).value("body").toString().contains(R"("appToken":"token-of-a-private-deployment")"));
    QCOMPARE(log.countContaining("token-of-a-private-deployment"), 0);
}

void tst_CloudLogin::confirmationQueryAsSent()
{
    resetModel();
    QCOMPARE(genQr(), 0);
    QString token;
    {
        std::lock_guard<std::recursive_mutex> guard(model()->lock);
        token = model()->qrToken;
    }
    // The phone app has confirmed already, so the cloud answers at once.
    QCOMPARE(m_server.control("/control/confirm", {{"accessId", "900"}}), 200);
    // from is taken after the confirmation, so the timestamp check covers only the query.
    const qint64 from = QDateTime::currentSecsSinceEpoch();
    // Both the call's own return and the callback's code must be 0 here.
    auto r = expectResult([this](std::function<void(int)> cb) { QCOMPARE(model()->queryLoginByQrcode(cb), 0); });
    QTRY_VERIFY_WITH_TIMEOUT(r->done.load(), 30000);
    const qint64 to = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(r->code.load(), 0);

    const QList<QJsonObject> seen = m_server.requestsTo(kQueryPath);
    QCOMPARE(seen.size(), 1);
    // The query body carries the stored token and the fixed topic, keys sorted as in the code
    // request.
    QCOMPARE(seen.at(0).value("body").toString(),
             QString(R"({"accessId":-1,"action":"blockQueryOperationResult","apiVersion":10,)"
                     R"("appId":"c7e05b19d2f84a6e3b90d1c5a7f2e846","appName":"Parvex.PC","appToken":"%1",)"
                     R"("appVersion":"10","language":"ZH","pkgName":"Parvex.PC","platform":2,"terminalOS":1,)"
                     R"("token":"%2","topic":"loginQrcode"})")
                 .arg(CloudConfig::DefaultAppToken, token));
    checkSignedHeaders(seen.at(0), from, to);

    std::lock_guard<std::recursive_mutex> guard(model()->lock);
    // The local server derives these fields from the confirmed id 900; the access token it issues
    // is 48 characters.
    QCOMPARE(model()->accessId, QString("900"));
    QCOMPARE(model()->terminalId, QString("term-900"));
    QCOMPARE(model()->userId, QString("u900"));
    QCOMPARE(model()->nick, QString("demo user"));
    QCOMPARE(model()->accessToken.size(), 48);
    QCOMPARE(model()->headUrl, QString("https://example.invalid/head/900.png"));
}

void tst_CloudLogin::confirmationAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("accessId");
    QTest::addColumn<QString>("nick");

    // withId wraps one accessId value in a success answer, so these rows differ only in it.
    const auto withId = [](const QString& idJson) {
        return QString(R"({"code":0,"data":{"accessId":%1,"nick":"n"}})").arg(idJson);
    };
    // Leading zeros in the id are kept and the nick passes through as UTF-8.
    QTest::newRow("success")
        << 200
        << QString::fromUtf8(
               R"({"code":0,"data":{"accessToken":"at","expireTime":123,"accessId":"0042","terminalId":"t","headUrl":"h","nick":"小明","userId":"u","sessionId":"s"}})")
        << "normal" << 0 << "0042" << QString::fromUtf8("小明");
    // 18446744073709551615 is 2^64-1, the largest accepted id; the row with one more is refused.
    QTest::newRow("largest account id") << 200 << withId(R"("18446744073709551615")") << "normal" << 0
                                        << "18446744073709551615"
                                        << "n";
    // Hostile or broken answers: each is a failure that keeps the old account.
    QTest::newRow("code 0 without data") << 200 << R"({"code":0})"
                                         << "normal" << -1 << "old"
                                         << "old nick";
    QTest::newRow("data not an object") << 200 << R"({"code":0,"data":[1,2]})"
                                        << "normal" << -1 << "old"
                                        << "old nick";
    // Ids have to come as strings; a JSON number is refused.
    QTest::newRow("account id a number") << 200 << withId("42") << "normal" << -1 << "old"
                                         << "old nick";
    QTest::newRow("empty account id") << 200 << withId(R"("")") << "normal" << -1 << "old"
                                      << "old nick";
    // Only plain ASCII digits make an id: dots and slashes, a sign, blanks and full-width digits
    // are all refused.
    QTest::newRow("account id leaving the folder") << 200 << withId(R"("../x")") << "normal" << -1 << "old"
                                                   << "old nick";
    QTest::newRow("account id with a slash") << 200 << withId(R"("12/34")") << "normal" << -1 << "old"
                                             << "old nick";
    QTest::newRow("account id with a sign") << 200 << withId(R"("-12")") << "normal" << -1 << "old"
                                            << "old nick";
    QTest::newRow("account id with blanks") << 200 << withId(R"(" 12")") << "normal" << -1 << "old"
                                            << "old nick";
    QTest::newRow("account id past 64 bits") << 200 << withId(R"("18446744073709551616")") << "normal" << -1 << "old"
                                             << "old nick";
    QTest::newRow("account id in other digits")
        << 200 << withId(QString::fromUtf8(R"("１２")")) << "normal" << -1 << "old"
        << "old nick";
    QTest::newRow("code as text") << 200 << R"({"code":"0","data":{"accessId":"7"}})"
                                  << "normal" << -1 << "old"
                                  << "old nick";
    QTest::newRow("code with a fraction") << 200 << R"({"code":0.5,"data":{"accessId":"7"}})"
                                          << "normal" << -1 << "old"
                                          << "old nick";
    QTest::newRow("non-zero code") << 200 << R"({"code":2001,"msg":"not confirmed"})"
                                   << "normal" << -1 << "old"
                                   << "old nick";
    QTest::newRow("not JSON") << 200 << "nope"
                              << "normal" << -1 << "old"
                              << "old nick";
    QTest::newRow("empty") << 200 << ""
                           << "normal" << -2 << "old"
                           << "old nick";
    QTest::newRow("error status with a success body") << 500 << R"({"code":0,"data":{"accessId":"7"}})"
                                                      << "normal" << -1 << "old"
                                                      << "old nick";
    QTest::newRow("no answer") << 200 << ""
                               << "hang" << -2 << "old"
                               << "old nick";
}

void tst_CloudLogin::confirmationAnswers()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, mode);
    QFETCH(int, result);
    QFETCH(QString, accessId);
    QFETCH(QString, nick);

    // A previous account and a pending code are set so that the query can go out and the failing
    // rows can check that the account was kept.
    resetModel();
    {
        std::lock_guard<std::recursive_mutex> guard(model()->lock);
        model()->accessId = "old";
        model()->nick = "old nick";
        model()->qrToken = "tok";
        model()->topic = "loginQrcode";
        model()->m_queryLoginByQrUrl = WebApiModel::cloudUrl(WebApiModel::QueryLoginPath);
    }
    if (mode == "hang")
        WebapiAsyncHttpRequest::setTimeoutMs(1500);
    QVERIFY(m_server.script(kQueryPath, status, body, mode));

    // Unlike confirmationQueryAsSent, only the callback's code is checked, not the call's return.
    auto r = expectResult([this](std::function<void(int)> cb) { model()->queryLoginByQrcode(cb); });
    QTRY_VERIFY_WITH_TIMEOUT(r->done.load(), 30000);
    QCOMPARE(r->code.load(), result);
    std::lock_guard<std::recursive_mutex> guard(model()->lock);
    QCOMPARE(model()->accessId, accessId);
    QCOMPARE(model()->nick, nick);
}

void tst_CloudLogin::logInThroughTheCommands()
{
    resetModel();
    // Captures the whole exchange, so the secrets check below sees every line.
    LogCapture log;
    QStringList trace;
    QString shownToken;
    qint64 shownExpiry = -1;
    QVariant errMessage;
    GitlView view;
    view.listen("view_update_login_qrcode", [&](GitlUpdateUIEvt& e) {
        trace << "qrcode";
        // View updates must arrive on the main thread, whatever thread the answer came in on.
        QCOMPARE(QThread::currentThread(), qApp->thread());
        shownToken = e.getParameter("param_qrcodetoken").toString();
        shownExpiry = e.getParameter("param_qrcode_expiresecond").toLongLong();
        // Reporting the code on screen is what lets its confirmation query start, as
        // onlyACodeOnScreenIsConfirmed shows.
        reportShown(shownToken);
    });
    view.listen("view_login_code", [&](GitlUpdateUIEvt& e) {
        trace << "login";
        QCOMPARE(e.getParameter("view_login_code"), QVariant(0));
        errMessage = e.getParameter("param_login_err_mesg");
    });
    // Any "command_name" update would add its name to the trace, which the exact compares below
    // would then reject.
    view.listen("command_name", [&](GitlUpdateUIEvt& e) { trace << e.getParameter("command_name").toString(); });

    // A dispatch without an op parameter starts the log-in.
    GitlIvkCmdEvt("command_QR_login_out_web").dispatch();
    QTRY_COMPARE_WITH_TIMEOUT(trace, QStringList({"qrcode"}), 20000);
    QCOMPARE(shownToken.size(), 32);
    QCOMPARE(shownExpiry, qint64(120));
    // The confirmation query is under way and held by the cloud.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsTo(kQueryPath).size(), 1, 20000);
    // The held query has not answered yet, so no log-in event has come.
    QCOMPARE(trace, QStringList({"qrcode"}));

    // The phone app confirms; the account has leading zeros in its id.
    QCOMPARE(m_server.control("/control/confirm", {{"token", shownToken},
                                                   {"accessId", "000777"},
                                                   {"accessToken", "AT-secret-0123456789"},
                                                   {"sessionId", "SESSION-secret-42"}}),
             200);
    // The confirmation releases the held query, and its answer completes the log-in.
    QTRY_COMPARE_WITH_TIMEOUT(trace, QStringList({"qrcode", "login"}), 20000);
    // The error parameter holds an empty string, not an unset value.
    QCOMPARE(errMessage, QVariant(QString()));
    {
        std::lock_guard<std::recursive_mutex> guard(model()->lock);
        QCOMPARE(model()->accessId, QString("000777"));
        QCOMPARE(model()->accessToken, QString("AT-secret-0123456789"));
    }

    QVariantMap person;
    view.listen("view_person_center_user", [&](GitlUpdateUIEvt& e) { person = e.getParameters().values(); });
    GitlIvkCmdEvt("command_person_center_get_user").dispatch();
    // The person centre shows the id without its leading zeros, while the terminal id keeps them.
    QCOMPARE(person.value("param_access_id").toString(), QString("777"));
    QCOMPARE(person.value("param_terminal_id").toString(), QString("term-000777"));

    // No secret of the whole exchange reached a log line.
    QStringList secrets = {CloudConfig::DefaultAppToken, "AT-secret-0123456789", "SESSION-secret-42", shownToken,
                           QString::fromStdString(m_anonymousKey)};
    // The signature of every recorded request joins the secrets.
    for (const QJsonObject& r : m_server.requests())
        secrets << CloudTestServer::headerOf(r, "X-Corvenix-Signature");
    // Empty entries are dropped, as every line contains the empty string.
    secrets.removeAll(QString());
    // The five fixed secrets plus at least the code and query signatures.
    QVERIFY(secrets.size() >= 7);
    const QStringList lines = log.texts();
    // More than 20 lines, so the search covers real output.
    QVERIFY(lines.size() > 20);
    for (const QString& line : lines)
        for (const QString& secret : secrets)
            QVERIFY2(!line.contains(secret), qPrintable("secret in log line: " + line));
    // The lines themselves are still there, masked.
    QCOMPARE(log.countContaining(R"("accessToken\":\"***\")"), 1);
    // The plain request carries no operation, and asking for it is no fault.
    QCOMPARE(log.countContaining("NOT found"), 0);
    // The id is logged once, leading zeros included.
    QCOMPARE(log.count("WebApiModel::setQueryQRInfo: accessId=000777\n", QtDebugMsg), 1);
}

void tst_CloudLogin::refusedQrCodePostsNothing()
{
    resetModel();
    // Code 77 refuses the new code.
    QVERIFY(m_server.script(kGenPath, 200, R"({"code":77,"msg":"no"})"));
    QStringList trace;
    GitlView view;
    view.listen("view_update_login_qrcode", [&](GitlUpdateUIEvt&) { trace << "qrcode"; });
    view.listen("view_login_code", [&](GitlUpdateUIEvt&) { trace << "login"; });

    GitlIvkCmdEvt("command_QR_login_out_web").dispatch();
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsTo(kGenPath).size(), 1, 20000);
    // A marker request queued behind it: once it is answered, the refusal
    // has been handled and anything it queued would have been sent.
    std::atomic<bool> marker{false};
    WebapiAsyncHttpRequest::getInstance()->postReq(WebApiModel::cloudUrl("/marker").toStdString(), "{}",
                                                   [&](int, std::string) { marker = true; }, {});
    QTRY_VERIFY_WITH_TIMEOUT(marker.load(), 20000);
    // A view update posted before the marker's answer is queued by now.
    QCoreApplication::sendPostedEvents();
    // The refusal brought no view update and no query.
    QCOMPARE(trace, QStringList());
    QCOMPARE(m_server.requestsTo(kQueryPath).size(), 0);
}

namespace {

// The view updates of a log-in, in the order the window would see them. Like
// the window, it reports each code on screen as it arrives, unless told not to.
struct LoginTrace
{
    QStringList events;
    QString token;
    qint64 expiry = -1;
    // The view lives inside the trace, so its listeners end with it.
    GitlView view;
    explicit LoginTrace(bool reportsShown = true)
    {
        view.listen("view_update_login_qrcode", [this, reportsShown](GitlUpdateUIEvt& e) {
            events << "qrcode";
            token = e.getParameter("param_qrcodetoken").toString();
            expiry = e.getParameter("param_qrcode_expiresecond").toLongLong();
            if (reportsShown)
                reportShown(token);
        });
        view.listen("view_login_code", [this](GitlUpdateUIEvt&) { events << "login"; });
    }
};

QString tokenOf(const QJsonObject& request)
{
    // Empty when the body carries no token.
    return QJsonDocument::fromJson(request.value("body").toString().toUtf8()).object().value("token").toString();
}

} // namespace

void tst_CloudLogin::longLifetimeLogsIn_data()
{
    // announced is the lifetime the server puts in its answer; seconds is what the view update
    // must carry.
    QTest::addColumn<double>("announced");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("2^31 s") << 2147483648.0 << qint64(2147483648LL);
    QTest::newRow("with a fraction") << 120.5 << qint64(120);
    QTest::newRow("past 64 bits") << 1e300 << std::numeric_limits<qint64>::max();
}

// A lifetime that an int cannot hold, or with a fraction, is a valid code.
void tst_CloudLogin::longLifetimeLogsIn()
{
    QFETCH(double, announced);
    QFETCH(qint64, seconds);
    // Sets the lifetime the local server announces for the codes it mints next.
    QCOMPARE(m_server.control("/control/qrcode", {{"expireSecond", announced}}), 200);

    LoginTrace trace;
    GitlIvkCmdEvt("command_QR_login_out_web").dispatch();
    QTRY_COMPARE_WITH_TIMEOUT(trace.events, QStringList({"qrcode"}), 20000);
    // The fraction is dropped and a value past 64 bits saturates, as in qrAnswers.
    QCOMPARE(trace.expiry, seconds);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsTo(kQueryPath).size(), 1, 20000);
    QCOMPARE(m_server.control("/control/confirm", {{"token", trace.token}}), 200);
    QTRY_COMPARE_WITH_TIMEOUT(trace.events, QStringList({"qrcode", "login"}), 20000);
}

void tst_CloudLogin::onlyACodeOnScreenIsConfirmed_data()
{
    // report picks the shown report the test sends; confirmed says whether a query must follow it.
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("reported on screen") << "this code" << true;
    // The window could not draw it (too long, picture not writable).
    QTest::newRow("not reported") << "none" << false;
    QTest::newRow("another code reported") << "another code" << false;
    QTest::newRow("reported without its token") << "no token" << false;
}

// A code the window does not show is never asked for; once it is reported on
// screen, it is.
void tst_CloudLogin::onlyACodeOnScreenIsConfirmed()
{
    QFETCH(QString, report);
    QFETCH(bool, confirmed);

    LogCapture log;
    // Built without automatic reports, so the test decides what is reported.
    LoginTrace trace(false);
    GitlIvkCmdEvt("command_QR_login_out_web").dispatch();
    QTRY_COMPARE_WITH_TIMEOUT(trace.events, QStringList({"qrcode"}), 20000);
    if (report == "this code") {
        reportShown(trace.token);
    } else if (report == "another code") {
        // A token one character longer matches no code on screen.
        reportShown(trace.token + "0");
    } else if (report == "no token") {
        GitlIvkCmdEvt shown("command_QR_login_out_web");
        shown.setParameter("param_qr_login_op", QRLoginController::ShownOp);
        shown.dispatch();
        // The window always names the code: its absence is worth a warning.
        QCOMPARE(log.count("\"Parameter param_qrcodetoken NOT found.\"", QtWarningMsg), 1);
    }
    // The phone app has scanned it: a query under way or queued before the
    // marker would log in.
    QCOMPARE(m_server.control("/control/confirm", {{"token", trace.token}}), 200);
    // The marker waits for anything queued, so a query that was going to start has been sent by
    // now.
    QVERIFY(passMarker());
    // Delivers view updates posted before the marker's answer.
    QCoreApplication::sendPostedEvents();
    // The confirmation was made in advance, so a query that went out was answered at once and logs
    // in.
    QCOMPARE(m_server.requestsTo(kQueryPath).size(), confirmed ? 1 : 0);
    QTRY_COMPARE_WITH_TIMEOUT(trace.events.size(), confirmed ? 2 : 1, 20000);

    // Reported late, the code is still confirmed.
    if (!confirmed) {
        // A correct report, however late, starts the query and the confirmed code logs in.
        reportShown(trace.token);
        QTRY_COMPARE_WITH_TIMEOUT(trace.events, QStringList({"qrcode", "login"}), 20000);
    }
    // Once only: a second report asks nothing more.
    reportShown(trace.token);
    QVERIFY(passMarker());
    // The repeated report left the count at one query.
    QCOMPARE(m_server.requestsTo(kQueryPath).size(), 1);
    // No warning about a missing op: every report carried it.
    QCOMPARE(log.countContaining("param_qr_login_op NOT found"), 0);
}

void tst_CloudLogin::confirmationAskedAgainWhileValid_data()
{
    // serverArgs restarts the server when needed; a non-zero timeoutMs sets the worker's time-out;
    // answer is scripted for the first two queries, "<503>" meaning a 503 status.
    QTest::addColumn<QStringList>("serverArgs");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("answer");

    // The cloud gives up on a held query before anyone scanned.
    QTest::newRow("answered unconfirmed") << QStringList({"--hold-ms", "400"}) << 0 << QString();
    // The worker gives up first: long after an answer comes on a busy
    // machine (the code's own request too), long before the cloud's.
    QTest::newRow("worker time-out") << QStringList({"--hold-ms", "600000"}) << 5000 << QString();
    QTest::newRow("refused at once") << m_defaultArgs << 0 << R"({"code":2001,"msg":"busy"})";
    QTest::newRow("empty answer") << m_defaultArgs << 0 << "";
    QTest::newRow("error status") << m_defaultArgs << 0 << "<503>";
}

// A code stays on screen for its whole lifetime; a scan at any time of it
// logs in, however the earlier queries for it ended.
void tst_CloudLogin::confirmationAskedAgainWhileValid()
{
    QFETCH(QStringList, serverArgs);
    QFETCH(int, timeoutMs);
    QFETCH(QString, answer);

    useServer(serverArgs);
    if (timeoutMs > 0)
        WebapiAsyncHttpRequest::setTimeoutMs(timeoutMs);
    // The "<503>" row scripts two 503 answers with a success body, the other default-server rows
    // script their answer twice, and the remaining rows rely on the server's hold or the worker's
    // time-out.
    if (answer == "<503>")
        QVERIFY(m_server.script(kQueryPath, 503, R"({"code":0})", "normal", 0, 2));
    else if (serverArgs == m_defaultArgs && timeoutMs == 0)
        QVERIFY(m_server.script(kQueryPath, 200, answer, "normal", 0, 2));

    LoginTrace trace;
    GitlIvkCmdEvt("command_QR_login_out_web").dispatch();
    QTRY_COMPARE_WITH_TIMEOUT(trace.events, QStringList({"qrcode"}), 60000);
    // A third query shows that asking went on past the two scripted answers; each query was for
    // the same code.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestsTo(kQueryPath).size() >= 3, 60000);
    QCOMPARE(trace.events, QStringList({"qrcode"}));
    for (const QJsonObject& query : m_server.requestsTo(kQueryPath))
        QCOMPARE(tokenOf(query), trace.token);

    // After all these failed queries a scan still logs in.
    QCOMPARE(m_server.control("/control/confirm", {{"token", trace.token}}), 200);
    QTRY_COMPARE_WITH_TIMEOUT(trace.events, QStringList({"qrcode", "login"}), 60000);
}

// A cloud that refuses at once is asked again only after a pause, and only
// while the code is valid.
void tst_CloudLogin::refusingCloudIsAskedAfterAPause()
{
    // --expire-seconds 3 gives the minted codes a three-second lifetime.
    useServer({"--hold-ms", "20000", "--expire-seconds", "3"});
    // 100 scripted refusals, more than that lifetime leaves room for.
    QVERIFY(m_server.script(kQueryPath, 200, R"({"code":2001,"msg":"busy"})", "normal", 0, 100));

    LoginTrace trace;
    GitlIvkCmdEvt("command_QR_login_out_web").dispatch();
    QTRY_COMPARE_WITH_TIMEOUT(trace.events, QStringList({"qrcode"}), 20000);
    QElapsedTimer clock;
    clock.start();
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsTo(kQueryPath).size(), 1, 20000);
    const qint64 first = clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestsTo(kQueryPath).size() >= 2, 20000);
    const qint64 second = clock.elapsed();
    // The 200 ms allow for the polling that notices each request.
    QVERIFY2(second - first >= QRLoginController::MinQueryIntervalMs - 200,
             qPrintable(QString("asked again after %1 ms").arg(second - first)));
    // A third query would be due after the code's 3 s; anything due before
    // the marker is sent before it.
    QVERIFY(passMarker(4000));
    // Only two queries fit in the 3 s lifetime with the pause between them.
    QCOMPARE(m_server.requestsTo(kQueryPath).size(), 2);
}

// Asking for a new code ends the old code's held query at once, so the new
// code comes without waiting for it; repeated clicks do the same.
void tst_CloudLogin::newCodeDropsTheOldQuery()
{
    LoginTrace trace;
    GitlIvkCmdEvt("command_QR_login_out_web").dispatch();
    QTRY_COMPARE_WITH_TIMEOUT(trace.events, QStringList({"qrcode"}), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsTo(kQueryPath).size(), 1, 20000);

    QElapsedTimer clock;
    clock.start();
    // Two more clicks in a row, each asking for a new code.
    GitlIvkCmdEvt("command_QR_login_out_web").dispatch();
    GitlIvkCmdEvt("command_QR_login_out_web").dispatch();
    // The cloud holds the old query for 20 s.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.qrTokens().size(), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(trace.events, QStringList({"qrcode", "qrcode", "qrcode"}), 10000);
    // The window ends up showing the last code the server minted.
    const QString shown = m_server.qrTokens().last();
    QCOMPARE(trace.token, shown);
    // The latest query is for that code.
    QTRY_COMPARE_WITH_TIMEOUT(tokenOf(m_server.requestsTo(kQueryPath).last()), shown, 10000);
    // Well under the 20 s hold, so no click waited for the old query.
    QVERIFY(clock.elapsed() < 15000);

    QCOMPARE(m_server.control("/control/confirm", {{"token", shown}}), 200);
    QTRY_COMPARE_WITH_TIMEOUT(trace.events, QStringList({"qrcode", "qrcode", "qrcode", "login"}), 10000);
}

// Log-out and exit end the confirmation of the code on screen, held query
// included, and ask for no new code.
void tst_CloudLogin::stopEndsTheQuery()
{
    LoginTrace trace;
    GitlIvkCmdEvt("command_QR_login_out_web").dispatch();
    QTRY_COMPARE_WITH_TIMEOUT(trace.events, QStringList({"qrcode"}), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestsTo(kQueryPath).size(), 1, 20000);

    QElapsedTimer clock;
    clock.start();
    // Stops while the query for the code on screen is still held.
    stopQrLogin();
    // Not held behind the 20 s query.
    QVERIFY(passMarker());
    // Under 15 s, so the held query was dropped rather than waited for.
    QVERIFY(clock.elapsed() < 15000);
    // Stopping asked for no new code.
    QCOMPARE(m_server.qrTokens().size(), 1);

    // A scan now finds no query waiting, and none comes.
    QCOMPARE(m_server.control("/control/confirm", {{"token", trace.token}}), 200);
    // The marker is held longer than the pause between queries, so a retry would have gone out
    // before it.
    QVERIFY(passMarker(QRLoginController::MinQueryIntervalMs + 500));
    QCoreApplication::sendPostedEvents();
    // No log-in followed the scan.
    QCOMPARE(trace.events, QStringList({"qrcode"}));
    QCOMPARE(m_server.requestsTo(kQueryPath).size(), 1);
}

// A QCoreApplication without a GUI; its event loop delivers the posted view updates the tests wait
// for.
QTEST_GUILESS_MAIN(tst_CloudLogin)
#include "tst_CloudLogin.moc"
