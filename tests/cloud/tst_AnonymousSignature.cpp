/*
 * Checks the request-signing helpers against fixed expectations: sha256Hex and
 * HmacEncodeSha1WithBase64 against known digests, getStrToSign for the canonical text it builds
 * from a header map, nuvik_anonymous_signature for the HMAC it makes of that text, and
 * cx_gen_sdk_anonymous_secure_key for the id and key it derives from an input string. The
 * data-driven slots take each input and its expected output from the matching _data function.
 * LogCapture collects the debug lines the helpers write, so a test can count one exact line and
 * see how much of a body is shown.
 */
#include "CorvenixSDK.h"
#include "Models/AnonymousSignature.h"
#include "common/LogCapture.h"

#include <QtTest>

#include <cstring>

class tst_AnonymousSignature : public QObject
{
    Q_OBJECT
private slots:
    void sha256PublishedVectors_data();
    void sha256PublishedVectors();
    void hmacSha1Vectors_data();
    void hmacSha1Vectors();
    void canonicalTextOfTheSevenEntries();
    void mapWithoutBodyIsSignedUnchanged();
    void tooFewEntriesGiveEmptyText();
    void signaturesAre28Characters();
    void sdkStandInIsDeterministic();
    void sdkStandInRefusesNullArguments();
};

void tst_AnonymousSignature::sha256PublishedVectors_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("hex");
    QTest::newRow("empty") << QByteArray() << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    QTest::newRow("abc") << QByteArray("abc") << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // Fifty-six bytes: with the padding byte and the 8-byte length the message passes 64 bytes, so
    // the digest needs a second block.
    QTest::newRow("two blocks") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                                << "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
    // Bytes after a NUL still count.
    QTest::newRow("embedded NUL") << QByteArray(
        "a\0b", 3) << QString(QCryptographicHash::hash(QByteArray("a\0b", 3), QCryptographicHash::Sha256).toHex());
}

void tst_AnonymousSignature::sha256PublishedVectors()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, hex);
    // Converting to std::string keeps every byte, so the embedded NUL row reaches the helper with
    // all three bytes.
    QCOMPARE(QString::fromStdString(sha256Hex(data.toStdString())), hex);
}

void tst_AnonymousSignature::hmacSha1Vectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("base64");
    // RFC 2202 test cases 2 and 6 (digests effcdf6a... and aa4ae5e1...).
    QTest::newRow("rfc2202-2") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                               << "7/zfauXrL6LSdBbV8YTfnCWafHk=";
    // An 80-byte key is longer than SHA-1's 64-byte block, so the helper has to hash the key
    // before it can pad it.
    QTest::newRow("rfc2202-6 long key") << QByteArray(80, '\xaa')
                                        << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
                                        << "qkrl4VJy0A6VcFY3zoo7Ve1AIRI=";
}

void tst_AnonymousSignature::hmacSha1Vectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, message);
    QFETCH(QString, base64);
    QCOMPARE(QString::fromStdString(HmacEncodeSha1WithBase64(key.toStdString(), message.toStdString())), base64);
}

void tst_AnonymousSignature::canonicalTextOfTheSevenEntries()
{
    const std::map<std::string, std::string> params = {
        {"x-corvenix-timestamp", "1700000000"},
        {"x-corvenix-nonce", "7"},
        {"x-corvenix-body", "abc"},
        {"x-corvenix-appver", "10"},
        {"x-corvenix-appid", "c7e05b19d2f84a6e3b90d1c5a7f2e846"},
        {"x-corvenix-accessid", "anon-1"},
        {"host", "api.example"},
    };
    LogCapture log;
    // Entries come out sorted by key, one "key:value" per line with no newline after the last. The
    // body entry appears as a "payload:" line holding the SHA-256 hex of its value, sorted among
    // the others; this digest is the one the sha256 vectors expect for "abc".
    const std::string text = getStrToSign(params);
    QCOMPARE(QString::fromStdString(text),
             QString("host:api.example\n"
                     "payload:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"
                     "x-corvenix-accessid:anon-1\n"
                     "x-corvenix-appid:c7e05b19d2f84a6e3b90d1c5a7f2e846\n"
                     "x-corvenix-appver:10\n"
                     "x-corvenix-nonce:7\n"
                     "x-corvenix-timestamp:1700000000"));
    // The body is logged only by its kind and length, never its content.
    QCOMPARE(log.count("getStrToSign: bodyItem->second=(not JSON, 3 bytes, not shown)\n", QtDebugMsg), 1);
    // The caller's map is untouched.
    QCOMPARE(params.count("x-corvenix-body"), size_t(1));
}

void tst_AnonymousSignature::mapWithoutBodyIsSignedUnchanged()
{
    // Byte order: upper-case letters sort before lower-case ones.
    const std::map<std::string, std::string> params = {{"b", "2"}, {"a", "1"}, {"Z", "0"}, {"x-y", ""}};
    // "Z" is byte 0x5A and "a" is 0x61, so "Z" comes first; an empty value still gives "x-y:".
    QCOMPARE(QString::fromStdString(getStrToSign(params)), QString("Z:0\na:1\nb:2\nx-y:"));
}

void tst_AnonymousSignature::tooFewEntriesGiveEmptyText()
{
    LogCapture log;
    const std::map<std::string, std::string> params = {{"a", "1"}, {"b", "2"}, {"x-corvenix-body", "{}"}};
    // Three entries, the body among them, give an empty text and one debug line about the miss.
    QCOMPARE(getStrToSign(params), std::string());
    QCOMPARE(log.count("getStrToSign: param miss 1!\n", QtDebugMsg), 1);
    // The empty text is still signed.
    std::string signature;
    // A return of 0 means the empty text is signed and not refused; the result equals the HMAC of
    // "" under "k".
    QCOMPARE(nuvik_anonymous_signature(params, "k", signature), 0);
    QCOMPARE(signature, HmacEncodeSha1WithBase64("k", ""));
}

void tst_AnonymousSignature::signaturesAre28Characters()
{
    std::map<std::string, std::string> params = {
        {"host", "h"}, {"x-corvenix-appid", "a"}, {"x-corvenix-nonce", "0"}, {"x-corvenix-body", ""}};
    // Three keys (empty, one byte, and 200 bytes, past the block size) with 50 nonces each make
    // 150 signatures.
    for (const std::string& key : std::vector<std::string>{"", "k", std::string(200, 'z')}) {
        for (int nonce = 0; nonce < 50; ++nonce) {
            params["x-corvenix-nonce"] = std::to_string(nonce);
            std::string signature;
            QCOMPARE(nuvik_anonymous_signature(params, key, signature), 0);
            // A SHA-1 digest is 20 bytes: Base64 writes six 3-byte groups as 24 characters and the
            // last 2 bytes as 4 more ending in one "=", 28 in all.
            QCOMPARE(signature.size(), size_t(28));
            QCOMPARE(signature.back(), '=');
            QCOMPARE(signature, HmacEncodeSha1WithBase64(key, getStrToSign(params)));
        }
    }
}

void tst_AnonymousSignature::sdkStandInIsDeterministic()
{
    const char* input = "c7e05b19d2f84a6e3b90d1c5a7f2e84610";
    char id1[1024], key1[1024], id2[1024], key2[1024];
    // With the first buffers filled with 'x', the strlen checks below pass only if the function
    // writes its own terminating NUL.
    std::memset(id1, 'x', sizeof id1);
    std::memset(key1, 'x', sizeof key1);
    QCOMPARE(cx_gen_sdk_anonymous_secure_key(input, id1, key1), 0);
    QCOMPARE(cx_gen_sdk_anonymous_secure_key(input, id2, key2), 0);
    QCOMPARE(QByteArray(id1), QByteArray(id2));
    QCOMPARE(QByteArray(key1), QByteArray(key2));
    // 37 characters, the first five being the "anon-" prefix.
    QCOMPARE(std::strlen(id1), size_t(37));
    QVERIFY(QByteArray(id1).startsWith("anon-"));
    QCOMPARE(std::strlen(key1), size_t(64));
    // The key is the 64-character lower-case hex of SHA-256 over a fixed prefix followed by the
    // input.
    QCOMPARE(
        QByteArray(key1),
        QCryptographicHash::hash(QByteArray("CorvenixSDK/anonymous-key/") + input, QCryptographicHash::Sha256).toHex());

    char otherId[1024], otherKey[1024];
    // Changing only the last character of the input changes both the id and the key.
    QCOMPARE(cx_gen_sdk_anonymous_secure_key("c7e05b19d2f84a6e3b90d1c5a7f2e84611", otherId, otherKey), 0);
    QVERIFY(QByteArray(otherId) != QByteArray(id1));
    QVERIFY(QByteArray(otherKey) != QByteArray(key1));
}

void tst_AnonymousSignature::sdkStandInRefusesNullArguments()
{
    char id[1024] = {}, key[1024] = {};
    // On failure the function returns -1 and leaves the output buffers as they were, still empty
    // here.
    QCOMPARE(cx_gen_sdk_anonymous_secure_key(nullptr, id, key), -1);
    QCOMPARE(id[0], '\0');
    QCOMPARE(key[0], '\0');
    QCOMPARE(cx_gen_sdk_anonymous_secure_key("x", nullptr, key), -1);
    QCOMPARE(cx_gen_sdk_anonymous_secure_key("x", id, nullptr), -1);
}

QTEST_APPLESS_MAIN(tst_AnonymousSignature)
#include "tst_AnonymousSignature.moc"
