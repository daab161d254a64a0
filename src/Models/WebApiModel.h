#ifndef WEBAPIMODEL_H
#define WEBAPIMODEL_H

#include "AppVersion.h"
#include "Models/QrLoginResult.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// The process-wide cloud account: the logged-in account and the state of the
// running QR log-in, and the builder of the cloud API's requests. Every reader
// and writer of the fields takes lock.
class WebApiModel
{
public:
    static constexpr const char* APP_ID = "c7e05b19d2f84a6e3b90d1c5a7f2e846";
    static constexpr const char* ClientTag = "Parvex.PC";
    static constexpr const char* Language = "ZH";
    static constexpr const char* CurrentVersion = APP_VERSION;
    static constexpr const char* GenQrPath = "/openapi/app/user/login/genLoginQrcode";
    static constexpr const char* QueryLoginPath = "/openapi/app/blockQueryOperationResult";
    static constexpr const char* QueryVersionPath = "/lumevia/upg/app/queryVersion";

    // Each log-in request kind counts its own nonces.
    enum class NonceKind { GenQr, QueryLogin };

    static WebApiModel* getInstance();

    std::recursive_mutex lock;
    int apiVersion = 10;
    int appVersion = 10;
    QString accessId;
    QString terminalId;
    QString userId;
    QString accessToken;
    QString nick;
    QString headUrl;
    QString m_queryLoginByQrUrl;
    QString topic;
    QString qrToken;
    // As the cloud gave it, whole seconds; qrLifetimeMs caps it.
    qint64 expireSecond = 0;

    // A copy of accessId, taken under lock.
    QString accountId();
    void getUserInfo(QString& terminalId, QString& userId, QString& nick);
    void addCommonFields(QJsonObject& body);
    // Members every log-in request body carries about this client; the JSON
    // object orders them by name, so where they are inserted does not matter.
    void addClientFields(QJsonObject& body);

    // Build, sign and queue the request; the callback runs later, once, on the
    // HTTP worker thread. Both return 0.
    int genLoginQrcode(std::function<void(int)> onReady);
    // delayMs holds the query back that long (a refusing cloud is not asked
    // again at once).
    int queryLoginByQrcode(std::function<void(int)> onResult, int delayMs = 0);
    // Drops the confirmation queries queued or under way: their code is no
    // longer the one shown.
    static void dropLoginQueries();

    // How long a QR code is shown: 0 for a lifetime of 0 or less (shown as
    // expired at once), at most MaxQrLifetimeMs.
    static constexpr qint64 MaxQrLifetimeMs = 24LL * 3600 * 1000;
    static qint64 qrLifetimeMs(qint64 expireSeconds);
    // A token that a QR symbol carries whole and a phone can read back: not
    // empty, no control characters.
    static bool isUsableQrToken(const QString& token);

    int processGenQR(std::string response, std::string& msg, std::string& token, qint64& expireSecond,
                     std::string& queryLoginByQrUrl, std::string& topic);
    int processQueryQR(std::string response, std::string& msg, QrLoginResult& result);
    void setQueryQRInfo(const QrLoginResult& result);

    // The newest version of the program; 0, the network error (a status
    // outside 2xx included), -1 or the cloud's non-zero code. A query without
    // answer ends after the worker's time-out with -1; an answer past the
    // worker's size cap gives -1.
    int GetUpdateInfo(QString& downUrl, QString& version, QString& upgDescs);
    int postSync(std::string url, std::string body, std::string& response);

    // Nonce of the next request of a kind, 0 to 999. The counter starts at the
    // current time in seconds on first use; tests may place it.
    static uint32_t nextNonce(NonceKind kind);
    static void setNonceCounter(NonceKind kind, int32_t value);

    // "https://" + the configured cloud API host + path.
    static QString cloudUrl(const char* path);

    // Decimal digits only, a 64-bit number: the form of an account id that
    // may name files and folders.
    static bool isPlainAccountId(const QString& id);

private:
    WebApiModel() = default;

    // Steps shared by the two log-in requests; the caller holds lock.
    std::map<std::string, std::string> signedHeaders(const char* method, NonceKind kind, const std::string& bodyText);
    void onGenQrResponse(const std::function<void(int)>& onReady, int err, const std::string& response);
    void onQueryLoginResponse(const std::function<void(int)>& onResult, int err, const std::string& response);
    // 0 when the worker brought an answer to read; -2 for none (a time-out
    // included), -1 for a failed request.
    static int transportResult(int err, const std::string& response);

    // The envelope of a log-in answer: -1 when it is not JSON or has no "code";
    // a non-zero code is returned as it is, with msg taken from "msg"; on 0,
    // data is "data" (empty when missing or not an object). Log lines start
    // with method.
    static int parseEnvelope(const char* method, const std::string& response, std::string& msg, QJsonObject& data);
};

#endif // WEBAPIMODEL_H
