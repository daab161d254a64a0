#include "TrackDamage.h"

#include "Fail.h"

#include <QFile>

#include <cstdint>

namespace TrackDamage {

namespace {

using RecordCardTool::fail;

uint64_t readBig(const QByteArray& data, int64_t at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | uint8_t(data[int(at + i)]);
    return value;
}

// One box within [begin, end): its type, where its content starts and where it ends.
struct Box
{
    QByteArray type;
    int64_t content = 0;
    int64_t end = 0;
};

bool boxAt(const QByteArray& data, int64_t at, int64_t end, Box& box)
{
    if (end - at < 8)
        return false;
    uint64_t size = readBig(data, at, 4);
    int64_t header = 8;
    if (size == 1) {
        if (end - at < 16)
            return false;
        size = readBig(data, at + 8, 8);
        header = 16;
    } else if (size == 0) {
        size = uint64_t(end - at);
    }
    if (size < uint64_t(header) || size > uint64_t(end - at))
        return false;
    box.type = data.mid(int(at + 4), 4);
    box.content = at + header;
    box.end = at + int64_t(size);
    return true;
}

// The first box of the type within [begin, end).
bool findBox(const QByteArray& data, int64_t begin, int64_t end, const char* type, Box& found)
{
    Box box;
    for (int64_t at = begin; boxAt(data, at, end, box); at = box.end) {
        if (box.type == type) {
            found = box;
            return true;
        }
    }
    return false;
}

// The path of containers from outer to inner, each inside the one before.
bool findPath(const QByteArray& data, Box outer, std::initializer_list<const char*> path, Box& found)
{
    for (const char* type : path) {
        if (!findBox(data, outer.content, outer.end, type, outer))
            return false;
    }
    found = outer;
    return true;
}

} // namespace

bool clearVideoTable(const QString& path, const QByteArray& table, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return fail(error, QStringLiteral("cannot open %1").arg(path));
    const QByteArray data = file.readAll();
    Box moov;
    if (!findBox(data, 0, data.size(), "moov", moov))
        return fail(error, QStringLiteral("no moov box in %1").arg(path));
    Box trak;
    for (int64_t at = moov.content; boxAt(data, at, moov.end, trak); at = trak.end) {
        Box hdlr;
        // hdlr: version and flags, pre_defined, then the handler type.
        if (trak.type != "trak" || !findPath(data, trak, {"mdia", "hdlr"}, hdlr) || hdlr.end - hdlr.content < 12
            || data.mid(int(hdlr.content + 8), 4) != "vide")
            continue;
        Box box;
        if (!findPath(data, trak, {"mdia", "minf", "stbl", table.constData()}, box))
            return fail(error, QStringLiteral("the video track of %1 has no %2 box").arg(path, QString(table)));
        // After version and flags comes the count; stsz has the sample size first.
        const int64_t count = box.content + (table == "stsz" ? 8 : 4);
        if (box.end - count < 4)
            return fail(error, QStringLiteral("the %1 box of %2 is too short").arg(QString(table), path));
        if (!file.seek(count) || file.write(QByteArray(4, '\0')) != 4 || !file.flush())
            return fail(error, QStringLiteral("cannot write %1").arg(path));
        return true;
    }
    return fail(error, QStringLiteral("no video track in %1").arg(path));
}

} // namespace TrackDamage
