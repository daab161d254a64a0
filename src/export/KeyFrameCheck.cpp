#include "export/KeyFrameCheck.h"

#include "export/FfmpegHandles.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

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

// Bytes of a unit's header.
int64_t unitHeaderSize(AVCodecID codec)
{
    return codec == AV_CODEC_ID_HEVC ? 2 : 1;
}

bool isSei(AVCodecID codec, const uint8_t* unit)
{
    if (codec == AV_CODEC_ID_HEVC) {
        const int type = (unit[0] >> 1) & 0x3f;
        return type == 39 || type == 40; // prefix and suffix SEI
    }
    return (unit[0] & 0x1f) == 6;
}

bool isSlice(AVCodecID codec, const uint8_t* unit)
{
    if (codec == AV_CODEC_ID_HEVC)
        return ((unit[0] >> 1) & 0x3f) < 32;
    const int type = unit[0] & 0x1f;
    return type >= 1 && type <= 5;
}

// A picture that decoding can start at, as a sync sample is: one that later
// pictures refer to, and for HEVC a random access picture or a trailing one
// in the lowest temporal layer.
bool isRandomAccessSlice(AVCodecID codec, const uint8_t* slice)
{
    if (codec == AV_CODEC_ID_HEVC) {
        const int type = (slice[0] >> 1) & 0x3f;
        return (slice[1] & 0x07) == 1 && (type == 1 || (type >= 16 && type <= 21)); // TRAIL_R or IRAP
    }
    return (slice[0] & 0x60) != 0; // nal_ref_idc
}

// Slices of one picture share what their headers say of it: its type and
// temporal id (HEVC), whether it is IDR and whether a reference (H.264).
bool isSamePicture(AVCodecID codec, const uint8_t* slice, const uint8_t* other)
{
    if (codec == AV_CODEC_ID_HEVC)
        return (slice[0] >> 1) == (other[0] >> 1) && (slice[1] & 0x07) == (other[1] & 0x07);
    return ((slice[0] & 0x1f) == 5) == ((other[0] & 0x1f) == 5) && ((slice[0] & 0x60) == 0) == ((other[0] & 0x60) == 0);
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
    // standard says, which halves that for each unit, and the slices are
    // those of one picture decoding can start at; the picture must decode as
    // well.
    return frames(keyFrame->data, keyFrame->size, true) && decodesWithoutError(keyFrame);
}

bool KeyFrameCheck::isFramed(const uint8_t* data, int size) const
{
    return frames(data, size, false);
}

bool KeyFrameCheck::frames(const uint8_t* data, int size, bool everyHeader) const
{
    const int64_t headerSize = unitHeaderSize(m_video->codec_id);
    bool first = true;
    const uint8_t* firstSlice = nullptr;
    const bool framed = forEachNalUnit(data, size, m_lengthSize, [&](const uint8_t* unit, int64_t length) {
        if (length < headerSize)
            return false;
        if (everyHeader ? !isStrictUnitHeader(m_video->codec_id, unit)
                        : first && !isUnitHeader(m_video->codec_id, unit))
            return false;
        if (everyHeader && isSlice(m_video->codec_id, unit)) {
            if (firstSlice ? !isSamePicture(m_video->codec_id, firstSlice, unit)
                           : !isRandomAccessSlice(m_video->codec_id, unit))
                return false;
            firstSlice = firstSlice ? firstSlice : unit;
        }
        first = false;
        return true;
    });
    return framed && !first;
}

namespace {

// Whether an SEI unit holds a recovery point: a message of payload type 6,
// read as far as the messages are framed as the standards say (type and
// size, each as bytes of 255 and a last byte below 255, then the payload).
bool hasRecoveryPoint(const uint8_t* unit, int64_t length, int64_t headerSize)
{
    // The payload bytes without emulation prevention; the stop bit ends them.
    std::vector<uint8_t> rbsp;
    rbsp.reserve(size_t(length));
    for (int64_t i = headerSize; i < length; ++i) {
        if (unit[i] == 3 && rbsp.size() >= 2 && rbsp[rbsp.size() - 1] == 0 && rbsp[rbsp.size() - 2] == 0)
            continue;
        rbsp.push_back(unit[i]);
    }
    size_t pos = 0;
    auto readValue = [&](int64_t& value) {
        value = 0;
        while (pos < rbsp.size() && rbsp[pos] == 0xff)
            value += rbsp[pos++];
        if (pos >= rbsp.size())
            return false;
        value += rbsp[pos++];
        return true;
    };
    int64_t type = 0;
    int64_t size = 0;
    while (pos + 1 < rbsp.size() && readValue(type) && readValue(size) && size <= int64_t(rbsp.size() - pos)) {
        if (type == 6)
            return true;
        pos += size_t(size);
    }
    return false;
}

// The key frame's units without its SEI: a camera's own SEI may be one the
// decoder cannot read, and no SEI is part of the picture. recoveryPoint tells
// whether one held a recovery point.
AVPacketPtr withoutSei(const AVPacket* keyFrame, AVCodecID codec, int lengthSize, bool* recoveryPoint)
{
    AVPacketPtr units(av_packet_alloc());
    if (!units || av_new_packet(units.get(), keyFrame->size) < 0)
        return AVPacketPtr();
    int size = 0;
    *recoveryPoint = false;
    forEachNalUnit(keyFrame->data, keyFrame->size, lengthSize, [&](const uint8_t* unit, int64_t length) {
        if (isSei(codec, unit)) {
            *recoveryPoint = *recoveryPoint || hasRecoveryPoint(unit, length, unitHeaderSize(codec));
        } else {
            const int64_t whole = lengthSize + length;
            std::memcpy(units->data + size, unit - lengthSize, size_t(whole));
            size += int(whole);
        }
        return true;
    });
    av_shrink_packet(units.get(), size);
    return units;
}

// Before decoding, two rows in every eight of the picture's first plane, one
// even and one odd, are marked: every macroblock or coding tree block, 16
// rows high at least, field or frame, holds marked samples that no
// neighbour's deblocking reaches. The mark alternates a byte and its inverse,
// which a decoded picture practically never shows.
bool isMarkedRow(int y)
{
    return (y & 7) == 0 || (y & 7) == 5;
}

uint8_t markAt(int x, uint8_t mark)
{
    return x & 1 ? uint8_t(~mark) : mark;
}

// Bytes of a row in the first plane.
int rowBytes(const AVFrame* f)
{
    return av_image_get_linesize(AVPixelFormat(f->format), f->width, 0);
}

int getMarkedBuffer(AVCodecContext* ctx, AVFrame* frame, int flags)
{
    const int ret = avcodec_default_get_buffer2(ctx, frame, flags);
    if (ret < 0)
        return ret;
    const uint8_t mark = *static_cast<const uint8_t*>(ctx->opaque);
    const int bytes = rowBytes(frame);
    for (int y = 0; y < frame->height; ++y) {
        if (!isMarkedRow(y))
            continue;
        uint8_t* row = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
        for (int x = 0; x < bytes; ++x)
            row[x] = markAt(x, mark);
    }
    return ret;
}

// Whether a stretch of a marked row still shows the mark: what the decoder
// did not write, or, rarely, a picture that happens to look so. A block the
// decoder left out keeps more than 4 marked bytes in a row even where a
// neighbour's deblocking reached into it.
bool showsMark(const AVFrame* f, uint8_t mark)
{
    const int stretch = 4;
    const int bytes = rowBytes(f);
    for (int y = 0; y < f->height; ++y) {
        if (!isMarkedRow(y))
            continue;
        const uint8_t* row = f->data[0] + ptrdiff_t(y) * f->linesize[0];
        int run = 0;
        for (int x = 0; x < bytes; ++x) {
            run = row[x] == markAt(x, mark) ? run + 1 : 0;
            if (run == stretch)
                return true;
        }
    }
    return false;
}

bool sameMarkedRows(const AVFrame* a, const AVFrame* b)
{
    if (a->width != b->width || a->height != b->height || a->format != b->format)
        return false;
    const int bytes = rowBytes(a);
    for (int y = 0; y < a->height; ++y) {
        if (isMarkedRow(y)
            && std::memcmp(a->data[0] + ptrdiff_t(y) * a->linesize[0], b->data[0] + ptrdiff_t(y) * b->linesize[0],
                           size_t(bytes))
                   != 0)
            return false;
    }
    return true;
}

// A decoder that reports every error of the bitstream it detects, and marks
// its frame buffers with *mark.
AVCodecContextPtr openDecoder(const AVCodecParameters* video, uint8_t* mark)
{
    const AVCodec* decoder = avcodec_find_decoder(video->codec_id);
    if (!decoder)
        return AVCodecContextPtr();
    AVCodecContextPtr ctx(avcodec_alloc_context3(decoder));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), video) < 0)
        return AVCodecContextPtr();
    ctx->thread_count = 1; // the picture comes out of this call, not a later one
    ctx->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE | AV_EF_CAREFUL;
    // A picture the decoder would hold back, as it follows no IDR or
    // recovery point (a P picture of an intra-refresh stream, an I picture
    // that is not IDR), comes out too.
    ctx->flags |= AV_CODEC_FLAG_OUTPUT_CORRUPT;
    ctx->flags2 |= AV_CODEC_FLAG2_SHOW_ALL;
    // The whole coded picture, cropped or not, is what the decoder writes.
    ctx->apply_cropping = 0;
    // Deblocking only changes samples already written; its syntax is read all the same.
    ctx->skip_loop_filter = AVDISCARD_ALL;
    ctx->opaque = mark;
    ctx->get_buffer2 = getMarkedBuffer;
    if (avcodec_open2(ctx.get(), decoder, nullptr) < 0)
        return AVCodecContextPtr();
    return ctx;
}

// The decoder of the last key frame taken, kept for the next one of the same
// codec and extradata: the pieces of a card share them, and opening a decoder
// for each costs more than the decoding, its tables and pictures being fresh
// memory every time. One per thread; it goes with the thread.
struct KeptDecoder
{
    AVCodecID codec = AV_CODEC_ID_NONE;
    std::vector<uint8_t> extradata;
    AVCodecContextPtr ctx;
    uint8_t mark = 0; // what its frame buffers are marked with
};
thread_local KeptDecoder t_kept;

AVCodecContext* keptDecoder(const AVCodecParameters* video)
{
    const uint8_t* extradata = video->extradata;
    const size_t size = extradata ? size_t(video->extradata_size) : 0;
    if (t_kept.ctx && t_kept.codec == video->codec_id && t_kept.extradata.size() == size
        && std::equal(extradata, extradata + size, t_kept.extradata.begin()))
        return t_kept.ctx.get();
    t_kept.ctx = openDecoder(video, &t_kept.mark);
    t_kept.codec = video->codec_id;
    t_kept.extradata.assign(extradata, extradata + size);
    return t_kept.ctx.get();
}

// The one picture the units decode into, without the slices `slices` leaves
// out, its marked rows marked with `mark` first; null when the decoder
// reports an error of the bitstream, or gives no picture or more than one.
AVFramePtr decodeMarked(const AVCodecParameters* video, const AVPacket* units, AVDiscard slices, uint8_t mark)
{
    AVCodecContext* ctx = keptDecoder(video);
    if (!ctx)
        return AVFramePtr();
    t_kept.mark = mark;
    ctx->skip_frame = slices;
    if (avcodec_send_packet(ctx, units) < 0 || avcodec_send_packet(ctx, nullptr) < 0)
        return AVFramePtr();
    AVFramePtr picture;
    AVFramePtr frame(av_frame_alloc());
    int ret = 0;
    while (frame && (ret = avcodec_receive_frame(ctx, frame.get())) >= 0) {
        // The H.264 decoder flags what it conceals, whatever part of the
        // picture no slice covered among it. A picture that follows no key
        // picture is flagged corrupt, which says nothing of its bitstream.
        if (picture || frame->decode_error_flags != 0 || !frame->data[0])
            return AVFramePtr();
        picture = std::move(frame);
        frame.reset(av_frame_alloc());
    }
    // Ready for the next key frame.
    avcodec_flush_buffers(ctx);
    return frame && ret == AVERROR_EOF ? std::move(picture) : AVFramePtr();
}

} // namespace

// The units, SEI left out, must decode into exactly one picture with every
// error the decoder can detect treated as fatal, and with every part of the
// picture written. A decoder skips a slice whose header does not parse, and
// ends a slice where noise says it ends, without failing the packet; the HEVC
// decoder then leaves the rest of the picture unwritten, without a flag. The
// marked rows show that.
bool KeyFrameCheck::decodesWithoutError(const AVPacket* keyFrame) const
{
    bool recoveryPoint = false;
    const AVPacketPtr units = withoutSei(keyFrame, m_video->codec_id, m_lengthSize, &recoveryPoint);
    // A sync sample is a picture that decodes without those before it: an
    // intra picture, IDR or not, or the recovery point of an intra-refresh
    // stream. Only the last may have slices that are not intra; the decoder
    // leaves them out of the others, and the picture is then not whole. Noise
    // decodes into a whole picture of skipped blocks all too easily.
    const AVDiscard slices = recoveryPoint ? AVDISCARD_DEFAULT : AVDISCARD_NONINTRA;
    const AVFramePtr picture = units ? decodeMarked(m_video, units.get(), slices, 0x00) : AVFramePtr();
    bool whole = picture && !showsMark(picture.get(), 0x00);
    if (picture && !whole) {
        // Decoded again into the inverse mark, a written stretch stays as it
        // was and an unwritten one changes.
        const AVFramePtr again = decodeMarked(m_video, units.get(), slices, 0xff);
        whole = again && sameMarkedRows(picture.get(), again.get());
    }
    // Noise may have left parameter sets of its own in the decoder.
    if (!whole)
        t_kept.ctx.reset();
    return whole;
}
