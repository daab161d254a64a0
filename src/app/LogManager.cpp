#include "app/LogManager.h"

#include "platform/AppPaths.h"
#include "platform/ThreadSignalStack.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace {
// The logger that owns Qt's message handler; null before it is built and once
// its destruction has begun, so a late message never reaches it.
std::atomic<LogManager*> g_active{nullptr};
std::atomic<QtMessageHandler> g_previous{nullptr};
// Handlers running right now. The destructor waits for those that may have
// seen the logger before it was withdrawn; all three are trivially
// destructible, so they outlive every other static object.
std::atomic<int> g_inHandler{0};

QString levelTag(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("[Debug]");
    case QtWarningMsg:
        return QStringLiteral("[Warning]");
    case QtCriticalMsg:
        return QStringLiteral("[Critical]");
    case QtFatalMsg:
        return QStringLiteral("[Fatal]");
    case QtInfoMsg:
        return QStringLiteral("[Info]");
    }
    return QStringLiteral("[Unknown]");
}

const char* colourSequence(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "\x1b[32m";
    case QtWarningMsg:
        return "\x1b[33m";
    case QtCriticalMsg:
        return "\x1b[0;37;40m";
    case QtFatalMsg:
        return "\x1b[0;31;40m";
    case QtInfoMsg:
        return "\x1b[34m";
    }
    return "\x1b[0m";
}
} // namespace

LogManager* LogManager::instance()
{
    static LogManager logger(appDirPath() + "/log");
    return &logger;
}

LogManager::LogManager(const QString& dir, int pruneIntervalMs)
    : QThread(nullptr)
    , logDir(QDir::cleanPath(QDir(dir).absolutePath()))
    , m_pruneIntervalMs(pruneIntervalMs)
{
    if (!QDir(logDir).exists())
        QDir().mkpath(logDir);
    // The timer is the writer's; it is started before the writer can read it.
    timer.start();
    start(QThread::InheritPriority);
    g_active.store(this);
    previousHandler = qInstallMessageHandler(&LogManager::messageHandler);
    g_previous.store(previousHandler);
}

LogManager::~LogManager()
{
    stop();
}

void LogManager::stop()
{
    if (m_stopped.exchange(true))
        return;
    // From here on messages go straight to Qt's default output; a handler
    // that picked up this logger before finishes its append first.
    LogManager* self = this;
    g_active.compare_exchange_strong(self, nullptr);
    while (g_inHandler.load() != 0)
        QThread::yieldCurrentThread();
    // The writer writes what is still pending before it ends.
    requestInterruption();
    wait();
    file.close();
    qInstallMessageHandler(nullptr);
}

QString LogManager::currentFilePath() const
{
    QMutexLocker locker(&m_currentFileMutex);
    return currentFile;
}

void LogManager::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    // Counted before the logger is looked at, so that the destructor either
    // sees this handler or this handler sees no logger.
    g_inHandler.fetch_add(1);
    struct Leave
    {
        ~Leave() { g_inHandler.fetch_sub(1); }
    } leave;

    LogManager* logger = g_active.load();
    if (!logger) {
        if (QtMessageHandler previous = g_previous.load())
            previous(type, context, msg);
        return;
    }

    QString line = levelTag(type) + QDateTime::currentDateTime().toString("[yyyy-MM-dd hh:mm:ss]") + msg;
    if (!msg.endsWith('\n'))
        line += '\n';

    {
        QMutexLocker locker(&logger->mutex);
        logger->pending.append(line);
    }

    if (logger->previousHandler)
        logger->previousHandler(type, context, line + QString::fromLatin1(colourSequence(type)));
}

void LogManager::run()
{
    ThreadSignalStack signalStack;
    for (;;) {
        // Read before the batch is taken: once it is set, no handler appends
        // any more, so this batch is the last one.
        const bool stopping = isInterruptionRequested();
        if (!writePending() && !stopping)
            QThread::msleep(50);
        if (stopping)
            break;
        if (timer.elapsed() > m_pruneIntervalMs) {
            prune();
            timer.restart();
        }
    }
}

bool LogManager::writePending()
{
    QStringList taken;
    {
        QMutexLocker locker(&mutex);
        taken.swap(pending);
    }
    if (taken.isEmpty())
        return false;
    for (const QString& line : qAsConst(taken))
        writeLine(line);
    // Hand the batch to the system now, so that what was logged is in the
    // file even if the process dies before the next line.
    if (file.isOpen())
        file.flush();
    return true;
}

void LogManager::writeLine(const QString& line)
{
    if (file.isOpen() && file.size() > MaxFileBytes)
        file.close();
    if (!file.isOpen()) {
        const QString path = logDir
                             + QString("/log_%1.log").arg(QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss"));
        {
            QMutexLocker locker(&m_currentFileMutex);
            currentFile = path;
        }
        file.setFileName(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            emit newLog(1, QString("Open log file error:") + file.errorString() + file.fileName());
            return;
        }
    }
    const QByteArray bytes = line.toUtf8();
    // Written as a C string: a NUL inside the message ends the line there.
    file.write(bytes.constData(), qstrlen(bytes.constData()));
}

void LogManager::prune()
{
    // A stop does not wait for a pass over a large folder: each step below
    // ends early once one is asked for, and whatever is left waits for the
    // next start.
    QSet<QString> found;
    collectLogFiles(QDir(logDir), QStringList() << "*.log", currentFilePath(), found);
    if (isInterruptionRequested())
        return;
    // Oldest first: the names carry the time they were opened at, whatever
    // folder they lie in. Each name is taken once, not in every comparison.
    std::vector<std::pair<QString, QString>> candidates;
    candidates.reserve(size_t(found.size()));
    for (const QString& path : qAsConst(found))
        candidates.emplace_back(QFileInfo(path).fileName(), path);
    std::sort(candidates.begin(), candidates.end());
    const int excess = int(candidates.size()) - KeptLogFiles;
    for (int i = 0; i < excess && !isInterruptionRequested(); ++i) {
        const QString& path = candidates.at(size_t(i)).second;
        if (!QFileInfo(path).isFile())
            continue;
        qDebug("%s: remove file=%s\n", "LogManager::run", qUtf8Printable(path));
        QFile::remove(path);
    }
}

void LogManager::collectLogFiles(QDir dir, QStringList nameFilters, QString exclude, QSet<QString>& found)
{
    // Entry by entry, with the names matched here as the listing would match
    // them: a listing given the name filters reads a whole folder of names
    // that do not match in one call, which a stop could not cut short.
    QVector<QRegularExpression> patterns;
    for (const QString& filter : qAsConst(nameFilters))
        patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(filter),
                                       QRegularExpression::CaseInsensitiveOption);
    const QThread* const thread = QThread::currentThread();
    QDirIterator it(dir.path(), QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext() && !thread->isInterruptionRequested()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (entry.fileName() == "." || entry.fileName() == "..")
            continue;
        if (entry.isDir()) {
            // A linked folder could lead back up the tree; only real sub-folders are searched.
            if (entry.isSymLink())
                continue;
            collectLogFiles(QDir(entry.absoluteFilePath()), nameFilters, exclude, found);
        } else if (std::any_of(patterns.cbegin(), patterns.cend(),
                               [&](const QRegularExpression& p) { return p.match(entry.fileName()).hasMatch(); })) {
            const QString path = entry.absoluteFilePath();
            if (path != exclude)
                found.insert(path);
        }
    }
}
