#include "Models/CloudConfig.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QSettings>
#include <QSslSocket>
#include <QUrl>

QString CloudConfig::settingsFilePath()
{
    return appDirPath() + "/configs/settinginfo.ini";
}

QString CloudConfig::readText(const char* key, const char* fallback)
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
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
    QList<QSslCertificate> all = system;
    const QString extra = extraCaFile();
    if (!extra.isEmpty()) {
        QFile file(extra);
        QList<QSslCertificate> added;
        if (file.open(QIODevice::ReadOnly))
            added = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
        if (added.isEmpty())
            qWarning("%s: no certificate read from %s\n", "CloudConfig::trustedCaCertificates", qUtf8Printable(extra));
        all += added;
    }
    return all;
}

QSslConfiguration CloudConfig::tlsConfiguration()
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    conf.setProtocol(QSsl::SecureProtocols);
    conf.setCaCertificates(trustedCaCertificates());
    return conf;
}

void CloudConfig::applyTls(QNetworkRequest& request)
{
    if (request.url().scheme() != QLatin1String("https"))
        return;
    request.setSslConfiguration(tlsConfiguration());
    request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);
}
