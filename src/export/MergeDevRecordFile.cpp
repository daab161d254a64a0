#include "export/MergeDevRecordFile.h"

#include "export/FfmpegHandles.h"
#include "export/RecordCipher.h"

#include <QtGlobal>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char* const kFunc = "MergeDevRecordFile";

// Timestamp state of one packet class, carried from piece to piece, in the
// input stream's time base.
struct ClassTimestamps
{
    int64_t ptsOffset = 0;
    int64_t dtsOffset = 0;
    int64_t lastPts = 0;
    int64_t lastDts = 0;
    int64_t lastDuration = 0;

    void shift(AVPacket* pkt)
    {
        // A missing timestamp stays missing; the muxer then fills it in or
        // refuses the packet, which fails the join cleanly.
        if (pkt->pts != AV_NOPTS_VALUE) {
            pkt->pts += ptsOffset;
            lastPts = pkt->pts;
        }
        if (pkt->dts != AV_NOPTS_VALUE) {
            pkt->dts += dtsOffset;
            lastDts = pkt->dts;
        }
        lastDuration = pkt->duration;
    }

    void advance()
    {
        ptsOffset = lastPts + lastDuration;
        dtsOffset = lastDts + lastDuration;
    }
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

// Video parameters whose decoder was opened successfully in this join.
struct ProvenVideo
{
    bool valid = false;
    AVCodecID codecId = AV_CODEC_ID_NONE;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> extradata;

    bool matches(const AVCodecParameters* par) const
    {
        return valid && par->codec_id == codecId && par->width == width && par->height == height
            && size_t(par->extradata_size) == extradata.size()
            && (extradata.empty() || std::memcmp(par->extradata, extradata.data(), extradata.size()) == 0);
    }
    void remember(const AVCodecParameters* par)
    {
        valid = true;
        codecId = par->codec_id;
        width = par->width;
        height = par->height;
        extradata.assign(par->extradata, par->extradata + (par->extradata ? par->extradata_size : 0));
    }
};

class RecordJoin
{
public:
    RecordJoin(const std::string& usrId, const std::string& outFilePath, bool decrypt)
        : m_cipher(usrId, RecordCipher::Direction::Decrypt), m_outFilePath(outFilePath), m_decrypt(decrypt)
    {
    }

    int run(const RecordFileInfoMap& pieces);

private:
    bool openOutput();
    bool joinPiece(const RecordFileInfo& piece);
    bool setUpOutput(AVFormatContext* in);
    bool finishOutput();
    void removeOutput();

    RecordCipher m_cipher;
    std::string m_outFilePath;
    bool m_decrypt;
    AVFormatOutputPtr m_out;
    AVPacketPtr m_pkt;
    bool m_headerWritten = false;
    int m_pktCnt = 0;
    int m_piecesDone = 0;
    ClassTimestamps m_audio;
    ClassTimestamps m_video;
    ProvenVideo m_provenVideo;
};

int RecordJoin::run(const RecordFileInfoMap& pieces)
{
    if (!m_cipher.isValid() || pieces.empty())
        return -1;

    // Created empty first, so that the name exists even when FFmpeg cannot open it.
    if (FILE* f = std::fopen(m_outFilePath.c_str(), "wb+"))
        std::fclose(f);

    if (!openOutput()) {
        // Nothing was written: no trailer and no log line.
        m_out.reset();
        std::remove(m_outFilePath.c_str());
        return -1;
    }
    m_pkt.reset(av_packet_alloc());
    bool ok = m_pkt != nullptr;

    for (auto it = pieces.begin(); ok && it != pieces.end(); ++it)
        ok = joinPiece(it->second);

    if (!finishOutput())
        ok = false;

    qDebug("recordFileInfoMap.size()=%d pktCnt=%d\n", int(pieces.size()), m_pktCnt);
    if (!ok) {
        removeOutput();
        return -1;
    }
    return 0;
}

bool RecordJoin::openOutput()
{
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, nullptr, m_outFilePath.c_str()) < 0 || !raw)
        return false;
    m_out.reset(raw);
    if (!(m_out->oformat->flags & AVFMT_NOFILE)) {
        if (avio_open(&m_out->pb, m_outFilePath.c_str(), AVIO_FLAG_READ_WRITE) < 0)
            return false;
    }
    return true;
}

bool RecordJoin::joinPiece(const RecordFileInfo& piece)
{
    const char* filePath = piece.filePath.c_str();

    AVFormatInputPtr in;
    if (openContainerInput(in, filePath) < 0) {
        qDebug("Couldn't open input stream. filePath=%s\n", filePath);
        return false;
    }

    // MP4 headers carry every parameter the join uses; probing would decode
    // frames, enciphered ones included, for nothing (most of a piece's cost).
    if (!hasStreamParameters(in.get()) && avformat_find_stream_info(in.get(), nullptr) < 0) {
        qDebug("Couldn't find stream information.\n");
        return false;
    }

    int videoIndex = -1;
    int audioIndex = -1;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVMediaType type = in->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO)
            videoIndex = int(i);
        else if (type == AVMEDIA_TYPE_AUDIO)
            audioIndex = int(i);
    }
    if (videoIndex < 0) {
        qDebug("Didn't find a video stream.\n");
        return false;
    }
    if (audioIndex < 0) {
        qDebug("Didn't find a audio stream.\n");
        return false;
    }

    // Opening the decoder proves the video can be decoded; nothing is decoded.
    // Pieces of one recording share their parameters: a proof already made for
    // the same codec, picture size and extradata holds.
    const AVCodecParameters* videoPar = in->streams[videoIndex]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(videoPar->codec_id);
    if (!decoder) {
        qDebug("Codec not found.\n");
        return false;
    }
    if (!m_provenVideo.matches(videoPar)) {
        AVCodecContextPtr decoderCtx(avcodec_alloc_context3(decoder));
        if (!decoderCtx || avcodec_parameters_to_context(decoderCtx.get(), videoPar) < 0
            || avcodec_open2(decoderCtx.get(), decoder, nullptr) < 0) {
            qDebug("Could not open codec.\n");
            return false;
        }
        m_provenVideo.remember(videoPar);
    }

    if (!m_headerWritten && !setUpOutput(in.get()))
        return false;

    // Packets go to the output stream of their own index; a piece whose streams
    // differ from the first piece's would put them into the wrong track.
    for (unsigned i = 0; i < in->nb_streams && i < m_out->nb_streams; ++i) {
        const AVCodecParameters* inPar = in->streams[i]->codecpar;
        const AVCodecParameters* outPar = m_out->streams[i]->codecpar;
        if (inPar->codec_type != outPar->codec_type || inPar->codec_id != outPar->codec_id) {
            qDebug("%s: stream %u does not match the output stream. filePath=%s\n", kFunc, i, filePath);
            return false;
        }
    }

    av_dump_format(in.get(), 0, filePath, 0);

    AVPacket* pkt = m_pkt.get();
    for (;;) {
        // End of input and read errors both end the piece.
        if (av_read_frame(in.get(), pkt) < 0)
            break;
        AVPacketUnref release(pkt);
        ++m_pktCnt;

        if (pkt->stream_index < 0 || unsigned(pkt->stream_index) >= m_out->nb_streams
            || unsigned(pkt->stream_index) >= in->nb_streams) {
            // A later piece with more streams than the first: nowhere to write it.
            qDebug("%s: dropped packet of stream %d without output stream. filePath=%s\n", kFunc,
                   pkt->stream_index, filePath);
            continue;
        }

        if (m_decrypt && RecordCipher::isEnciphered(pkt->stream_index, pkt->flags, videoIndex, audioIndex)) {
            if (av_packet_make_writable(pkt) < 0 || !m_cipher.transformInPlace(pkt->data, size_t(pkt->size)))
                return false;
        }

        ClassTimestamps& cls = pkt->stream_index == audioIndex ? m_audio : m_video;
        cls.shift(pkt);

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
            return false;
        }
    }

    ++m_piecesDone;
    m_audio.advance();
    m_video.advance();
    return true;
}

bool RecordJoin::setUpOutput(AVFormatContext* in)
{
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* inStream = in->streams[i];
        AVStream* outStream = avformat_new_stream(m_out.get(), nullptr);
        if (!outStream) {
            qDebug("Failed to copy codec context to out_stream codecpar context\n");
            qDebug("retWriteHeader = %d!!!!!!!!!!!!!!!!!!!\n", AVERROR(ENOMEM));
            return false;
        }
        AVCodecContextPtr ctx(avcodec_alloc_context3(nullptr));
        int ret = ctx ? avcodec_parameters_to_context(ctx.get(), inStream->codecpar) : AVERROR(ENOMEM);
        if (ret < 0) {
            qDebug("Failed to copy in_stream codecpar to codec context\n");
            qDebug("retWriteHeader = %d!!!!!!!!!!!!!!!!!!!\n", ret);
            return false;
        }
        ret = avcodec_parameters_from_context(outStream->codecpar, ctx.get());
        if (ret < 0) {
            qDebug("Failed to copy codec context to out_stream codecpar context\n");
            qDebug("retWriteHeader = %d!!!!!!!!!!!!!!!!!!!\n", ret);
            return false;
        }
        outStream->codecpar->codec_tag = 0;
        outStream->time_base = inStream->time_base;
    }

    av_dump_format(m_out.get(), 0, m_outFilePath.c_str(), 1);

    if (avformat_write_header(m_out.get(), nullptr) < 0) {
        qDebug("avformat write_header failed!\n");
        return false;
    }
    m_headerWritten = true;
    return true;
}

bool RecordJoin::finishOutput()
{
    if (!m_out)
        return true;
    bool ok = true;
    if (m_headerWritten) {
        const int ret = av_write_trailer(m_out.get());
        if (ret < 0) {
            qDebug("%s: av_write_trailer failed: %s\n", kFunc, ffmpegErrorText(ret).c_str());
            ok = false;
        }
    }
    if (m_out->pb && !(m_out->oformat->flags & AVFMT_NOFILE)) {
        // Flushes what is still buffered; a full disk shows up here.
        if (m_out->pb->error < 0 || avio_closep(&m_out->pb) < 0)
            ok = false;
    }
    m_out.reset();
    return ok;
}

void RecordJoin::removeOutput()
{
    if (std::remove(m_outFilePath.c_str()) != 0)
        qDebug("%s: remove coutFilePath failed! outFilePath=%s\n", kFunc, m_outFilePath.c_str());
}

} // namespace

int MergeDevRecordFile(std::string usrId, std::string outFilePath, bool decrypt, RecordFileInfoMap recordFileInfoMap)
{
    qDebug("%s: usrId=%s outFilePath=%s\n", kFunc, usrId.c_str(), outFilePath.c_str());
    RecordJoin join(usrId, outFilePath, decrypt);
    return join.run(recordFileInfoMap);
}
