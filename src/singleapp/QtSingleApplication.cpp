#include "singleapp/QtSingleApplication.h"

#include "singleapp/LocalMessageServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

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
        qWarning("QtSingleApplication: cannot create %s (error %d)", qUtf8Printable(m_lockPath), int(m_lock->error()));
        m_lock.reset();
        m_running = false;
        return false;
    }

    // We own the lock, so a socket file left by a crashed instance is ours to
    // replace.
    m_server = new LocalMessageServer(this);
    if (!m_server->listen(m_serverName))
        qWarning("QtSingleApplication: cannot listen on %s: %s", qUtf8Printable(m_serverName),
                 qUtf8Printable(m_server->errorString()));
    connect(m_server, &LocalMessageServer::messageReceived, this,
            [this](const QByteArray& message) { emit messageReceived(QString::fromUtf8(message)); });
    m_running = false;
    return false;
}

void QtSingleApplication::setPeerTimeoutMs(int ms)
{
    if (m_server)
        m_server->setPeerTimeoutMs(ms);
}

bool QtSingleApplication::sendMessage(const QString& message, int timeoutMs)
{
    if (!isRunning())
        return false;
    return LocalMessageServer::send(m_serverName, message.toUtf8(), timeoutMs);
}
