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
    void configuredAppTokenIsMaskedAnywhere();
    void wholeValues();

private:
    QTemporaryDir m_dir;
};

void tst_SecretMask::initTestCase()
{
    QVERIFY(m_dir.isValid());
    setAppDirPathOverride(m_dir.path());
}

void tst_SecretMask::masksSecretMembersOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");
    QTest::newRow("request body")
        << R"({"accessId":-1,"appId":"c7e0","appToken":"s3cr3t","token":"qrtok","topic":"loginQrcode"})"
        << R"({"accessId":-1,"appId":"c7e0","appToken":"***","token":"***","topic":"loginQrcode"})";
    QTest::newRow("log-in answer")
        << R"(x {"code":0,"data":{"accessToken":"at\"q","accessId":"42","sessionId":"s","vcode1":"1","vcode2":"2","nick":"n"}} y)"
        << R"(x {"code":0,"data":{"accessToken":"***","accessId":"42","sessionId":"***","vcode1":"***","vcode2":"***","nick":"n"}} y)";
    QTest::newRow("blanks and a number") << R"({ "token" : 12345 , "expireSecond": 60})"
                                         << R"({ "token" : "***" , "expireSecond": 60})";
    QTest::newRow("cut off") << R"({"accessToken":"abcdef)" << R"({"accessToken":"***")";
    QTest::newRow("nothing secret") << "WebapiAsyncHttpRequest::run: url=https://h/p\n"
                                    << "WebapiAsyncHttpRequest::run: url=https://h/p\n";
    QTest::newRow("built-in app token in plain text")
        << QString("x=") + CloudConfig::DefaultAppToken + " y" << "x=*** y";
}

void tst_SecretMask::masksSecretMembersOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, masked);
    QCOMPARE(maskSecrets(text), masked);
    QCOMPARE(QString::fromStdString(maskSecrets(text.toStdString())), masked);
}

void tst_SecretMask::configuredAppTokenIsMaskedAnywhere()
{
    QDir().mkpath(m_dir.path() + "/configs");
    {
        QSettings s(CloudConfig::settingsFilePath(), QSettings::IniFormat);
        s.setValue("Cloud/appToken", "private-deployment-token");
    }
    QCOMPARE(CloudConfig::appToken(), QString("private-deployment-token"));
    QCOMPARE(maskSecrets(QString("cut {\"appTo private-deployment-token")), QString("cut {\"appTo ***"));
}

void tst_SecretMask::wholeValues()
{
    QCOMPARE(maskedValue("abc="), QString("***"));
    QCOMPARE(maskedValue(""), QString(""));
}

QTEST_APPLESS_MAIN(tst_SecretMask)
#include "tst_SecretMask.moc"
