/*
 * Exercises WebApiModel::GetUpdateInfo against a local HTTPS test cloud, started once for the
 * class with a fixed version and an installer file. init restores the default time-out, configures
 * the app to trust the server, clears the recorded requests and empties the account id, so each
 * row starts alike. The tests check the request body the model builds by hand and how each kind of
 * answer maps to a return code while the output strings stay untouched. They also check the log
 * lines written on failure, and what happens when the server is gone or not trusted. The last test
 * fetches the installer and the feedback page directly with QNetworkAccessManager.
 */
#include "CloudTestServer.h"
#include "Models/CloudConfig.h"
#include "Models/WebApiModel.h"
#include "Models/WebapiAsyncHttpRequest.h"
#include "common/LogCapture.h"
#include "platform/AppPaths.h"

#include <QtTest>

class tst_UpdateQuery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void newestVersion();
    void accountIdCannotChangeTheBody_data();
    void accountIdCannotChangeTheBody();
    void answers_data();
    void answers();
    void connectionFailure();
    void untrustedServer();
    void installerAndFeedbackPage();

private:
    void setAccount(const QString& id);
    QByteArray get(const QString& path, int* status);

    QTemporaryDir m_appDir;
    CloudTestServer m_server;
};

void tst_UpdateQuery::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    setAppDirPathOverride(m_appDir.path());
    QVERIFY(m_server.makeCertificates());
    QFile installer(m_server.file("setup.bin"));
    QVERIFY(installer.open(QIODevice::WriteOnly));
    // The installer is 300002 bytes in all; installerAndFeedbackPage compares the download with it
    // byte for byte.
    installer.write(QByteArray("MZ") + QByteArray(300000, '\x5a'));
    installer.close();
    QVERIFY(m_server.start({"--version", "1.0.0.9", "--installer", m_server.file("setup.bin")}));
}

void tst_UpdateQuery::init()
{
    WebapiAsyncHttpRequest::setTimeoutMs(WebapiAsyncHttpRequest::DefaultTimeoutMs);
    // true makes the app trust this server; untrustedServer passes false, and this call switches
    // trust back on for the next test.
    m_server.configure(m_appDir.path(), true);
    m_server.clearRequests();
    // The account id goes into the request body, so it is emptied to keep the expected body fixed.
    setAccount(QString());
}

void tst_UpdateQuery::setAccount(const QString& id)
{
    WebApiModel* model = WebApiModel::getInstance();
    std::lock_guard<std::recursive_mutex> guard(model->lock);
    model->accessId = id;
}

void tst_UpdateQuery::newestVersion()
{
    LogCapture log;
    QString downUrl, version, descs;
    // Zero means success, and only then are the three out-parameters filled.
    QCOMPARE(WebApiModel::getInstance()->GetUpdateInfo(downUrl, version, descs), 0);
    QCOMPARE(version, QString("1.0.0.9"));
    QCOMPARE(downUrl, QString("https://%1/download/install.exe").arg(m_server.host()));
    QCOMPARE(descs, QString("Local test cloud build 1.0.0.9"));

    const QList<QJsonObject> seen = m_server.requestsTo(WebApiModel::QueryVersionPath);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).value("body").toString(),
             QString(R"({"accessId":"","productId":"1","currentVersion":"1.0.0.3"})"));
    // Unsigned: none of the log-in headers.
    QCOMPARE(seen.at(0).value("signature").toString(), QString("none"));
    // Any header with the log-in prefix fails the test, whatever its case, and the message names
    // it.
    for (const auto& h : CloudTestServer::headersOf(seen.at(0)))
        QVERIFY2(!h.first.startsWith("x-corvenix", Qt::CaseInsensitive), qPrintable(h.first));
    QCOMPARE(CloudTestServer::headerOf(seen.at(0), "Content-Type"), QString("application/json; charset=utf-8"));

    const QString url = QString("https://%1/lumevia/upg/app/queryVersion").arg(m_server.host());
    QCOMPARE(log.count(QString("WebApiModel::GetUpdateInfo: requestUrl=%1 requestParam=%2\n")
                           .arg(url, R"({"accessId":"","productId":"1","currentVersion":"1.0.0.3"})"),
                       QtDebugMsg),
             1);
    QCOMPARE(log.count(" ----------exec", QtInfoMsg), 2);
    QCOMPARE(log.count(" ----------readAll", QtInfoMsg), 2);
}

void tst_UpdateQuery::accountIdCannotChangeTheBody_data()
{
    // Each row holds characters that would break hand-written JSON if copied in raw: a quote that
    // could add a member, a backslash, control characters and non-ASCII text.
    QTest::addColumn<QString>("account");
    QTest::newRow("plain") << "100000123";
    QTest::newRow("quote and member") << R"(1","productId":"2)";
    QTest::newRow("backslash") << R"(a\"b)";
    QTest::newRow("control characters") << QString("a\nb\tc") + QChar(1);
    QTest::newRow("non-ASCII") << QString::fromUtf8("账号");
}

void tst_UpdateQuery::accountIdCannotChangeTheBody()
{
    QFETCH(QString, account);
    setAccount(account);
    QString downUrl, version, descs;
    QCOMPARE(WebApiModel::getInstance()->GetUpdateInfo(downUrl, version, descs), 0);

    const QList<QJsonObject> seen = m_server.requestsTo(WebApiModel::QueryVersionPath);
    QCOMPARE(seen.size(), 1);
    const QByteArray body = seen.at(0).value("body").toString().toUtf8();
    QJsonParseError error{};
    const QJsonObject obj = QJsonDocument::fromJson(body, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // Exactly three members shows that nothing was added through the id, and an equal parsed id
    // shows that the escaping loses nothing.
    QCOMPARE(obj.keys().size(), 3);
    QCOMPARE(obj.value("accessId").toString(), account);
    QCOMPARE(obj.value("productId").toString(), QString("1"));
    QCOMPARE(obj.value("currentVersion").toString(), QString("1.0.0.3"));
    // Member order as written by hand.
    QVERIFY(body.startsWith("{\"accessId\":\""));
    QVERIFY(body.endsWith(",\"productId\":\"1\",\"currentVersion\":\"1.0.0.3\"}"));
}

void tst_UpdateQuery::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("result");

    // -1 covers answers the model cannot use (missing upgDescs, data absent or not an object, no
    // integer code, empty or non-text version, empty download address, non-JSON or empty text) as
    // well as requests that never complete.
    QTest::newRow("upgDescs missing") << 200 << R"({"code":0,"data":{"downUrl":"u","version":"v"}})"
                                      << "normal" << -1;
    QTest::newRow("code 0 without data") << 200 << R"({"code":0})"
                                         << "normal" << -1;
    QTest::newRow("data not an object") << 200 << R"({"code":0,"data":"x"})"
                                        << "normal" << -1;
    QTest::newRow("no code") << 200 << R"({"data":{}})"
                             << "normal" << -1;
    QTest::newRow("not JSON") << 200 << "<html>"
                              << "normal" << -1;
    QTest::newRow("empty") << 200 << ""
                           << "normal" << -1;
    // A non-zero integer code is passed through as the return value.
    QTest::newRow("non-zero code") << 200 << R"({"code":3005,"msg":"no product"})"
                                   << "normal" << 3005;
    // An HTTP error status wins over a success body: the result is the QNetworkReply error number.
    QTest::newRow("error status with body") << 500 << R"({"code":0})"
                                            << "normal" << int(QNetworkReply::InternalServerError);
    const QString good = R"({"code":0,"data":{"downUrl":"u","version":"v","upgDescs":""}})";
    // A 3xx status yields the request layer's NotSuccessStatus, and the success body is not used.
    QTest::newRow("redirect status with a success body")
        << 302 << good << "normal" << int(WebapiAsyncHttpRequest::NotSuccessStatus);
    QTest::newRow("code as text") << 200 << R"({"code":"E500","data":{"downUrl":"u","version":"v","upgDescs":""}})"
                                  << "normal" << -1;
    QTest::newRow("code null") << 200 << R"({"code":null,"data":{"downUrl":"u","version":"v","upgDescs":""}})"
                               << "normal" << -1;
    QTest::newRow("code with a fraction") << 200 << R"({"code":0.5,"data":{"downUrl":"u","version":"v","upgDescs":""}})"
                                          << "normal" << -1;
    QTest::newRow("empty version") << 200 << R"({"code":0,"data":{"downUrl":"u","version":"","upgDescs":"d"}})"
                                   << "normal" << -1;
    QTest::newRow("version not text") << 200 << R"({"code":0,"data":{"downUrl":"u","version":5,"upgDescs":"d"}})"
                                      << "normal" << -1;
    QTest::newRow("empty download address") << 200 << R"({"code":0,"data":{"downUrl":"","version":"v","upgDescs":"d"}})"
                                            << "normal" << -1;
    // In endless mode the body keeps coming after this opening, so the request layer ends it at
    // its size cap.
    QTest::newRow("endless answer") << 200 << R"({"code":0,"data":{"downUrl":")"
                                    << "endless" << -1;
    // Nothing is answered; with the short time-out set in answers() this ends as a time-out.
    QTest::newRow("no answer") << 200 << ""
                               << "hang" << -1;
}

void tst_UpdateQuery::answers()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, mode);
    QFETCH(int, result);

    // A body without end shows as a time-out when it is read to its end.
    WebapiAsyncHttpRequest::setTimeoutMs(mode == "hang" ? 1500 : 15000);
    QVERIFY(m_server.script(WebApiModel::QueryVersionPath, status, body, mode));
    LogCapture log;
    // Starting values that are not empty show that a failed query leaves the out-parameters
    // untouched.
    QString downUrl = "keep-url", version = "keep-version", descs = "keep-descs";
    QCOMPARE(WebApiModel::getInstance()->GetUpdateInfo(downUrl, version, descs), result);
    QCOMPARE(downUrl, QString("keep-url"));
    QCOMPARE(version, QString("keep-version"));
    QCOMPARE(descs, QString("keep-descs"));

    // Only transport failures log the return code and the response; a 200 answer that fails to
    // parse logs neither line.
    const bool failedRequest = status != 200 || mode == "hang" || mode == "endless";
    QCOMPARE(log.countContaining("WebApiModel::GetUpdateInfo ,http Get ret: " + QString::number(result)),
             failedRequest ? 1 : 0);
    QCOMPARE(log.countContaining("WebApiModel::GetUpdateInfo ,response:"), failedRequest ? 1 : 0);
    if (mode == "hang")
        QCOMPARE(log.count("time out", QtWarningMsg), 1);
    if (body == "<html>" || body.isEmpty())
        QCOMPARE(log.count("QJsonDocument::fromJson fail", QtDebugMsg), mode == "hang" ? 0 : 1);
    if (mode == "endless")
        QCOMPARE(log.countContaining("answer too large"), 1);
}

void tst_UpdateQuery::connectionFailure()
{
    // A server started and then stopped leaves a host and port that refuse connections.
    CloudTestServer gone;
    QVERIFY(gone.makeCertificates());
    QVERIFY(gone.start());
    const QString host = gone.host();
    gone.stop();
    {
        QSettings s(CloudConfig::settingsFilePath(), QSettings::IniFormat);
        // Pointing the API host in the settings at that dead address makes the next query go
        // there.
        s.setValue("Cloud/apiHost", host);
    }
    LogCapture log;
    QString downUrl, version, descs;
    QCOMPARE(WebApiModel::getInstance()->GetUpdateInfo(downUrl, version, descs),
             int(QNetworkReply::ConnectionRefusedError));
    QCOMPARE(log.count(
                 QString("WebApiModel::GetUpdateInfo ,http Get ret: 1 url: \"https://%1/lumevia/upg/app/queryVersion\"")
                     .arg(host),
                 QtDebugMsg),
             1);
    QCOMPARE(log.count("WebApiModel::GetUpdateInfo ,response: \"\"", QtDebugMsg), 1);
    // The number alone does not say what failed.
    QCOMPARE(log.count(QString("WebapiAsyncHttpRequest::awaitReply: error 1 (Connection refused): "
                               "url=https://%1/lumevia/upg/app/queryVersion\n")
                           .arg(host),
                       QtWarningMsg),
             1);
}

void tst_UpdateQuery::untrustedServer()
{
    // With trust switched off the TLS handshake fails, so no request reaches the server.
    m_server.configure(m_appDir.path(), false);
    QString downUrl, version, descs;
    QCOMPARE(WebApiModel::getInstance()->GetUpdateInfo(downUrl, version, descs),
             int(QNetworkReply::SslHandshakeFailedError));
    // No recorded request shows that the query failed before any HTTP request was read.
    QCOMPARE(m_server.requestsTo(WebApiModel::QueryVersionPath).size(), 0);
}

QByteArray tst_UpdateQuery::get(const QString& path, int* status)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QString("https://%1%2").arg(m_server.host(), path)));
    // The app's own TLS settings are used, so the test server's certificate is accepted.
    request.setSslConfiguration(CloudConfig::tlsConfiguration());
    QNetworkReply* reply = manager.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(20000);
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    delete reply;
    return data;
}

// What the update download and the feedback dialog fetch from the local cloud.
void tst_UpdateQuery::installerAndFeedbackPage()
{
    int status = 0;
    QFile installer(m_server.file("setup.bin"));
    QVERIFY(installer.open(QIODevice::ReadOnly));
    // The download path serves the installer written in initTestCase, although the update answer
    // names it install.exe.
    QCOMPARE(get("/download/install.exe", &status), installer.readAll());
    QCOMPARE(status, 200);
    const QByteArray page = get("/help/feedback-question.html", &status);
    QCOMPARE(status, 200);
    // Only the presence of HTML is checked, not the wording of the page.
    QVERIFY(page.contains("<html"));
}

QTEST_GUILESS_MAIN(tst_UpdateQuery)
#include "tst_UpdateQuery.moc"
