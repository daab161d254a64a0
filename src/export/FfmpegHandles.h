#ifndef FFMPEGHANDLES_H
#define FFMPEGHANDLES_H

// Owners for the FFmpeg objects of the export engine: every object has one
// owner, so every return path releases what was opened.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <memory>
#include <string>

struct AVFormatInputDeleter
{
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};

// An output context owns its AVIOContext once avio_open has succeeded.
struct AVFormatOutputDeleter
{
    void operator()(AVFormatContext* ctx) const
    {
        if (ctx->pb && !(ctx->oformat->flags & AVFMT_NOFILE))
            avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};

struct AVCodecContextDeleter
{
    void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};

struct AVPacketDeleter
{
    void operator()(AVPacket* pkt) const { av_packet_free(&pkt); }
};

struct AVFrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

using AVFormatInputPtr = std::unique_ptr<AVFormatContext, AVFormatInputDeleter>;
using AVFormatOutputPtr = std::unique_ptr<AVFormatContext, AVFormatOutputDeleter>;
using AVCodecContextPtr = std::unique_ptr<AVCodecContext, AVCodecContextDeleter>;
using AVPacketPtr = std::unique_ptr<AVPacket, AVPacketDeleter>;
using AVFramePtr = std::unique_ptr<AVFrame, AVFrameDeleter>;

// Releases the packet's reference on every path out of one loop turn.
class AVPacketUnref
{
public:
    explicit AVPacketUnref(AVPacket* pkt)
        : m_pkt(pkt)
    {
    }
    ~AVPacketUnref() { av_packet_unref(m_pkt); }
    AVPacketUnref(const AVPacketUnref&) = delete;
    AVPacketUnref& operator=(const AVPacketUnref&) = delete;

private:
    AVPacket* m_pkt;
};

// Opens an input whose packets keep the flags the container stores. FFmpeg's
// parsers would otherwise derive the key-frame flag from the payload, which an
// enciphered key frame does not show.
inline int openContainerInput(AVFormatInputPtr& in, const char* url)
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return AVERROR(ENOMEM);
    raw->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    const int ret = avformat_open_input(&raw, url, nullptr, nullptr); // frees raw on failure
    if (ret >= 0)
        in.reset(raw);
    return ret;
}

// The streams whose packets a piece's join reads and deciphers: its last
// video and its last audio stream; -1 where there is none.
struct SelectedStreams
{
    int videoIndex = -1;
    int audioIndex = -1;
};

inline SelectedStreams selectStreams(const AVFormatContext* in)
{
    SelectedStreams selected;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVMediaType type = in->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO)
            selected.videoIndex = int(i);
        else if (type == AVMEDIA_TYPE_AUDIO)
            selected.audioIndex = int(i);
    }
    return selected;
}

// av_err2str is a compound literal and does not compile as C++.
inline std::string ffmpegErrorText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    if (av_strerror(code, buf, sizeof(buf)) < 0)
        return "unknown error " + std::to_string(code);
    return buf;
}

#endif // FFMPEGHANDLES_H
