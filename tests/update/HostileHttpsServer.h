#ifndef HOSTILEHTTPSSERVER_H
#define HOSTILEHTTPSSERVER_H

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <functional>
#include <memory>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

// An HTTPS server in the test's own thread that answers every GET the way a
// broken or hostile server would. It uses the certificate of the local cloud,
// so the client trusts it exactly as it trusts the cloud.
class HostileHttpsServer : public QTcpServer
{
public:
    enum Behaviour {
        Whole,             // Content-Length and the whole body
        Chunked,           // chunked, ended by the last chunk
        Cut,               // Content-Length, half the body, TLS close
        GzipHalf,          // gzip whatever was asked, the first half of the stream
        NoLengthClose,     // no length, the body, TLS close
        NoLengthNoNotify,  // no length, the body, TCP close without TLS close
        NoLengthReset,     // no length, half the body, reset
        LengthReset,       // Content-Length, half the body, reset
        NoContent,         // 204
        Partial,           // 206 with an HTML page
        ChunkedUnfinished, // chunked without the last chunk, TLS close
        Stall,             // reads the request, never answers
        Silent,            // accepts the connection, never starts TLS
        HeadDrip,          // the head, one byte at a time, for ever
        BodyDrip,          // Content-Length, then one body byte at a time
        EndlessChunked,    // chunked, chunks without end
        HugeLength,        // announces far more than any installer
        Larger,            // the body twice, announced once
        Fast,              // a long body as fast as the client reads
        GzipChunked,       // Transfer-Encoding: gzip, chunked; the whole stream
        GzipLength,        // Transfer-Encoding: gzip with a Content-Length; the whole stream
        EndlessHead,       // a head that never ends, as fast as the client reads, up to the cap
        Late,              // Whole, after the delay
    };

    HostileHttpsServer(const QString& certFile, const QString& keyFile)
    {
        QFile cert(certFile);
        QFile key(keyFile);
        if (cert.open(QIODevice::ReadOnly))
            m_cert = QSslCertificate(&cert, QSsl::Pem);
        if (key.open(QIODevice::ReadOnly))
            m_key = QSslKey(&key, QSsl::Rsa, QSsl::Pem);
    }

    bool start() { return !m_cert.isNull() && !m_key.isNull() && listen(QHostAddress::LocalHost); }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/install.exe").arg(serverPort()); }

    void setBehaviour(Behaviour behaviour, const QByteArray& body)
    {
        m_behaviour = behaviour;
        m_body = body;
        m_requests.clear();
        m_cap = kDefaultCap;
        m_bytesSent = 0;
        m_held = false;
        m_stallAt = -1;
        m_onRelease.clear();
    }
    // What Fast sends as its body and EndlessHead at most as its head.
    void setCap(qint64 bytes) { m_cap = bytes; }
    // Fast announces its whole body but sends only this much of it, then
    // nothing more, the connection kept open.
    void setStallAt(qint64 bytes) { m_stallAt = bytes; }
    // Fast sends its first MiB, then waits for release().
    void hold() { m_held = true; }
    void release()
    {
        m_held = false;
        const QList<std::function<void()>> waiting = m_onRelease;
        m_onRelease.clear();
        for (const auto& resume : waiting)
            resume();
    }
    // How long Late keeps its answer back.
    void setDelayMs(int ms) { m_delayMs = ms; }
    // The heads of the requests answered since setBehaviour.
    QList<QByteArray> requests() const { return m_requests; }
    // Body (or endless head) bytes handed to TLS since setBehaviour.
    qint64 bytesSent() const { return m_bytesSent; }
    // A client has stopped reading: its receive window is closed.
    bool peerWindowClosed() const
    {
        for (const QSslSocket* socket : findChildren<QSslSocket*>()) {
            struct tcp_info info = {};
            socklen_t size = sizeof info;
            if (socket->state() == QAbstractSocket::ConnectedState
                && ::getsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) == 0
                && info.tcpi_snd_wnd == 0)
                return true;
        }
        return false;
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (m_behaviour == Silent) {
            auto* plain = new QTcpSocket(this);
            plain->setSocketDescriptor(descriptor);
            return;
        }
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_cert);
        socket->setPrivateKey(m_key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        auto* head = new QByteArray;
        QObject::connect(socket, &QObject::destroyed, [head]() { delete head; });
        QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, head]() {
            if (head->endsWith("\r\n\r\n"))
                return; // answered; the client sends nothing more we read
            *head += socket->readAll();
            const int end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            head->truncate(end + 4);
            m_requests.append(*head);
            answer(socket);
        });
        socket->startServerEncryption();
    }

private:
    static QByteArray statusLine(int status)
    {
        switch (status) {
        case 200:
            return "HTTP/1.1 200 OK\r\n";
        case 204:
            return "HTTP/1.1 204 No Content\r\n";
        case 206:
            return "HTTP/1.1 206 Partial Content\r\n";
        default:
            return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
        }
    }
    static QByteArray lengthHeader(qint64 length) { return "Content-Length: " + QByteArray::number(length) + "\r\n"; }
    static QByteArray chunk(const QByteArray& data)
    {
        return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
    }

    void send(QSslSocket* socket, const QByteArray& bodyPart)
    {
        m_bytesSent += bodyPart.size();
        socket->write(bodyPart);
    }

    // data as chunks of 4 KiB, without the last chunk.
    void sendChunks(QSslSocket* socket, const QByteArray& data)
    {
        for (int at = 0; at < data.size(); at += 4096)
            send(socket, chunk(data.mid(at, 4096)));
    }

    // Ends the connection once everything written has left Qt's buffers.
    enum class End { TlsClose, TcpClose, Reset };
    void endWhenWritten(QSslSocket* socket, End how)
    {
        QPointer<QSslSocket> guard(socket);
        auto* poll = new QTimer(socket);
        QObject::connect(poll, &QTimer::timeout, socket, [guard, how, poll]() {
            if (!guard || guard->bytesToWrite() > 0 || guard->encryptedBytesToWrite() > 0)
                return;
            poll->stop();
            const int fd = int(guard->socketDescriptor());
            if (how == End::TlsClose) {
                guard->disconnectFromHost(); // sends close_notify
            } else if (how == End::TcpClose) {
                ::shutdown(fd, SHUT_WR); // FIN, no close_notify
                QTimer::singleShot(200, guard, [guard]() {
                    if (guard)
                        guard->abort();
                });
            } else {
                const struct linger hard = {1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                guard->abort(); // the close sends a reset
            }
        });
        poll->start(10);
    }

    // Calls more() whenever the socket's queue runs low, until it returns false.
    void feed(QSslSocket* socket, std::function<bool()> more)
    {
        auto top = [socket, more]() {
            while (socket->state() == QAbstractSocket::ConnectedState && socket->encryptedBytesToWrite() < 256 * 1024
                   && socket->bytesToWrite() < 256 * 1024)
                if (!more())
                    return;
        };
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, top);
        top();
    }

    void drip(QSslSocket* socket, const QByteArray& bytes)
    {
        auto* timer = new QTimer(socket);
        auto at = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [this, socket, bytes, at]() {
            if (*at < bytes.size())
                socket->write(bytes.mid((*at)++, 1));
            else
                send(socket, "x");
        });
        timer->start(20);
    }

    void answer(QSslSocket* socket)
    {
        const QByteArray& body = m_body;
        const QByteArray half = body.left(body.size() / 2);
        const QByteArray type = "Content-Type: application/octet-stream\r\n";
        switch (m_behaviour) {
        case Whole:
            socket->write(statusLine(200) + type + lengthHeader(body.size()) + "\r\n");
            send(socket, body);
            break;
        case Chunked:
            socket->write(statusLine(200) + type + "Transfer-Encoding: chunked\r\n\r\n");
            sendChunks(socket, body);
            send(socket, "0\r\n\r\n");
            break;
        case Cut:
            socket->write(statusLine(200) + type + lengthHeader(body.size()) + "\r\n");
            send(socket, half);
            endWhenWritten(socket, End::TlsClose);
            break;
        case GzipHalf: {
            const QByteArray gz = gzip(body);
            const QByteArray cut = gz.left(gz.size() / 2);
            socket->write(statusLine(200) + type + "Content-Encoding: gzip\r\n" + lengthHeader(cut.size()) + "\r\n");
            send(socket, cut);
            break;
        }
        case NoLengthClose:
            socket->write(statusLine(200) + type + "Connection: close\r\n\r\n");
            send(socket, body);
            endWhenWritten(socket, End::TlsClose);
            break;
        case NoLengthNoNotify:
            socket->write(statusLine(200) + type + "Connection: close\r\n\r\n");
            send(socket, half);
            endWhenWritten(socket, End::TcpClose);
            break;
        case NoLengthReset:
            socket->write(statusLine(200) + type + "Connection: close\r\n\r\n");
            send(socket, half);
            endWhenWritten(socket, End::Reset);
            break;
        case LengthReset:
            socket->write(statusLine(200) + type + lengthHeader(body.size()) + "\r\n");
            send(socket, half);
            endWhenWritten(socket, End::Reset);
            break;
        case NoContent:
            socket->write(statusLine(204) + "\r\n");
            break;
        case Partial: {
            const QByteArray page = "<html><body>not the installer</body></html>";
            socket->write(statusLine(206) + "Content-Type: text/html\r\nContent-Range: bytes 0-"
                          + QByteArray::number(page.size() - 1) + "/" + QByteArray::number(body.size()) + "\r\n"
                          + lengthHeader(page.size()) + "\r\n");
            send(socket, page);
            break;
        }
        case ChunkedUnfinished:
            socket->write(statusLine(200) + type + "Transfer-Encoding: chunked\r\n\r\n");
            sendChunks(socket, half);
            endWhenWritten(socket, End::TlsClose);
            break;
        case Stall:
            break;
        case Silent:
            break;
        case HeadDrip:
            drip(socket, statusLine(200) + type + lengthHeader(body.size()) + "\r\n");
            break;
        case BodyDrip:
            socket->write(statusLine(200) + type + lengthHeader(qint64(body.size()) * 1000) + "\r\n");
            drip(socket, QByteArray());
            break;
        case EndlessChunked: {
            socket->write(statusLine(200) + type + "Transfer-Encoding: chunked\r\n\r\n");
            const QByteArray piece = chunk(QByteArray(64 * 1024, 'x'));
            feed(socket, [this, socket, piece]() {
                send(socket, piece);
                return true;
            });
            break;
        }
        case HugeLength:
            socket->write(statusLine(200) + type + lengthHeader(qint64(64) * 1024 * 1024 * 1024) + "\r\n");
            send(socket, body);
            break;
        case Larger:
            socket->write(statusLine(200) + type + lengthHeader(body.size()) + "\r\n");
            send(socket, body + body);
            endWhenWritten(socket, End::TlsClose);
            break;
        case GzipChunked: {
            const QByteArray gz = gzip(body);
            socket->write(statusLine(200) + type + "Transfer-Encoding: gzip, chunked\r\n\r\n");
            sendChunks(socket, gz);
            send(socket, "0\r\n\r\n");
            break;
        }
        case GzipLength: {
            const QByteArray gz = gzip(body);
            socket->write(statusLine(200) + type + "Transfer-Encoding: gzip\r\n" + lengthHeader(gz.size()) + "\r\n");
            send(socket, gz);
            endWhenWritten(socket, End::TlsClose);
            break;
        }
        case EndlessHead: {
            socket->write(statusLine(200) + type);
            const QByteArray line = "X-Pad: " + QByteArray(64 * 1024 - 9, 'x') + "\r\n";
            auto left = std::make_shared<qint64>(m_cap);
            feed(socket, [this, socket, line, left]() {
                if (*left <= 0)
                    return false; // then silent, the connection kept open
                *left -= line.size();
                send(socket, line);
                return true;
            });
            break;
        }
        case Late: {
            QPointer<QSslSocket> guard(socket);
            const QByteArray whole = statusLine(200) + type + lengthHeader(body.size()) + "\r\n" + body;
            QTimer::singleShot(m_delayMs, socket, [guard, whole]() {
                if (guard)
                    guard->write(whole);
            });
            break;
        }
        case Fast: {
            const qint64 total = m_cap;
            socket->write(statusLine(200) + type + lengthHeader(total) + "\r\n");
            const QByteArray piece(64 * 1024, 'x');
            // What is left to send, not counting what a stall keeps back.
            const qint64 kept = m_stallAt >= 0 ? total - qMin(total, m_stallAt) : 0;
            auto left = std::make_shared<qint64>(total - kept);
            // The next piece, the last one cut to what is left.
            auto sendPiece = [this, piece, left](QSslSocket* to) {
                const QByteArray part = piece.left(int(qMin<qint64>(piece.size(), *left)));
                *left -= part.size();
                send(to, part);
            };
            feed(socket, [this, socket, left, total, kept, sendPiece]() {
                if (*left <= 0)
                    return false;
                // Held after the first MiB: feeding goes on at release().
                if (m_held && *left <= total - kept - 1024 * 1024) {
                    QPointer<QSslSocket> guard(socket);
                    m_onRelease.append([guard, left, sendPiece]() {
                        while (guard && *left > 0 && guard->encryptedBytesToWrite() < 256 * 1024
                               && guard->bytesToWrite() < 256 * 1024)
                            sendPiece(guard);
                    });
                    return false;
                }
                sendPiece(socket);
                return true;
            });
            break;
        }
        }
    }

    static QByteArray gzip(const QByteArray& data)
    {
        QProcess gz;
        gz.start(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("-n")});
        gz.write(data);
        gz.closeWriteChannel();
        gz.waitForFinished(10000);
        return gz.readAllStandardOutput();
    }

    QSslCertificate m_cert;
    QSslKey m_key;
    Behaviour m_behaviour = Whole;
    QByteArray m_body;
    QList<QByteArray> m_requests;
    qint64 m_bytesSent = 0;
    static constexpr qint64 kDefaultCap = qint64(512) * 1024 * 1024;
    qint64 m_cap = kDefaultCap;
    int m_delayMs = 1000;
    bool m_held = false;
    qint64 m_stallAt = -1;
    QList<std::function<void()>> m_onRelease;
};

#endif // HOSTILEHTTPSSERVER_H
