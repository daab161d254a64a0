/*
 * Checks the masking helpers applied to request and answer bodies before they are logged.
 * maskSecrets, in its QString and std::string forms, is expected to rewrite a JSON object or array
 * with the values of secret members replaced by "***" and the configured app token replaced inside
 * any string, and to turn anything that is not such JSON into a byte-count notice. bodyForLog
 * masks first and then cuts the result to a byte limit without splitting a UTF-8 character.
 * initTestCase points the app folder at a temporary directory, so the settings file written later
 * stays out of the real one.
 */
#include "Models/CloudConfig.h"
#include "Models/SecretMask.h"
#include "platform/AppPaths.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class tst_SecretMask : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void masksSecretMembersOnly_data();
    void masksSecretMembersOnly();
    void longBodiesAreCut_data();
    void longBodiesAreCut();
    void configuredAppTokenIsMaskedAnywhere();
    void wholeValues();

private:
    QTemporaryDir m_dir;
};

void tst_SecretMask::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // configuredAppTokenIsMaskedAnywhere creates a configs folder here and expects
    // CloudConfig::settingsFilePath() to lie inside it.
    setAppDirPathOverride(m_dir.path());
}

void tst_SecretMask::masksSecretMembersOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");
    const QString longToken(100000, QLatin1Char('k'));
    QTest::newRow("request body")
        << R"({"accessId":-1,"appId":"c7e0","appToken":"s3cr3t","token":"qrtok","topic":"loginQrcode"})"
        << R"({"accessId":-1,"appId":"c7e0","appToken":"***","token":"***","topic":"loginQrcode"})";
    QTest::newRow("log-in answer")
        << R"({"code":0,"data":{"accessToken":"at\"q","accessId":"42","sessionId":"s","vcode1":"1","vcode2":"2","nick":"n"}})"
        << R"({"code":0,"data":{"accessId":"42","accessToken":"***","nick":"n","sessionId":"***","vcode1":"***","vcode2":"***"}})";
    QTest::newRow("blanks and a number") << R"({ "token" : 12345 , "expireSecond": 60})"
                                         << R"({"expireSecond":60,"token":"***"})";
    QTest::newRow("escaped member name") << R"({"acc\u0065ssToken":"abc","s\u0065ssionId":"def"})"
                                         << R"({"accessToken":"***","sessionId":"***"})";
    QTest::newRow("very long value") << QString(R"({"accessToken":"%1","nick":"n"})").arg(longToken)
                                     << R"({"accessToken":"***","nick":"n"})";
    QTest::newRow("object value") << R"({"token":{"value":"abc","parts":["d","e"]},"x":1})"
                                  << R"({"token":"***","x":1})";
    QTest::newRow("array value and null") << R"({"vcode1":["abc"],"vcode2":null})"
                                          << R"({"vcode1":"***","vcode2":"***"})";
    QTest::newRow("inside an array") << R"([{"token":"abc"},{"nick":"n"}])"
                                     << R"([{"token":"***"},{"nick":"n"}])";
    QTest::newRow("app token in another member")
        << QString(R"({"note":"x%1y"})").arg(CloudConfig::DefaultAppToken) << R"({"note":"x***y"})";
    QTest::newRow("cut off") << R"({"accessToken":"abcdef)"
                             << "(not JSON, 22 bytes, not shown)";
    QTest::newRow("not JSON") << "token=abc&x=1"
                              << "(not JSON, 13 bytes, not shown)";
    QTest::newRow("JSON but not an object") << R"("abc")"
                                            << "(not JSON, 5 bytes, not shown)";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_SecretMask::masksSecretMembersOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, masked);
    QCOMPARE(maskSecrets(text), masked);
    // Both overloads must give the same result for every row.
    QCOMPARE(QString::fromStdString(maskSecrets(text.toStdString())), masked);
}

void tst_SecretMask::longBodiesAreCut_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("short") << R"({"a":"bc"})" << 64 << R"({"a":"bc"})";
    QTest::newRow("exactly the limit") << R"({"a":"bc"})" << 10 << R"({"a":"bc"})";
    // The limit counts bytes: past it the text is cut at maxBytes and followed by the full length,
    // 11 here. In the next row the 12-byte body puts its three-byte character at bytes 8 to 10, so
    // with a limit of 9 the whole character is dropped and 7 bytes remain.
    QTest::newRow("one byte over") << R"({"a":"bcd"})" << 10 << R"({"a":"bcd"... (11 bytes))";
    // A character of three bytes is not cut in two.
    QTest::newRow("inside a character") << QString::fromUtf8(R"({"a":"b账"})") << 9
                                        << QString::fromUtf8(R"({"a":"b... (12 bytes))");
    // Masking comes first: the 22-byte body becomes 15 bytes, which fits the limit and is shown
    // whole.
    QTest::newRow("masked before cut") << R"({"token":"0123456789"})" << 15 << R"({"token":"***"})";
}

void tst_SecretMask::longBodiesAreCut()
{
    QFETCH(QString, body);
    QFETCH(int, maxBytes);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(bodyForLog(body.toStdString(), maxBytes)), shown);
}

void tst_SecretMask::configuredAppTokenIsMaskedAnywhere()
{
    QDir().mkpath(m_dir.path() + "/configs");
    {
        QSettings s(CloudConfig::settingsFilePath(), QSettings::IniFormat);
        s.setValue("Cloud/appToken", "private-deployment-token");
    }
    // The value in the settings file takes the place of the built-in app token.
    QCOMPARE(CloudConfig::appToken(), QString("private-deployment-token"));
    QCOMPARE(maskSecrets(QString(R"({"note":"private-deployment-token"})")), QString(R"({"note":"***"})"));
}

void tst_SecretMask::wholeValues()
{
    // A non-empty value is hidden whole; an empty one stays empty.
    QCOMPARE(maskedValue("abc="), QString("***"));
    QCOMPARE(maskedValue(""), QString(""));
}

QTEST_APPLESS_MAIN(tst_SecretMask)
#include "tst_SecretMask.moc"
