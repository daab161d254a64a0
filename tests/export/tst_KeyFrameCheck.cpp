// The check that tells a key frame deciphered with this account's key from
// noise, on real pieces of every NAL framing: the right key passes, no wrong
// key does, nor noise that frames by chance.
#include "ExportFixtures.h"
#include "NalNoise.h"
#include "export/KeyFrameCheck.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <random>

using namespace ExportFixtures;

class tst_KeyFrameCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void rightKeyIsAccepted_data();
    void rightKeyIsAccepted();
    void wrongKeysAreRefused_data();
    void wrongKeysAreRefused();
    void noiseThatFramesIsRefused_data();
    void noiseThatFramesIsRefused();
    void pictureWithoutOneOfItsSlicesIsRefused_data();
    void pictureWithoutOneOfItsSlicesIsRefused();

private:
    void addPieceRows(int maxLengthSize);

    QTemporaryDir m_dir;
    QMap<QString, QString> m_pieces; // row name -> enciphered piece
    QMap<QString, int> m_lengthSizes;
};

namespace {

// The sanitizer build looks for memory faults on the paths noise takes, which
// a couple of hundred packets walk as a thousand do; how seldom noise gets
// through is bounded by the plain build's count (and by bench_keycheck).
#ifdef __SANITIZE_ADDRESS__
const int kNoiseTrials = 200;
#else
const int kNoiseTrials = 1000;
#endif

// H.264 and HEVC with 1-, 2- and 4-byte length prefixes, and key frames that
// begin with a unit of a type left to makers.
const NalFraming kFramings[] = {
    {"H.264, 4-byte lengths", false, 4, false},
    {"H.264, 2-byte lengths", false, 2, false},
    {"H.264, 1-byte lengths", false, 1, false},
    {"HEVC, 4-byte lengths", true, 4, false},
    {"HEVC, 2-byte lengths", true, 2, false},
    {"HEVC, 1-byte lengths", true, 1, false},
    {"H.264, private first unit", false, 4, true},
    {"HEVC, private first unit", true, 4, true},
    {"H.264, 1-byte lengths, private first unit", false, 1, true},
};

// Those and the first key frames cameras make besides IDR pictures.
QVector<NalFraming> allFramings()
{
    QVector<NalFraming> all(std::begin(kFramings), std::end(kFramings));
    all.append(QVector<NalFraming>(std::begin(kKeyShapes), std::end(kKeyShapes)));
    return all;
}

} // namespace

void tst_KeyFrameCheck::initTestCase()
{
    av_log_set_level(AV_LOG_QUIET);
    QVERIFY(m_dir.isValid());
    int n = 0;
    for (const NalFraming& f : allFramings()) {
        PieceShape shape;
        f.applyTo(shape);
        shape.durationMs = 400;
        const QString plain = QStringLiteral("%1/piece%2.mp4").arg(m_dir.path()).arg(n++);
        QString error;
        QVERIFY2(RecordCardMaker::makePlainPiece(shape, plain, &error), qPrintable(error));
        QVERIFY2(RecordCardMaker::encipherCopy(plain, plain + ".enc", kAccount, &error), qPrintable(error));
        m_pieces[f.name] = plain + ".enc";
        m_lengthSizes[f.name] = f.lengthSize;
    }
}

void tst_KeyFrameCheck::addPieceRows(int maxLengthSize)
{
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("lengthSize");
    for (const NalFraming& f : allFramings()) {
        if (f.lengthSize <= maxLengthSize)
            QTest::newRow(f.name) << m_pieces[f.name] << f.lengthSize;
    }
}

void tst_KeyFrameCheck::rightKeyIsAccepted_data()
{
    addPieceRows(4);
}

void tst_KeyFrameCheck::rightKeyIsAccepted()
{
    QFETCH(QString, piece);
    QFETCH(int, lengthSize);
    FirstKeyFrame keyFrame;
    QVERIFY(keyFrame.read(piece));
    const KeyFrameCheck check(keyFrame.video);
    QVERIFY(check.applies());
    QCOMPARE(check.lengthSize(), lengthSize);
    // As read the key frame is enciphered: noise.
    QVERIFY(!check.accepts(keyFrame.packet.get()));
    const AVPacketPtr plain = keyFrame.deciphered(kAccount);
    QVERIFY(plain);
    QVERIFY(check.accepts(plain.get()));
}

void tst_KeyFrameCheck::wrongKeysAreRefused_data()
{
    addPieceRows(4);
}

void tst_KeyFrameCheck::wrongKeysAreRefused()
{
    QFETCH(QString, piece);
    QFETCH(int, lengthSize);
    FirstKeyFrame keyFrame;
    QVERIFY(keyFrame.read(piece));
    const KeyFrameCheck check(keyFrame.video);
    const int keys = 10000;
    int framed = 0;
    QStringList accepted;
    for (int i = 0; i < keys; ++i) {
        const std::string account = "wrong-" + std::to_string(i);
        const AVPacketPtr noise = keyFrame.deciphered(account);
        QVERIFY(noise);
        if (check.isFramed(noise->data, noise->size))
            ++framed;
        if (check.accepts(noise.get()))
            accepted << QString::fromStdString(account);
    }
    QVERIFY2(accepted.isEmpty(), qPrintable(accepted.join(' ')));
    // With 1-byte lengths a few hundredths of a percent of the keys give
    // noise that frames: the check really had to look further.
    if (lengthSize == 1)
        QVERIFY2(framed > 0, "no wrong key gave noise that frames");
    // Nothing the noise left behind stands in the way of the right key.
    const AVPacketPtr plain = keyFrame.deciphered(kAccount);
    QVERIFY(plain);
    QVERIFY(check.accepts(plain.get()));
}

void tst_KeyFrameCheck::noiseThatFramesIsRefused_data()
{
    addPieceRows(2);
}

// What a wrong key gives once in a few hundred (1-byte lengths) or a hundred
// thousand (2-byte): random bytes whose length prefixes fill the packet
// exactly. Here the prefixes are made so, either with the key frame's own
// unit lengths or with random ones, and every unit header is made one the
// standard allows on its own, so that only what the units say together and
// the decoding can tell.
void tst_KeyFrameCheck::noiseThatFramesIsRefused()
{
    QFETCH(QString, piece);
    QFETCH(int, lengthSize);
    FirstKeyFrame keyFrame;
    QVERIFY(keyFrame.read(piece));
    const KeyFrameCheck check(keyFrame.video);
    const AVPacketPtr plain = keyFrame.deciphered(kAccount);
    QVERIFY(plain);
    const bool hevc = keyFrame.video->codec_id == AV_CODEC_ID_HEVC;
    const int maxUnit = (1 << (8 * lengthSize)) - 1;

    std::mt19937 random(20230810);
    for (const bool ownLengths : {true, false}) {
        const int trials = kNoiseTrials;
        int accepted = 0;
        for (int t = 0; t < trials; ++t) {
            AVPacketPtr noise(av_packet_alloc());
            QVERIFY(noise && av_packet_ref(noise.get(), plain.get()) >= 0 && av_packet_make_writable(noise.get()) >= 0);
            uint8_t* d = noise->data;
            const int size = noise->size;
            int pos = 0;
            while (pos < size) {
                int length = 0;
                for (int i = 0; i < lengthSize; ++i)
                    length = (length << 8) | d[pos + i];
                if (!ownLengths) {
                    // Random, leaving room for a last unit of at least 2 bytes.
                    const int left = size - pos - lengthSize;
                    length = left <= maxUnit ? left : 2 + int(random() % unsigned(maxUnit - 1));
                    if (left - length > 0 && left - length < lengthSize + 2)
                        length = left - lengthSize - 2;
                    for (int i = 0; i < lengthSize; ++i)
                        d[pos + i] = uint8_t(length >> (8 * (lengthSize - 1 - i)));
                }
                pos += lengthSize;
                for (int i = 0; i < length; ++i)
                    d[pos + i] = uint8_t(random());
                NalNoise::makeHeaderAllowed(d + pos, hevc);
                pos += length;
            }
            QVERIFY(check.isFramed(d, size));
            if (check.accepts(noise.get()))
                ++accepted;
        }
        QVERIFY2(accepted == 0, qPrintable(QStringLiteral("%1 lengths: %2 of %3 accepted")
                                               .arg(ownLengths ? "own" : "random")
                                               .arg(accepted)
                                               .arg(trials)));
    }
    QVERIFY(check.accepts(plain.get()));
}

void tst_KeyFrameCheck::pictureWithoutOneOfItsSlicesIsRefused_data()
{
    // Key frames of 1-byte lengths come in many slices.
    addPieceRows(1);
}

// A slice short decodes without error into a picture with a part never
// written: the H.264 decoder conceals it, the HEVC decoder leaves it as the
// buffer held it. Either way the key frame is not what the camera wrote.
void tst_KeyFrameCheck::pictureWithoutOneOfItsSlicesIsRefused()
{
    QFETCH(QString, piece);
    QFETCH(int, lengthSize);
    FirstKeyFrame keyFrame;
    QVERIFY(keyFrame.read(piece));
    const KeyFrameCheck check(keyFrame.video);
    const AVPacketPtr plain = keyFrame.deciphered(kAccount);
    QVERIFY(plain);
    const bool hevc = keyFrame.video->codec_id == AV_CODEC_ID_HEVC;
    QVector<QByteArray> units;
    QVector<int> slices;
    QVERIFY(forEachNalUnit(plain->data, plain->size, lengthSize, [&](const uint8_t* unit, int64_t length) {
        const int type = hevc ? (unit[0] >> 1) & 0x3f : unit[0] & 0x1f;
        if (hevc ? type < 32 : type == 1 || type == 5)
            slices << units.size();
        units << QByteArray(reinterpret_cast<const char*>(unit - lengthSize), int(lengthSize + length));
        return true;
    }));
    QVERIFY2(slices.size() >= 3, qPrintable(QString::number(slices.size())));
    for (const int left : {slices.first(), slices[slices.size() / 2], slices.last()}) {
        QByteArray cut;
        for (int i = 0; i < units.size(); ++i)
            cut += i == left ? QByteArray() : units[i];
        AVPacketPtr pkt(av_packet_alloc());
        QVERIFY(pkt && av_new_packet(pkt.get(), cut.size()) >= 0);
        std::memcpy(pkt->data, cut.constData(), size_t(cut.size()));
        QVERIFY(check.isFramed(pkt->data, pkt->size));
        QVERIFY2(!check.accepts(pkt.get()),
                 qPrintable(QStringLiteral("without unit %1 of %2").arg(left).arg(units.size())));
    }
    QVERIFY(check.accepts(plain.get()));
}

QTEST_APPLESS_MAIN(tst_KeyFrameCheck)
#include "tst_KeyFrameCheck.moc"
