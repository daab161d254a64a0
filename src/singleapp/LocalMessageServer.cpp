/*
 * Receives one message per connection on a Unix-domain socket at a path and emits it, and can send
 * such a message from another process. A frame is a 4-byte big-endian length followed by that many
 * bytes. listen binds a non-blocking socket that a notifier watches, and acceptPending adopts
 * connections as QLocalSocket peers, each with a buffer in m_peers and a timeout. A whole frame is
 * emitted and its peer dropped. Accepting pauses at MaxPeers or while accept fails, and resumes
 * through dropPeer or m_retry.
 */
#include "singleapp/LocalMessageServer.h"

#include <QDebug>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const int kHeaderBytes = 4;
const int kBacklog = 64;

// A 3-byte message becomes 00 00 00 03 followed by its bytes.
QByteArray frame(const QByteArray& message)
{
    QByteArray out(kHeaderBytes, '\0');
    qToBigEndian<quint32>(quint32(message.size()), reinterpret_cast<uchar*>(out.data()));
    return out + message;
}

} // namespace

LocalMessageServer::LocalMessageServer(QObject* parent)
    : QObject(parent)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &LocalMessageServer::resumeAccepting);
}

LocalMessageServer::~LocalMessageServer()
{
    close();
}

bool LocalMessageServer::listen(const QString& path)
{
    close();
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for a terminating NUL, which the zeroed address already supplies, hence
    // the >=.
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof(address.sun_path)) {
        m_error = QStringLiteral("socket path too long: %1").arg(path);
        return false;
    }
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::unlink(encoded.constData());
    // The file left at the path is removed first so that bind can create it. Access is then
    // limited to the owner's read and write. Any failing step closes the descriptor and removes
    // the file again.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
        || ::chmod(encoded.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, kBacklog) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        ::unlink(encoded.constData());
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_error.clear();
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LocalMessageServer::acceptPending);
    return true;
}

void LocalMessageServer::close()
{
    m_retry.stop();
    // No more accepting while the peers go.
    delete m_notifier;
    m_notifier = nullptr;
    // The keys are copied because dropPeer removes entries from m_peers.
    const QList<QLocalSocket*> peers = m_peers.keys();
    for (QLocalSocket* socket : peers)
        dropPeer(socket);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(QFile::encodeName(m_path).constData());
    }
}

void LocalMessageServer::acceptPending()
{
    // Takes connections until accept would block, stopping early once MaxPeers peers are open.
    while (m_fd >= 0 && m_peers.size() < MaxPeers) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            m_acceptFailing = false;
            adopt(fd);
            continue;
        }
        const int error = errno;
        // Interrupted calls and connections that were aborted before being taken are retried at
        // once.
        if (error == EINTR || error == ECONNABORTED)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        // Out of descriptors or memory: the connection stays in the backlog
        // and is taken once there is room again.
        if (!m_acceptFailing)
            qWarning("%s: accept failed: %s\n", "LocalMessageServer", std::strerror(error));
        // The flag limits a run of failures to one warning. The notifier stays off until the retry
        // timer fires.
        m_acceptFailing = true;
        m_notifier->setEnabled(false);
        m_retry.start(AcceptRetryMs);
        return;
    }
    // Enough peers at once: the next ones wait in the backlog.
    if (m_notifier && m_peers.size() >= MaxPeers)
        m_notifier->setEnabled(false);
}

void LocalMessageServer::resumeAccepting()
{
    // Does nothing after close, or while a retry is still pending.
    if (!m_notifier || m_retry.isActive())
        return;
    m_notifier->setEnabled(true);
    acceptPending();
}

void LocalMessageServer::adopt(int fd)
{
    auto* socket = new QLocalSocket(this);
    // Peers are only read from. A descriptor that cannot be adopted is closed here, since nothing
    // else owns it.
    if (!socket->setSocketDescriptor(fd, QLocalSocket::ConnectedState, QIODevice::ReadOnly)) {
        ::close(fd);
        delete socket;
        return;
    }
    m_peers.insert(socket, QByteArray());
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onPeerData(socket); });
    // On disconnect the last bytes are read once more before the peer goes, so a client that
    // writes and closes at once still delivers its message.
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        onPeerData(socket);
        dropPeer(socket);
    });
    // A peer that never completes its frame is dropped after m_peerTimeoutMs. With the socket as
    // context, the timer dies with it.
    QTimer::singleShot(m_peerTimeoutMs, socket, [this, socket] { dropPeer(socket); });
}

void LocalMessageServer::onPeerData(QLocalSocket* socket)
{
    auto it = m_peers.find(socket);
    if (it == m_peers.end())
        return;
    QByteArray& buffer = it.value();
    buffer += socket->readAll();
    if (buffer.size() < kHeaderBytes)
        return;
    const quint32 length = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(buffer.constData()));
    const qint64 whole = qint64(kHeaderBytes) + qint64(length);
    // A zero, oversized or overlong frame drops the peer. With a header of 5, a 9-byte buffer is
    // complete, 7 bytes wait for more, and 10 bytes are dropped.
    if (length == 0 || length > quint32(MaxMessageBytes) || buffer.size() > whole) {
        dropPeer(socket);
        return;
    }
    if (buffer.size() < whole)
        return;
    // Dropped before the signal, so this peer is not read again.
    const QByteArray message = buffer.mid(kHeaderBytes);
    dropPeer(socket);
    emit messageReceived(message);
}

void LocalMessageServer::dropPeer(QLocalSocket* socket)
{
    if (!m_peers.remove(socket))
        return;
    // Disconnecting first stops the lambdas above from reaching this peer again. deleteLater is
    // used because this can run inside the socket's own signal.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    // A notifier paused at MaxPeers is turned back on now that a slot is free, unless an accept
    // failure is still waiting for its retry.
    if (m_notifier && !m_retry.isActive() && !m_notifier->isEnabled()) {
        m_notifier->setEnabled(true);
        acceptPending();
    }
}

bool LocalMessageServer::send(const QString& path, const QByteArray& message, int timeoutMs)
{
    // Empty and oversized messages are refused up front, since the server would drop them.
    if (message.isEmpty() || message.size() > MaxMessageBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(frame(message));
    // Blocks until every framed byte is written, or returns false once a wait times out.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}
