#ifndef QTSINGLEAPPLICATION_H
#define QTSINGLEAPPLICATION_H

#include <QApplication>
#include <QString>

#include <memory>

class LocalMessageServer;
class QLockFile;

// A QApplication that knows whether another instance with the same id runs
// for the same user. The first instance holds a lock file and listens on a
// local socket (LocalMessageServer); a later one can send it a text message,
// which is passed on only when it arrived whole. A lock left behind by a
// crashed instance is taken over.
class QtSingleApplication : public QApplication
{
    Q_OBJECT
public:
    QtSingleApplication(const QString& appId, int& argc, char** argv);
    ~QtSingleApplication() override;

    bool isRunning();
    bool sendMessage(const QString& message, int timeoutMs = 5000);

    QString id() const { return m_appId; }

    // How long a connected peer may take to send its message; tests shorten
    // it. Takes effect for peers that connect afterwards.
    void setPeerTimeoutMs(int ms);

signals:
    void messageReceived(const QString& message);

private:
    QString m_appId;
    QString m_lockPath;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    LocalMessageServer* m_server = nullptr;
    bool m_checked = false;
    bool m_running = false;
};

#endif // QTSINGLEAPPLICATION_H
