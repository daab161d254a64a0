/*
 * Accepts a page certificate only when all of these hold: the engine found its authority unknown,
 * the error is overridable, an extra CA file is set, and the chain verifies against the cloud's
 * trusted CAs for the page's host. Every other case is refused.
 */
#include "Views/CloudTrustWebPage.h"

#include "Models/CloudConfig.h"

#include <QSslConfiguration>
#include <QSslError>
#include <QWebEngineCertificateError>

CloudTrustWebPage::CloudTrustWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
}

bool CloudTrustWebPage::certificateError(const QWebEngineCertificateError& error)
{
    if (error.error() != QWebEngineCertificateError::CertificateAuthorityInvalid || !error.isOverridable()
        || CloudConfig::extraCaFile().isEmpty())
        return false;
    const QList<QSslCertificate> chain = error.certificateChain();
    if (chain.isEmpty())
        return false;

    // QSslCertificate::verify looks the CAs up in the default configuration;
    // it holds the cloud's CAs only for this one check.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration withCloudCas = saved;
    withCloudCas.setCaCertificates(CloudConfig::trustedCaCertificates());
    QSslConfiguration::setDefaultConfiguration(withCloudCas);
    // Passing the host makes verify check the certificate's name as well as its chain.
    const QList<QSslError> errors = QSslCertificate::verify(chain, error.url().host());
    // Restored at once, so later TLS users see the saved defaults.
    QSslConfiguration::setDefaultConfiguration(saved);

    if (!errors.isEmpty()) {
        qWarning("%s: %s refused: %s\n", "CloudTrustWebPage::certificateError", qUtf8Printable(error.url().host()),
                 qUtf8Printable(errors.first().errorString()));
        return false;
    }
    return true;
}
