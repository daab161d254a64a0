#ifndef CLOUDTESTSERVER_H
#define CLOUDTESTSERVER_H

#include "common/ChildProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>

// The local cloud (tools/cloudserver) as a child process, with a CA and a
// server certificate made by the openssl command in a temporary folder.
class CloudTestServer
{
public:
    ~CloudTestServer() { stop(); }

    // Writes ca.pem (the CA that signed the server's certificate), server.pem,
    // server.key and other-ca.pem (a CA that signed nothing).
    bool makeCertificates()
    {
        if (!m_dir.isValid())
            return false;
        const QString d = m_dir.path();
        QFile ext(d + "/ext.cnf");
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                  "extendedKeyUsage=serverAuth\n");
        ext.close();
        const QStringList caExt = {"-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                   "keyUsage=critical,keyCertSign,cRLSign"};
        return openssl(QStringList{"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/ca.key", "-out",
                                   d + "/ca.pem", "-days", "2", "-subj", "/CN=Cloud Test CA"}
                       + caExt)
               && openssl(QStringList{"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/other-ca.key",
                                      "-out", d + "/other-ca.pem", "-days", "2", "-subj", "/CN=Other Test CA"}
                          + caExt)
               && openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/server.key", "-out",
                           d + "/server.csr", "-subj", "/CN=localhost"})
               && openssl({"x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key",
                           "-CAcreateserial", "-out", d + "/server.pem", "-days", "2", "-extfile", d + "/ext.cnf"})
               // A certificate that signs itself, for the refusal case.
               && openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "/self.key", "-out",
                           d + "/self.pem", "-days", "2", "-subj", "/CN=localhost", "-addext",
                           "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    }

    QString file(const QString& name) const { return m_dir.path() + "/" + name; }
    QString caFile() const { return file("ca.pem"); }

    bool start(const QStringList& extraArgs = {}, const QString& cert = "server.pem", const QString& key = "server.key")
    {
        stop();
        m_output.clear();
        m_port = 0;
        const QString program = qEnvironmentVariable("CLOUDSERVER");
        m_process.setProgram(program);
        m_process.setArguments(QStringList{"--cert", file(cert), "--key", file(key)} + extraArgs);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        m_process.start();
        if (!m_process.waitForStarted(60000))
            return false;
        // A bound for a busy machine; the port comes at once on an idle one.
        const QDeadlineTimer deadline(60000);
        while (m_port == 0 && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(100);
            pump();
            const int at = m_output.indexOf("PORT ");
            if (at >= 0 && m_output.indexOf('\n', at) > 0)
                m_port = m_output.mid(at + 5, m_output.indexOf('\n', at) - at - 5).trimmed().toInt();
        }
        return m_port > 0;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // Forgets the requests seen so far.
    void clearRequests()
    {
        pump();
        m_output.clear();
    }

    // Every "REQUEST" line since the start or clearRequests(), in arrival order.
    QList<QJsonObject> requests() { return jsonLines("REQUEST "); }
    // The tokens of the "QRCODE" lines (new QR codes) since the start or
    // clearRequests(), oldest first.
    QStringList qrTokens()
    {
        QStringList out;
        for (const QByteArray& rest : lines("QRCODE "))
            out << QString::fromLatin1(rest).trimmed();
        return out;
    }
    // The "ANSWER" lines (answers whose connection has ended) on path.
    QList<QJsonObject> answersTo(const QString& path) { return onPath(jsonLines("ANSWER "), path); }
    QList<QJsonObject> requestsTo(const QString& path) { return onPath(requests(), path); }
    static QList<QPair<QString, QString>> headersOf(const QJsonObject& request)
    {
        QList<QPair<QString, QString>> out;
        for (const QJsonValue& h : request.value("headers").toArray())
            out.append({h.toArray().at(0).toString(), h.toArray().at(1).toString()});
        return out;
    }
    static QString headerOf(const QJsonObject& request, const QString& name)
    {
        for (const auto& h : headersOf(request))
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return QString();
    }

    // A control request; returns the HTTP status (0 when none came back).
    int control(const QString& path, const QJsonObject& args = QJsonObject())
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(QStringLiteral("https://%1%2").arg(host(), path)));
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setCaCertificates(QSslCertificate::fromPath(caFile()));
        request.setSslConfiguration(conf);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = manager.post(request, QJsonDocument(args).toJson(QJsonDocument::Compact));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;
        return status;
    }
    // The next count answers on path: status and body text.
    // location, when given, goes out as a Location header (redirects).
    bool script(const QString& path, int status, const QString& body, const QString& mode = "normal", int padBytes = 0,
                int count = 1, const QString& location = QString())
    {
        return control("/control/script", {{"path", path},
                                           {"status", status},
                                           {"body", body},
                                           {"mode", mode},
                                           {"padBytes", padBytes},
                                           {"count", count},
                                           {"location", location}})
               == 200;
    }

    // Points the program's settings (application folder appDir) at this
    // server, trusting its CA when withCa.
    void configure(const QString& appDir, bool withCa, const QString& caOverride = QString()) const
    {
        QDir().mkpath(appDir + "/configs");
        QSettings settings(appDir + "/configs/settinginfo.ini", QSettings::IniFormat);
        settings.setValue("Cloud/apiHost", host());
        if (withCa)
            settings.setValue("Cloud/extraCaFile", caOverride.isEmpty() ? caFile() : caOverride);
        else
            settings.remove("Cloud/extraCaFile");
        settings.sync();
    }

private:
    bool openssl(const QStringList& args)
    {
        QProcess p;
        p.start("openssl", args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            qWarning("openssl failed: %s", p.readAllStandardError().constData());
            return false;
        }
        return true;
    }
    // What follows tag on each line the server has printed since the start or
    // clearRequests().
    QList<QByteArray> lines(const QByteArray& tag)
    {
        pump();
        QList<QByteArray> out;
        for (const QByteArray& line : m_output.split('\n'))
            if (line.startsWith(tag))
                out << line.mid(tag.size());
        return out;
    }
    QList<QJsonObject> jsonLines(const QByteArray& tag)
    {
        QList<QJsonObject> out;
        for (const QByteArray& rest : lines(tag))
            out << QJsonDocument::fromJson(rest).object();
        return out;
    }
    static QList<QJsonObject> onPath(const QList<QJsonObject>& objects, const QString& path)
    {
        QList<QJsonObject> out;
        for (const QJsonObject& o : objects)
            if (o.value("path").toString() == path)
                out << o;
        return out;
    }
    // Reads what the server has printed, waiting briefly for lines still in
    // the pipe.
    void pump()
    {
        do
            m_output += m_process.readAllStandardOutput();
        while (m_process.state() == QProcess::Running && m_process.waitForReadyRead(20));
    }

    QTemporaryDir m_dir;
    // Ends with the test program, even one that is killed.
    ChildProcess m_process;
    QByteArray m_output;
    int m_port = 0;
};

#endif // CLOUDTESTSERVER_H
