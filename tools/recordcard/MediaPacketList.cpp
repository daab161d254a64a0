/*
 * Reads every packet of a media file through libavformat, keeping each stream's codec and time
 * base and, per packet, its timing, flags, file offset, payload MD5 and first and last 16 bytes.
 * On failure error is set and ok stays false, with the packets read so far kept.
 */
#include "MediaPacketList.h"

#include "export/FfmpegHandles.h"

#include <QCryptographicHash>

MediaPacketList MediaPacketList::read(const QString& path)
{
    MediaPacketList list;
    const QByteArray name = path.toUtf8();
    AVFormatInputPtr in;
    int ret = openContainerInput(in, name.constData());
    if (ret < 0) {
        list.error = QString::fromStdString("open: " + ffmpegErrorText(ret));
        return list;
    }
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        // One entry per stream in container order, so a packet's streamIndex indexes streams.
        list.streams.append({st->codecpar->codec_type, st->codecpar->codec_id, st->time_base.num, st->time_base.den});
    }
    AVPacketPtr pkt(av_packet_alloc());
    if (!pkt) {
        list.error = QStringLiteral("out of memory");
        return list;
    }
    while ((ret = av_read_frame(in.get(), pkt.get())) >= 0) {
        // Unreferences the packet at the end of each pass so the same AVPacket can be reused.
        AVPacketUnref release(pkt.get());
        MediaPacket p;
        p.streamIndex = pkt->stream_index;
        p.pts = pkt->pts;
        p.dts = pkt->dts;
        p.duration = pkt->duration;
        p.flags = pkt->flags;
        p.size = pkt->size;
        p.pos = pkt->pos;
        const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(pkt->data), pkt->size);
        p.md5 = QCryptographicHash::hash(data, QCryptographicHash::Md5);
        p.head = data.left(16);
        // fromRawData wraps the payload without copying, and the packet is unreferenced after this
        // pass; detaching gives head its own bytes.
        p.head.detach();
        p.tail = data.right(16);
        p.tail.detach();
        list.packets.append(p);
    }
    // Any stop other than end of file is a read error.
    if (ret != AVERROR_EOF) {
        list.error = QString::fromStdString("read: " + ffmpegErrorText(ret));
        return list;
    }
    list.ok = true;
    return list;
}

QVector<MediaPacket> MediaPacketList::ofStream(int index) const
{
    QVector<MediaPacket> out;
    for (const MediaPacket& p : packets) {
        if (p.streamIndex == index)
            out.append(p);
    }
    return out;
}
