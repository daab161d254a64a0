#include "app/QtSingleApplication.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace {
// Where the lock and the socket live: the user's private runtime folder when
// there is one, else the temporary folder (names then carry the user id).
QString instanceFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    return QDir::tempPath();
}

// A peer that connects but neither sends nor closes is dropped after this.
const int kPeerTimeoutMs = 5000;
} // namespace

QtSingleApplication::QtSingleApplication(const QString& appId, int& argc, char** argv)
    : QApplication(argc, argv)
    , m_appId(appId)
{
    const QByteArray hash = QCryptographicHash::hash(appId.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    const QString base = instanceFolder() + QString("/qtsingleapp-%1-%2").arg(QString::fromLatin1(hash)).arg(getuid());
    m_lockPath = base + ".lock";
    m_serverName = base + ".sock";
}

QtSingleApplication::~QtSingleApplication()
{
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

bool QtSingleApplication::isRunning()
{
    if (m_checked)
        return m_running;
    m_checked = true;

    m_lock.reset(new QLockFile(m_lockPath));
    // Only a lock whose owner process is gone counts as stale, however old.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            m_lock.reset();
            m_running = true;
            return true;
        }
        // The lock cannot be made at all (folder not writable, ...): nobody
        // else holds it either, so run rather than refuse to start forever.
        qWarning("QtSingleApplication: cannot create %s (error %d)", qUtf8Printable(m_lockPath),
                 int(m_lock->error()));
        m_lock.reset();
        m_running = false;
        return false;
    }

    // We own the lock, so a socket file left by a crashed instance is ours to remove.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverName))
        qWarning("QtSingleApplication: cannot listen on %s: %s", qUtf8Printable(m_serverName),
                 qUtf8Printable(m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, &QtSingleApplication::onNewConnection);
    m_running = false;
    return false;
}

bool QtSingleApplication::sendMessage(const QString& message, int timeoutMs)
{
    if (!isRunning())
        return false;
    const QByteArray data = message.toUtf8();
    if (data.size() > MaxMessageBytes)
        return false;

    QLocalSocket socket;
    socket.connectToServer(m_serverName, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(data);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

void QtSingleApplication::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [socket, buffer]() {
            buffer->append(socket->readAll());
            if (buffer->size() > MaxMessageBytes)
                socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer]() {
            buffer->append(socket->readAll());
            if (!buffer->isEmpty() && buffer->size() <= MaxMessageBytes)
                emit messageReceived(QString::fromUtf8(*buffer));
            buffer->clear();
            socket->deleteLater();
        });
        QTimer::singleShot(kPeerTimeoutMs, socket, [socket]() { socket->abort(); });
    }
}
