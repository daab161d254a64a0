/*
 * Serves a local HTTPS test cloud. It answers QR-code log-in, version queries, installer downloads
 * and a feedback page, and takes /control/ requests that queue scripted answers, confirm codes and
 * reset state. Each connection becomes a QSslSocket; onReadyRead parses requests from a per-socket
 * buffer and handle() records them, checks signatures on the two log-in paths, plays any queued
 * script and otherwise routes to a handler. Log-in queries on unconfirmed codes wait in m_held
 * until releaseHeld answers them, either from the 100 ms timer or on confirmation. REQUEST,
 * QRCODE, CONFIRMED and ANSWER lines on stdout report what happened.
 */
#include "CloudServer.h"

#include "CorvenixSDK.h"
#include "Models/AnonymousSignature.h"
#include "Models/WebApiModel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The path of the request a connection answers.
const char kPathProperty[] = "answerPath";

// Returns the given number of random bytes as hex text, so the result has twice that many
// characters: randomHex(16) gives 32.
QString randomHex(int bytes)
{
    QByteArray raw(bytes, '\0');
    for (char& c : raw)
        c = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// Reason phrase for the status line. Codes not listed here get the generic "Status".
QByteArray statusText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The status line and headers of an answer; a length below 0 sends no
// Content-Length, an empty location no Location.
QByteArray responseHead(int status, const QByteArray& contentType, qint64 length,
                        const QByteArray& location = QByteArray())
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " + statusText(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    if (length >= 0)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (!location.isEmpty())
        head += "Location: " + location + "\r\n";
    // Every answer closes the connection, so a client reads a body without a length until the
    // close.
    head += "Connection: close\r\n\r\n";
    return head;
}

// Flushes after every line, so a process reading stdout through a pipe gets each line at once.
void printLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Served for GET /help/feedback-question.html.
const char kFeedbackPage[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width\"><title>Feedback</title>"
    "<style>body{font-family:sans-serif;margin:12px;color:#1F2329}h1{font-size:20px}"
    "textarea{box-sizing:border-box;width:100%;border:1px solid #E5E6EB;border-radius:6px;padding:8px}"
    "button{margin-top:12px;padding:6px 20px;border:none;border-radius:6px;background:#14A08C;color:#fff}"
    "</style></head>\n"
    "<body><h1>Feedback</h1><form method=\"post\" action=\"/help/feedback\">"
    "<textarea name=\"text\" rows=\"8\"></textarea><br><button type=\"submit\">Send</button>"
    "</form></body></html>\n";

} // namespace

CloudServer::CloudServer(const Options& options, QObject* parent)
    : QTcpServer(parent)
    , m_options(options)
{
    // The same stand-in SDK as the client, so both sides hold the same key.
    const std::string input = std::string(WebApiModel::APP_ID) + "10";
    // The buffers are zero-filled, so the string assignments below stop at the first NUL after
    // whatever the call writes.
    std::vector<char> id(1024, '\0');
    std::vector<char> key(1024, '\0');
    cx_gen_sdk_anonymous_secure_key(input.c_str(), id.data(), key.data());
    m_anonymousId = id.data();
    m_anonymousKey = key.data();

    // Every 100 ms, held log-in queries whose wait has run out are answered, even when no code is
    // ever confirmed.
    auto* sweeper = new QTimer(this);
    connect(sweeper, &QTimer::timeout, this, &CloudServer::releaseHeld);
    sweeper->start(100);
}

void CloudServer::incomingConnection(qintptr socketDescriptor)
{
    // Parented to the server, so sockets still open are deleted along with it.
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    // The client is not asked for a certificate. Only the server side presents the configured
    // certificate and key.
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->setLocalCertificate(m_options.certFile);
    socket->setPrivateKey(m_options.keyFile);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    // Drops the socket's parse buffer. deleteLater is used because this runs inside the socket's
    // own signal.
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
    // TLS errors are only printed to stderr. Nothing here ignores them.
    connect(socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
            [](const QList<QSslError>& errors) {
                for (const QSslError& e : errors)
                    std::fprintf(stderr, "tls: %s\n", qPrintable(e.errorString()));
            });
    socket->startServerEncryption();
}

void CloudServer::onReadyRead(QSslSocket* socket)
{
    // operator[] creates the buffer on the socket's first data. Leftover bytes of an unfinished
    // request stay here until the next read.
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        HttpRequest request;
        // 0 means a complete request is not there yet, so the loop waits for more bytes. A
        // negative value means a malformed request, answered with 400. Several requests arriving
        // in one read are handled in turn.
        const int r = HttpRequest::take(buffer, request);
        if (r == 0)
            return;
        if (r < 0) {
            reply(socket, 400, "bad request", "text/plain");
            return;
        }
        handle(socket, request);
        // A handler may abort or close the connection, and then nothing more is parsed from it.
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

QByteArray CloudServer::json(const QJsonObject& obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

QByteArray CloudServer::hostOf(const HttpRequest& request) const
{
    QByteArray host = request.header("Host");
    if (host.isEmpty())
        host = "127.0.0.1:" + QByteArray::number(serverPort());
    return host;
}

// Prints one REQUEST line per request: headers as [name, value] pairs, the body decoded as UTF-8,
// and the signature verdict.
void CloudServer::record(const HttpRequest& request, const QString& signatureState)
{
    QJsonArray headers;
    for (const auto& h : request.headers)
        headers.append(QJsonArray{QString::fromLatin1(h.first), QString::fromLatin1(h.second)});
    QJsonObject line;
    line.insert("method", QString::fromLatin1(request.method));
    line.insert("path", QString::fromLatin1(request.target));
    line.insert("headers", headers);
    line.insert("body", QString::fromUtf8(request.body));
    line.insert("signature", signatureState);
    printLine("REQUEST " + json(line));
}

// "ok", or why the signature was refused.
QString CloudServer::checkSignature(const HttpRequest& request) const
{
    // The access ID must equal the one derived in the constructor before any HMAC is computed.
    if (request.header("X-Corvenix-AccessID").toStdString() != m_anonymousId)
        return QStringLiteral("bad-accessid");
    // std::map keeps the lower-case keys sorted. The value for each key comes from the request's
    // header of that name.
    std::map<std::string, std::string> signing;
    signing["host"] = hostOf(request).toStdString();
    signing["x-corvenix-accessid"] = m_anonymousId;
    signing["x-corvenix-appid"] = request.header("x-corvenix-appid").toStdString();
    signing["x-corvenix-appver"] = request.header("x-corvenix-appver").toStdString();
    signing["x-corvenix-nonce"] = request.header("X-Corvenix-Nonce").toStdString();
    signing["x-corvenix-timestamp"] = request.header("X-Corvenix-Timestamp").toStdString();
    signing["x-corvenix-body"] = request.body.toStdString();
    const std::string expected = HmacEncodeSha1WithBase64(m_anonymousKey, getStrToSign(signing));
    // An empty expected value is refused too, so an empty signature header can never pass.
    if (expected.empty() || request.header("X-Corvenix-Signature").toStdString() != expected)
        return QStringLiteral("bad-signature");
    return QStringLiteral("ok");
}

// An error answer, or an empty object when the body is a well-formed log-in
// body of this application.
QJsonObject CloudServer::checkLogInBody(const HttpRequest& request, QJsonObject& body) const
{
    // body is filled only after the request body parses as a JSON object. On refusal its contents
    // must not be used.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QJsonObject{{"code", 1000}, {"msg", "body is not a JSON object"}};
    body = doc.object();
    if (body.value("appId").toString() != QLatin1String(WebApiModel::APP_ID)
        || body.value("appToken").toString() != m_options.appToken)
        return QJsonObject{{"code", 1002}, {"msg", "application refused"}};
    return QJsonObject();
}

void CloudServer::handle(QSslSocket* socket, const HttpRequest& request)
{
    const QString path = QString::fromLatin1(request.path());
    // replyInPieces reads this property back to name the path in its ANSWER line.
    socket->setProperty(kPathProperty, path);
    // Only these two paths are checked. A signature header sent to any other path is recorded as
    // "unexpected".
    const bool signedPath = path == QLatin1String(WebApiModel::GenQrPath)
                            || path == QLatin1String(WebApiModel::QueryLoginPath);
    const QString signature = signedPath ? checkSignature(request)
                                         : (request.hasHeader("X-Corvenix-Signature") ? QStringLiteral("unexpected")
                                                                                      : QStringLiteral("none"));
    // Control requests are left out of the REQUEST lines, so those lines show only what the client
    // sent.
    if (!path.startsWith(QLatin1String("/control/")))
        record(request, signature);

    // Each request to a path uses up one queued script. When the queue for that path is empty,
    // normal routing takes over again.
    auto scripts = m_scripts.find(path);
    if (scripts != m_scripts.end() && !scripts->isEmpty()) {
        const Scripted s = scripts->takeFirst();
        if (s.mode == QLatin1String("hang"))
            return; // the socket stays open until the client gives up
        // Drops the connection without sending any answer.
        if (s.mode == QLatin1String("close")) {
            socket->abort();
            return;
        }
        if (s.mode == QLatin1String("declare")) {
            // Announces a body of padBytes bytes and sends none of it.
            socket->write(responseHead(s.status, "application/json", s.padBytes));
            return;
        }
        if (s.mode == QLatin1String("endless")) {
            // The body has its @PAD@ markers filled in, then letters follow without end.
            streamEndlessly(socket, s.status, s.bodyPiece(0, s.bodyBytes()));
            return;
        }
        if (s.mode == QLatin1String("slow")) {
            replySlowly(socket, s.status, s.bodyPiece(0, s.bodyBytes()));
            return;
        }
        // Mode "normal", or any name not matched above, sends the status, body and optional
        // Location header as an ordinary answer.
        replyInPieces(socket, s.status, "application/json; charset=utf-8", s.location, s.bodyBytes(),
                      [s](qint64 from, qint64 size) { return s.bodyPiece(from, size); });
        return;
    }

    // A failed signature still gets HTTP 200. The failure is carried in the JSON code 1001
    // together with the verdict.
    if (path.startsWith(QLatin1String("/control/")))
        control(socket, request);
    else if (signedPath && signature != QLatin1String("ok"))
        reply(socket, 200, json({{"code", 1001}, {"msg", "signature check failed: " + signature}}));
    else if (path == QLatin1String(WebApiModel::GenQrPath))
        genLoginQrcode(socket, request);
    else if (path == QLatin1String(WebApiModel::QueryLoginPath))
        blockQuery(socket, request);
    else if (path == QLatin1String(WebApiModel::QueryVersionPath))
        queryVersion(socket, request);
    else if (request.method == "GET" && path.startsWith(QLatin1String("/download/"))) {
        // Without an installer file, the download is the one-line text "installer <version>". A
        // file that cannot be opened gives 404.
        QByteArray data = "installer " + m_options.version.toUtf8() + "\n";
        if (!m_options.installerFile.isEmpty()) {
            QFile file(m_options.installerFile);
            if (!file.open(QIODevice::ReadOnly)) {
                reply(socket, 404, "no installer", "text/plain");
                return;
            }
            data = file.readAll();
        }
        reply(socket, 200, data, "application/octet-stream");
    } else if (request.method == "GET" && path == QLatin1String("/help/feedback-question.html"))
        reply(socket, 200, kFeedbackPage, "text/html; charset=utf-8");
    else
        reply(socket, 404, json({{"code", 404}, {"msg", "not found"}}));
}

// A body without length that never ends: the body, then letters for as long
// as the client keeps reading.
void CloudServer::streamEndlessly(QSslSocket* socket, int status, const QByteArray& body)
{
    // A length of -1 means no Content-Length header is sent.
    socket->write(responseHead(status, "application/json", -1) + body);
    const QByteArray chunk(64 * 1024, 'x');
    // At most four chunks are kept queued for encryption. Each encryptedBytesWritten adds one more
    // chunk, so memory stays bounded for as long as the client reads.
    auto more = [socket, chunk] {
        if (socket->state() == QAbstractSocket::ConnectedState && socket->encryptedBytesToWrite() < 4 * chunk.size())
            socket->write(chunk);
    };
    connect(socket, &QSslSocket::encryptedBytesWritten, socket, more);
    more();
}

void CloudServer::genLoginQrcode(QSslSocket* socket, const HttpRequest& request)
{
    QJsonObject body;
    const QJsonObject refused = checkLogInBody(request, body);
    if (!refused.isEmpty()) {
        reply(socket, 200, json(refused));
        return;
    }
    // For an odd tokenLength, tokenLength 5 draws 3 bytes, which is 6 hex characters, then cuts to
    // 5. Without a set length, tokens have 32 characters.
    const QString token = m_issueTokenLength > 0 ? randomHex((m_issueTokenLength + 1) / 2).left(m_issueTokenLength)
                                                 : randomHex(16);
    const QJsonValue expiry = m_issueExpiry.isUndefined() ? QJsonValue(m_options.expireSeconds) : m_issueExpiry;
    // The cloud's own clock for the code: whatever was announced, within ten
    // years; an expiry that is no number leaves the option's.
    const double validSeconds = expiry.isDouble() ? qBound(0.0, expiry.toDouble(), 10.0 * 365 * 24 * 3600)
                                                  : double(m_options.expireSeconds);
    QrCode code;
    code.expiresAt = QDateTime::currentDateTimeUtc().addMSecs(qint64(validSeconds * 1000));
    m_qrCodes[token] = code;
    m_lastToken = token;
    printLine("QRCODE " + token.toLatin1());
    // Confirming before the reply means the first log-in query for this code succeeds at once.
    if (m_options.autoConfirm)
        confirm(token, QJsonObject());
    // The query URL uses the request's own host, so the client comes back to this server.
    const QString host = QString::fromLatin1(hostOf(request));
    reply(socket, 200,
          json({{"code", 0},
                {"msg", "success"},
                {"data", QJsonObject{{"token", token},
                                     {"expireSecond", expiry},
                                     {"queryLoginByQrUrl", "https://" + host + WebApiModel::QueryLoginPath},
                                     {"topic", "loginQrcode"}}}}));
}

void CloudServer::blockQuery(QSslSocket* socket, const HttpRequest& request)
{
    QJsonObject body;
    const QJsonObject refused = checkLogInBody(request, body);
    if (!refused.isEmpty()) {
        reply(socket, 200, json(refused));
        return;
    }
    const QString token = body.value("token").toString();
    auto it = m_qrCodes.find(token);
    // A token that was never issued or has already been used, or a topic other than loginQrcode,
    // gets code 2003.
    if (it == m_qrCodes.end() || body.value("topic").toString() != QLatin1String("loginQrcode")) {
        reply(socket, 200, json({{"code", 2003}, {"msg", "unknown qrcode"}}));
        return;
    }
    // Confirmation is checked before expiry, so a code confirmed late still succeeds. Erasing it
    // lets each code log in only once.
    if (it->second.confirmed) {
        reply(socket, 200, json({{"code", 0}, {"msg", "success"}, {"data", it->second.account}}));
        m_qrCodes.erase(it);
        return;
    }
    if (it->second.expiresAt < QDateTime::currentDateTimeUtc()) {
        reply(socket, 200, json({{"code", 2002}, {"msg", "qrcode expired"}}));
        return;
    }
    // The socket stays open without an answer until confirm or the timer reaches releaseHeld, at
    // most holdMs later.
    m_held.append({socket, token, QDateTime::currentDateTimeUtc().addMSecs(m_options.holdMs)});
}

void CloudServer::confirm(const QString& token, const QJsonObject& overrides)
{
    auto it = m_qrCodes.find(token);
    if (it == m_qrCodes.end())
        return;
    // accessId comes from the overrides when given, otherwise from the configured account. The
    // derived terminalId and userId follow it.
    const QString id = overrides.value("accessId").toString(m_options.accountId);
    QJsonObject account{{"accessToken", randomHex(24)},
                        {"expireTime", QString::number(QDateTime::currentSecsSinceEpoch() + 30 * 24 * 3600)},
                        {"accessId", id},
                        {"terminalId", "term-" + id},
                        {"headUrl", "https://example.invalid/head/" + id + ".png"},
                        {"nick", "demo user"},
                        {"userId", "u" + id},
                        {"sessionId", randomHex(16)},
                        {"vcode1", randomHex(4)},
                        {"vcode2", randomHex(4)}};
    // Any override replaces the generated value of the same name, and any new name is added.
    for (auto o = overrides.begin(); o != overrides.end(); ++o)
        account.insert(o.key(), o.value());
    it->second.confirmed = true;
    it->second.account = account;
    printLine("CONFIRMED " + token.toLatin1());
    // Held queries on this code are answered now rather than at the next 100 ms sweep.
    releaseHeld();
}

// Answers the held queries whose code was confirmed or whose wait is over.
void CloudServer::releaseHeld()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The index advances only for entries that stay. Removing an entry shifts the next one into
    // slot i.
    for (int i = 0; i < m_held.size();) {
        Held& held = m_held[i];
        // A connection that is gone or closed is dropped without an answer.
        if (!held.socket || held.socket->state() != QAbstractSocket::ConnectedState) {
            m_held.removeAt(i);
            continue;
        }
        auto it = m_qrCodes.find(held.token);
        // A confirmed code wins over an ended wait. After /control/reset the token is unknown, so
        // held queries get 2001 once their time is over.
        if (it != m_qrCodes.end() && it->second.confirmed) {
            reply(held.socket, 200, json({{"code", 0}, {"msg", "success"}, {"data", it->second.account}}));
            m_qrCodes.erase(it);
        } else if (held.until <= now) {
            reply(held.socket, 200, json({{"code", 2001}, {"msg", "not confirmed in time"}}));
        } else {
            ++i;
            continue;
        }
        m_held.removeAt(i);
    }
}

void CloudServer::queryVersion(QSslSocket* socket, const HttpRequest& request)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    // The body must be a JSON object, though nothing in it is read.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        reply(socket, 200, json({{"code", 1000}, {"msg", "body is not a JSON object"}}));
        return;
    }
    const QString host = QString::fromLatin1(hostOf(request));
    reply(socket, 200,
          json({{"code", 0},
                {"msg", "success"},
                {"data", QJsonObject{{"downUrl", "https://" + host + "/download/install.exe"},
                                     {"version", m_options.version},
                                     {"upgDescs", "Local test cloud build " + m_options.version}}}}));
}

// POST /control/confirm  {"token": optional, any account member to override}
// POST /control/script   {"path", "status", "body", "mode", "count", "padBytes",
//                         "location"}
//                        ("@PAD@" in body becomes padBytes letters "x";
//                        mode "slow" sends the body in ten pieces 50 ms apart,
//                        "declare" announces padBytes bytes and sends none,
//                        "endless" sends the body and then letters without
//                        end)
// POST /control/qrcode   {"expireSecond": any JSON value, "tokenLength"}
//                        (the codes issued from now on: "expireSecond"
//                        answered as given, tokens of tokenLength characters)
// POST /control/reset    forget scripts, QR codes and /control/qrcode
void CloudServer::control(QSslSocket* socket, const HttpRequest& request)
{
    const QString path = QString::fromLatin1(request.path());
    // A body that is not a JSON object gives an empty object, so every argument below takes its
    // default.
    const QJsonObject args = QJsonDocument::fromJson(request.body).object();
    if (path == QLatin1String("/control/confirm")) {
        // Without a token, the code issued last is confirmed.
        const QString token = args.value("token").toString(m_lastToken);
        if (m_qrCodes.find(token) == m_qrCodes.end()) {
            reply(socket, 404, json({{"code", 1}, {"msg", "no such qrcode"}}));
            return;
        }
        QJsonObject overrides = args;
        overrides.remove("token");
        confirm(token, overrides);
        reply(socket, 200, json({{"code", 0}, {"token", token}}));
    } else if (path == QLatin1String("/control/script")) {
        Scripted s;
        s.mode = args.value("mode").toString(QStringLiteral("normal"));
        s.status = args.value("status").toInt(200);
        s.body = args.value("body").toString().toUtf8();
        s.location = args.value("location").toString().toUtf8();
        s.padBytes = args.value("padBytes").toInt(0);
        // Queues count copies of the same answer, at least one. For example, count 3 answers the
        // next three requests to the path with it.
        const int count = qMax(1, args.value("count").toInt(1));
        for (int i = 0; i < count; ++i)
            m_scripts[args.value("path").toString()].append(s);
        reply(socket, 200, json({{"code", 0}}));
    } else if (path == QLatin1String("/control/qrcode")) {
        m_issueExpiry = args.value("expireSecond");
        // A negative length becomes 0, which restores the default 32-character tokens.
        m_issueTokenLength = qMax(0, args.value("tokenLength").toInt(0));
        reply(socket, 200, json({{"code", 0}}));
    } else if (path == QLatin1String("/control/reset")) {
        // Resetting to Undefined makes genLoginQrcode fall back to the configured expiry again.
        m_issueExpiry = QJsonValue(QJsonValue::Undefined);
        m_issueTokenLength = 0;
        m_scripts.clear();
        m_qrCodes.clear();
        m_lastToken.clear();
        reply(socket, 200, json({{"code", 0}}));
    } else {
        reply(socket, 404, json({{"code", 404}, {"msg", "not found"}}));
    }
}

// The body in ten pieces 50 ms apart, so that a client sees it arrive bit by bit.
void CloudServer::replySlowly(QSslSocket* socket, int status, const QByteArray& body)
{
    socket->write(responseHead(status, "application/octet-stream", body.size()));
    const int pieces = 10;
    // The piece size is rounded up: 95 bytes give ten pieces of 10, the last of 5. A 3-byte body
    // gives pieces of 1, so pieces four to ten are empty.
    const int pieceSize = (body.size() + pieces - 1) / pieces;
    QPointer<QSslSocket> guarded(socket);
    for (int i = 0; i < pieces; ++i) {
        const QByteArray piece = body.mid(i * pieceSize, pieceSize);
        // Pieces leave 50 to 500 ms after the head. The QPointer skips writes to a socket already
        // deleted, and the last piece closes the connection.
        QTimer::singleShot(50 * (i + 1), this, [guarded, piece, last = i == pieces - 1]() {
            if (!guarded || guarded->state() != QAbstractSocket::ConnectedState)
                return;
            guarded->write(piece);
            if (last)
                guarded->disconnectFromHost();
        });
    }
}

void CloudServer::reply(QSslSocket* socket, int status, const QByteArray& body, const QByteArray& contentType,
                        const QByteArray& location)
{
    // The body is captured by value, so the caller's array need not outlive the answer.
    replyInPieces(socket, status, contentType, location, body.size(),
                  [body](qint64 from, qint64 size) { return body.mid(int(from), int(size)); });
}

// The head at once, then the body as the client takes it: written whole, a
// large body is encrypted to its end before the head leaves, which on a busy
// machine takes longer than a client waits for a head. When the connection
// ends, an "ANSWER" line tells how much of the body was handed to it.
void CloudServer::replyInPieces(QSslSocket* socket, int status, const QByteArray& contentType,
                                const QByteArray& location, qint64 bodyBytes,
                                const std::function<QByteArray(qint64, qint64)>& piece)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(responseHead(status, contentType, bodyBytes, location));
    const qint64 pieceBytes = 64 * 1024;
    // Shared, so every later call of feed and the ANSWER handler see the same count and closing
    // flag.
    auto sent = std::make_shared<qint64>(0);
    auto closing = std::make_shared<bool>(false);
    auto feed = [socket, piece, bodyBytes, sent, closing, pieceBytes] {
        // Fills the socket until 256 KiB are queued in plain and encrypted bytes together. The
        // signals below call feed again as the queue drains.
        while (*sent < bodyBytes && socket->bytesToWrite() + socket->encryptedBytesToWrite() < 4 * pieceBytes) {
            socket->write(piece(*sent, qMin(pieceBytes, bodyBytes - *sent)));
            *sent += qMin(pieceBytes, bodyBytes - *sent);
        }
        // Closes only once, after the last piece is queued. With a zero-length body, this happens
        // on the first call.
        if (*sent == bodyBytes && !*closing) {
            *closing = true;
            socket->disconnectFromHost(); // after the buffered bytes are sent
        }
    };
    const QString path = socket->property(kPathProperty).toString();
    // sentBytes counts what was handed to the socket, not what the client received. A client that
    // cuts early leaves it below bodyBytes.
    connect(socket, &QSslSocket::disconnected, socket, [sent, path, bodyBytes] {
        printLine("ANSWER " + json({{"path", path}, {"bodyBytes", bodyBytes}, {"sentBytes", *sent}}));
    });
    connect(socket, &QSslSocket::bytesWritten, socket, feed);
    connect(socket, &QSslSocket::encryptedBytesWritten, socket, feed);
    feed();
}

qint64 CloudServer::Scripted::bodyBytes() const
{
    qint64 bytes = body.size();
    // Each marker is counted as padBytes letters instead of its own 5 characters. {"a":"@PAD@"}
    // with padBytes 100 is 13 + 95 = 108 bytes. With padBytes 0 or less, markers stay literal.
    for (int at = body.indexOf("@PAD@"); padBytes > 0 && at >= 0; at = body.indexOf("@PAD@", at + 5))
        bytes += qint64(padBytes) - 5;
    return bytes;
}

// Builds only the requested window of the padded body, never the whole body. Text and padding
// parts are laid end to end, and take clips each part to the span from from to from + size.
QByteArray CloudServer::Scripted::bodyPiece(qint64 from, qint64 size) const
{
    if (padBytes <= 0)
        return body.mid(int(from), int(size));
    QByteArray out;
    qint64 start = 0; // where the current part begins in the whole body
    const auto take = [&](qint64 length, const std::function<QByteArray(qint64, qint64)>& bytes) {
        const qint64 lo = qMax(from, start);
        const qint64 hi = qMin(from + size, start + length);
        if (lo < hi)
            out += bytes(lo - start, hi - lo);
        start += length;
    };
    int at = 0;
    for (;;) {
        const int mark = body.indexOf("@PAD@", at);
        const QByteArray text = body.mid(at, mark < 0 ? -1 : mark - at);
        take(text.size(), [&text](qint64 offset, qint64 n) { return text.mid(int(offset), int(n)); });
        if (mark < 0)
            break;
        // Example: body "ab@PAD@c" with padBytes 3 is "abxxxc" in full. Asking from 1 for 3 bytes
        // takes "b" from the text, then "xx" from the padding, and nothing from "c", giving "bxx".
        take(padBytes, [](qint64, qint64 n) { return QByteArray(int(n), 'x'); });
        at = mark + 5;
    }
    return out;
}
