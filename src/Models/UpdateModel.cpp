#include "Models/UpdateModel.h"

#include "Models/CloudConfig.h"
#include "Models/InstallerWriter.h"
#include "Models/WebApiModel.h"
#include "Models/WebapiAsyncHttpRequest.h"
#include "platform/AppPaths.h"
#include "platform/ThreadSignalStack.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include <unistd.h>

namespace {

// Only its owner may read, change or run the installer.
const QFileDevice::Permissions kInstallerPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner;

// Less than this within an idle time is a server that stalls or drips.
constexpr qint64 kMinBytesPerIdleTime = 4096;
// The most that is read from the reply, and written, at once.
constexpr qint64 kPieceBytes = 256 * 1024;
// What Qt may read ahead once the download has fallen behind the network.
// Qt's bounded reading costs a third of the speed, so it holds only from
// then on.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

std::atomic<int> g_idleTimeoutMs{UpdateModel::DefaultIdleTimeoutMs};
std::atomic<qint64> g_maxInstallerBytes{UpdateModel::DefaultMaxInstallerBytes};
std::atomic<int> g_headTimeoutMs{UpdateModel::DefaultHeadTimeoutMs};
std::atomic<qint64> g_readAheadBytes{UpdateModel::DefaultReadAheadBytes};

// Why the head of the answer cannot introduce a whole installer; empty when
// it can. *length: the announced length, -1 for a chunked body.
QString refusedHead(const QNetworkReply* reply, qint64 maxBytes, qint64* length)
{
    *length = -1;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        return QStringLiteral("HTTP status %1").arg(status);
    // Asked for identity: anything else is not the installer's bytes.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return QStringLiteral("content encoding %1").arg(QString::fromLatin1(encoding));
    // Qt undoes only chunked; under any other transfer coding the bytes are
    // not the installer's.
    const bool chunked = reply->hasRawHeader("Transfer-Encoding");
    if (chunked && reply->rawHeader("Transfer-Encoding").trimmed().toLower() != "chunked")
        return QStringLiteral("transfer coding %1").arg(QString::fromLatin1(reply->rawHeader("Transfer-Encoding")));
    // Without a length or a chunked end, a cut connection looks like the end.
    if (reply->hasRawHeader("Content-Length")) {
        bool ok = false;
        *length = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
        if (!ok || *length <= 0)
            return QStringLiteral("content length %1").arg(QString::fromLatin1(reply->rawHeader("Content-Length")));
        if (*length > maxBytes)
            return QStringLiteral("announced %1 bytes, more than any installer").arg(*length);
    } else if (!chunked) {
        return QStringLiteral("neither a length nor a chunked body");
    }
    return QString();
}

bool flushWhole(QFileDevice& file)
{
    return file.flush() || file.flush();
}

} // namespace

UpdateModel::UpdateModel()
    : m_newestVersion(WebApiModel::CurrentVersion)
    , m_currentVersion(WebApiModel::CurrentVersion)
{
}

UpdateModel* UpdateModel::getInstance()
{
    static QMutex mutex;
    static UpdateModel* instance = nullptr;
    QMutexLocker locker(&mutex);
    if (!instance)
        instance = new UpdateModel();
    return instance;
}

void UpdateModel::setIdleTimeoutMs(int ms)
{
    g_idleTimeoutMs = ms;
}

void UpdateModel::setMaxInstallerBytes(qint64 bytes)
{
    g_maxInstallerBytes = bytes;
}

void UpdateModel::setHeadTimeoutMs(int ms)
{
    g_headTimeoutMs = ms;
}

void UpdateModel::setReadAheadBytes(qint64 bytes)
{
    g_readAheadBytes = bytes;
}

QString UpdateModel::installerPath()
{
    return appDirPath() + QLatin1Char('/') + QLatin1String(InstallerFileName);
}

bool UpdateModel::isDownloading() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_downloading;
}

bool UpdateModel::needUpdate(std::string version, std::string downUrl)
{
    if (version.empty() || downUrl.empty())
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_newestVersion = version;
    m_downUrl = downUrl;
    return version != WebApiModel::CurrentVersion;
}

bool UpdateModel::startDownload(ProgressCallback callback)
{
    // From now on only this download's answers reach a view: the dialog that
    // asked for it is the one open.
    const int generation = ++m_generation;
    m_progressCallback = callback;
    std::string url;
    std::string version;
    bool alreadyDownloaded = false;
    bool refused = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_newestVersion == WebApiModel::CurrentVersion || m_downUrl.empty()) {
            qWarning("%s: no other version is offered; nothing is downloaded\n", "UpdateModel::startDownload");
            refused = true;
        } else if (m_downloading) {
            // The running download owns the reply and its file; a second one
            // would write the same installer.
            qWarning("%s: a download is already running; this one is refused\n", "UpdateModel::startDownload");
            refused = true;
        } else {
            m_downloading = true;
            // The installer of this version is already here: no transfer, so
            // nothing that a cancel could abort. Only the download started here
            // changes these members, so the thread finds them as they are now.
            alreadyDownloaded = m_currentVersion == m_newestVersion && m_installerComplete;
            m_transferring = !alreadyDownloaded;
            m_cancelRequested = false;
            url = m_downUrl;
            version = m_newestVersion;
        }
    }
    // Queued, so that the dialog opened right after this command hears it.
    if (refused) {
        post(generation, 0, CodeTransferFailed);
        return false;
    }
    // The last download has ended (m_downloading was clear): its thread only
    // has its answer to post.
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_threadRunning = true;
    }
    m_thread = std::thread(&UpdateModel::runDownload, this, url, version, alreadyDownloaded, generation);
    return true;
}

bool UpdateModel::stopDownload(QDeadlineTimer deadline)
{
    CancelDownload();
    {
        std::unique_lock<std::mutex> guard(m_lock);
        const auto ended = [this]() { return !m_threadRunning; };
        if (deadline.isForever())
            m_threadEnded.wait(guard, ended);
        else if (!m_threadEnded.wait_for(guard, std::chrono::milliseconds(deadline.remainingTime()), ended))
            return false;
    }
    // Only its return is left.
    if (m_thread.joinable())
        m_thread.join();
    return InstallerWriter::waitForAllThreads(deadline);
}

void UpdateModel::runDownload(std::string url, std::string version, bool alreadyDownloaded, int generation)
{
    ThreadSignalStack signalStack;
    int code = CodeFinished;
    if (alreadyDownloaded)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    else
        code = transfer(url, generation);

    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (code == CodeFinished) {
            m_currentVersion = version;
            m_installerComplete = true;
        }
        m_transferring = false;
        m_downloading = false;
    }
    // Everything of this thread's network objects is gone by now.
    post(generation, code == CodeFinished ? 100 : 0, code);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_threadRunning = false;
    }
    m_threadEnded.notify_all();
}

void UpdateModel::post(int generation, int percent, int code)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, percent, code]() {
            if (generation != m_generation) {
                if (code != CodeProgress)
                    qDebug("%s: the end (%d) of an earlier download is dropped\n", "UpdateModel::post", code);
                return;
            }
            if (m_progressCallback)
                m_progressCallback(percent, code);
        },
        Qt::QueuedConnection);
}

bool UpdateModel::cancelRequested() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cancelRequested;
}

// One GET of url, streamed into a temporary file beside the installer, which
// replaces the installer only when the whole body arrived. Returns 200, -2 or -3.
int UpdateModel::transfer(const std::string& url, int generation)
{
    const QUrl address(QString::fromStdString(url), QUrl::TolerantMode);
    // The installer is code this program runs: only a verified HTTPS peer may
    // deliver it.
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()) {
        qWarning("%s: refused download address %s (https only)\n", "UpdateModel::transfer", url.c_str());
        return CodeTransferFailed;
    }

    const QString target = installerPath();
    const QFileInfo targetInfo(target);
    if (targetInfo.isDir() && !targetInfo.isSymLink()) {
        qWarning("%s: cannot write %s: it is a folder\n", "UpdateModel::transfer", qUtf8Printable(target));
        return CodeWriteFailed;
    }
    // Renamed over the installer's name at the end: a link in its place is
    // replaced, never written through. Shared with the writer, which may
    // outlive this call while the disk holds a write (the file goes after it).
    const auto file = std::make_shared<QTemporaryFile>(target + QStringLiteral(".XXXXXX"));
    // Unbuffered, so that a byte write() took has reached the file: the bar
    // counts only those. (QFile's open(mode) is public; QTemporaryFile's
    // override creates the file.)
    if (!static_cast<QFile&>(*file).open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        qWarning("%s: cannot write %s: %s\n", "UpdateModel::transfer", qUtf8Printable(target),
                 qUtf8Printable(file->errorString()));
        return CodeWriteFailed;
    }

    QNetworkAccessManager manager;
    QEventLoop loop;
    QObject::connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);

    QNetworkRequest request(address);
    CloudConfig::applyTls(request);
    // Redirects stay on HTTPS; one to plain HTTP ends the transfer with an error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Otherwise Qt asks for gzip and unpacks a cut stream without noticing.
    request.setRawHeader("Accept-Encoding", "identity");

    QNetworkReply* reply = manager.get(request);
    const qint64 maxBytes = g_maxInstallerBytes;
    const qint64 aheadBytes = g_readAheadBytes;
    bool headChecked = false;
    qint64 announced = -1;
    qint64 received = 0;
    qint64 receivedLately = 0;
    bool writeFailed = false;
    bool throttled = false;
    // Reading waits for the writer to have room: the disk, not the server,
    // holds the transfer up.
    bool waitingForDisk = false;
    QString refusal; // why this side ended the transfer
    auto refuse = [this, reply, &refusal](const QString& why) {
        closeProgress();
        if (refusal.isEmpty())
            refusal = why;
        reply->abort();
    };
    // The writer's calls come from its thread: what they do here is queued
    // to this one, on the reply, which goes only after the writer has ended.
    std::function<void()> drain;
    InstallerWriter writer(
        file,
        [this, &announced](qint64 total) {
            noteWritten(total);
            // Also what a failed write got into the file: the failure keeps it.
            calcPercent(total, announced);
        },
        [this, reply, &writeFailed]() {
            closeProgress();
            QMetaObject::invokeMethod(
                reply,
                [reply, &writeFailed]() {
                    writeFailed = true;
                    reply->abort();
                },
                Qt::QueuedConnection);
        },
        [reply, &drain]() {
            QMetaObject::invokeMethod(
                reply, [&drain]() { drain(); }, Qt::QueuedConnection);
        });
    // Every body byte passes here, those left at the end included.
    auto take = [&](const QByteArray& chunk) {
        if (!refusal.isEmpty() || writeFailed || chunk.isEmpty())
            return;
        if (!headChecked) {
            headChecked = true;
            const QString why = refusedHead(reply, maxBytes, &announced);
            if (!why.isEmpty()) {
                refuse(why);
                return;
            }
            openProgress(generation, announced);
        }
        received += chunk.size();
        receivedLately += chunk.size();
        if (received > maxBytes || (announced >= 0 && received > announced)) {
            refuse(QStringLiteral("more than %1 bytes").arg(announced >= 0 ? announced : maxBytes));
            return;
        }
        // False after a failed write, whose end is on its way.
        writer.push(chunk);
    };
    // The idle time measures the server: it does not run while the disk holds
    // the transfer up, and starts afresh when the disk has caught up.
    QTimer idle;
    auto waitForDisk = [&]() {
        waitingForDisk = true;
        idle.stop();
    };
    auto diskCaughtUp = [&]() {
        if (!waitingForDisk)
            return;
        waitingForDisk = false;
        receivedLately = 0;
        idle.start();
    };
    // Once this side lags aheadBytes behind the network, Qt reads at most
    // kReadBufferBytes more ahead, for the rest of the transfer.
    auto holdBack = [&]() {
        if (throttled)
            return;
        throttled = true;
        reply->setReadBufferSize(kReadBufferBytes);
    };
    // In pieces: a backlog is never copied whole into a fresh array, whose
    // cost made the reader fall further behind the more it had fallen behind.
    // While the disk lags aheadBytes behind, the rest waits with Qt until the
    // writer has room again; at the end nothing waits.
    auto takeAvailable = [&](bool toTheEnd) {
        while (refusal.isEmpty() && !writeFailed) {
            if (!toTheEnd) {
                if (!writer.hasRoom(aheadBytes)) {
                    holdBack();
                    waitForDisk();
                    return;
                }
                diskCaughtUp();
                // This thread fell behind Qt's.
                if (reply->bytesAvailable() > aheadBytes)
                    holdBack();
            }
            const QByteArray piece = reply->read(kPieceBytes);
            if (piece.isEmpty())
                return;
            take(piece);
        }
    };
    drain = [&takeAvailable]() { takeAvailable(false); };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&]() {
        // Polled here too: under a fast body the queued abort comes late.
        if (cancelRequested())
            refuse(QStringLiteral("cancelled"));
        else
            drain();
    });
    idle.setInterval(g_idleTimeoutMs);
    QObject::connect(&idle, &QTimer::timeout, reply, [&]() {
        if (receivedLately < kMinBytesPerIdleTime)
            refuse(QStringLiteral("%1 bytes in %2 ms").arg(receivedLately).arg(idle.interval()));
        receivedLately = 0;
    });
    idle.start();
    QTimer head;
    head.setInterval(g_headTimeoutMs);
    QObject::connect(&head, &QTimer::timeout, reply,
                     [&]() { refuse(QStringLiteral("no complete head in %1 ms").arg(head.interval())); });
    WebapiAsyncHttpRequest::boundHeadTime(reply, head);

    bool cancelled = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_reply = reply;
        cancelled = m_cancelRequested;
    }
    if (cancelled)
        reply->abort();
    if (!reply->isFinished())
        loop.exec();
    idle.stop();
    head.stop();

    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const QString finalScheme = reply->url().scheme();
    // What arrived of an accepted body before the network failed still goes
    // into the file, so that the bar keeps the share that came, however the
    // failure and the writer's pace fall; a refusal or a cancel drops it.
    const bool cutShort = error != QNetworkReply::NoError && error != QNetworkReply::OperationCanceledError
                          && headChecked;
    if (error == QNetworkReply::NoError || cutShort)
        takeAvailable(true);
    if (error == QNetworkReply::NoError && refusal.isEmpty() && !writeFailed) {
        // A body byte had the head checked already; without one, it is done here.
        if (received == 0) {
            const QString why = refusedHead(reply, maxBytes, &announced);
            refusal = why.isEmpty() ? QStringLiteral("no body") : why;
        } else if (announced >= 0 && received != announced) {
            refusal = QStringLiteral("%1 of %2 bytes").arg(received).arg(announced);
        }
    }
    // A whole body, or what came of a cut one, reaches the file before it
    // counts, unless a cancel comes first while the disk takes its time;
    // anything else drops what waits. Either way no callback of the writer
    // runs once the reply goes.
    if ((error == QNetworkReply::NoError || cutShort) && refusal.isEmpty() && !writeFailed) {
        if (!writer.finish([this]() { return cancelRequested(); }) && !writer.failed())
            refusal = QStringLiteral("cancelled");
    } else {
        writer.discard();
    }
    // Its failure may have come after the reply's end.
    writeFailed = writeFailed || writer.failed();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_reply = nullptr;
        m_transferring = false;
        m_progress.open = false;
    }
    // Deleting it here also drops an abort that is still queued for it.
    delete reply;

    if (writeFailed) {
        qWarning("%s: cannot write %s: %s\n", "UpdateModel::transfer", qUtf8Printable(target),
                 qUtf8Printable(file->errorString()));
        return CodeWriteFailed; // the temporary file goes with file
    }
    if (!refusal.isEmpty()) {
        qWarning("%s: transfer failed: %s\n", "UpdateModel::transfer", qUtf8Printable(refusal));
        return CodeTransferFailed;
    }
    if (error != QNetworkReply::NoError) {
        qWarning("%s: transfer failed: error %d (%s)\n", "UpdateModel::transfer", int(error),
                 qUtf8Printable(errorText));
        return CodeTransferFailed;
    }
    if (finalScheme != QLatin1String("https")) {
        qWarning("%s: transfer failed: ended on %s\n", "UpdateModel::transfer", qUtf8Printable(finalScheme));
        return CodeTransferFailed;
    }
    // Owner only before it gets the installer's name, so the name never
    // stands for a file others may change.
    if (!file->setPermissions(kInstallerPermissions) || !flushWhole(*file)) {
        qWarning("%s: cannot write %s: %s\n", "UpdateModel::transfer", qUtf8Printable(target),
                 qUtf8Printable(file->errorString()));
        return CodeWriteFailed;
    }
    const QByteArray from = QFile::encodeName(file->fileName());
    const QByteArray to = QFile::encodeName(target);
    if (::fsync(file->handle()) != 0 || std::rename(from.constData(), to.constData()) != 0) {
        qWarning("%s: cannot replace %s: %s\n", "UpdateModel::transfer", qUtf8Printable(target), std::strerror(errno));
        return CodeWriteFailed;
    }
    file->setAutoRemove(false);
    return CodeFinished;
}

int UpdateModel::percentOf(qint64 bytesReceived, qint64 bytesTotal)
{
    // Without a known total there is no share to show; 0 until the end code.
    if (bytesTotal <= 0 || bytesReceived <= 0)
        return 0;
    // A server that sends more than it announced must not push the bar past
    // its end. The received count is real bytes, so the product cannot
    // overflow.
    if (bytesReceived >= bytesTotal)
        return 100;
    return int(bytesReceived * 100 / bytesTotal);
}

void UpdateModel::calcPercent(qint64 bytesReceived, qint64 bytesTotal)
{
    int percent = 0;
    int generation = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_progress.open)
            return;
        // Qt's received count runs ahead of the file, and its total is the
        // received count as a body of unknown length ends, failed or not.
        const qint64 counted = qMin(bytesReceived, m_progress.written);
        const qint64 total = bytesTotal == m_progress.announced ? bytesTotal : -1;
        percent = percentOf(counted, total);
        // A fast body must not flood the GUI thread.
        if (percent == m_progress.lastPercent)
            return;
        m_progress.lastPercent = percent;
        generation = m_progress.generation;
    }
    post(generation, percent, CodeProgress);
}

void UpdateModel::openProgress(int generation, qint64 announced)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_progress = Progress();
    m_progress.generation = generation;
    m_progress.open = true;
    m_progress.announced = announced;
}

void UpdateModel::noteWritten(qint64 total)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_progress.written = total;
}

void UpdateModel::closeProgress()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_progress.open = false;
}

void UpdateModel::CancelDownload()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_transferring)
        return;
    qDebug("%s\n", "UpdateModel::CancelDownload");
    m_cancelRequested = true;
    // The reply belongs to the download thread: abort it there, never here.
    if (m_reply)
        QMetaObject::invokeMethod(
            m_reply, [reply = m_reply]() { reply->abort(); }, Qt::QueuedConnection);
}

bool UpdateModel::Install()
{
    qDebug("UpdateModel::Install()");
    const QString path = installerPath();
    bool complete = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The file must hold the offered version, completely.
        complete = m_installerComplete && !m_downloading && m_currentVersion == m_newestVersion;
    }
    if (!complete || !QFileInfo(path).isFile()) {
        qWarning("%s: no installer was completely downloaded in this run; nothing is started\n",
                 "UpdateModel::Install");
        return false;
    }
    QProcess installer;
    installer.setProgram(path);
    installer.setWorkingDirectory(appDirPath());
    // Nothing between the two programs: the installer outlives this one.
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
    installer.setInputChannelMode(QProcess::ForwardedInputChannel);
    // A detached start gives no reason when it fails; this one does, and the
    // process ends right after, leaving the installer on its own.
    installer.start();
    if (!installer.waitForStarted(-1)) {
        // Nothing replaces this program: it stays, and the dialog says so.
        qWarning("%s: cannot start %s: %s\n", "UpdateModel::Install", qUtf8Printable(path),
                 qUtf8Printable(installer.errorString()));
        return false;
    }
    // The installer replaces this program, which must not hold its files.
    std::exit(0);
}
