#ifndef EXPORTFIXTURES_H
#define EXPORTFIXTURES_H

// Record pieces made at test time with the record-card generator, and the
// comparison of a joined output with the plain twins it must equal.

#include "MediaPacketList.h"
#include "RecordCardMaker.h"
#include "common/TestFiles.h"
#include "export/FfmpegHandles.h"
#include "export/KeyFrameCheck.h"
#include "export/RecordCipher.h"
#include "export/RecordFileInfo.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <functional>

namespace ExportFixtures {

const char* const kAccount = "1234567890";

struct Card
{
    QStringList encPieces; // ascending start
    QStringList twins;     // the plain twin of each
    QVector<qint64> starts;
    int pieceMs = 0;

    static RecordFileInfoMap mapOf(const QStringList& paths, const QVector<qint64>& starts, int pieceMs)
    {
        RecordFileInfoMap map;
        for (int i = 0; i < paths.size(); ++i)
            map[starts[i]] = RecordFileInfo{pieceMs, paths[i].toStdString()};
        return map;
    }
    // Pieces one after another from firstStart, none missing.
    static RecordFileInfoMap mapOfConsecutive(const QStringList& paths, qint64 firstStart, int pieceMs)
    {
        QVector<qint64> starts;
        for (int i = 0; i < paths.size(); ++i)
            starts << firstStart + qint64(i) * pieceMs;
        return mapOf(paths, starts, pieceMs);
    }
    RecordFileInfoMap encMap() const { return mapOf(encPieces, starts, pieceMs); }
    RecordFileInfoMap twinMap() const { return mapOf(twins, starts, pieceMs); }
};

// How a camera may make the first key frame of a piece besides an IDR
// picture of the size its sample entry holds.
enum class KeyShape {
    Idr,
    IntraRefresh,    // a P picture with a recovery point, cut from an intra-refresh stream
    NonIdrI,         // an I picture that is not IDR, without a recovery point
    MalformedSei,    // with a user-data SEI shorter than its UUID
    CodedSizeStored, // the sample entry holds the coded size, the picture is cropped
};

// A NAL framing a camera may write: H.264 or HEVC, the bytes of each unit's
// length prefix, key frames that begin with a unit of a type left to makers,
// and the shape of the first key frame.
struct NalFraming
{
    const char* name;
    bool hevc;
    int lengthSize;
    bool privateUnit;
    KeyShape keyShape = KeyShape::Idr;

    void applyTo(PieceShape& shape) const
    {
        shape.hevc = hevc;
        shape.nalLengthSize = lengthSize;
        shape.privateFirstUnit = privateUnit;
        const bool small = hevc && lengthSize == 1;
        if (small) {
            // Units below 256 bytes: a small, cheap picture cut in slices.
            shape.width = 64;
            shape.height = 64;
            shape.videoBitrateK = 8;
        }
        shape.intraRefresh = keyShape == KeyShape::IntraRefresh;
        shape.nonIdrKey = keyShape == KeyShape::NonIdrI;
        shape.malformedSei = keyShape == KeyShape::MalformedSei;
        if (keyShape == KeyShape::CodedSizeStored) {
            shape.width = small ? 64 : 320;
            shape.height = small ? 60 : 180;
            shape.storedWidth = shape.width;
            shape.storedHeight = small ? 64 : 192;
            if (small)
                shape.videoBitrateK = 4; // its first slice would not fit otherwise
        }
    }
};

// First key frames as some cameras make them: each decodes without error,
// and exports with 4-byte length prefixes.
const NalFraming kKeyShapes[] = {
    {"H.264, 1-byte lengths, intra refresh", false, 1, false, KeyShape::IntraRefresh},
    {"H.264, 2-byte lengths, intra refresh", false, 2, false, KeyShape::IntraRefresh},
    {"H.264, 1-byte lengths, I picture not IDR", false, 1, false, KeyShape::NonIdrI},
    {"H.264, 2-byte lengths, I picture not IDR", false, 2, false, KeyShape::NonIdrI},
    {"H.264, 1-byte lengths, malformed SEI", false, 1, false, KeyShape::MalformedSei},
    {"H.264, 2-byte lengths, malformed SEI", false, 2, false, KeyShape::MalformedSei},
    {"HEVC, 1-byte lengths, malformed SEI", true, 1, false, KeyShape::MalformedSei},
    {"H.264, 1-byte lengths, coded size stored", false, 1, false, KeyShape::CodedSizeStored},
    {"H.264, 2-byte lengths, coded size stored", false, 2, false, KeyShape::CodedSizeStored},
    {"HEVC, 1-byte lengths, coded size stored", true, 1, false, KeyShape::CodedSizeStored},
    {"HEVC, 2-byte lengths, coded size stored", true, 2, false, KeyShape::CodedSizeStored},
};

// A card of `count` pieces under base/name.
inline Card makeCard(const QString& base, const QString& name, int count, const PieceShape& shape, QString* error)
{
    RecordCardMaker::CardSpec spec;
    spec.root = base + "/" + name + "/card";
    spec.twinRoot = base + "/" + name + "/twins";
    spec.accountId = kAccount;
    spec.count = count;
    spec.distinct = count;
    spec.shape = shape;
    Card card;
    card.pieceMs = shape.durationMs;
    if (!RecordCardMaker::makeCard(spec, error))
        return card;
    const QString encDir =
        QStringLiteral("%1/corvenix/record/%2/%3/%4").arg(spec.root, kAccount).arg(spec.deviceId).arg(spec.date);
    const QString twinDir = QStringLiteral("%1/%2/%3").arg(spec.twinRoot).arg(spec.deviceId).arg(spec.date);
    qint64 start = spec.startMs;
    for (int i = 0; i < count; ++i) {
        const QString file = QStringLiteral("%1-%2-allday.mp4").arg(start).arg(shape.durationMs);
        card.encPieces << encDir + "/" + file + ".enc";
        card.twins << twinDir + "/" + file;
        card.starts << start;
        start += shape.durationMs;
    }
    return card;
}

// Remuxes a plain piece, replacing the payload of each audio packet by random
// bytes of the next size from audioSizes (the join never decodes audio), and
// adding extraKeyFlags to every video key frame after the first. firstKeyFrame,
// when given, may change the first video key frame's payload.
inline bool craftPiece(const QString& plainIn, const QString& out, const QVector<int>& audioSizes, int extraKeyFlags,
                       QString* error,
                       const std::function<bool(AVPacket*)>& firstKeyFrame = std::function<bool(AVPacket*)>())
{
    AVFormatInputPtr in;
    if (openContainerInput(in, plainIn.toUtf8().constData()) < 0) {
        *error = "open input";
        return false;
    }
    AVFormatContext* rawOut = nullptr;
    if (avformat_alloc_output_context2(&rawOut, nullptr, "mp4", out.toUtf8().constData()) < 0) {
        *error = "output context";
        return false;
    }
    AVFormatOutputPtr outCtx(rawOut);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* st = avformat_new_stream(outCtx.get(), nullptr);
        if (!st || avcodec_parameters_copy(st->codecpar, in->streams[i]->codecpar) < 0) {
            *error = "stream";
            return false;
        }
        st->codecpar->codec_tag = 0;
        st->time_base = in->streams[i]->time_base;
    }
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "use_editlist", "0", 0);
    const bool opened = avio_open(&outCtx->pb, out.toUtf8().constData(), AVIO_FLAG_WRITE) >= 0
                        && avformat_write_header(outCtx.get(), &opts) >= 0;
    av_dict_free(&opts);
    if (!opened) {
        *error = "header";
        return false;
    }
    AVPacketPtr pkt(av_packet_alloc());
    int audioIndex = 0;
    int videoKeys = 0;
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        AVPacketUnref release(pkt.get());
        const AVMediaType type = in->streams[pkt->stream_index]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_AUDIO && !audioSizes.isEmpty()) {
            const int size = audioSizes[audioIndex++ % audioSizes.size()];
            AVPacketPtr crafted(av_packet_alloc());
            if (!crafted || av_new_packet(crafted.get(), size) < 0
                || av_packet_copy_props(crafted.get(), pkt.get()) < 0) {
                *error = "packet";
                return false;
            }
            for (int b = 0; b < size; ++b)
                crafted->data[b] = uint8_t(QRandomGenerator::global()->bounded(256));
            crafted->stream_index = pkt->stream_index;
            av_packet_unref(pkt.get());
            av_packet_move_ref(pkt.get(), crafted.get());
        } else if (type == AVMEDIA_TYPE_VIDEO && (pkt->flags & AV_PKT_FLAG_KEY) && videoKeys++ > 0) {
            pkt->flags |= extraKeyFlags;
        } else if (type == AVMEDIA_TYPE_VIDEO && (pkt->flags & AV_PKT_FLAG_KEY) && firstKeyFrame) {
            if (av_packet_make_writable(pkt.get()) < 0 || !firstKeyFrame(pkt.get())) {
                *error = "key frame";
                return false;
            }
        }
        av_packet_rescale_ts(pkt.get(), in->streams[pkt->stream_index]->time_base,
                             outCtx->streams[pkt->stream_index]->time_base);
        pkt->pos = -1;
        if (av_interleaved_write_frame(outCtx.get(), pkt.get()) < 0) {
            *error = "write";
            return false;
        }
    }
    if (av_write_trailer(outCtx.get()) < 0) {
        *error = "trailer";
        return false;
    }
    return true;
}

// Reads the output and its twins; the first read error, or a stream count that
// differs from the first twin's, comes back as text. Empty when all is read.
inline QString readOutputAndTwins(const QString& output, const QStringList& twins, MediaPacketList& out,
                                  QVector<MediaPacketList>& pieces)
{
    out = MediaPacketList::read(output);
    if (!out.ok)
        return "output: " + out.error;
    for (const QString& twin : twins) {
        pieces.append(MediaPacketList::read(twin));
        if (!pieces.last().ok)
            return twin + ": " + pieces.last().error;
    }
    if (out.streams.size() != pieces.first().streams.size())
        return QStringLiteral("stream count %1, expected %2")
            .arg(out.streams.size())
            .arg(pieces.first().streams.size());
    return QString();
}

// Compares the joined output with the plain twins stream by stream: the same
// payloads in the same order, and each piece's timestamps continuing where
// the previous piece of the same stream ended (its last dts + duration), in
// the output time base. Empty when equal.
inline QString compareWithTwins(const QString& output, const QStringList& twins)
{
    MediaPacketList out;
    QVector<MediaPacketList> pieces;
    const QString readError = readOutputAndTwins(output, twins, out, pieces);
    if (!readError.isEmpty())
        return readError;
    for (int s = 0; s < out.streams.size(); ++s) {
        const QVector<MediaPacket> got = out.ofStream(s);
        const MediaStreamInfo& inInfo = pieces.first().streams[s];
        const bool sameTimeBase = out.streams[s].timeBaseNum == inInfo.timeBaseNum
                                  && out.streams[s].timeBaseDen == inInfo.timeBaseDen;
        int n = 0;
        int64_t dtsBase = 0;
        int64_t ptsBase = 0;
        for (int p = 0; p < pieces.size(); ++p) {
            const QVector<MediaPacket> want = pieces[p].ofStream(s);
            for (int i = 0; i < want.size(); ++i, ++n) {
                if (n >= got.size())
                    return QStringLiteral("stream %1: output has %2 packets, fewer than the twins")
                        .arg(s)
                        .arg(got.size());
                if (got[n].md5 != want[i].md5)
                    return QStringLiteral("stream %1 packet %2 (piece %3 packet %4): payload differs")
                        .arg(s)
                        .arg(n)
                        .arg(p)
                        .arg(i);
                if (sameTimeBase && (got[n].dts != want[i].dts + dtsBase || got[n].pts != want[i].pts + ptsBase))
                    return QStringLiteral("stream %1 packet %2 (piece %3 packet %4): dts %5 pts %6, expected %7 %8")
                        .arg(s)
                        .arg(n)
                        .arg(p)
                        .arg(i)
                        .arg(got[n].dts)
                        .arg(got[n].pts)
                        .arg(want[i].dts + dtsBase)
                        .arg(want[i].pts + ptsBase);
            }
            // The next piece continues where this one's last packet ended; the
            // duration comes from the twin, since the output's last duration of
            // a piece is only the distance to the next packet.
            if (!want.isEmpty()) {
                dtsBase = got[n - 1].dts + want.last().duration;
                ptsBase = got[n - 1].pts + want.last().duration;
            }
        }
        if (n != got.size())
            return QStringLiteral("stream %1: output has %2 packets, twins %3").arg(s).arg(got.size()).arg(n);
        if (!sameTimeBase)
            return QStringLiteral("stream %1: output time base differs from the input's").arg(s);
    }
    return QString();
}

// For pieces that do not start at 0 (B-frames, audio priming): the output
// holds every payload of the twins in order; each piece is shifted as a whole,
// pts and dts by one amount; its first packet decodes where the previous
// piece's last one ended (its dts plus its duration, or the last dts step
// where MP4 gives no duration); and dts rise strictly in every stream. Empty
// when so.
inline QString compareShiftedWithTwins(const QString& output, const QStringList& twins)
{
    MediaPacketList out;
    QVector<MediaPacketList> pieces;
    const QString readError = readOutputAndTwins(output, twins, out, pieces);
    if (!readError.isEmpty())
        return readError;
    for (int s = 0; s < out.streams.size(); ++s) {
        const MediaStreamInfo& inInfo = pieces.first().streams[s];
        if (out.streams[s].timeBaseNum != inInfo.timeBaseNum || out.streams[s].timeBaseDen != inInfo.timeBaseDen)
            return QStringLiteral("stream %1: output time base differs from the input's").arg(s);
        const QVector<MediaPacket> got = out.ofStream(s);
        int n = 0;
        int64_t previousEnd = 0;
        for (int p = 0; p < pieces.size(); ++p) {
            const QVector<MediaPacket> want = pieces[p].ofStream(s);
            if (want.isEmpty())
                continue;
            if (n + want.size() > got.size())
                return QStringLiteral("stream %1: output has %2 packets, fewer than the twins").arg(s).arg(got.size());
            const int64_t shift = got[n].dts - want.first().dts;
            if (p > 0 && got[n].dts != previousEnd)
                return QStringLiteral("stream %1 piece %2 starts at dts %3, the previous piece ended at %4")
                    .arg(s)
                    .arg(p)
                    .arg(got[n].dts)
                    .arg(previousEnd);
            for (int i = 0; i < want.size(); ++i, ++n) {
                if (got[n].md5 != want[i].md5)
                    return QStringLiteral("stream %1 packet %2 (piece %3 packet %4): payload differs")
                        .arg(s)
                        .arg(n)
                        .arg(p)
                        .arg(i);
                if (got[n].dts - want[i].dts != shift || got[n].pts - want[i].pts != shift)
                    return QStringLiteral("stream %1 packet %2 (piece %3 packet %4): not shifted with its piece by %5")
                        .arg(s)
                        .arg(n)
                        .arg(p)
                        .arg(i)
                        .arg(shift);
                if (n > 0 && got[n].dts <= got[n - 1].dts)
                    return QStringLiteral("stream %1 packet %2: dts %3 after %4")
                        .arg(s)
                        .arg(n)
                        .arg(got[n].dts)
                        .arg(got[n - 1].dts);
            }
            const int64_t lastStep = want.size() > 1 ? want.last().dts - want[want.size() - 2].dts : 1;
            previousEnd = got[n - 1].dts + (want.last().duration > 0 ? want.last().duration : lastStep);
        }
        if (n != got.size())
            return QStringLiteral("stream %1: output has %2 packets, twins %3").arg(s).arg(got.size()).arg(n);
    }
    return QString();
}

// The first enciphered video key frame of a piece, as read; the piece stays
// open for its video's parameters.
struct FirstKeyFrame
{
    AVFormatInputPtr in;
    AVPacketPtr packet;
    const AVCodecParameters* video = nullptr;

    bool read(const QString& piece)
    {
        if (openContainerInput(in, piece.toUtf8().constData()) < 0)
            return false;
        const auto [videoIndex, audioIndex] = selectStreams(in.get());
        packet.reset(av_packet_alloc());
        while (packet && av_read_frame(in.get(), packet.get()) >= 0) {
            if (packet->stream_index == videoIndex
                && RecordCipher::isEnciphered(packet->stream_index, packet->flags, videoIndex, audioIndex)) {
                video = in->streams[videoIndex]->codecpar;
                return true;
            }
            av_packet_unref(packet.get());
        }
        return false;
    }

    // A copy deciphered with the key of account; null on failure.
    AVPacketPtr deciphered(const std::string& account) const
    {
        AVPacketPtr copy(av_packet_alloc());
        RecordCipher cipher(account, RecordCipher::Direction::Decrypt);
        if (!copy || av_packet_ref(copy.get(), packet.get()) < 0 || av_packet_make_writable(copy.get()) < 0
            || !cipher.transformInPlace(copy->data, size_t(copy->size)))
            return AVPacketPtr();
        return copy;
    }
};

// The first account of "wrong-0", "wrong-1", ... whose key deciphers the
// piece's first key frame into noise that frames by chance and whose first
// unit claims to be a slice: what a short length prefix lets through. Empty
// when none of `tries` does.
inline QString accountWhoseNoiseFrames(const QString& piece, int tries)
{
    FirstKeyFrame keyFrame;
    if (!keyFrame.read(piece))
        return QString();
    const KeyFrameCheck check(keyFrame.video);
    const int lengthSize = check.lengthSize();
    const bool hevc = keyFrame.video->codec_id == AV_CODEC_ID_HEVC;
    for (int i = 0; i < tries; ++i) {
        const QString account = QStringLiteral("wrong-%1").arg(i);
        const AVPacketPtr noise = keyFrame.deciphered(account.toStdString());
        if (!noise || !check.isFramed(noise->data, noise->size))
            continue;
        const uint8_t header = noise->data[lengthSize];
        const int type = hevc ? (header >> 1) & 0x3f : header & 0x1f;
        if (hevc ? type <= 21 : type >= 1 && type <= 5)
            return account;
    }
    return QString();
}

// A copy of source cut to its first `keep` bytes.
inline bool writeCut(const QString& source, const QString& target, qint64 keep)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = in.read(keep);
    QFile out(target);
    return head.size() == keep && out.open(QIODevice::WriteOnly) && out.write(head) == keep;
}

// Empty when path cannot be read.
inline QByteArray fileContents(const QString& path)
{
    return TestFiles::readAll(path);
}

inline QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace ExportFixtures

#endif // EXPORTFIXTURES_H
