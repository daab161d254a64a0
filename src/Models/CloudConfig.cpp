/*
 * Reads the cloud client's API host, help host, application token and extra CA path from the INI
 * settings file on every call, falling back to built-in defaults when a value is missing or blank,
 * and builds the TLS setup for https requests. tlsConfiguration() joins the system CA store, read
 * once per process, with the certificates of the extra CA file. readCaFile() loads that file
 * through POSIX calls, checking its type and size. applyTls() puts the result on a request.
 */
#include "Models/CloudConfig.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSettings>
#include <QSslSocket>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString CloudConfig::settingsFilePath()
{
    return appDirPath() + "/configs/settinginfo.ini";
}

QString CloudConfig::readText(const char* key, const char* fallback)
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    // The value is trimmed, so an entry of only spaces counts as missing and the fallback is
    // returned.
    const QString value = settings.value(QLatin1String(key)).toString().trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

QString CloudConfig::apiHost()
{
    return readText("Cloud/apiHost", DefaultApiHost);
}

QString CloudConfig::helpHost()
{
    return readText("Cloud/helpHost", DefaultHelpHost);
}

QString CloudConfig::extraCaFile()
{
    // An empty fallback means no key gives no extra file; a relative entry such as "certs/ca.pem"
    // becomes the application folder plus "/certs/ca.pem".
    const QString path = readText("Cloud/extraCaFile", "");
    if (path.isEmpty())
        return QString();
    if (QFileInfo(path).isAbsolute())
        return path;
    return QDir(appDirPath()).absoluteFilePath(path);
}

QString CloudConfig::appToken()
{
    return readText("Cloud/appToken", DefaultAppToken);
}

QList<QSslCertificate> CloudConfig::trustedCaCertificates()
{
    // The system store does not change while the program runs; reading it
    // once spares every request a scan of the certificate folder.
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    // A copy, so adding the extra certificates never changes the cached system list.
    QList<QSslCertificate> all = system;
    const QString extra = extraCaFile();
    if (!extra.isEmpty()) {
        QByteArray pem;
        const QString why = readCaFile(extra, &pem);
        if (!why.isEmpty()) {
            qWarning("%s: %s is not read: %s\n", "CloudConfig::trustedCaCertificates", qUtf8Printable(extra),
                     qUtf8Printable(why));
            // A file that cannot be read still leaves the system certificates in force, so
            // requests go on with the system trust alone.
            return all;
        }
        const QList<QSslCertificate> added = QSslCertificate::fromData(pem, QSsl::Pem);
        if (added.isEmpty())
            qWarning("%s: no certificate read from %s\n", "CloudConfig::trustedCaCertificates", qUtf8Printable(extra));
        all += added;
    }
    return all;
}

QString CloudConfig::readCaFile(const QString& path, QByteArray* pem)
{
    // Without blocking: a FIFO would hold open() until a writer comes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // Closes the descriptor on every return below, the error returns included.
    const auto closeFd = qScopeGuard([fd]() { ::close(fd); });
    // The opened file itself, not the name, which may have changed since.
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // A device or a FIFO may never end (/dev/zero).
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("not a regular file");
    // Built once so that both the stat check and the read loop report the same reason.
    const QString tooLarge = QStringLiteral("larger than %1 bytes").arg(MaxCaFileBytes);
    if (info.st_size > MaxCaFileBytes)
        return tooLarge;
    // It may grow while it is read.
    pem->clear();
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than treated as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        if (n == 0)
            break;
        // The stat size is checked again here because the file may grow while it is read; with the
        // 1 MiB limit, the chunk that crosses 1,048,576 bytes ends the read with the same reason.
        if (pem->size() + n > MaxCaFileBytes)
            return tooLarge;
        pem->append(buffer, int(n));
    }
    return QString();
}

QSslConfiguration CloudConfig::tlsConfiguration()
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // VerifyPeer makes the handshake fail when the server's chain does not lead to one of the
    // trusted certificates.
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    conf.setProtocol(QSsl::SecureProtocols);
    conf.setCaCertificates(trustedCaCertificates());
    return conf;
}

void CloudConfig::applyTls(QNetworkRequest& request)
{
    // Requests with any other scheme keep their own TLS settings and pipelining attribute.
    if (request.url().scheme() != QLatin1String("https"))
        return;
    request.setSslConfiguration(tlsConfiguration());
    request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);
}
