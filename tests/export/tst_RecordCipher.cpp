/*
 * Checks RecordCipher against fixed reference values in three ways. The key derived from an
 * account text must equal kDigest. Transforming zero bytes must turn each whole 16-byte block into
 * kZeroBlockEnciphered, leave any shorter tail untouched, and decrypt back to the input.
 * isEnciphered is checked over a table of stream indexes and packet flags, with stream 1 as the
 * selected video and stream 2 as the selected audio.
 */
#include "export/RecordCipher.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <QtTest>

class tst_RecordCipher : public QObject
{
    Q_OBJECT

private slots:
    void keyIsMd5OfTheAccountText();
    void wholeBlocksOnly_data();
    void wholeBlocksOnly();
    void encipheredPackets_data();
    void encipheredPackets();
};

// Reference values from the openssl command line:
//   printf 1234567890 | md5sum
//   openssl enc -aes-128-ecb -nopad -K <digest> < 16 zero bytes
static const QByteArray kDigest = QByteArray::fromHex("e807f1fcf82d132f9bb018ca6738a19f");
// The reference command uses ECB, where equal input blocks give equal output, so this one value
// stands for every enciphered zero block.
static const QByteArray kZeroBlockEnciphered = QByteArray::fromHex("e996d4d970ccc21e94f2065f9acb66ea");

void tst_RecordCipher::keyIsMd5OfTheAccountText()
{
    // deriveKey fills exactly 16 bytes, the length compared with kDigest below.
    unsigned char key[16];
    QVERIFY(RecordCipher::deriveKey("1234567890", key));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(key), 16), kDigest);
}

void tst_RecordCipher::wholeBlocksOnly_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("shorter than a block") << 15;
    QTest::newRow("one block") << 16;
    // 100 = 6 * 16 + 4, so 96 bytes are enciphered and the last 4 stay zero.
    QTest::newRow("100 bytes: six blocks and four plain") << 100;
    // With no bytes there are no blocks, yet both transforms must still report success.
    QTest::newRow("empty") << 0;
}

void tst_RecordCipher::wholeBlocksOnly()
{
    QFETCH(int, size);
    // Both objects are built from the same account text, so they hold the same key and the
    // decryption undoes the encryption.
    RecordCipher enc("1234567890", RecordCipher::Direction::Encrypt);
    RecordCipher dec("1234567890", RecordCipher::Direction::Decrypt);
    QVERIFY(enc.isValid() && dec.isValid());
    const QByteArray plain(size, '\0');
    QByteArray data = plain;
    QVERIFY(enc.transformInPlace(reinterpret_cast<uint8_t*>(data.data()), size_t(data.size())));
    // Integer division drops the partial block, for example 15 gives 0 blocks and 100 gives 6.
    const int blocks = size / 16;
    for (int b = 0; b < blocks; ++b)
        QCOMPARE(data.mid(b * 16, 16), kZeroBlockEnciphered);
    // This is the tail shorter than a block, which is empty when size is a multiple of 16.
    QCOMPARE(data.mid(blocks * 16), plain.mid(blocks * 16));
    QVERIFY(dec.transformInPlace(reinterpret_cast<uint8_t*>(data.data()), size_t(data.size())));
    QCOMPARE(data, plain);
}

void tst_RecordCipher::encipheredPackets_data()
{
    QTest::addColumn<int>("stream");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("enciphered");
    // Selected video stream 1, selected audio stream 2.
    QTest::newRow("video key frame") << 1 << AV_PKT_FLAG_KEY << true;
    QTest::newRow("video key frame flagged corrupt (3)") << 1 << (AV_PKT_FLAG_KEY | AV_PKT_FLAG_CORRUPT) << false;
    QTest::newRow("video key frame flagged disposable") << 1 << (AV_PKT_FLAG_KEY | AV_PKT_FLAG_DISPOSABLE) << false;
    QTest::newRow("video non-key frame") << 1 << 0 << false;
    QTest::newRow("audio, any flags") << 2 << 0 << true;
    QTest::newRow("audio key") << 2 << AV_PKT_FLAG_KEY << true;
    QTest::newRow("audio discard") << 2 << AV_PKT_FLAG_DISCARD << true;
    QTest::newRow("other video stream key frame") << 0 << AV_PKT_FLAG_KEY << false;
    QTest::newRow("stream beyond the selection") << 3 << AV_PKT_FLAG_KEY << false;
}

void tst_RecordCipher::encipheredPackets()
{
    QFETCH(int, stream);
    QFETCH(int, flags);
    QFETCH(bool, enciphered);
    // The last two arguments are the selected video and audio stream indexes.
    QCOMPARE(RecordCipher::isEnciphered(stream, flags, 1, 2), enciphered);
}

QTEST_APPLESS_MAIN(tst_RecordCipher)
#include "tst_RecordCipher.moc"
