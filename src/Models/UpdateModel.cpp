#include "Models/UpdateModel.h"

#include "Models/CloudConfig.h"
#include "Models/WebApiModel.h"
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
#include <QSaveFile>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Only its owner may read, change or run the installer.
const QFileDevice::Permissions kInstallerPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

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
    std::string url;
    std::string version;
    bool alreadyDownloaded = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_newestVersion == WebApiModel::CurrentVersion || m_downUrl.empty())
            return false;
        // The running download owns the reply and its file; a second one
        // would write the same installer.
        if (m_downloading) {
            qWarning("%s: a download is already running; this one is refused\n", "UpdateModel::startDownload");
            return false;
        }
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
    m_progressCallback = callback;
    std::thread(&UpdateModel::runDownload, this, url, version, alreadyDownloaded, callback).detach();
    return true;
}

void UpdateModel::runDownload(std::string url, std::string version, bool alreadyDownloaded, ProgressCallback report)
{
    ThreadSignalStack signalStack;
    int code = CodeFinished;
    if (alreadyDownloaded)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    else
        code = transfer(url);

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
    if (report)
        report(code == CodeFinished ? 100 : 0, code);
}

// One GET of url, streamed into a temporary file beside the installer, which
// replaces the installer only when the whole body arrived. Returns 200, -2 or -3.
int UpdateModel::transfer(const std::string& url)
{
    const QUrl address(QString::fromStdString(url), QUrl::TolerantMode);
    // The installer is code this program runs: only a verified HTTPS peer may
    // deliver it.
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()) {
        qWarning("%s: refused download address %s (https only)\n", "UpdateModel::transfer", url.c_str());
        return CodeTransferFailed;
    }

    const QString target = installerPath();
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("%s: cannot write %s: %s\n", "UpdateModel::transfer", qUtf8Printable(target),
                 qUtf8Printable(file.errorString()));
        return CodeWriteFailed;
    }

    QNetworkAccessManager manager;
    QEventLoop loop;
    QObject::connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);

    QNetworkRequest request(address);
    CloudConfig::applyTls(request);
    // Redirects stay on HTTPS; one to plain HTTP ends the transfer with an error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkReply* reply = manager.get(request);
    bool writeFailed = false;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &file, &writeFailed]() {
        const QByteArray chunk = reply->readAll();
        if (writeFailed || chunk.isEmpty())
            return;
        if (file.write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
        }
    });
    // The model lives in the GUI thread, so progress is reported from there.
    QObject::connect(reply, &QNetworkReply::downloadProgress, this, &UpdateModel::calcPercent);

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

    const QNetworkReply::NetworkError error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString finalScheme = reply->url().scheme();
    if (error == QNetworkReply::NoError && !writeFailed && reply->bytesAvailable() > 0) {
        const QByteArray rest = reply->readAll();
        writeFailed = file.write(rest) != rest.size();
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_reply = nullptr;
        m_transferring = false;
    }
    // Deleting it here also drops an abort that is still queued for it.
    delete reply;

    if (writeFailed) {
        qWarning("%s: cannot write %s: %s\n", "UpdateModel::transfer", qUtf8Printable(target),
                 qUtf8Printable(file.errorString()));
        return CodeWriteFailed; // the temporary file goes with file
    }
    if (error != QNetworkReply::NoError) {
        qWarning("%s: transfer failed: error %d\n", "UpdateModel::transfer", int(error));
        return CodeTransferFailed;
    }
    if (status < 200 || status > 299 || finalScheme != QLatin1String("https")) {
        qWarning("%s: transfer failed: HTTP status %d\n", "UpdateModel::transfer", status);
        return CodeTransferFailed;
    }
    file.setPermissions(kInstallerPermissions);
    if (!file.commit()) {
        qWarning("%s: cannot replace %s: %s\n", "UpdateModel::transfer", qUtf8Printable(target),
                 qUtf8Printable(file.errorString()));
        return CodeWriteFailed;
    }
    QFile::setPermissions(target, kInstallerPermissions);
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
    if (m_progressCallback)
        m_progressCallback(percentOf(bytesReceived, bytesTotal), CodeProgress);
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
        QMetaObject::invokeMethod(m_reply, [reply = m_reply]() { reply->abort(); }, Qt::QueuedConnection);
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
    if (!QProcess::startDetached(path, QStringList(), appDirPath()))
        qWarning("%s: cannot start %s\n", "UpdateModel::Install", qUtf8Printable(path));
    // The installer replaces this program, which must not hold its files.
    std::exit(0);
}
