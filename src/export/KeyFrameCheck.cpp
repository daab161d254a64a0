#include "export/KeyFrameCheck.h"

#include "export/FfmpegHandles.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <cstring>

int nalLengthSizeByte(const AVCodecParameters* video)
{
    const uint8_t* x = video->extradata;
    const int size = x ? video->extradata_size : 0;
    if (video->codec_id == AV_CODEC_ID_H264 && size >= 7 && x[0] == 1)
        return 4;
    // As FFmpeg tells hvcC from Annex B extradata.
    if (video->codec_id == AV_CODEC_ID_HEVC && size >= 23 && (x[0] || x[1] || x[2] > 1))
        return 21;
    return -1;
}

namespace {

// The size of the length prefix before each NAL unit of the video's packets;
// 0 when the codec or its extradata gives no such framing to check.
int nalLengthSize(const AVCodecParameters* par)
{
    const int at = nalLengthSizeByte(par);
    return at < 0 ? 0 : (par->extradata[at] & 3) + 1;
}

// Any NAL unit header a decoder reads: forbidden bit clear and, for HEVC, a
// temporal id. Makers put private data in the types the standards leave
// unspecified, so the type itself says nothing.
bool isUnitHeader(AVCodecID codec, const uint8_t* unit)
{
    if (unit[0] & 0x80)
        return false;
    return codec != AV_CODEC_ID_HEVC || (unit[1] & 0x07) != 0; // nuh_temporal_id_plus1
}

// What the standards require of every unit header beyond that: an IDR slice
// is a reference (H.264), and a random access picture has temporal id 0 (HEVC).
bool isStrictUnitHeader(AVCodecID codec, const uint8_t* unit)
{
    if (!isUnitHeader(codec, unit))
        return false;
    if (codec == AV_CODEC_ID_HEVC) {
        const int type = (unit[0] >> 1) & 0x3f;
        return type < 16 || type > 23 || (unit[1] & 0x07) == 1;
    }
    return (unit[0] & 0x1f) != 5 || (unit[0] & 0x60) != 0;
}

} // namespace

KeyFrameCheck::KeyFrameCheck(const AVCodecParameters* video)
    : m_video(video)
    , m_lengthSize(nalLengthSize(video))
{
}

bool KeyFrameCheck::accepts(const AVPacket* keyFrame) const
{
    // Cameras write 4-byte prefixes: noise practically never frames so.
    if (m_lengthSize >= 4)
        return frames(keyFrame->data, keyFrame->size, false);
    // A shorter prefix lets about one noise packet in 300 (1 byte) or 100,000
    // (2 bytes) frame by chance. Every unit of a stream has a header as the
    // standard says, which halves that for each unit; the picture must decode
    // as well.
    return frames(keyFrame->data, keyFrame->size, true) && decodesWholePicture(keyFrame);
}

bool KeyFrameCheck::isFramed(const uint8_t* data, int size) const
{
    return frames(data, size, false);
}

bool KeyFrameCheck::frames(const uint8_t* data, int size, bool everyHeader) const
{
    const int64_t headerSize = m_video->codec_id == AV_CODEC_ID_HEVC ? 2 : 1;
    bool first = true;
    const bool framed = forEachNalUnit(data, size, m_lengthSize, [&](const uint8_t* unit, int64_t length) {
        if (length < headerSize)
            return false;
        if (everyHeader ? !isStrictUnitHeader(m_video->codec_id, unit)
                        : first && !isUnitHeader(m_video->codec_id, unit))
            return false;
        first = false;
        return true;
    });
    return framed && !first;
}

// Exactly one picture: a key picture (IDR or recovery point, IRAP for HEVC)
// as a sync sample must be, of the stream's size, with every error the
// decoder can detect treated as fatal and nothing concealed (the H.264
// decoder flags what it conceals). That alone is not enough: a decoder skips
// a slice whose header does not parse, and ends a slice where noise says it
// ends, without failing the packet; the HEVC decoder then leaves the rest of
// the picture unwritten, without a flag. So
// the picture is decoded twice into buffers filled differently: every sample
// of a whole picture is written, so the two must be equal.
bool KeyFrameCheck::decodesWholePicture(const AVPacket* keyFrame) const
{
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    return decodePicture(keyFrame, 0x00, first) && decodePicture(keyFrame, 0xff, second) && first == second;
}

namespace {

// Frame buffers filled with the byte the context's opaque points at, so that
// what the decoder does not write shows.
int getFilledBuffer(AVCodecContext* ctx, AVFrame* frame, int flags)
{
    const int ret = avcodec_default_get_buffer2(ctx, frame, flags);
    if (ret < 0)
        return ret;
    const uint8_t fill = *static_cast<const uint8_t*>(ctx->opaque);
    for (int i = 0; i < AV_NUM_DATA_POINTERS && frame->buf[i]; ++i)
        std::memset(frame->buf[i]->data, fill, frame->buf[i]->size);
    return ret;
}

} // namespace

bool KeyFrameCheck::decodePicture(const AVPacket* keyFrame, uint8_t fill, std::vector<uint8_t>& picture) const
{
    const AVCodec* decoder = avcodec_find_decoder(m_video->codec_id);
    if (!decoder)
        return false;
    AVCodecContextPtr ctx(avcodec_alloc_context3(decoder));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), m_video) < 0)
        return false;
    ctx->thread_count = 1; // the picture comes out of this call, not a later one
    ctx->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE | AV_EF_CAREFUL;
    ctx->opaque = &fill;
    ctx->get_buffer2 = getFilledBuffer;
    if (avcodec_open2(ctx.get(), decoder, nullptr) < 0)
        return false;

    AVPacketPtr pkt(av_packet_alloc());
    AVFramePtr frame(av_frame_alloc());
    if (!pkt || !frame || av_packet_ref(pkt.get(), keyFrame) < 0)
        return false;
    if (avcodec_send_packet(ctx.get(), pkt.get()) < 0 || avcodec_send_packet(ctx.get(), nullptr) < 0)
        return false;
    int pictures = 0;
    int ret;
    while ((ret = avcodec_receive_frame(ctx.get(), frame.get())) >= 0) {
        AVFrame* f = frame.get();
        const bool clean = ++pictures == 1 && f->key_frame && f->width == m_video->width && f->height == m_video->height
                           && !(f->flags & AV_FRAME_FLAG_CORRUPT) && f->decode_error_flags == 0;
        const int size = clean ? av_image_get_buffer_size(AVPixelFormat(f->format), f->width, f->height, 1) : -1;
        if (size > 0) {
            picture.resize(size_t(size));
            if (av_image_copy_to_buffer(picture.data(), size, f->data, f->linesize, AVPixelFormat(f->format), f->width,
                                        f->height, 1)
                < 0)
                picture.clear();
        }
        av_frame_unref(f);
        if (picture.empty())
            return false;
    }
    return ret == AVERROR_EOF && pictures == 1;
}
