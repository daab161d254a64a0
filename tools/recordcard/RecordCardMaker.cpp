#include "RecordCardMaker.h"

#include "Fail.h"
#include "export/FfmpegHandles.h"
#include "export/KeyFrameCheck.h"
#include "export/RecordCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <cstring>
#include <vector>

namespace RecordCardMaker {

namespace {

using RecordCardTool::fail;

// Hands every packet of in to onPacket, each released after its turn; false
// when onPacket is (it sets error itself) or reading stops before the end.
template <typename OnPacket>
bool forEachPacket(AVFormatContext* in, const QString& path, QString* error, OnPacket onPacket)
{
    AVPacketPtr pkt(av_packet_alloc());
    if (!pkt)
        return fail(error, QStringLiteral("out of memory"));
    int ret;
    while ((ret = av_read_frame(in, pkt.get())) >= 0) {
        AVPacketUnref release(pkt.get());
        if (!onPacket(pkt.get()))
            return false;
    }
    if (ret != AVERROR_EOF)
        return fail(error, QStringLiteral("read error in %1").arg(path));
    return true;
}

QString seconds(int ms)
{
    return QString::number(ms / 1000.0, 'f', 3);
}

bool reframes(const PieceShape& s)
{
    return s.nalLengthSize != 4 || s.privateFirstUnit || s.malformedSei || s.storedWidth > 0 || s.intraRefresh
           || s.nonIdrKey;
}

// Frames encoded before the piece begins, where its first key frame is cut
// out of a longer stream.
int preRollFrames(const PieceShape& s)
{
    return s.intraRefresh || s.nonIdrKey ? s.gop : 0;
}

// Sets the length size that an avcC or hvcC record announces.
bool setLengthSize(AVCodecParameters* par, int lengthSize)
{
    const int at = nalLengthSizeByte(par);
    if (at < 0)
        return false;
    par->extradata[at] = uint8_t((par->extradata[at] & ~3) | (lengthSize - 1));
    return true;
}

// A unit of a type the standards leave unspecified, as makers put their own
// data in; decoders skip it.
QByteArray privateUnit(AVCodecID codec)
{
    const QByteArray data("MAKERDATA");
    return codec == AV_CODEC_ID_HEVC ? QByteArray("\x60\x01", 2) + data : QByteArray("\x18", 1) + data;
}

// A user-data SEI whose payload is shorter than the UUID it must begin with:
// decoders that read it fail on it, players skip it.
QByteArray malformedSei(AVCodecID codec)
{
    // Payload type 5, size 4, the payload, the stop bit.
    const QByteArray message = QByteArray("\x05\x04", 2) + "CAM1" + "\x80";
    return codec == AV_CODEC_ID_HEVC ? QByteArray("\x4e\x01", 2) + message : QByteArray("\x06", 1) + message;
}

bool isSei(AVCodecID codec, const uint8_t* unit)
{
    const int type = codec == AV_CODEC_ID_HEVC ? (unit[0] >> 1) & 0x3f : unit[0] & 0x1f;
    return codec == AV_CODEC_ID_HEVC ? type == 39 || type == 40 : type == 6;
}

// The packet's NAL units after leadingUnits, each after a prefix of lengthSize
// bytes; empty when one does not fit its prefix or the packet is not framed
// with 4-byte lengths. An SEI too long for the prefix is left out: a camera
// writing short prefixes keeps its own SEI short, and the encoder's own, its
// version text, is no part of the picture.
QByteArray reframePacket(const AVPacket* pkt, AVCodecID codec, int lengthSize, const QVector<QByteArray>& leadingUnits)
{
    const int64_t tooLong = lengthSize < 4 ? int64_t(1) << (8 * lengthSize) : INT64_MAX;
    QByteArray units;
    auto append = [&](const char* unit, int64_t size) {
        if (size <= 0 || size >= tooLong)
            return false;
        for (int i = lengthSize - 1; i >= 0; --i)
            units.append(char((size >> (8 * i)) & 0xff));
        units.append(unit, int(size));
        return true;
    };
    for (const QByteArray& unit : leadingUnits) {
        if (!append(unit.constData(), unit.size()))
            return QByteArray();
    }
    const bool framed = forEachNalUnit(pkt->data, pkt->size, 4, [&](const uint8_t* unit, int64_t size) {
        if (size >= tooLong && isSei(codec, unit))
            return true;
        return append(reinterpret_cast<const char*>(unit), size);
    });
    return framed ? units : QByteArray();
}

// Copies a piece with its video's NAL units re-framed as the shape says, its
// sample entry holding the size the shape says, and the first video stream
// cut where its pre-roll ends.
bool reframeVideo(const QString& inPath, const QString& outPath, const PieceShape& s, bool noEditList, QString* error)
{
    AVFormatInputPtr in;
    // The stream information gives the muxer the audio's frame size.
    if (openContainerInput(in, inPath.toUtf8().constData()) < 0 || avformat_find_stream_info(in.get(), nullptr) < 0)
        return fail(error, QStringLiteral("cannot open %1").arg(inPath));
    AVFormatContext* rawOut = nullptr;
    if (avformat_alloc_output_context2(&rawOut, nullptr, "mp4", outPath.toUtf8().constData()) < 0)
        return fail(error, QStringLiteral("no output context for %1").arg(outPath));
    AVFormatOutputPtr out(rawOut);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* st = avformat_new_stream(out.get(), nullptr);
        if (!st || avcodec_parameters_copy(st->codecpar, in->streams[i]->codecpar) < 0)
            return fail(error, QStringLiteral("cannot copy stream %1").arg(i));
        st->codecpar->codec_tag = 0;
        st->time_base = in->streams[i]->time_base;
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !setLengthSize(st->codecpar, s.nalLengthSize))
            return fail(error, QStringLiteral("no avcC or hvcC record in %1").arg(inPath));
        if (i == 0 && s.storedWidth > 0) {
            st->codecpar->width = s.storedWidth;
            st->codecpar->height = s.storedHeight;
        }
    }
    const int64_t cut = av_rescale_q(preRollFrames(s), AVRational{1, s.fps}, in->streams[0]->time_base);
    AVDictionary* opts = nullptr;
    if (noEditList)
        av_dict_set(&opts, "use_editlist", "0", 0);
    if (s.faststart)
        av_dict_set(&opts, "movflags", "+faststart", 0);
    const bool opened = avio_open(&out->pb, outPath.toUtf8().constData(), AVIO_FLAG_WRITE) >= 0
                        && avformat_write_header(out.get(), &opts) >= 0;
    av_dict_free(&opts);
    if (!opened)
        return fail(error, QStringLiteral("cannot write the header of %1").arg(outPath));

    const bool copied = forEachPacket(in.get(), inPath, error, [&](AVPacket* pkt) {
        const AVCodecParameters* par = in->streams[pkt->stream_index]->codecpar;
        if (pkt->stream_index == 0 && cut > 0) {
            if (pkt->dts < cut)
                return true;
            // A piece begins with a sync sample; the encoder flags no I
            // picture of a scene cut as one.
            if (pkt->dts == cut)
                pkt->flags |= AV_PKT_FLAG_KEY;
            pkt->pts -= cut;
            pkt->dts -= cut;
        }
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            QVector<QByteArray> leadingUnits;
            if (pkt->flags & AV_PKT_FLAG_KEY) {
                if (s.privateFirstUnit)
                    leadingUnits << privateUnit(par->codec_id);
                if (s.malformedSei)
                    leadingUnits << malformedSei(par->codec_id);
            }
            const QByteArray units = reframePacket(pkt, par->codec_id, s.nalLengthSize, leadingUnits);
            if (units.isEmpty())
                return fail(
                    error,
                    QStringLiteral("a NAL unit does not fit a %1-byte length in %2").arg(s.nalLengthSize).arg(inPath));
            AVPacketPtr framed(av_packet_alloc());
            if (!framed || av_new_packet(framed.get(), units.size()) < 0 || av_packet_copy_props(framed.get(), pkt) < 0)
                return fail(error, QStringLiteral("out of memory"));
            std::memcpy(framed->data, units.constData(), size_t(units.size()));
            framed->stream_index = pkt->stream_index;
            av_packet_unref(pkt);
            av_packet_move_ref(pkt, framed.get());
        }
        av_packet_rescale_ts(pkt, in->streams[pkt->stream_index]->time_base,
                             out->streams[pkt->stream_index]->time_base);
        pkt->pos = -1;
        if (av_interleaved_write_frame(out.get(), pkt) < 0)
            return fail(error, QStringLiteral("cannot write %1").arg(outPath));
        return true;
    });
    if (!copied)
        return false;
    if (av_write_trailer(out.get()) < 0)
        return fail(error, QStringLiteral("cannot finish %1").arg(outPath));
    return true;
}

} // namespace

bool runFfmpeg(const QStringList& args, QString* error)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return fail(error, QStringLiteral("ffmpeg failed: %1 %2")
                               .arg(QString::fromLocal8Bit(ffmpeg.readAllStandardError()), ffmpeg.errorString()));
    return true;
}

bool makePlainPiece(const PieceShape& s, const QString& outPath, QString* error)
{
    if (s.hevc && (s.intraRefresh || s.nonIdrKey))
        return fail(error, QStringLiteral("intra refresh and keys that are not IDR are made for H.264 only"));
    const QString dur = seconds(s.durationMs);
    const QString tone = QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                             .arg(220 + 40 * (s.seed % 20))
                             .arg(s.sampleRate)
                             .arg(dur);
    // The AAC encoder primes its output with 1024 samples and FFmpeg signals
    // that with negative timestamps and an edit list. A camera starts its audio
    // at 0: the audio is encoded to ADTS first, which carries no priming, and
    // then copied in.
    const QString adts = outPath + ".audio.aac";
    const bool separateAudio = s.withAudio && !s.audioPriming;
    if (separateAudio
        && !runFfmpeg({"-f", "lavfi", "-i", tone, "-c:a", "aac", "-b:a", "32k", "-ac", QString::number(s.audioChannels),
                       "-f", "adts", adts},
                      error))
        return false;

    const int preRollMs = preRollFrames(s) * 1000 / s.fps;
    QString video = QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4,hue=h=%5")
                        .arg(s.width)
                        .arg(s.height)
                        .arg(s.fps)
                        .arg(seconds(s.durationMs + (s.intraRefresh ? preRollMs : 0)))
                        .arg((s.seed * 37) % 360);
    // The piece begins at a scene cut from black.
    if (s.nonIdrKey)
        video = QStringLiteral("color=c=black:size=%1x%2:rate=%3:duration=%4[a];%5[b];[a][b]concat")
                    .arg(s.width)
                    .arg(s.height)
                    .arg(s.fps)
                    .arg(seconds(preRollMs), video);
    QStringList args{"-f", "lavfi", "-i", video};
    int inputs = 1;
    int secondVideoInput = -1;
    int audioInput = -1;
    if (s.secondVideo || s.secondVideoLast) {
        args << "-f"
             << "lavfi"
             << "-i"
             << QStringLiteral("testsrc=size=%1x%2:rate=%3:duration=%4")
                    .arg(s.width / 2)
                    .arg(s.height / 2)
                    .arg(s.fps)
                    .arg(dur);
        secondVideoInput = inputs++;
    }
    if (separateAudio) {
        args << "-f"
             << "aac"
             << "-i" << adts;
        audioInput = inputs++;
    } else if (s.withAudio) {
        args << "-f"
             << "lavfi"
             << "-i" << tone;
        audioInput = inputs++;
    }
    args << "-map"
         << "0:v";
    if (secondVideoInput >= 0 && !s.secondVideoLast)
        args << "-map" << QStringLiteral("%1:v").arg(secondVideoInput);
    if (audioInput >= 0)
        args << "-map" << QStringLiteral("%1:a").arg(audioInput);
    if (secondVideoInput >= 0 && s.secondVideoLast)
        args << "-map" << QStringLiteral("%1:v").arg(secondVideoInput);
    if (s.hevc) {
        args << "-c:v"
             << "libx265"
             << "-preset"
             << "ultrafast"
             << "-pix_fmt"
             << "yuv420p"
             << "-x265-params"
             << QStringLiteral("log-level=error:keyint=%1:min-keyint=%1:scenecut=0:bframes=%2%3")
                    .arg(s.gop)
                    .arg(s.bFrames ? 2 : 0)
                    // A 1-byte length only holds units below 256 bytes: a slice per row of small blocks.
                    .arg(s.nalLengthSize == 1 ? QStringLiteral(":ctu=16:slices=%1").arg((s.height + 15) / 16)
                                              : QString());
    } else {
        // A scene cut before the shortest GOP ends is coded as an I picture,
        // not IDR; the next IDR then comes a GOP later. The fastest preset
        // detects no scene cut.
        args << "-c:v"
             << "libx264"
             << "-preset" << (s.nonIdrKey ? "superfast" : "ultrafast") << "-pix_fmt"
             << "yuv420p"
             << "-g" << QString::number(s.nonIdrKey ? 2 * s.gop : s.gop) << "-keyint_min"
             << QString::number(s.nonIdrKey ? s.gop + 1 : s.gop);
        if (!s.nonIdrKey)
            args << "-sc_threshold"
                 << "0";
        args << "-bf" << QString::number(s.bFrames ? 2 : 0);
        QStringList params;
        if (s.bFrames)
            params << "b-adapt=0:b-pyramid=0";
        if (s.intraRefresh)
            params << "intra-refresh=1";
        // Slices small enough for the length prefix, as a camera writing
        // short prefixes must cut them.
        if (s.nalLengthSize == 1)
            params << "slice-max-size=200";
        else if (s.nalLengthSize == 2)
            params << "slice-max-size=60000";
        if (!params.isEmpty())
            args << "-x264-params" << params.join(':');
    }
    if (!s.videoLevel.isEmpty())
        args << "-level:v" << s.videoLevel;
    if (s.videoBitrateK > 0)
        args << "-b:v" << QStringLiteral("%1k").arg(s.videoBitrateK) << "-maxrate"
             << QStringLiteral("%1k").arg(s.videoBitrateK) << "-bufsize" << QStringLiteral("%1k").arg(s.videoBitrateK);
    else
        args << "-crf"
             << "28";
    if (separateAudio)
        args << "-c:a"
             << "copy";
    else if (audioInput >= 0)
        args << "-c:a"
             << "aac"
             << "-b:a"
             << "32k"
             << "-ac" << QString::number(s.audioChannels);
    args << "-video_track_timescale"
         << "90000";
    if (separateAudio && !s.bFrames)
        args << "-use_editlist"
             << "0";
    if (s.faststart)
        args << "-movflags"
             << "+faststart";
    // The encoders write 4-byte lengths; other framings are made from that.
    const QString encoded = reframes(s) ? outPath + ".encoded.mp4" : outPath;
    args << "-f"
         << "mp4" << encoded;

    bool ok = runFfmpeg(args, error);
    if (separateAudio)
        QFile::remove(adts);
    if (ok && encoded != outPath) {
        ok = reframeVideo(encoded, outPath, s, separateAudio && !s.bFrames, error);
        QFile::remove(encoded);
    }
    return ok;
}

bool encipherCopy(const QString& plainPath, const QString& encPath, const std::string& accountId, QString* error)
{
    // Where the enciphered payloads lie, read with the same stream selection as the export.
    struct Span
    {
        int64_t pos;
        int size;
    };
    std::vector<Span> spans;
    {
        const QByteArray name = plainPath.toUtf8();
        AVFormatInputPtr in;
        if (openContainerInput(in, name.constData()) < 0)
            return fail(error, QStringLiteral("cannot open %1").arg(plainPath));
        const SelectedStreams streams = selectStreams(in.get());
        const bool read = forEachPacket(in.get(), plainPath, error, [&](const AVPacket* pkt) {
            if (!RecordCipher::isEnciphered(pkt->stream_index, pkt->flags, streams.videoIndex, streams.audioIndex))
                return true;
            if (pkt->pos < 0)
                return fail(error, QStringLiteral("packet without file offset in %1").arg(plainPath));
            spans.push_back({pkt->pos, pkt->size});
            return true;
        });
        if (!read)
            return false;
    }

    QFile::remove(encPath);
    if (!QFile::copy(plainPath, encPath))
        return fail(error, QStringLiteral("cannot copy %1 to %2").arg(plainPath, encPath));
    QFile enc(encPath);
    if (!enc.open(QIODevice::ReadWrite))
        return fail(error, QStringLiteral("cannot open %1").arg(encPath));
    RecordCipher cipher(accountId, RecordCipher::Direction::Encrypt);
    for (const Span& span : spans) {
        if (!enc.seek(span.pos))
            return fail(error, QStringLiteral("seek failed in %1").arg(encPath));
        QByteArray payload = enc.read(span.size);
        if (payload.size() != span.size)
            return fail(error, QStringLiteral("short payload in %1").arg(encPath));
        if (!cipher.transformInPlace(reinterpret_cast<uint8_t*>(payload.data()), size_t(payload.size())))
            return fail(error, QStringLiteral("cipher failed"));
        if (!enc.seek(span.pos) || enc.write(payload) != payload.size())
            return fail(error, QStringLiteral("write failed in %1").arg(encPath));
    }
    if (!enc.flush())
        return fail(error, QStringLiteral("flush failed in %1").arg(encPath));
    return true;
}

bool makeCard(const CardSpec& spec, QString* error)
{
    const QString rel = QStringLiteral("%1/%2").arg(spec.deviceId).arg(spec.date);
    const QString cardDir =
        QStringLiteral("%1/corvenix/record/%2/%3").arg(spec.root, QString::fromStdString(spec.accountId), rel);
    const QString twinDir = spec.twinRoot + "/" + rel;
    const QString templDir = spec.twinRoot + "/.templates";
    if (!QDir().mkpath(cardDir) || !QDir().mkpath(twinDir) || !QDir().mkpath(templDir))
        return fail(error, QStringLiteral("cannot create folders"));

    const int distinct = qMax(1, qMin(spec.distinct, spec.count));
    for (int i = 0; i < distinct; ++i) {
        PieceShape shape = spec.shape;
        shape.seed = spec.shape.seed + i;
        const QString plain = QStringLiteral("%1/t%2.mp4").arg(templDir).arg(i);
        if (!makePlainPiece(shape, plain, error))
            return false;
        if (!spec.plainCard && !encipherCopy(plain, plain + ".enc", spec.accountId, error))
            return false;
    }

    int64_t start = spec.startMs;
    for (int i = 0; i < spec.count; ++i) {
        const QString base = QStringLiteral("%1-%2-allday.mp4").arg(start).arg(spec.shape.durationMs);
        const QString plain = QStringLiteral("%1/t%2.mp4").arg(templDir).arg(i % distinct);
        const QString twin = twinDir + "/" + base;
        const QString onCard = cardDir + "/" + base + (spec.plainCard ? "" : ".enc");
        QFile::remove(twin);
        QFile::remove(onCard);
        if (!QFile::copy(plain, twin) || !QFile::copy(spec.plainCard ? plain : plain + ".enc", onCard))
            return fail(error, QStringLiteral("cannot write %1").arg(onCard));
        start += spec.shape.durationMs + spec.gapMs;
    }
    return true;
}

} // namespace RecordCardMaker
