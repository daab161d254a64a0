#ifndef LOCALMESSAGESERVER_H
#define LOCALMESSAGESERVER_H

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

class QLocalSocket;
class QSocketNotifier;

// The first instance's end of the single-instance socket: a Unix socket that
// only the user can reach. A peer connects, sends one framed message (its
// length as 4 bytes, big-endian, then the bytes) and closes; only a message
// that arrived whole is passed on. At most MaxPeers peers are served at once,
// the others wait in the socket's backlog; a peer that does not finish within
// the peer time-out is dropped. An accept that fails (no descriptors left,
// ...) is tried again later: the server keeps listening.
class LocalMessageServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxMessageBytes = 64 * 1024;
    static constexpr int MaxPeers = 8;
    static constexpr int DefaultPeerTimeoutMs = 5000;
    static constexpr int AcceptRetryMs = 200;

    explicit LocalMessageServer(QObject* parent = nullptr);
    ~LocalMessageServer() override;

    // Listens on path, replacing a socket file left there; the caller makes
    // sure that no other instance uses it.
    bool listen(const QString& path);
    void close();
    bool isListening() const { return m_fd >= 0; }
    QString errorString() const { return m_error; }

    int peerCount() const { return m_peers.size(); }
    void setPeerTimeoutMs(int ms) { m_peerTimeoutMs = ms; }

    // Sends one framed message to the server on path; false when it could
    // not be connected to or written within timeoutMs.
    static bool send(const QString& path, const QByteArray& message, int timeoutMs);

signals:
    void messageReceived(const QByteArray& message);

private:
    void acceptPending();
    void adopt(int fd);
    void onPeerData(QLocalSocket* socket);
    void dropPeer(QLocalSocket* socket);
    void resumeAccepting();

    int m_fd = -1;
    QString m_path;
    QString m_error;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_retry;
    bool m_acceptFailing = false;
    int m_peerTimeoutMs = DefaultPeerTimeoutMs;
    // What each peer has sent so far.
    QHash<QLocalSocket*, QByteArray> m_peers;
};

#endif // LOCALMESSAGESERVER_H
