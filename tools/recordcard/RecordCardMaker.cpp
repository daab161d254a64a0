#include "RecordCardMaker.h"

#include "export/FfmpegHandles.h"
#include "export/RecordCipher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <vector>

namespace RecordCardMaker {

namespace {

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString seconds(int ms)
{
    return QString::number(ms / 1000.0, 'f', 3);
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

    const QString video = QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4,hue=h=%5")
                              .arg(s.width)
                              .arg(s.height)
                              .arg(s.fps)
                              .arg(dur)
                              .arg((s.seed * 37) % 360);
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
             << QStringLiteral("log-level=error:keyint=%1:min-keyint=%1:scenecut=0:bframes=%2")
                    .arg(s.gop)
                    .arg(s.bFrames ? 2 : 0);
    } else {
        args << "-c:v"
             << "libx264"
             << "-preset"
             << "ultrafast"
             << "-pix_fmt"
             << "yuv420p"
             << "-g" << QString::number(s.gop) << "-keyint_min" << QString::number(s.gop) << "-sc_threshold"
             << "0"
             << "-bf" << QString::number(s.bFrames ? 2 : 0);
        if (s.bFrames)
            args << "-x264-params"
                 << "b-adapt=0:b-pyramid=0";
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
    args << "-f"
         << "mp4" << outPath;

    const bool ok = runFfmpeg(args, error);
    if (separateAudio)
        QFile::remove(adts);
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
        int videoIndex = -1;
        int audioIndex = -1;
        for (unsigned i = 0; i < in->nb_streams; ++i) {
            if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                videoIndex = int(i);
            else if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                audioIndex = int(i);
        }
        AVPacketPtr pkt(av_packet_alloc());
        if (!pkt)
            return fail(error, QStringLiteral("out of memory"));
        int ret;
        while ((ret = av_read_frame(in.get(), pkt.get())) >= 0) {
            AVPacketUnref release(pkt.get());
            if (!RecordCipher::isEnciphered(pkt->stream_index, pkt->flags, videoIndex, audioIndex))
                continue;
            if (pkt->pos < 0)
                return fail(error, QStringLiteral("packet without file offset in %1").arg(plainPath));
            spans.push_back({pkt->pos, pkt->size});
        }
        if (ret != AVERROR_EOF)
            return fail(error, QStringLiteral("read error in %1").arg(plainPath));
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
