#ifndef CLOUDSERVER_H
#define CLOUDSERVER_H

#include "HttpRequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QSslSocket>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <map>
#include <string>

// Plays the cloud API on a loopback port over HTTPS: QR log-in with signature
// checks, a version query, an installer download and a feedback page, plus
// control requests through which a test (or a person at a demo) confirms a
// log-in as the phone app would and scripts unusual answers.
class CloudServer : public QTcpServer
{
    Q_OBJECT
public:
    struct Options
    {
        QString certFile;
        QString keyFile;
        QString version = QStringLiteral("1.0.0.4");
        QString installerFile;   // empty: a small generated file
        int holdMs = 50000;      // longest wait of a confirmation query
        int expireSeconds = 120; // validity of a QR code
        QString appToken;        // expected in log-in bodies
        QString accountId = QStringLiteral("100000123");
        bool autoConfirm = false; // confirm every QR code at once (demo)
    };

    explicit CloudServer(const Options& options, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    struct Scripted
    {
        // "normal", "hang" (never answer), "close" (close without answer),
        // "slow" (the body in pieces), "declare" (announce padBytes bytes,
        // send none), "endless"
        QString mode;
        int status = 200;
        QByteArray body;     // "@PAD@" stands for padBytes letters "x"
        QByteArray location; // sent as a Location header when not empty
        int padBytes = 0;

        qint64 bodyBytes() const;
        // Bytes from..from+size of the body with its padding, made when sent:
        // a padding of many MiB never lies in memory whole.
        QByteArray bodyPiece(qint64 from, qint64 size) const;
    };
    struct QrCode
    {
        QDateTime expiresAt;
        bool confirmed = false;
        QJsonObject account;
    };
    struct Held
    {
        QPointer<QSslSocket> socket;
        QString token;
        QDateTime until;
    };

    void onReadyRead(QSslSocket* socket);
    void handle(QSslSocket* socket, const HttpRequest& request);
    void record(const HttpRequest& request, const QString& signatureState);
    QString checkSignature(const HttpRequest& request) const;
    QJsonObject checkLogInBody(const HttpRequest& request, QJsonObject& body) const;

    void genLoginQrcode(QSslSocket* socket, const HttpRequest& request);
    void blockQuery(QSslSocket* socket, const HttpRequest& request);
    void queryVersion(QSslSocket* socket, const HttpRequest& request);
    void control(QSslSocket* socket, const HttpRequest& request);
    void confirm(const QString& token, const QJsonObject& overrides);
    void releaseHeld();
    void streamEndlessly(QSslSocket* socket, int status, const QByteArray& body);

    void reply(QSslSocket* socket, int status, const QByteArray& body,
               const QByteArray& contentType = "application/json; charset=utf-8",
               const QByteArray& location = QByteArray());
    // An answer of bodyBytes bytes, piece(from, size) giving them as they are sent.
    void replyInPieces(QSslSocket* socket, int status, const QByteArray& contentType, const QByteArray& location,
                       qint64 bodyBytes, const std::function<QByteArray(qint64 from, qint64 size)>& piece);
    void replySlowly(QSslSocket* socket, int status, const QByteArray& body);
    static QByteArray json(const QJsonObject& obj);
    QByteArray hostOf(const HttpRequest& request) const;

    Options m_options;
    std::string m_anonymousId;
    std::string m_anonymousKey;
    QHash<QSslSocket*, QByteArray> m_buffers;
    QHash<QString, QList<Scripted>> m_scripts; // by path, answered in order
    std::map<QString, QrCode> m_qrCodes;
    QString m_lastToken;
    QList<Held> m_held;
    // How the codes issued from now on look (/control/qrcode): the
    // "expireSecond" value as given (undefined: the option's) and the token's
    // length (0: 32 hexadecimal digits).
    QJsonValue m_issueExpiry = QJsonValue(QJsonValue::Undefined);
    int m_issueTokenLength = 0;
};

#endif // CLOUDSERVER_H
