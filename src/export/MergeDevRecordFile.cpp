#include "export/MergeDevRecordFile.h"

#include "export/FfmpegHandles.h"
#include "export/KeyFrameCheck.h"
#include "export/RecordCipher.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char* const kFunc = "MergeDevRecordFile";

using Status = RecordJoinResult::Status;

// Timestamp state of one packet class, carried from piece to piece, in the
// input stream's time base. A piece is shifted as a whole, pts and dts by one
// offset, so that the class's first packet in it decodes where the class's
// last packet so far ended (its shifted dts plus its duration). A camera's
// pieces start at 0, so for them the offset is that end; pieces that start
// below 0 (B-frames, audio priming) are moved up by as much, which keeps the
// decode timestamps rising across the boundary.
class ClassTimestamps
{
public:
    // False when a hostile timestamp would overflow.
    bool shift(AVPacket* pkt)
    {
        if (!m_seenInPiece) {
            m_seenInPiece = true;
            if (m_seenInJoin && !startPiece(pkt))
                return false;
            m_seenInJoin = true;
        }
        // A missing timestamp stays missing; the muxer then fills it in or
        // refuses the packet, which fails the join cleanly.
        if (pkt->pts != AV_NOPTS_VALUE && __builtin_add_overflow(pkt->pts, m_offset, &pkt->pts))
            return false;
        if (pkt->dts != AV_NOPTS_VALUE) {
            if (__builtin_add_overflow(pkt->dts, m_offset, &pkt->dts))
                return false;
            if (m_hasDts && __builtin_sub_overflow(pkt->dts, m_lastDts, &m_lastDtsStep))
                return false;
            m_lastDts = pkt->dts;
            m_hasDts = true;
        }
        m_lastDuration = pkt->duration;
        return true;
    }

    // A class without a packet in the piece keeps its end.
    void endPiece() { m_seenInPiece = false; }

private:
    bool startPiece(const AVPacket* pkt)
    {
        const int64_t first = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts != AV_NOPTS_VALUE ? pkt->pts : 0;
        // MP4 gives B-frame video no durations; the step between the last two
        // decode timestamps stands in for the last one.
        const int64_t lastDuration = m_lastDuration > 0 ? m_lastDuration : std::max<int64_t>(m_lastDtsStep, 1);
        int64_t end = 0;
        return !__builtin_add_overflow(m_lastDts, lastDuration, &end) && !__builtin_sub_overflow(end, first, &m_offset);
    }

    int64_t m_offset = 0;
    int64_t m_lastDts = 0;
    int64_t m_lastDtsStep = 0;
    int64_t m_lastDuration = 0;
    bool m_hasDts = false;
    bool m_seenInJoin = false;
    bool m_seenInPiece = false;
};

// True when the container header already gave every stream what selection,
// the decoder check and the parameter copy need.
bool hasStreamParameters(const AVFormatContext* in)
{
    if (in->nb_streams == 0)
        return false;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters* par = in->streams[i]->codecpar;
        if (par->codec_id == AV_CODEC_ID_NONE)
            return false;
        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            if (par->width <= 0 || par->height <= 0)
                return false;
            break;
        case AVMEDIA_TYPE_AUDIO:
            if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0)
                return false;
            break;
        case AVMEDIA_TYPE_UNKNOWN:
            return false;
        default:
            break;
        }
    }
    return true;
}

// The parameters of one stream that its packets only decode under: the
// output's header carries the first piece's, so later pieces must match them.
struct StreamParameters
{
    bool valid = false;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID codecId = AV_CODEC_ID_NONE;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    std::vector<uint8_t> extradata;

    bool matches(const AVCodecParameters* par) const
    {
        return valid && par->codec_type == type && par->codec_id == codecId && par->width == width
               && par->height == height && par->sample_rate == sampleRate && par->ch_layout.nb_channels == channels
               && size_t(par->extradata_size) == extradata.size()
               && (extradata.empty() || std::memcmp(par->extradata, extradata.data(), extradata.size()) == 0);
    }
    void remember(const AVCodecParameters* par)
    {
        valid = true;
        type = par->codec_type;
        codecId = par->codec_id;
        width = par->width;
        height = par->height;
        sampleRate = par->sample_rate;
        channels = par->ch_layout.nb_channels;
        extradata.assign(par->extradata, par->extradata + (par->extradata ? par->extradata_size : 0));
    }
};

// One piece, opened and checked as the join needs it.
struct OpenedPiece
{
    AVFormatInputPtr in;
    SelectedStreams streams;
};

// Opens a piece, reads its stream information, selects its streams and proves
// that its video can be decoded. provenVideo, when given, holds the video
// parameters already proven in this join: pieces of one recording share them,
// so the proof is made once.
RecordJoinResult openPiece(const std::string& path, StreamParameters* provenVideo, OpenedPiece& piece)
{
    const char* filePath = path.c_str();
    int ret = openContainerInput(piece.in, filePath);
    if (ret < 0) {
        qDebug("Couldn't open input stream. filePath=%s\n", filePath);
        return RecordJoinResult::failure(Status::PieceUnreadable, ret, path);
    }
    AVFormatContext* in = piece.in.get();

    // MP4 headers carry every parameter the join uses; probing would decode
    // frames, enciphered ones included, for nothing (most of a piece's cost).
    if (!hasStreamParameters(in) && (ret = avformat_find_stream_info(in, nullptr)) < 0) {
        qDebug("Couldn't find stream information.\n");
        return RecordJoinResult::failure(Status::PieceUnreadable, ret, path);
    }

    piece.streams = selectStreams(in);
    if (piece.streams.videoIndex < 0) {
        qDebug("Didn't find a video stream.\n");
        return RecordJoinResult::failure(Status::StreamMissing, 0, path);
    }
    if (piece.streams.audioIndex < 0) {
        qDebug("Didn't find a audio stream.\n");
        return RecordJoinResult::failure(Status::StreamMissing, 0, path);
    }

    // Opening the decoder proves the video can be decoded; nothing is decoded.
    const AVCodecParameters* videoPar = in->streams[piece.streams.videoIndex]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(videoPar->codec_id);
    if (!decoder) {
        qDebug("Codec not found.\n");
        return RecordJoinResult::failure(Status::DecoderFailed, AVERROR_DECODER_NOT_FOUND, path);
    }
    if (!provenVideo || !provenVideo->matches(videoPar)) {
        AVCodecContextPtr decoderCtx(avcodec_alloc_context3(decoder));
        ret = decoderCtx ? avcodec_parameters_to_context(decoderCtx.get(), videoPar) : AVERROR(ENOMEM);
        if (ret >= 0)
            ret = avcodec_open2(decoderCtx.get(), decoder, nullptr);
        if (ret < 0) {
            qDebug("Could not open codec.\n");
            return RecordJoinResult::failure(Status::DecoderFailed, ret, path);
        }
        if (provenVideo)
            provenVideo->remember(videoPar);
    }
    return RecordJoinResult();
}

// Packets and bytes read of one stream of a piece.
struct StreamTally
{
    int64_t packets = 0;
    int64_t bytes = 0;
};

// A piece cut short still opens when its index stands at the front, and
// FFmpeg then ends it at the cut as at a normal end of file. The index says
// what the piece holds: every stream must have given all its entries, whole.
// Formats without an index are taken as read.
bool readCompletely(const AVFormatContext* in, const std::vector<StreamTally>& tally, const char* filePath)
{
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* st = in->streams[i];
        const int entries = avformat_index_get_entries_count(st);
        if (entries <= 0)
            continue;
        int64_t bytes = 0;
        for (int e = 0; e < entries; ++e)
            bytes += avformat_index_get_entry(st, e)->size;
        if (tally[i].packets != entries || tally[i].bytes != bytes) {
            qDebug("%s: piece ends early: stream %u gave %lld of %d packets, %lld of %lld bytes. filePath=%s\n", kFunc,
                   i, static_cast<long long>(tally[i].packets), entries, static_cast<long long>(tally[i].bytes),
                   static_cast<long long>(bytes), filePath);
            return false;
        }
    }
    return true;
}

class RecordJoin
{
public:
    RecordJoin(const std::string& usrId, const std::string& outFilePath, bool decrypt, const std::atomic<bool>* abandon)
        : m_cipher(usrId, RecordCipher::Direction::Decrypt)
        , m_outFilePath(outFilePath)
        , m_decrypt(decrypt)
        , m_abandon(abandon)
    {
    }

    RecordJoinResult run(const RecordFileInfoMap& pieces);

private:
    int openOutput();
    RecordJoinResult joinPiece(const RecordFileInfo& piece);
    RecordJoinResult setUpOutput(AVFormatContext* in, const std::string& piecePath);
    RecordJoinResult finishOutput();
    void removeOutput();

    RecordCipher m_cipher;
    std::string m_outFilePath;
    bool m_decrypt;
    const std::atomic<bool>* m_abandon;
    AVFormatOutputPtr m_out;
    AVPacketPtr m_pkt;
    bool m_headerWritten = false;
    int m_pktCnt = 0;
    int m_piecesDone = 0;
    ClassTimestamps m_audio;
    ClassTimestamps m_video;
    StreamParameters m_provenVideo;
    std::vector<StreamParameters> m_firstStreams; // one per output stream
};

RecordJoinResult RecordJoin::run(const RecordFileInfoMap& pieces)
{
    if (!m_cipher.isValid())
        return RecordJoinResult::failure(Status::KeyFailed);
    if (pieces.empty())
        return RecordJoinResult::failure(Status::NoPieces);

    // Created empty first, so that the name exists even when FFmpeg cannot open it.
    if (FILE* f = std::fopen(m_outFilePath.c_str(), "wb+"))
        std::fclose(f);

    const int opened = openOutput();
    if (opened < 0) {
        // Nothing was written: no trailer and no log line.
        m_out.reset();
        std::remove(m_outFilePath.c_str());
        return RecordJoinResult::failure(Status::OutputFailed, opened);
    }
    m_pkt.reset(av_packet_alloc());
    RecordJoinResult result;
    if (!m_pkt)
        result = RecordJoinResult::failure(Status::OutputFailed, AVERROR(ENOMEM));

    for (auto it = pieces.begin(); result.ok() && it != pieces.end(); ++it)
        result = joinPiece(it->second);

    const RecordJoinResult finished = finishOutput();
    if (result.ok())
        result = finished;

    qDebug("recordFileInfoMap.size()=%d pktCnt=%d\n", int(pieces.size()), m_pktCnt);
    if (!result.ok())
        removeOutput();
    return result;
}

int RecordJoin::openOutput()
{
    AVFormatContext* raw = nullptr;
    int ret = avformat_alloc_output_context2(&raw, nullptr, nullptr, m_outFilePath.c_str());
    if (ret < 0 || !raw)
        return ret < 0 ? ret : AVERROR(ENOMEM);
    m_out.reset(raw);
    if (!(m_out->oformat->flags & AVFMT_NOFILE)) {
        ret = avio_open(&m_out->pb, m_outFilePath.c_str(), AVIO_FLAG_READ_WRITE);
        if (ret < 0)
            return ret;
    }
    return 0;
}

RecordJoinResult RecordJoin::joinPiece(const RecordFileInfo& piece)
{
    const char* filePath = piece.filePath.c_str();

    OpenedPiece opened;
    RecordJoinResult result = openPiece(piece.filePath, &m_provenVideo, opened);
    if (!result.ok())
        return result;
    AVFormatContext* in = opened.in.get();
    const int videoIndex = opened.streams.videoIndex;
    const int audioIndex = opened.streams.audioIndex;

    if (!m_headerWritten) {
        result = setUpOutput(in, piece.filePath);
        if (!result.ok())
            return result;
    }

    // Packets go to the output stream of their own index, under the header
    // written from the first piece: a piece whose stream there has another
    // type, codec, picture size, sample rate, channel count or extradata would
    // give an output that does not decode.
    for (unsigned i = 0; i < in->nb_streams && i < m_firstStreams.size(); ++i) {
        if (!m_firstStreams[i].matches(in->streams[i]->codecpar)) {
            qDebug("%s: stream %u does not match the output stream. filePath=%s\n", kFunc, i, filePath);
            return RecordJoinResult::failure(Status::PieceMismatch, 0, piece.filePath);
        }
    }

    av_dump_format(in, 0, filePath, 0);

    const AVCodecParameters* videoPar = in->streams[videoIndex]->codecpar;
    const KeyFrameCheck keyFrameCheck(videoPar);
    bool keyFrameChecked = !m_decrypt || !keyFrameCheck.applies();

    std::vector<StreamTally> tally(in->nb_streams);
    AVPacket* pkt = m_pkt.get();
    int ret;
    while ((ret = av_read_frame(in, pkt)) >= 0) {
        AVPacketUnref release(pkt);
        if (m_abandon && m_abandon->load(std::memory_order_relaxed))
            return RecordJoinResult::failure(Status::Abandoned, AVERROR_EXIT, piece.filePath);
        ++m_pktCnt;
        if (pkt->stream_index < 0 || unsigned(pkt->stream_index) >= in->nb_streams)
            continue;
        StreamTally& counted = tally[size_t(pkt->stream_index)];
        ++counted.packets;
        counted.bytes += pkt->size;

        if (unsigned(pkt->stream_index) >= m_out->nb_streams) {
            // A later piece with more streams than the first: nowhere to write it.
            qDebug("%s: dropped packet of stream %d without output stream. filePath=%s\n", kFunc, pkt->stream_index,
                   filePath);
            continue;
        }

        if (m_decrypt && RecordCipher::isEnciphered(pkt->stream_index, pkt->flags, videoIndex, audioIndex)) {
            ret = av_packet_make_writable(pkt);
            if (ret < 0)
                return RecordJoinResult::failure(Status::WriteFailed, ret, piece.filePath);
            if (!m_cipher.transformInPlace(pkt->data, size_t(pkt->size)))
                return RecordJoinResult::failure(Status::KeyFailed, 0, piece.filePath);
            if (!keyFrameChecked && pkt->stream_index == videoIndex) {
                keyFrameChecked = true;
                if (!keyFrameCheck.accepts(pkt)) {
                    qDebug("%s: the first key frame does not decipher with this account's key. filePath=%s\n", kFunc,
                           filePath);
                    return RecordJoinResult::failure(Status::KeyMismatch, AVERROR_INVALIDDATA, piece.filePath);
                }
            }
        }

        ClassTimestamps& cls = pkt->stream_index == audioIndex ? m_audio : m_video;
        if (!cls.shift(pkt)) {
            qDebug("%s: timestamps out of range in stream %d. filePath=%s\n", kFunc, pkt->stream_index, filePath);
            return RecordJoinResult::failure(Status::TimestampInvalid, AVERROR_INVALIDDATA, piece.filePath);
        }

        const AVRational inTb = in->streams[pkt->stream_index]->time_base;
        const AVRational outTb = m_out->streams[pkt->stream_index]->time_base;
        const auto rnd = AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
        pkt->pts = av_rescale_q_rnd(pkt->pts, inTb, outTb, rnd);
        pkt->dts = av_rescale_q_rnd(pkt->dts, inTb, outTb, rnd);
        pkt->duration = av_rescale_q(pkt->duration, inTb, outTb);
        pkt->pos = -1;

        const int retWriteFrame = av_interleaved_write_frame(m_out.get(), pkt);
        if (retWriteFrame < 0) {
            qDebug("%s: error: retWriteFrame=%d cnt=%d av interleaved_write_frame failed! filePath=%s\n", kFunc,
                   retWriteFrame, m_piecesDone, filePath);
            return RecordJoinResult::failure(Status::WriteFailed, retWriteFrame, piece.filePath);
        }
    }
    // Only the end of the input ends a piece; a read error would cut the
    // recording short. A demuxer may report an I/O error as the end.
    if (ret == AVERROR_EOF && in->pb && in->pb->error < 0)
        ret = in->pb->error;
    if (ret != AVERROR_EOF) {
        qDebug("%s: reading failed: %s. filePath=%s\n", kFunc, ffmpegErrorText(ret).c_str(), filePath);
        return RecordJoinResult::failure(Status::PieceIncomplete, ret, piece.filePath);
    }
    if (!readCompletely(in, tally, filePath))
        return RecordJoinResult::failure(Status::PieceIncomplete, AVERROR_EOF, piece.filePath);
    // A damaged index can leave the video without a sample: the audio alone
    // would be written deciphered with whatever key, unchecked.
    if (!keyFrameChecked && tally[size_t(videoIndex)].packets == 0) {
        qDebug("%s: the video stream gives no packet, so the key cannot be checked. filePath=%s\n", kFunc, filePath);
        return RecordJoinResult::failure(Status::VideoEmpty, AVERROR_INVALIDDATA, piece.filePath);
    }

    ++m_piecesDone;
    m_audio.endPiece();
    m_video.endPiece();
    return RecordJoinResult();
}

RecordJoinResult RecordJoin::setUpOutput(AVFormatContext* in, const std::string& piecePath)
{
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* inStream = in->streams[i];
        AVStream* outStream = avformat_new_stream(m_out.get(), nullptr);
        if (!outStream) {
            qDebug("Failed to copy codec context to out_stream codecpar context\n");
            qDebug("retWriteHeader = %d!!!!!!!!!!!!!!!!!!!\n", AVERROR(ENOMEM));
            return RecordJoinResult::failure(Status::OutputFailed, AVERROR(ENOMEM), piecePath);
        }
        AVCodecContextPtr ctx(avcodec_alloc_context3(nullptr));
        int ret = ctx ? avcodec_parameters_to_context(ctx.get(), inStream->codecpar) : AVERROR(ENOMEM);
        if (ret < 0) {
            qDebug("Failed to copy in_stream codecpar to codec context\n");
            qDebug("retWriteHeader = %d!!!!!!!!!!!!!!!!!!!\n", ret);
            return RecordJoinResult::failure(Status::OutputFailed, ret, piecePath);
        }
        ret = avcodec_parameters_from_context(outStream->codecpar, ctx.get());
        if (ret < 0) {
            qDebug("Failed to copy codec context to out_stream codecpar context\n");
            qDebug("retWriteHeader = %d!!!!!!!!!!!!!!!!!!!\n", ret);
            return RecordJoinResult::failure(Status::OutputFailed, ret, piecePath);
        }
        outStream->codecpar->codec_tag = 0;
        outStream->time_base = inStream->time_base;
        m_firstStreams.emplace_back();
        m_firstStreams.back().remember(inStream->codecpar);
    }

    av_dump_format(m_out.get(), 0, m_outFilePath.c_str(), 1);

    const int ret = avformat_write_header(m_out.get(), nullptr);
    if (ret < 0) {
        qDebug("avformat write_header failed!\n");
        return RecordJoinResult::failure(Status::OutputFailed, ret, piecePath);
    }
    m_headerWritten = true;
    return RecordJoinResult();
}

RecordJoinResult RecordJoin::finishOutput()
{
    if (!m_out)
        return RecordJoinResult();
    RecordJoinResult result;
    if (m_headerWritten) {
        const int ret = av_write_trailer(m_out.get());
        if (ret < 0) {
            qDebug("%s: av_write_trailer failed: %s\n", kFunc, ffmpegErrorText(ret).c_str());
            result = RecordJoinResult::failure(Status::OutputFailed, ret);
        }
    }
    if (m_out->pb && !(m_out->oformat->flags & AVFMT_NOFILE)) {
        // Flushes what is still buffered; a full disk shows up here.
        const int pending = m_out->pb->error;
        const int closed = avio_closep(&m_out->pb);
        if (result.ok() && (pending < 0 || closed < 0))
            result = RecordJoinResult::failure(Status::OutputFailed, pending < 0 ? pending : closed);
    }
    m_out.reset();
    return result;
}

void RecordJoin::removeOutput()
{
    if (std::remove(m_outFilePath.c_str()) != 0)
        qDebug("%s: remove coutFilePath failed! outFilePath=%s\n", kFunc, m_outFilePath.c_str());
}

} // namespace

RecordJoinResult joinDevRecordFile(const std::string& usrId, const std::string& outFilePath, bool decrypt,
                                   const RecordFileInfoMap& recordFileInfoMap, const std::atomic<bool>* abandon)
{
    qDebug("%s: usrId=%s outFilePath=%s\n", kFunc, usrId.c_str(), outFilePath.c_str());
    RecordJoin join(usrId, outFilePath, decrypt, abandon);
    return join.run(recordFileInfoMap);
}

int MergeDevRecordFile(std::string usrId, std::string outFilePath, bool decrypt, RecordFileInfoMap recordFileInfoMap)
{
    return joinDevRecordFile(usrId, outFilePath, decrypt, recordFileInfoMap).ok() ? 0 : -1;
}

RecordJoinResult checkRecordPiece(const std::string& filePath)
{
    OpenedPiece opened;
    return openPiece(filePath, nullptr, opened);
}
