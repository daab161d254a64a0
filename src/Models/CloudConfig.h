#ifndef CLOUDCONFIG_H
#define CLOUDCONFIG_H

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

class QNetworkRequest;

// The cloud client's own keys in the settings file (application folder +
// "/configs/settinginfo.ini"), re-read on every access and never written:
//   Cloud/apiHost     host[:port] of the cloud API (default DefaultApiHost)
//   Cloud/helpHost    host[:port] of the help site with the feedback page
//   Cloud/extraCaFile PEM file of further trusted CAs (relative paths are
//                     taken from the application folder); for private
//                     deployments and tests; read only when it is a regular
//                     file of at most MaxCaFileBytes
//   Cloud/appToken    the application token sent in log-in bodies
class CloudConfig
{
public:
    static constexpr const char* DefaultApiHost = "openapi.corvenix.com";
    static constexpr const char* DefaultHelpHost = "help.corvenix.com";
    static constexpr const char* DefaultAppToken = "4b9e2d70c13f8a56e0d7b2c94f1a6e38d5c0b7a29e4f1d63c8a0b5e7d2f9c14a";

    static QString settingsFilePath();
    static QString apiHost();
    static QString helpHost();
    static QString extraCaFile(); // absolute path, or empty
    // No CA file of ours is larger.
    static constexpr qint64 MaxCaFileBytes = 1024 * 1024;
    static QString appToken();

    // The system's CA store plus the certificates of the extra CA file.
    static QList<QSslCertificate> trustedCaCertificates();
    // TLS for every cloud request: the peer is verified against
    // trustedCaCertificates() with Qt's secure protocol default.
    static QSslConfiguration tlsConfiguration();
    // Applies tlsConfiguration() and allows pipelining when the URL's scheme is
    // exactly "https"; other schemes are left alone.
    static void applyTls(QNetworkRequest& request);

private:
    static QString readText(const char* key, const char* fallback);
    // Reads the extra CA file into *pem; why it was not read, or empty.
    static QString readCaFile(const QString& path, QByteArray* pem);
};

#endif // CLOUDCONFIG_H
