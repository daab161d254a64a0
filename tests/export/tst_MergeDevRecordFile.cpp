// The join on real pieces: enciphered with the generator, compared with their
// plain twins packet for packet.
#include "ExportFixtures.h"
#include "TrackDamage.h"
#include "common/LogCapture.h"
#include "export/MergeDevRecordFile.h"
#include "export/RecordCipher.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace ExportFixtures;

// Qt Test fixture for joining recorded pieces through MergeDevRecordFile and joinDevRecordFile.
// initTestCase builds every card and damaged piece once in a temporary folder. init empties the
// output folder before each test function and data row. Each slot then joins a map of pieces and
// either compares the output packet for packet with the plain twins or checks the refusal status,
// the failing piece and that no file is left behind.
class tst_MergeDevRecordFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void encryptedJoinEqualsPlainTwins();
    void decryptOffWritesEveryPacketUnchanged();
    void partialBlocksAndFlaggedKeyFramesStayAsRead();
    void singlePieceKeepsItsTimestamps();
    void offsetsFollowTheLastPacketOfEachClass();
    void secondVideoStreamIsNeverDeciphered();
    void laterPieceWithAnExtraStreamDropsIt();
    void pieceWithOtherStreamsFailsCleanly();
    void missingAudioInThirdOfFivePieces();
    void badPiece_data();
    void badPiece();
    void pieceCutShort_data();
    void pieceCutShort();
    void laterPieceMustMatchTheFirst_data();
    void laterPieceMustMatchTheFirst();
    void failureNamesStatusErrorAndPiece_data();
    void failureNamesStatusErrorAndPiece();
    void existingOutputIsOverwrittenAndRemovedAfterFailure();
    void hevcJoinEqualsPlainTwins();
    void undecipherablePiece_data();
    void undecipherablePiece();
    void videoWithoutPackets_data();
    void videoWithoutPackets();
    void everyCameraFramingJoins_data();
    void everyCameraFramingJoins();
    void notCameraShaped_data();
    void notCameraShaped();
    void outputFolderMissing();
    void noPieces();

private:
    // Path inside m_outDir. With no name it is out.mp4, the file that every join helper writes and
    // that filesIn checks.
    QString out(const QString& name = QStringLiteral("out.mp4")) const { return m_outDir + "/" + name; }
    // Thin form: gives 0 on success and -1 on any failure, as failureNamesStatusErrorAndPiece
    // checks against the full result. Deciphering and kAccount are the defaults, so most tests
    // pass only the map.
    int join(const RecordFileInfoMap& pieces, bool decrypt = true, const std::string& account = kAccount)
    {
        return MergeDevRecordFile(account, out().toStdString(), decrypt, pieces);
    }
    // Full form, always deciphering as kAccount. It reports the status, the failing piece path and
    // the ffmpeg error, where the thin form gives only 0 or -1.
    RecordJoinResult joinResult(const RecordFileInfoMap& pieces) const
    {
        return joinDevRecordFile(kAccount, out().toStdString(), true, pieces);
    }
    void checkRefused(const QString& account, const RecordFileInfoMap& map, RecordJoinResult::Status status,
                      const QString& failingPiece, const QString& statusText, const LogCapture* log = nullptr,
                      const QString& loggedLine = QString()) const;
    // Sums the packets of all given files as MediaPacketList reads them. Tests build the expected
    // pktCnt log line from it: all three twins of m_card3 for a whole join, or only the first two
    // of m_card5 when the third fails.
    static int packetCount(const QStringList& files)
    {
        int n = 0;
        for (const QString& f : files)
            n += MediaPacketList::read(f).packets.size();
        return n;
    }

    // Holds every generated piece for the whole run; it is deleted when the fixture is destroyed.
    QTemporaryDir m_dir;
    QString m_outDir;
    Card m_card3;
    // Five pieces whose third one is rebuilt without audio in initTestCase.
    Card m_card5;
    // Two pieces at one frame per second in a 90000 time base, used to trace timestamp offsets by
    // hand.
    Card m_card90k;
    Card m_twoVideo;
    Card m_bFrames;
    Card m_priming;
    Card m_bFramesPriming;
    Card m_faststart;
    // Enciphered faststart piece cut to half its size; because its index stands at the front, it
    // still opens.
    QString m_cutHalf;
    QStringList m_unlikeFirst; // enciphered pieces unlike m_card3's in one parameter each
    // Enciphered piece whose first two streams match m_card3's, with an extra video stream after
    // them.
    QString m_extraStreamEnc;
    QString m_extraStreamTwin;
    // The first enciphered piece of m_twoVideo, whose stream 1 is video where m_card3's is audio.
    QString m_otherStreamsEnc;
    // m_card3's first twin with crafted packet sizes and flags; m_craftedEnc is its enciphered
    // copy.
    QString m_craftedPlain;
    QString m_craftedEnc;
    Card m_hevc;
    QString m_plainNamedEnc;        // a plain piece under an encrypted piece's name
    QString m_otherKeyEnc;          // enciphered with another account's key
    QStringList m_badKeyFrame;      // enciphered with the right key, first key frame malformed
    QMap<QString, Card> m_framings; // cards of NAL framings other than the camera's usual

    QMap<QString, QString> m_videoDamaged; // m_card3's second piece, enciphered, its video tables emptied as named
    QString m_noVideoEnc;                  // enciphered, audio only
};

namespace {

// Key owner other than kAccount. Pieces enciphered for one account must come back as KeyMismatch
// when joined as the other.
const char* const kOtherAccount = "1234567891";

// Changes to the first key frame of a piece with 4-byte length prefixes,
// each leaving a frame that no camera writes.
bool keyFrameTemporalIdZero(AVPacket* pkt) // HEVC
{
    // In HEVC, the two bytes after the 4-byte length prefix are the NAL unit header. The low three
    // bits of the second byte hold nuh_temporal_id_plus1, and clearing them gives zero, which the
    // standard does not allow.
    pkt->data[5] &= 0xf8;
    return true;
}
bool keyFrameForbiddenBit(AVPacket* pkt)
{
    // Byte 4 is the first header byte after the 4-byte prefix. Its top bit is forbidden_zero_bit
    // in both H.264 and HEVC.
    pkt->data[4] |= 0x80;
    return true;
}
bool keyFrameByteAfterUnits(AVPacket* pkt)
{
    // Adds one byte after the last unit without touching any length prefix. The result tells
    // craftPiece whether growing the packet succeeded.
    return av_grow_packet(pkt, 1) == 0;
}
bool keyFrameUnitPastEnd(AVPacket* pkt)
{
    // Drops the packet's last byte, so the last unit's length prefix now reaches one byte past the
    // end.
    av_shrink_packet(pkt, pkt->size - 1);
    return true;
}

} // namespace

void tst_MergeDevRecordFile::initTestCase()
{
    // Limits FFmpeg's own logging to errors during the many muxing and demuxing runs below.
    av_log_set_level(AV_LOG_ERROR);
    QVERIFY(m_dir.isValid());
    const QString base = m_dir.path();
    QString error;
    PieceShape camera;
    // makeCard reports failure only through error, so each call is followed by a check that error
    // stayed empty.
    m_card3 = makeCard(base, "card3", 3, camera, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_card5 = makeCard(base, "card5", 5, camera, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    PieceShape noAudio = camera;
    noAudio.withAudio = false;
    noAudio.seed = 7;
    // Both the twin and the enciphered copy of the third piece (index 2) are replaced. This keeps
    // the twin the plain counterpart of what the join reads.
    QVERIFY(QFile::remove(m_card5.twins[2]) && QFile::remove(m_card5.encPieces[2]));
    QVERIFY2(RecordCardMaker::makePlainPiece(noAudio, m_card5.twins[2], &error), qPrintable(error));
    QVERIFY2(RecordCardMaker::encipherCopy(m_card5.twins[2], m_card5.encPieces[2], kAccount, &error),
             qPrintable(error));

    PieceShape slow = camera;
    // One frame per second for 10000 ms gives ten video frames per piece, each 90000 ticks long.
    // offsetsFollowTheLastPacketOfEachClass traces its numbers from this.
    slow.fps = 1;
    slow.gop = 5;
    slow.durationMs = 10000;
    m_card90k = makeCard(base, "card90k", 2, slow, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    PieceShape twoVideo = camera;
    twoVideo.secondVideo = true;
    m_twoVideo = makeCard(base, "twovideo", 2, twoVideo, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    PieceShape extraLast = camera;
    // The extra video stream is placed after the usual two, so streams 0 and 1 still match
    // m_card3's first piece.
    extraLast.secondVideoLast = true;
    m_extraStreamTwin = base + "/extra.mp4";
    m_extraStreamEnc = base + "/extra.mp4.enc";
    QVERIFY2(RecordCardMaker::makePlainPiece(extraLast, m_extraStreamTwin, &error), qPrintable(error));
    QVERIFY2(RecordCardMaker::encipherCopy(m_extraStreamTwin, m_extraStreamEnc, kAccount, &error), qPrintable(error));
    // Reused rather than built again: its stream 1 already differs in type from m_card3's.
    m_otherStreamsEnc = m_twoVideo.encPieces[0];

    PieceShape bFrames = camera;
    bFrames.bFrames = true;
    m_bFrames = makeCard(base, "bframes", 2, bFrames, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    PieceShape priming = camera;
    priming.audioPriming = true;
    m_priming = makeCard(base, "priming", 2, priming, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    PieceShape both = bFrames;
    both.audioPriming = true;
    m_bFramesPriming = makeCard(base, "bframespriming", 3, both, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    PieceShape faststart = camera;
    faststart.faststart = true;
    // The faststart layout puts the index first. A cut piece therefore still opens, and the
    // failure shows as PieceIncomplete rather than PieceUnreadable.
    m_faststart = makeCard(base, "faststart", 3, faststart, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_cutHalf = base + "/cut-half.mp4.enc";
    QVERIFY(writeCut(m_faststart.encPieces[1], m_cutHalf, QFileInfo(m_faststart.encPieces[1]).size() / 2));

    // Same codecs as m_card3's pieces, one parameter changed each.
    QVector<PieceShape> unlike(4, camera);
    // The index order matches the rows of laterPieceMustMatchTheFirst_data and the row names
    // there: 0 picture size, 1 video level (the extradata row), 2 sample rate, 3 channel count.
    unlike[0].width = 176;
    unlike[0].height = 144;
    unlike[1].videoLevel = "4.1";
    unlike[2].sampleRate = 8000;
    unlike[3].audioChannels = 2;
    for (int i = 0; i < unlike.size(); ++i) {
        const QString plain = QStringLiteral("%1/unlike%2.mp4").arg(base).arg(i);
        QVERIFY2(RecordCardMaker::makePlainPiece(unlike[i], plain, &error), qPrintable(error));
        QVERIFY2(RecordCardMaker::encipherCopy(plain, plain + ".enc", kAccount, &error), qPrintable(error));
        m_unlikeFirst << plain + ".enc";
    }

    m_craftedPlain = base + "/crafted.mp4";
    m_craftedEnc = base + "/crafted.mp4.enc";
    // craftPiece is given packet sizes and AV_PKT_FLAG_DISPOSABLE.
    // partialBlocksAndFlaggedKeyFramesStayAsRead later checks how the 100-byte packets, the
    // 15-byte packets and the key frames carrying both flags came out once enciphered.
    QVERIFY2(craftPiece(m_card3.twins[0], m_craftedPlain, {100, 15, 16, 17, 33, 1}, AV_PKT_FLAG_DISPOSABLE, &error),
             qPrintable(error));
    QVERIFY2(RecordCardMaker::encipherCopy(m_craftedPlain, m_craftedEnc, kAccount, &error), qPrintable(error));

    PieceShape hevc = camera;
    hevc.hevc = true;
    m_hevc = makeCard(base, "hevc", 2, hevc, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    m_plainNamedEnc = base + "/plain-named.mp4.enc";
    // A plain copy under an .enc name: nothing in it is enciphered, so deciphering it as kAccount
    // must fail the key check.
    QVERIFY(QFile::copy(m_card3.twins[1], m_plainNamedEnc));
    m_otherKeyEnc = base + "/other-key.mp4.enc";
    QVERIFY2(RecordCardMaker::encipherCopy(m_card3.twins[1], m_otherKeyEnc, kOtherAccount, &error), qPrintable(error));
    // Each function alters the first key frame of one piece. The first is HEVC-only and is applied
    // to an HEVC twin; the rest are applied to m_card3's twin.
    const QVector<bool (*)(AVPacket*)> malformed{keyFrameTemporalIdZero, keyFrameForbiddenBit, keyFrameByteAfterUnits,
                                                 keyFrameUnitPastEnd};
    for (int i = 0; i < malformed.size(); ++i) {
        const QString plain = QStringLiteral("%1/badkey%2.mp4").arg(base).arg(i);
        // The source's codec must match the first piece this bad piece is later joined after.
        // Otherwise the join would stop as PieceMismatch instead of KeyMismatch.
        const QString source = i == 0 ? m_hevc.twins[1] : m_card3.twins[1];
        QVERIFY2(craftPiece(source, plain, {}, 0, &error, malformed[i]), qPrintable(error));
        QVERIFY2(RecordCardMaker::encipherCopy(plain, plain + ".enc", kAccount, &error), qPrintable(error));
        m_badKeyFrame << plain + ".enc";
    }

    // Pieces of other NAL framings: 1- and 2-byte length prefixes, key frames
    // that begin with a unit of a type left to makers, and first key frames
    // that are no IDR picture of the stored size.
    QVector<NalFraming> framings{
        {"H.264, 1-byte lengths", false, 1, false},    {"H.264, 2-byte lengths", false, 2, false},
        {"HEVC, 1-byte lengths", true, 1, false},      {"HEVC, 2-byte lengths", true, 2, false},
        {"H.264, private first unit", false, 4, true}, {"HEVC, private first unit", true, 4, true},
    };
    // kKeyShapes adds the first-key-frame shapes named in the comment above to the framing list.
    framings.append(QVector<NalFraming>(std::begin(kKeyShapes), std::end(kKeyShapes)));
    for (const NalFraming& f : framings) {
        PieceShape shape = camera;
        f.applyTo(shape);
        // The map's current size serves as a running index, so each framing gets its own card
        // folder.
        m_framings[f.name] = makeCard(base, QStringLiteral("framing%1").arg(m_framings.size()), 2, shape, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // A damaged card: the video track is there, but its tables give no sample.
    const QMap<QString, QList<QByteArray>> damage{
        {"no chunk in the sample-to-chunk table", {"stsc"}},
        {"no time-to-sample entry", {"stts"}},
        {"no sample size", {"stsz"}},
        {"no chunk offset", {"stco"}},
        {"zero samples", {"stts", "stsc", "stsz", "stco"}},
    };
    // Each entry copies m_card3's second enciphered piece and clears the named sample tables of
    // its video track. The "zero samples" entry clears all four tables at once.
    for (auto it = damage.cbegin(); it != damage.cend(); ++it) {
        const QString piece = QStringLiteral("%1/videoless%2.mp4.enc").arg(base).arg(m_videoDamaged.size());
        QVERIFY(QFile::copy(m_card3.encPieces[1], piece));
        for (const QByteArray& table : it.value())
            QVERIFY2(TrackDamage::clearVideoTable(piece, table, &error), qPrintable(error));
        m_videoDamaged[it.key()] = piece;
    }
    const QString audioOnly = base + "/audio-only.mp4";
    QProcess ffmpeg;
    // Stream-copies only the audio of m_card3's second twin into an audio-only piece, with the
    // edit list turned off. This needs ffmpeg on the PATH, and the wait allows up to 600000 ms.
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", m_card3.twins[1], "-map",
                            "0:a", "-c", "copy", "-use_editlist", "0", audioOnly});
    QVERIFY(ffmpeg.waitForFinished(600000) && ffmpeg.exitCode() == 0);
    m_noVideoEnc = audioOnly + ".enc";
    QVERIFY2(RecordCardMaker::encipherCopy(audioOnly, m_noVideoEnc, kAccount, &error), qPrintable(error));

    // The folder itself is created per test by init, not here.
    m_outDir = base + "/out";
}

void tst_MergeDevRecordFile::init()
{
    // Removing and recreating the folder before each test function and data row lets filesIn
    // compare against exactly what this one join left.
    QDir(m_outDir).removeRecursively();
    QVERIFY(QDir().mkpath(m_outDir));
}

void tst_MergeDevRecordFile::encryptedJoinEqualsPlainTwins()
{
    // The pieces really are enciphered: their payloads differ from the twins.
    QVERIFY(!compareWithTwins(m_card3.encPieces[0], {m_card3.twins[0]}).isEmpty());

    // The capture must exist before the join to see its lines.
    LogCapture log;
    QCOMPARE(join(m_card3.encMap()), 0);
    const QString diff = compareWithTwins(out(), m_card3.twins);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    const QStringList lines = log.texts();
    QVERIFY(!lines.isEmpty());
    // The first logged line names the account and the output path. The pktCnt line appears once
    // and counts the packets of all three twins.
    QCOMPARE(lines.first(), QStringLiteral("MergeDevRecordFile: usrId=%1 outFilePath=%2\n").arg(kAccount, out()));
    QCOMPARE(
        log.count(QStringLiteral("recordFileInfoMap.size()=3 pktCnt=%1\n").arg(packetCount(m_card3.twins)), QtDebugMsg),
        1);
    // Exactly one file remains in the output folder: nothing else written beside out.mp4 survives
    // the join.
    QCOMPARE(filesIn(m_outDir), QStringList{"out.mp4"});
}

void tst_MergeDevRecordFile::decryptOffWritesEveryPacketUnchanged()
{
    // With deciphering off, the output must equal the enciphered pieces packet for packet, not the
    // plain twins.
    QCOMPARE(join(m_card3.encMap(), false), 0);
    const QString diff = compareWithTwins(out(), m_card3.encPieces);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_MergeDevRecordFile::partialBlocksAndFlaggedKeyFramesStayAsRead()
{
    const MediaPacketList plain = MediaPacketList::read(m_craftedPlain);
    const MediaPacketList enc = MediaPacketList::read(m_craftedEnc);
    QVERIFY(plain.ok && enc.ok);
    QCOMPARE(plain.packets.size(), enc.packets.size());
    int hundred = 0, short15 = 0, flaggedKeys = 0;
    for (int i = 0; i < plain.packets.size(); ++i) {
        const MediaPacket& p = plain.packets[i];
        const MediaPacket& e = enc.packets[i];
        // With 16-byte blocks, 100 = 6 × 16 + 4. The tail is compared in two parts so that both
        // the enciphered last block and the four bytes left as read are seen.
        if (p.size == 100) {
            // Six blocks enciphered, the last four bytes as read.
            QVERIFY(p.head != e.head);
            QCOMPARE(e.tail.right(4), p.tail.right(4));
            QVERIFY(e.tail.left(12) != p.tail.left(12));
            ++hundred;
        } else if (p.size == 15) {
            QCOMPARE(e.md5, p.md5);
            ++short15;
        } else if (p.flags == (AV_PKT_FLAG_KEY | AV_PKT_FLAG_DISPOSABLE)) {
            QCOMPARE(e.md5, p.md5);
            ++flaggedKeys;
        }
    }
    // These counts make sure the crafted piece really holds each kind, so the checks in the loop
    // were not skipped.
    QVERIFY(hundred > 0 && short15 > 0);
    QVERIFY2(flaggedKeys > 0, "the muxer kept no key frame with extra flags");

    // Joined alone, the crafted piece must decipher back to its plain twin exactly.
    QCOMPARE(join(Card::mapOf({m_craftedEnc}, {1000}, 2000)), 0);
    const QString diff = compareWithTwins(out(), {m_craftedPlain});
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_MergeDevRecordFile::singlePieceKeepsItsTimestamps()
{
    // A single plain piece joined without deciphering: its pts and dts keep their values, so no
    // offset is applied to the first piece.
    QCOMPARE(join(Card::mapOf({m_card3.twins[1]}, {1000}, 2000), false), 0);
    const MediaPacketList got = MediaPacketList::read(out());
    const MediaPacketList want = MediaPacketList::read(m_card3.twins[1]);
    QVERIFY(got.ok && want.ok);
    QCOMPARE(got.packets.size(), want.packets.size());
    for (int s = 0; s < want.streams.size(); ++s) {
        const auto g = got.ofStream(s);
        const auto w = want.ofStream(s);
        QCOMPARE(g.size(), w.size());
        for (int i = 0; i < w.size(); ++i) {
            QCOMPARE(g[i].pts, w[i].pts);
            QCOMPARE(g[i].dts, w[i].dts);
            QCOMPARE(g[i].md5, w[i].md5);
        }
    }
}

void tst_MergeDevRecordFile::offsetsFollowTheLastPacketOfEachClass()
{
    // Worked numbers: the last frame sits at 810000 (9 × 90000) and lasts 90000, so the first
    // piece's video ends at 900000. Every frame of the second piece must be shifted by that
    // amount.
    const MediaPacketList first = MediaPacketList::read(m_card90k.twins[0]);
    QVERIFY(first.ok);
    QCOMPARE(first.streams[0].timeBaseDen, 90000);
    const auto firstVideo = first.ofStream(0);
    QCOMPARE(firstVideo.last().pts, int64_t(810000));
    QCOMPARE(firstVideo.last().dts, int64_t(810000));
    QCOMPARE(firstVideo.last().duration, int64_t(90000));
    const auto firstAudio = first.ofStream(1);

    QCOMPARE(join(m_card90k.encMap()), 0);
    const MediaPacketList got = MediaPacketList::read(out());
    QVERIFY(got.ok);
    QCOMPARE(got.streams[0].timeBaseDen, 90000);
    const auto video = got.ofStream(0);
    QCOMPARE(video.size(), 20);
    // Frames 10 to 19 come from the second piece, so each is matched with frame i - 10 of the
    // first.
    for (int i = 10; i < 20; ++i) {
        QCOMPARE(video[i].pts, firstVideo[i - 10].pts + 900000);
        QCOMPARE(video[i].dts, firstVideo[i - 10].dts + 900000);
    }
    const auto audio = got.ofStream(1);
    QCOMPARE(audio.size(), 2 * firstAudio.size());
    // Audio is offset by the end of its own last packet (pts plus duration), not by the video's
    // end of 900000.
    QCOMPARE(audio[firstAudio.size()].pts, firstAudio.last().pts + firstAudio.last().duration);
    QCOMPARE(audio[firstAudio.size()].dts, firstAudio.last().dts + firstAudio.last().duration);
    const QString diff = compareWithTwins(out(), m_card90k.twins);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_MergeDevRecordFile::secondVideoStreamIsNeverDeciphered()
{
    const MediaPacketList twin = MediaPacketList::read(m_twoVideo.twins[0]);
    // Confirms that the twin really has two video streams before the join is checked against it.
    QCOMPARE(twin.streams.size(), 3);
    QCOMPARE(twin.streams[0].type, int(AVMEDIA_TYPE_VIDEO));
    QCOMPARE(twin.streams[1].type, int(AVMEDIA_TYPE_VIDEO));
    QCOMPARE(join(m_twoVideo.encMap()), 0);
    const QString diff = compareWithTwins(out(), m_twoVideo.twins);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_MergeDevRecordFile::laterPieceWithAnExtraStreamDropsIt()
{
    // The output keeps only the first piece's two streams. The twin comparison uses the extra
    // piece's twin for the packets that are kept.
    QCOMPARE(join(Card::mapOf({m_card3.encPieces[0], m_extraStreamEnc}, {1000, 3000}, 2000)), 0);
    const MediaPacketList got = MediaPacketList::read(out());
    QCOMPARE(got.streams.size(), 2);
    const QString diff = compareWithTwins(out(), {m_card3.twins[0], m_extraStreamTwin});
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_MergeDevRecordFile::pieceWithOtherStreamsFailsCleanly()
{
    // Stream 1 is audio in the first piece and video in the second.
    QCOMPARE(join(Card::mapOf({m_card3.encPieces[0], m_otherStreamsEnc}, {1000, 3000}, 2000)), -1);
    // The refusal leaves no file in the output folder.
    QCOMPARE(filesIn(m_outDir), QStringList());
}

void tst_MergeDevRecordFile::missingAudioInThirdOfFivePieces()
{
    LogCapture log;
    // The join stops at the third piece, which has no audio stream.
    QCOMPARE(join(m_card5.encMap()), -1);
    QCOMPARE(filesIn(m_outDir), QStringList());
    QCOMPARE(log.count("Didn't find a audio stream.\n", QtDebugMsg), 1);
    // The first two pieces were read in full before the third failed.
    const int firstTwo = packetCount({m_card5.twins[0], m_card5.twins[1]});
    // The pktCnt line is logged once and counts only the two whole pieces.
    QCOMPARE(log.count(QStringLiteral("recordFileInfoMap.size()=5 pktCnt=%1\n").arg(firstTwo), QtDebugMsg), 1);
}

void tst_MergeDevRecordFile::badPiece_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("zero bytes") << "empty";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("unreadable (a folder)") << "folder";
    QTest::newRow("missing") << "missing";
}

void tst_MergeDevRecordFile::badPiece()
{
    QFETCH(QString, kind);
    // Each kind gets its own path; for "missing", nothing is created there.
    const QString bad = m_dir.path() + "/bad-" + kind + ".mp4.enc";
    if (kind == "empty") {
        QVERIFY(TestFiles::writeFile(bad, QByteArray()));
    } else if (kind == "truncated") {
        QVERIFY(writeCut(m_card3.encPieces[1], bad, QFileInfo(m_card3.encPieces[1]).size() / 2));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(bad));
    }
    LogCapture log;
    // The bad piece is the second of three, and the result must name it as the failing piece.
    const RecordJoinResult result = joinResult(
        Card::mapOf({m_card3.encPieces[0], bad, m_card3.encPieces[2]}, {1000, 3000, 5000}, 2000));
    QCOMPARE(int(result.status), int(RecordJoinResult::Status::PieceUnreadable));
    QCOMPARE(QString::fromStdString(result.piecePath), bad);
    QCOMPARE(filesIn(m_outDir), QStringList());
    // The open failure is logged once with the bad path.
    QCOMPARE(log.count(QStringLiteral("Couldn't open input stream. filePath=%1\n").arg(bad), QtDebugMsg), 1);
}

void tst_MergeDevRecordFile::pieceCutShort_data()
{
    QTest::addColumn<QString>("cut");
    QTest::newRow("at a third") << "third";
    QTest::newRow("at half") << "half";
    QTest::newRow("last byte missing") << "lastByte";
}

void tst_MergeDevRecordFile::pieceCutShort()
{
    QFETCH(QString, cut);
    const QString whole = m_faststart.encPieces[1];
    const qint64 size = QFileInfo(whole).size();
    // The piece keeps a third, half, or all but its last byte. Even a single missing byte must be
    // caught.
    const qint64 keep = cut == "third" ? size / 3 : cut == "half" ? size / 2 : size - 1;
    const QString piece = m_dir.path() + "/cut-" + cut + ".mp4.enc";
    QVERIFY(writeCut(whole, piece, keep));
    {
        // Its index stands at the front: the cut piece still opens.
        AVFormatInputPtr in;
        QVERIFY(openContainerInput(in, piece.toUtf8().constData()) >= 0);
    }
    // The uncut pieces join.
    QCOMPARE(join(m_faststart.encMap()), 0);
    QVERIFY(compareWithTwins(out(), m_faststart.twins).isEmpty());

    const RecordJoinResult result = joinResult(Card::mapOf({m_faststart.encPieces[0], piece, m_faststart.encPieces[2]},
                                                           m_faststart.starts, m_faststart.pieceMs));
    // Unlike badPiece's truncated piece, which fails to open, this one opens and is refused as
    // incomplete.
    QCOMPARE(int(result.status), int(RecordJoinResult::Status::PieceIncomplete));
    QCOMPARE(QString::fromStdString(result.piecePath), piece);
    QCOMPARE(filesIn(m_outDir), QStringList());
}

void tst_MergeDevRecordFile::laterPieceMustMatchTheFirst_data()
{
    QTest::addColumn<int>("unlike");
    QTest::newRow("picture size") << 0;
    QTest::newRow("extradata") << 1;
    QTest::newRow("sample rate") << 2;
    QTest::newRow("channel count") << 3;
}

void tst_MergeDevRecordFile::laterPieceMustMatchTheFirst()
{
    QFETCH(int, unlike);
    const QString piece = m_unlikeFirst[unlike];
    // Same stream types and codecs as the first piece: only the parameter differs.
    const MediaPacketList first = MediaPacketList::read(m_card3.encPieces[0]);
    const MediaPacketList later = MediaPacketList::read(piece);
    QVERIFY(first.ok && later.ok);
    // Matching stream types and codecs rule those out, so the mismatch comes from the one changed
    // parameter.
    QCOMPARE(later.streams.size(), first.streams.size());
    for (int s = 0; s < first.streams.size(); ++s) {
        QCOMPARE(later.streams[s].type, first.streams[s].type);
        QCOMPARE(later.streams[s].codecId, first.streams[s].codecId);
    }

    const RecordJoinResult result = joinResult(Card::mapOf({m_card3.encPieces[0], piece}, {1000, 3000}, 2000));
    // PieceMismatch names the later piece, not the first.
    QCOMPARE(int(result.status), int(RecordJoinResult::Status::PieceMismatch));
    QCOMPARE(QString::fromStdString(result.piecePath), piece);
    QCOMPARE(filesIn(m_outDir), QStringList());
}

void tst_MergeDevRecordFile::failureNamesStatusErrorAndPiece_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("ffmpegError");
    QTest::addColumn<QString>("failingPiece");
    using S = RecordJoinResult::Status;
    const QString missing = m_dir.path() + "/no-such-piece.mp4.enc";
    // Each row gives the pieces, an output path (empty means out()), the expected status, the
    // ffmpeg error and the failing piece.
    QTest::newRow("joined") << m_card3.encPieces << QString() << int(S::Ok) << 0 << QString();
    QTest::newRow("no pieces") << QStringList() << QString() << int(S::NoPieces) << 0 << QString();
    // A missing output folder gives OutputFailed with ENOENT and names no piece.
    QTest::newRow("output folder missing")
        << m_card3.encPieces << m_outDir + "/missing/out.mp4" << int(S::OutputFailed) << AVERROR(ENOENT) << QString();
    QTest::newRow("missing piece") << QStringList{m_card3.encPieces[0], missing} << QString() << int(S::PieceUnreadable)
                                   << AVERROR(ENOENT) << missing;
    // m_card5 fails at its third piece, index 2, rebuilt without audio.
    QTest::newRow("no audio stream") << m_card5.encPieces << QString() << int(S::StreamMissing) << 0
                                     << m_card5.encPieces[2];
    QTest::newRow("no video stream") << QStringList{m_noVideoEnc} << QString() << int(S::StreamMissing) << 0
                                     << m_noVideoEnc;
    QTest::newRow("no video stream, after a whole piece")
        << QStringList{m_card3.encPieces[0], m_noVideoEnc} << QString() << int(S::StreamMissing) << 0 << m_noVideoEnc;
    QTest::newRow("streams in another order") << QStringList{m_card3.encPieces[0], m_otherStreamsEnc} << QString()
                                              << int(S::PieceMismatch) << 0 << m_otherStreamsEnc;
    QTest::newRow("other picture size") << QStringList{m_card3.encPieces[0], m_unlikeFirst[0]} << QString()
                                        << int(S::PieceMismatch) << 0 << m_unlikeFirst[0];
    // The half-cut faststart piece opens but runs out: PieceIncomplete with AVERROR_EOF.
    QTest::newRow("piece cut short") << QStringList{m_faststart.encPieces[0], m_cutHalf} << QString()
                                     << int(S::PieceIncomplete) << AVERROR_EOF << m_cutHalf;
}

void tst_MergeDevRecordFile::failureNamesStatusErrorAndPiece()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, output);
    QFETCH(int, status);
    QFETCH(int, ffmpegError);
    QFETCH(QString, failingPiece);
    if (output.isEmpty())
        output = out();
    // The same start and length arguments are used for every row, so only the pieces vary.
    const RecordFileInfoMap map = Card::mapOfConsecutive(pieces, 1000, 2000);

    const RecordJoinResult result = joinDevRecordFile(kAccount, output.toStdString(), true, map);
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.ok(), status == int(RecordJoinResult::Status::Ok));
    QCOMPARE(result.ffmpegError, ffmpegError);
    QCOMPARE(QString::fromStdString(result.piecePath), failingPiece);
    // The output file exists exactly when the join succeeded; a failure leaves nothing at the
    // path.
    QCOMPARE(QFileInfo::exists(output), result.ok());
    // The thin form says the same.
    QCOMPARE(MergeDevRecordFile(kAccount, output.toStdString(), true, map), result.ok() ? 0 : -1);
}

void tst_MergeDevRecordFile::existingOutputIsOverwrittenAndRemovedAfterFailure()
{
    // A 100000-byte file of 'x' already stands where the output goes.
    QVERIFY(TestFiles::writeFile(out(), QByteArray(100000, 'x')));
    QCOMPARE(join(m_card3.encMap()), 0);
    // The twin comparison shows the old bytes were fully replaced, not appended to or partly kept.
    QVERIFY(compareWithTwins(out(), m_card3.twins).isEmpty());

    QCOMPARE(join(m_card5.encMap()), -1);
    // The failed join removes out.mp4, even though a good file was there before.
    QVERIFY(!QFileInfo::exists(out()));
}

void tst_MergeDevRecordFile::hevcJoinEqualsPlainTwins()
{
    const MediaPacketList twin = MediaPacketList::read(m_hevc.twins[0]);
    QVERIFY(twin.ok);
    QCOMPARE(twin.streams[0].codecId, int(AV_CODEC_ID_HEVC));
    // The HEVC pieces must really differ from their twins, so the join has something to decipher.
    QVERIFY(!compareWithTwins(m_hevc.encPieces[0], {m_hevc.twins[0]}).isEmpty());
    QCOMPARE(join(m_hevc.encMap()), 0);
    const QString diff = compareWithTwins(out(), m_hevc.twins);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// Joining the pieces as account is refused with status at failingPiece and
// writes nothing; so is the thin form. With a log, the join alone writes
// loggedLine to it once (the thin form writes it again).
void tst_MergeDevRecordFile::checkRefused(const QString& account, const RecordFileInfoMap& map,
                                          RecordJoinResult::Status status, const QString& failingPiece,
                                          const QString& statusText, const LogCapture* log,
                                          const QString& loggedLine) const
{
    const RecordJoinResult result = joinDevRecordFile(account.toStdString(), out().toStdString(), true, map);
    QCOMPARE(int(result.status), int(status));
    QCOMPARE(QString::fromStdString(result.piecePath), failingPiece);
    QCOMPARE(QString(RecordJoinResult::statusText(result.status)), statusText);
    // The count is checked before the thin form runs, because that call logs the line again.
    if (log)
        QCOMPARE(log->count(loggedLine, QtDebugMsg), 1);
    QCOMPARE(filesIn(m_outDir), QStringList());
    // The thin form is run on the same map and must also leave the folder empty.
    QCOMPARE(MergeDevRecordFile(account.toStdString(), out().toStdString(), true, map), -1);
    QCOMPARE(filesIn(m_outDir), QStringList());
}

void tst_MergeDevRecordFile::undecipherablePiece_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("failingPiece");
    const QStringList card3 = m_card3.encPieces;
    // With another account's key, the very first piece is already refused.
    QTest::newRow("key of another account") << card3 << kOtherAccount << card3[0];
    QTest::newRow("plain piece named as enciphered") << QStringList{m_plainNamedEnc} << kAccount << m_plainNamedEnc;
    QTest::newRow("good piece, then one of another key")
        << QStringList{card3[0], m_otherKeyEnc} << kAccount << m_otherKeyEnc;
    QTest::newRow("good piece, then a plain one")
        << QStringList{card3[0], m_plainNamedEnc} << kAccount << m_plainNamedEnc;
    QTest::newRow("HEVC, key of another account") << m_hevc.encPieces << kOtherAccount << m_hevc.encPieces[0];
    const char* const malformed[] = {"HEVC, temporal id 0", "forbidden bit set", "a byte after the last unit",
                                     "last unit past the end"};
    for (int i = 0; i < m_badKeyFrame.size(); ++i) {
        // The HEVC bad piece follows an HEVC first piece, so codecs match and only the key check
        // can fail.
        const QString first = i == 0 ? m_hevc.encPieces[0] : card3[0];
        QTest::newRow(malformed[i]) << QStringList{first, m_badKeyFrame[i]} << kAccount << m_badKeyFrame[i];
    }
    // Keys whose noise frames by chance, as short length prefixes allow.
    for (const QString name :
         {"H.264, 1-byte lengths", "HEVC, 1-byte lengths", "H.264, 1-byte lengths, intra refresh"}) {
        const Card& card = m_framings[name];
        // accountWhoseNoiseFrames is asked, given 100000, for an account whose wrong key still
        // yields noise that parses as frames. An empty answer fails the row.
        const QString account = accountWhoseNoiseFrames(card.encPieces[0], 100000);
        QVERIFY2(!account.isEmpty(), qPrintable(name));
        QTest::newRow(qPrintable(name + ", a key whose noise frames"))
            << card.encPieces << account << card.encPieces[0];
    }
}

void tst_MergeDevRecordFile::undecipherablePiece()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, account);
    QFETCH(QString, failingPiece);
    const RecordFileInfoMap map = Card::mapOfConsecutive(pieces, 1000, 2000);

    // The status text is checked as well as the status value.
    checkRefused(account, map, RecordJoinResult::Status::KeyMismatch, failingPiece,
                 QStringLiteral("cannot be deciphered with this account's key"));
    // A failing QCOMPARE returns only from checkRefused, so the test must stop here explicitly.
    if (QTest::currentTestFailed())
        return;

    // Without deciphering nothing is checked: the same pieces are written as read.
    if (pieces.size() == 1) {
        QCOMPARE(join(map, false, account.toStdString()), 0);
        QVERIFY(compareWithTwins(out(), pieces).isEmpty());
    }
}

void tst_MergeDevRecordFile::videoWithoutPackets_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("failingPiece");
    const QStringList card3 = m_card3.encPieces;
    // Each damaged piece gives three rows: alone, with another account's key, and as the middle of
    // three. All must end as VideoEmpty, so the empty-video check decides even where the key is
    // wrong.
    for (auto it = m_videoDamaged.cbegin(); it != m_videoDamaged.cend(); ++it) {
        QTest::newRow(qPrintable(it.key())) << QStringList{it.value()} << kAccount << it.value();
        QTest::newRow(qPrintable(it.key() + ", another account's key"))
            << QStringList{it.value()} << kOtherAccount << it.value();
        QTest::newRow(qPrintable(it.key() + ", second of three"))
            << QStringList{card3[0], it.value(), card3[2]} << kAccount << it.value();
    }
}

// A piece whose video stream gives no packet has no key frame to check the
// key on: its audio would be written deciphered with any account's key.
void tst_MergeDevRecordFile::videoWithoutPackets()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, account);
    QFETCH(QString, failingPiece);
    // The video stream is there, with its parameters, and gives no packet.
    const MediaPacketList damaged = MediaPacketList::read(failingPiece);
    QVERIFY(damaged.ok);
    QCOMPARE(damaged.streams.size(), 2);
    QCOMPARE(damaged.streams[0].type, int(AVMEDIA_TYPE_VIDEO));
    QVERIFY(damaged.ofStream(0).isEmpty());
    QVERIFY(!damaged.ofStream(1).isEmpty());

    const RecordFileInfoMap map = Card::mapOfConsecutive(pieces, 1000, 2000);
    LogCapture log;
    checkRefused(account, map, RecordJoinResult::Status::VideoEmpty, failingPiece,
                 QStringLiteral("video stream gives no packet: the key cannot be checked"), &log,
                 QStringLiteral("MergeDevRecordFile: the video stream gives no packet, so the key cannot be "
                                "checked. filePath=%1\n")
                     .arg(failingPiece));
    if (QTest::currentTestFailed())
        return;

    // Without deciphering there is no key to check: the audio is written as read.
    if (pieces.size() == 1) {
        QCOMPARE(join(map, false, account.toStdString()), 0);
        const MediaPacketList written = MediaPacketList::read(out());
        QVERIFY(written.ok);
        // Without deciphering, only the audio stream is written, each packet identical to the
        // damaged piece's.
        QCOMPARE(written.streams.size(), 1);
        const QVector<MediaPacket> audio = damaged.ofStream(1);
        QCOMPARE(written.packets.size(), audio.size());
        for (int i = 0; i < audio.size(); ++i)
            QCOMPARE(written.packets[i].md5, audio[i].md5);
    }
}

void tst_MergeDevRecordFile::everyCameraFramingJoins_data()
{
    QTest::addColumn<QString>("framing");
    // One row per framing card built in initTestCase.
    for (auto it = m_framings.cbegin(); it != m_framings.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key();
}

void tst_MergeDevRecordFile::everyCameraFramingJoins()
{
    QFETCH(QString, framing);
    const Card& card = m_framings[framing];
    QVERIFY(!compareWithTwins(card.encPieces[0], {card.twins[0]}).isEmpty());
    const RecordJoinResult result = joinResult(card.encMap());
    // On failure, the message is the status text.
    QVERIFY2(result.ok(), RecordJoinResult::statusText(result.status));
    const QString diff = compareWithTwins(out(), card.twins);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_MergeDevRecordFile::notCameraShaped_data()
{
    QTest::addColumn<QString>("shape");
    QTest::newRow("B-frames") << "bframes";
    QTest::newRow("AAC priming") << "priming";
    QTest::newRow("B-frames and AAC priming") << "both";
}

void tst_MergeDevRecordFile::notCameraShaped()
{
    QFETCH(QString, shape);
    const Card& card = shape == "bframes" ? m_bFrames : shape == "priming" ? m_priming : m_bFramesPriming;
    // The pieces really start below 0 where the shape says.
    const MediaPacketList twin = MediaPacketList::read(card.twins[0]);
    QVERIFY(twin.ok);
    // B-frames put the video's first dts below zero and AAC priming puts the audio's; "both" has
    // both.
    QCOMPARE(twin.ofStream(0).first().dts < 0, shape != "priming");
    QCOMPARE(twin.ofStream(1).first().dts < 0, shape != "bframes");

    QCOMPARE(join(card.encMap()), 0);
    // Because the twins start below zero, the output is compared with compareShiftedWithTwins
    // rather than compareWithTwins.
    const QString diff = compareShiftedWithTwins(out(), card.twins);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_MergeDevRecordFile::outputFolderMissing()
{
    const QString path = m_outDir + "/missing/out.mp4";
    LogCapture log;
    QCOMPARE(MergeDevRecordFile(kAccount, path.toStdString(), true, m_card3.encMap()), -1);
    // The missing folder is not created by the join.
    QVERIFY(!QFileInfo::exists(m_outDir + "/missing"));
    // Only the first line: the output never opened, so no piece was tried.
    QCOMPARE(log.texts(),
             QStringList{QStringLiteral("MergeDevRecordFile: usrId=%1 outFilePath=%2\n").arg(kAccount, path)});
}

void tst_MergeDevRecordFile::noPieces()
{
    // An empty map gives -1 and writes no file.
    QCOMPARE(join(RecordFileInfoMap()), -1);
    QCOMPARE(filesIn(m_outDir), QStringList());
}

// No QCoreApplication is created; none of these tests needs an event loop.
QTEST_APPLESS_MAIN(tst_MergeDevRecordFile)
#include "tst_MergeDevRecordFile.moc"
