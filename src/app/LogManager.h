#ifndef LOGMANAGER_H
#define LOGMANAGER_H

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QtGlobal>

#include <atomic>

// Takes over Qt's message handler: every message of every thread becomes one
// line in "<app folder>/log/log_<yyyyMMdd_hhmmss>.log". The handler only
// formats and queues; the writer thread appends, starts a new file past
// 10 MiB and every 10 s keeps at most ten older log files (the oldest by name
// go first). At stop() or destruction everything queued is written before the
// file closes.
class LogManager : public QThread
{
    Q_OBJECT
public:
    static LogManager* instance();

    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg);
    static void collectLogFiles(QDir dir, QStringList nameFilters, QString exclude, QSet<QString>& found);

    static constexpr qint64 MaxFileBytes = 10485760;
    static constexpr int PruneIntervalMs = 10000;
    static constexpr int KeptLogFiles = 10;

    // The program's logger is instance(); tests build their own with another
    // folder and pruning interval. Only one logger may exist at a time.
    explicit LogManager(const QString& logDir, int pruneIntervalMs = PruneIntervalMs);
    ~LogManager() override;

    // Withdraws the handler (later messages go to Qt's default output only),
    // ends the writer once it has written everything queued, and closes the
    // file. A pruning pass under way ends where it is. Later calls do nothing.
    void stop();

    QString currentFilePath() const;

signals:
    void newLog(int msgType, QString log);

protected:
    void run() override;

private:
    // Writes and flushes every pending line; false when there was none.
    bool writePending();
    void writeLine(const QString& line);
    void prune();

    QtMessageHandler previousHandler = nullptr;
    QFile file;
    QString logDir;
    QMutex mutex;
    QStringList pending;
    QElapsedTimer timer;
    QString currentFile;

    int m_pruneIntervalMs;
    std::atomic<bool> m_stopped{false};
    mutable QMutex m_currentFileMutex; // currentFile is read by tests from outside the writer
};

#endif // LOGMANAGER_H
