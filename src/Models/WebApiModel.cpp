/*
 * Builds, signs and sends the cloud requests of the QR log-in and of the version query, and parses
 * their JSON answers into the singleton's fields. genLoginQrcode builds its body under lock, has
 * signedHeaders add a per-kind nonce and a signature made with an SDK-derived anonymous id and
 * key, and queues the request on the async worker. The worker's call of onGenQrResponse checks the
 * transport result, parses the answer with processGenQR and parseEnvelope, and stores the token,
 * its lifetime and the query URL under lock. queryLoginByQrcode sends that stored token and topic
 * to that stored URL, so it needs a successful genLoginQrcode answer first; its answer goes
 * through processQueryQR into setQueryQRInfo. GetUpdateInfo instead posts synchronously through
 * postSync and checks its answer itself.
 */
#include "Models/WebApiModel.h"

#include "CorvenixSDK.h"
#include "Models/AnonymousSignature.h"
#include "Models/CloudConfig.h"
#include "Models/SecretMask.h"
#include "Models/WebapiAsyncHttpRequest.h"
#include "framework/CommonUtils.h"

#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace {

// One counter per request kind: the once_flag lets the first use seed the value from the clock,
// and the atomic gives concurrent requests distinct values.
struct NonceCounter
{
    std::once_flag started;
    std::atomic<int32_t> value{0};
};

// Function-local statics, so each counter is created once, on first use, and lives for the whole
// process; any kind but GenQr maps to the query-login counter.
NonceCounter& nonceCounter(WebApiModel::NonceKind kind)
{
    static NonceCounter genQr;
    static NonceCounter queryLogin;
    return kind == WebApiModel::NonceKind::GenQr ? genQr : queryLogin;
}

// call_once seeds the counter exactly once even when two threads race; setNonceCounter also goes
// through it, so a later first nextNonce cannot overwrite a value a test has placed.
void startNonceCounter(NonceCounter& counter)
{
    std::call_once(counter.started,
                   [&counter] { counter.value.store(static_cast<int32_t>(QDateTime::currentSecsSinceEpoch())); });
}

// The same object gives the same compact text, so the text signed as x-corvenix-body matches the
// text jsonText produces again for the request body.
std::string jsonText(const QJsonObject& body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
}

// A missing member or one that is not a string reads as empty, e.g. a numeric "token": 123 gives
// "".
std::string memberText(const QJsonObject& obj, const char* name)
{
    const QJsonValue v = obj.value(QLatin1String(name));
    return v.isString() ? v.toString().toStdString() : std::string();
}

// The envelope's "code" only counts when it is a JSON number without fraction
// that fits an int; "E500", null or 0.5 are not codes.
bool integerCode(const QJsonValue& value, int& code)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // Examples: 3.0 gives 3; 2.5, NaN and 2147483648.0 are refused.
    if (!std::isfinite(d) || d != std::trunc(d) || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return false;
    code = static_cast<int>(d);
    return true;
}

// A QR code's lifetime in whole seconds. A fraction is dropped, so a code is
// never shown longer than the cloud said; a number past 64 bits saturates (the
// lifetime is capped later anyway). Anything but a number reads as 0: shown
// as expired.
qint64 lifetimeSeconds(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    // Integers keep all their 64 bits here; a double would round them.
    const QVariant exact = value.toVariant();
    // When the variant carries a LongLong it is returned as it stands, without going through a
    // double.
    if (exact.userType() == QMetaType::LongLong)
        return exact.toLongLong();
    const double d = std::floor(value.toDouble());
    if (std::isnan(d))
        return 0;
    // 9223372036854775808.0 is 2^63 exactly as a double, so 1e19 or anything larger saturates to
    // the qint64 maximum.
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    // Only values strictly below -2^63 saturate; -2^63 itself is representable and passes to the
    // cast below.
    if (d < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

// A text as a JSON string literal, quotes included.
QByteArray jsonStringLiteral(const QString& text)
{
    // The text goes into a one-element array whose compact form is ["..."]; mid drops the
    // brackets, so ab"c becomes "ab\"c" with its quotes and escapes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

// The mutex guards the lazy creation; the instance is never deleted, so callbacks that capture
// this stay valid.
WebApiModel* WebApiModel::getInstance()
{
    static QMutex mutex;
    static WebApiModel* instance = nullptr;
    QMutexLocker locker(&mutex);
    if (!instance)
        instance = new WebApiModel();
    return instance;
}

uint32_t WebApiModel::nextNonce(NonceKind kind)
{
    NonceCounter& counter = nonceCounter(kind);
    startNonceCounter(counter);
    // Atomic arithmetic wraps instead of overflowing.
    const int32_t next = counter.value.fetch_add(1) + 1;
    // fetch_add returns the previous value, so +1 is the new one; the unsigned cast keeps
    // negatives in range, e.g. 1700000123 gives 123 and -1 gives 4294967295 % 1000 = 295.
    return static_cast<uint32_t>(next) % 1000u;
}

void WebApiModel::setNonceCounter(NonceKind kind, int32_t value)
{
    NonceCounter& counter = nonceCounter(kind);
    startNonceCounter(counter);
    counter.value.store(value);
}

bool WebApiModel::isPlainAccountId(const QString& id)
{
    // Twenty digits is the longest 64-bit unsigned number; toULongLong below still refuses
    // 20-digit texts past the maximum, such as 18446744073709551616.
    if (id.isEmpty() || id.size() > 20)
        return false;
    for (const QChar c : id)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    id.toULongLong(&ok, 10);
    return ok;
}

// No separator is added, so path must begin with "/", as the path constants do.
QString WebApiModel::cloudUrl(const char* path)
{
    return QStringLiteral("https://") + CloudConfig::apiHost() + QLatin1String(path);
}

QString WebApiModel::accountId()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    return accessId;
}

void WebApiModel::getUserInfo(QString& terminalId, QString& userId, QString& nick)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    terminalId = this->terminalId;
    userId = this->userId;
    nick = this->nick;
}

void WebApiModel::addCommonFields(QJsonObject& body)
{
    body.insert("apiVersion", apiVersion);
    // The body's accessId is always the number -1, never the logged-in account's id.
    body.insert("accessId", -1);
    body.insert("platform", 2);
}

void WebApiModel::addClientFields(QJsonObject& body)
{
    body.insert("language", Language);
    body.insert("pkgName", ClientTag);
    body.insert("terminalOS", 1);
    body.insert("appVersion", QString::number(appVersion));
    body.insert("appName", ClientTag);
    body.insert("appId", APP_ID);
    body.insert("appToken", CloudConfig::appToken());
}

std::map<std::string, std::string> WebApiModel::signedHeaders(const char* method, NonceKind kind,
                                                              const std::string& bodyText)
{
    // The current time in seconds, cut to 32 bits; the same value is signed and sent.
    const uint32_t timestamp = static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch());
    const uint32_t nonce = nextNonce(kind);
    const std::string appVer = std::to_string(appVersion);

    // The signed set carries the host and the whole body under lower-case names; the sent headers
    // below carry neither, since the body and host travel as the request itself.
    std::map<std::string, std::string> signing;
    signing["x-corvenix-appid"] = APP_ID;
    signing["x-corvenix-appver"] = appVer;
    signing["x-corvenix-nonce"] = std::to_string(nonce);
    signing["x-corvenix-timestamp"] = std::to_string(timestamp);
    signing["host"] = CloudConfig::apiHost().toStdString();
    signing["x-corvenix-body"] = bodyText;
    qDebug("%s: 0000000000001 body=%s\n", method, bodyForLog(bodyText).c_str());

    const std::string sdkInput = std::string(APP_ID) + appVer;
    qDebug("%s: (APP_ID + appVersion)=%s\n", method, sdkInput.c_str());
    // Cleared first so that a failing SDK yields two empty texts, and the last
    // byte kept NUL whatever the SDK writes.
    std::vector<char> accessIdBuf(1024, '\0');
    std::vector<char> keyBuf(1024, '\0');
    // The SDK fills both 1024-byte buffers from APP_ID plus the app version; only the id is sent,
    // the key only feeds the signature.
    cx_gen_sdk_anonymous_secure_key(sdkInput.c_str(), accessIdBuf.data(), keyBuf.data());
    // Forcing the last byte to NUL keeps the string constructions below inside the buffers
    // whatever the SDK wrote.
    accessIdBuf.back() = '\0';
    keyBuf.back() = '\0';
    qDebug("%s: 0000000000002\n", method);
    const std::string anonymousId(accessIdBuf.data());
    signing["x-corvenix-accessid"] = anonymousId;

    std::string signature;
    // The signature covers every entry of the signing map, body included, so any change to
    // bodyText after this point would no longer match; it is logged only masked.
    nuvik_anonymous_signature(signing, std::string(keyBuf.data()), signature);
    qDebug() << "signatureKey:" << maskedValue(QString::fromStdString(signature));
    qDebug("%s: 0000000000003\n", method);

    std::map<std::string, std::string> headers;
    headers["X-Corvenix-AccessID"] = anonymousId;
    headers["X-Corvenix-Nonce"] = std::to_string(nonce);
    headers["X-Corvenix-Signature"] = signature;
    headers["X-Corvenix-Timestamp"] = std::to_string(timestamp);
    headers["x-corvenix-anonymous"] = "anonymous";
    headers["x-corvenix-appid"] = APP_ID;
    headers["x-corvenix-appver"] = appVer;
    return headers;
}

int WebApiModel::genLoginQrcode(std::function<void(int)> onReady)
{
    QJsonObject body;
    std::string bodyText;
    std::map<std::string, std::string> headers;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        addClientFields(body);
        body.insert("qrcodeType", 4);
        body.insert("action", "genLoginQrcode");
        body.insert("uniqueId", getMacAddress());
        addCommonFields(body);
        bodyText = jsonText(body);
        headers = signedHeaders("WebApiModel::genLoginQrcode", NonceKind::GenQr, bodyText);
    }
    // The callback captures this, which the never-deleted singleton keeps valid; onReady receives
    // the result of onGenQrResponse.
    WebapiAsyncHttpRequest::getInstance()->postReq(
        cloudUrl(GenQrPath).toStdString(), jsonText(body),
        [this, onReady](int err, std::string response) { onGenQrResponse(onReady, err, response); }, headers);
    return 0;
}

int WebApiModel::transportResult(int err, const std::string& response)
{
    // A time-out is an empty answer; any other failed request (a network
    // error, a status outside 2xx, an answer too large) is a failure whatever
    // body came with it.
    if (err == WebapiAsyncHttpRequest::TimedOut)
        return -2;
    if (err != 0)
        return -1;
    // Examples: TimedOut gives -2, an error with a body gives -1, success with an empty body gives
    // -2, success with a body gives 0.
    return response.empty() ? -2 : 0;
}

void WebApiModel::onGenQrResponse(const std::function<void(int)>& onReady, int err, const std::string& response)
{
    // A transport failure, a parse failure or the cloud's own non-zero code all reach onReady
    // unchanged; 0 only once the token is stored.
    int result = transportResult(err, response);
    if (result == 0) {
        std::string msg, token, answerUrl, answerTopic;
        qint64 expiry = 0;
        result = processGenQR(response, msg, token, expiry, answerUrl, answerTopic);
        if (result == 0) {
            std::lock_guard<std::recursive_mutex> guard(lock);
            qrToken = QString::fromStdString(token);
            expireSecond = expiry;
            // Always our own host: the answer must not redirect the query.
            m_queryLoginByQrUrl = cloudUrl(QueryLoginPath);
            // The topic is set to this fixed value whatever the answer's topic member held.
            topic = QStringLiteral("loginQrcode");
            qDebug("%s: err=%d m_queryLoginByQrUrl=%s queryLoginByQrUrl=%s\n", "WebApiModel::onGenQrResponse", err,
                   qUtf8Printable(m_queryLoginByQrUrl), answerUrl.c_str());
        }
    }
    if (onReady)
        onReady(result);
}

// Each out-parameter is written only when its member is present, so callers pass fresh values.
int WebApiModel::processGenQR(std::string response, std::string& msg, std::string& token, qint64& expireSecond,
                              std::string& queryLoginByQrUrl, std::string& topic)
{
    QJsonObject data;
    const int code = parseEnvelope("processGenQR", response, msg, data);
    if (code != 0)
        return code;
    if (data.contains("token"))
        token = memberText(data, "token");
    if (data.contains("expireSecond")) {
        expireSecond = lifetimeSeconds(data.value("expireSecond"));
        qDebug("%s: expireSecond=%lld\n", "processGenQR", static_cast<long long>(expireSecond));
    }
    if (data.contains("queryLoginByQrUrl"))
        queryLoginByQrUrl = memberText(data, "queryLoginByQrUrl");
    if (data.contains("topic"))
        topic = memberText(data, "topic");
    // A success must bring the code that the QR widget shows.
    if (token.empty()) {
        qDebug() << "processGenQR"
                 << ",no token in the answer";
        return -1;
    }
    return 0;
}

int WebApiModel::parseEnvelope(const char* method, const std::string& response, std::string& msg, QJsonObject& data)
{
    QJsonParseError error{};
    // A valid document that is an array yields an empty object from object(), which then fails the
    // "code" check with -1.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(response), &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug() << method << ",response json parse error:" << error.error;
        return -1;
    }
    const QJsonObject obj = doc.object();
    if (!obj.contains("code"))
        return -1;
    int code = 0;
    if (!integerCode(obj.value("code"), code)) {
        qDebug() << method << ",code is not an integer";
        return -1;
    }
    if (code != 0) {
        qDebug() << method << ",code:" << code;
        if (obj.contains("msg")) {
            const QString text = obj.value("msg").toString();
            qDebug() << method << ",mesg:" << text;
            msg = text.toStdString();
        }
        return code;
    }
    // A missing or non-object "data" becomes an empty object; callers then find no members.
    data = obj.value("data").toObject();
    return 0;
}

qint64 WebApiModel::qrLifetimeMs(qint64 expireSeconds)
{
    // Example: 90 s gives 90000 ms; 86399 s gives 86399000; 86400 s or more gives the 24-hour cap.
    if (expireSeconds <= 0)
        return 0;
    // Compared before multiplying: seconds near the 64-bit limit would overflow.
    if (expireSeconds >= MaxQrLifetimeMs / 1000)
        return MaxQrLifetimeMs;
    return expireSeconds * 1000;
}

bool WebApiModel::isUsableQrToken(const QString& token)
{
    if (token.isEmpty())
        return false;
    for (const QChar c : token)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

void WebApiModel::dropLoginQueries()
{
    // Matches the QueryLoginPath tag that queryLoginByQrcode passes with each query, so every
    // queued or running confirmation query is dropped.
    WebapiAsyncHttpRequest::dropInstanceRequests(QueryLoginPath);
}

int WebApiModel::queryLoginByQrcode(std::function<void(int)> onResult, int delayMs)
{
    QJsonObject body;
    std::string bodyText;
    std::map<std::string, std::string> headers;
    QString url;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        addClientFields(body);
        body.insert("action", "blockQueryOperationResult");
        body.insert("topic", topic);
        body.insert("token", qrToken);
        addCommonFields(body);
        bodyText = jsonText(body);
        headers = signedHeaders("WebApiModel::queryLoginByQrcode", NonceKind::QueryLogin, bodyText);
        // Empty until a successful genLoginQrcode answer has set it.
        url = m_queryLoginByQrUrl;
    }
    WebapiAsyncHttpRequest::getInstance()->postReq(
        url.toStdString(), jsonText(body),
        [this, onResult](int err, std::string response) { onQueryLoginResponse(onResult, err, response); }, headers,
        QueryLoginPath, delayMs, WebapiAsyncHttpRequest::HeadWait::Held);
    return 0;
}

void WebApiModel::onQueryLoginResponse(const std::function<void(int)>& onResult, int err, const std::string& response)
{
    // Transport failures pass through as -1 or -2, but every parse failure, a non-zero cloud code
    // included, reaches onResult as -1.
    const int transport = transportResult(err, response);
    if (transport != 0) {
        if (onResult)
            onResult(transport);
        return;
    }
    std::string msg;
    QrLoginResult result;
    if (processQueryQR(response, msg, result) != 0) {
        if (onResult)
            onResult(-1);
        return;
    }
    // The account fields change only after the whole answer parsed and its accessId passed the
    // plain-id check.
    setQueryQRInfo(result);
    if (onResult)
        onResult(0);
}

int WebApiModel::processQueryQR(std::string response, std::string& msg, QrLoginResult& result)
{
    QJsonObject data;
    const int code = parseEnvelope("processQueryQR", response, msg, data);
    if (code != 0)
        return code;
    const auto read = [&data](const char* name, std::string& field) {
        if (data.contains(QLatin1String(name)))
            field = memberText(data, name);
    };
    read("accessToken", result.accessToken);
    if (data.contains("expireTime")) {
        bool ok = false;
        // expireTime is expected as a decimal string; a JSON number reads as empty text, fails the
        // conversion and gives 0.
        const qlonglong value = QString::fromStdString(memberText(data, "expireTime")).toLongLong(&ok, 10);
        result.expireTime = ok ? value : 0;
    }
    read("accessId", result.accessId);
    read("terminalId", result.terminalId);
    read("headUrl", result.headUrl);
    read("nick", result.nick);
    read("userId", result.userId);
    read("sessionId", result.sessionId);
    read("vcode1", result.vcode1);
    read("vcode2", result.vcode2);
    // The account id names files and folders: only its plain decimal form is
    // an account.
    if (!isPlainAccountId(QString::fromStdString(result.accessId))) {
        qDebug("%s: no usable accessId in the answer\n", "processQueryQR");
        return -1;
    }
    return 0;
}

void WebApiModel::setQueryQRInfo(const QrLoginResult& result)
{
    // Replaces all six account fields at once under lock, so getUserInfo never sees a mix of two
    // accounts.
    std::lock_guard<std::recursive_mutex> guard(lock);
    qDebug("%s: accessId=%s\n", "WebApiModel::setQueryQRInfo", result.accessId.c_str());
    accessId = QString::fromStdString(result.accessId);
    terminalId = QString::fromStdString(result.terminalId);
    userId = QString::fromStdString(result.userId);
    accessToken = QString::fromStdString(result.accessToken);
    nick = QString::fromStdString(result.nick);
    headUrl = QString::fromStdString(result.headUrl);
}

int WebApiModel::GetUpdateInfo(QString& downUrl, QString& version, QString& upgDescs)
{
    const QString account = accountId();
    // Put together by hand to keep the member order; the id is escaped so that
    // no account id can change the request's structure.
    const QByteArray body = QByteArray("{\"accessId\":") + jsonStringLiteral(account)
                            + ",\"productId\":\"1\",\"currentVersion\":\"" + CurrentVersion + "\"}";
    const std::string url = cloudUrl(QueryVersionPath).toStdString();

    std::string response;
    // Blocks the calling thread in postSync's local event loop until the reply or the worker's
    // time-out.
    int r = postSync(url, body.toStdString(), response);
    // An answer too large to read is unusable, like one that is not JSON.
    if (r == WebapiAsyncHttpRequest::AnswerTooLarge)
        r = -1;
    if (r != 0) {
        qDebug() << "WebApiModel::GetUpdateInfo"
                 << ",http Get ret:" << r << "url:" << QString::fromStdString(url);
        qDebug() << "WebApiModel::GetUpdateInfo"
                 << ",response:" << QString::fromStdString(bodyForLog(response));
        return r;
    }
    qDebug("%s: requestUrl=%s requestParam=%s\n", "WebApiModel::GetUpdateInfo", url.c_str(), body.constData());
    qDebug("%s: response=%s\n", "WebApiModel::GetUpdateInfo", bodyForLog(response).c_str());

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(response), &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug("QJsonDocument::fromJson fail");
        return -1;
    }
    const QJsonObject obj = doc.object();
    if (!obj.contains("code"))
        return -1;
    int code = 0;
    if (!integerCode(obj.value("code"), code))
        return -1;
    if (code != 0)
        return code;
    const QJsonValue dataValue = obj.value("data");
    // Unlike parseEnvelope, a missing or non-object "data" here fails the query.
    if (!dataValue.isObject())
        return -1;
    const QJsonObject data = dataValue.toObject();
    // upgDescs must be present but may be empty; the next check requires only downUrl and version
    // to be non-empty.
    if (!data.contains("downUrl") || !data.contains("version") || !data.contains("upgDescs"))
        return -1;
    // Nothing to compare or to download without these two.
    if (data.value("downUrl").toString().isEmpty() || data.value("version").toString().isEmpty())
        return -1;
    version = data.value("version").toString();
    downUrl = data.value("downUrl").toString();
    upgDescs = data.value("upgDescs").toString();
    return 0;
}

int WebApiModel::postSync(std::string url, std::string body, std::string& response)
{
    QNetworkAccessManager manager;
    QEventLoop loop;
    // The manager's finished signal ends the local loop that awaitReply runs.
    QObject::connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);

    QNetworkRequest request(QUrl(QString::fromStdString(url), QUrl::TolerantMode));
    CloudConfig::applyTls(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");

    qDebug() << "body:" << QString::fromStdString(bodyForLog(body));

    QNetworkReply* reply = manager.post(request, QByteArray::fromStdString(body));
    // The worker's time-out applies here as well.
    const int err = WebapiAsyncHttpRequest::awaitReply(manager, loop, reply, " ----------exec");
    // After a time-out or an oversized answer no body is read, so the caller gets an empty
    // response with that error.
    if (err == WebapiAsyncHttpRequest::TimedOut || err == WebapiAsyncHttpRequest::AnswerTooLarge) {
        response.clear();
    } else {
        qInfo(" ----------readAll");
        // Reads at most MaxAnswerBytes, so a body never grows past the worker's cap.
        response = reply->read(WebapiAsyncHttpRequest::MaxAnswerBytes).toStdString();
        qInfo(" ----------readAll");
    }
    reply->deleteLater();
    return err;
}
