#ifndef MEDIAPACKETLIST_H
#define MEDIAPACKETLIST_H

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

// What libavformat reads from a media file, packet by packet, for comparing
// a joined output with the plain pieces it came from.
struct MediaPacket
{
    int streamIndex = 0;
    int64_t pts = 0;
    int64_t dts = 0;
    int64_t duration = 0;
    int flags = 0;
    int size = 0;
    int64_t pos = -1;
    QByteArray md5;  // of the payload
    QByteArray head; // first bytes of the payload
    QByteArray tail; // last bytes of the payload
};

struct MediaStreamInfo
{
    int type = -1; // AVMediaType
    int codecId = 0;
    int timeBaseNum = 0;
    int timeBaseDen = 1;
};

struct MediaPacketList
{
    bool ok = false;
    QString error;
    QVector<MediaStreamInfo> streams;
    QVector<MediaPacket> packets; // file order

    static MediaPacketList read(const QString& path);
    QVector<MediaPacket> ofStream(int index) const;
};

#endif // MEDIAPACKETLIST_H
