#ifndef CLOUDTRUSTWEBPAGE_H
#define CLOUDTRUSTWEBPAGE_H

#include <QWebEnginePage>

// A web page that, besides the web engine's own trust store, trusts the CAs
// the cloud client trusts ([Cloud] extraCaFile): a certificate the engine
// does not know is accepted only when its chain verifies against them for
// the page's host. Every other certificate error stays an error.
class CloudTrustWebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    CloudTrustWebPage(QWebEngineProfile* profile, QObject* parent);

protected:
    bool certificateError(const QWebEngineCertificateError& error) override;
};

#endif // CLOUDTRUSTWEBPAGE_H
