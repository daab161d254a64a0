// Build-time helper that turns the vector sources of src/resource into what
// the program loads: PNG pictures, the window icon and one font face taken
// out of a font collection. It writes nothing else and needs no display.
//
//   ResourceBuilder png  <in.svg> <out.png>
//   ResourceBuilder ico  <in.svg> <out.ico>
//   ResourceBuilder font <in.ttc|otf> <out.otf> <family part>

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTextStream>
#include <QVector>
#include <QtEndian>

#include <cstdio>

namespace {

// Prints the message to stderr and returns 1, the exit code main passes on for every failure.
int fail(const QString& message)
{
    std::fprintf(stderr, "ResourceBuilder: %s\n", qPrintable(message));
    return 1;
}

// QSaveFile replaces path only on commit, so a failed run leaves any earlier output in place.
bool writeAtomically(const QString& path, const QByteArray& data)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(data);
    return out.commit();
}

// Renders onto a transparent premultiplied-ARGB canvas, stretching the drawing to fill size
// exactly.
QImage renderSvg(QSvgRenderer& renderer, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}

int svgToPng(const QString& in, const QString& out)
{
    QSvgRenderer renderer(in);
    if (!renderer.isValid())
        return fail(QStringLiteral("cannot read %1").arg(in));
    // The PNG takes the SVG's own default size; an SVG with no usable size fails here instead of
    // giving an empty picture.
    const QSize size = renderer.defaultSize();
    if (size.isEmpty())
        return fail(QStringLiteral("%1 has no size").arg(in));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded into memory first, so a failed encode never touches out.
    if (!renderSvg(renderer, size).save(&buffer, "PNG"))
        return fail(QStringLiteral("cannot encode %1").arg(out));
    if (!writeAtomically(out, png))
        return fail(QStringLiteral("cannot write %1").arg(out));
    return 0;
}

// The window icon at the largest size an ICO entry holds; Qt's own ico image
// plugin writes it and the program's QIcon scales it for every smaller use.
int svgToIco(const QString& in, const QString& out)
{
    QSvgRenderer renderer(in);
    if (!renderer.isValid())
        return fail(QStringLiteral("cannot read %1").arg(in));
    QByteArray ico;
    QBuffer buffer(&ico);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ico");
    if (!writer.write(renderSvg(renderer, QSize(256, 256))))
        return fail(QStringLiteral("cannot encode %1: %2").arg(out, writer.errorString()));
    if (!writeAtomically(out, ico))
        return fail(QStringLiteral("cannot write %1").arg(out));
    return 0;
}

// --- font face extraction -------------------------------------------------

quint32 be32(const QByteArray& d, qint64 at)
{
    // A read past either end yields 0 instead of failing, so callers check bounds themselves or
    // treat 0 as absent.
    if (at < 0 || at + 4 > d.size())
        return 0;
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(d.constData() + at));
}

quint16 be16(const QByteArray& d, qint64 at)
{
    if (at < 0 || at + 2 > d.size())
        return 0;
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(d.constData() + at));
}

struct TableRecord
{
    quint32 tag;
    quint32 offset;
    quint32 length;
};

// Packs four characters into a big-endian value, so tag("name") compares directly with a table
// record's tag.
quint32 tag(const char* t)
{
    return (quint32(uchar(t[0])) << 24) | (quint32(uchar(t[1])) << 16) | (quint32(uchar(t[2])) << 8)
           | quint32(uchar(t[3]));
}

bool readTables(const QByteArray& d, quint32 faceOffset, QVector<TableRecord>* tables)
{
    // The table count sits at byte 4 of the face header, and 16-byte records start at byte 12. A
    // face is rejected if it has no tables, if its directory runs past the data, or if any table
    // does.
    const quint16 count = be16(d, faceOffset + 4);
    if (count == 0 || faceOffset + 12 + 16 * qint64(count) > d.size())
        return false;
    for (int i = 0; i < count; ++i) {
        const qint64 rec = faceOffset + 12 + 16 * i;
        TableRecord t{be32(d, rec), be32(d, rec + 8), be32(d, rec + 12)};
        if (qint64(t.offset) + t.length > d.size())
            return false;
        tables->append(t);
    }
    return true;
}

// Family names (ids 1 and 16) of one face, decoded from its name table.
QStringList familyNames(const QByteArray& d, const QVector<TableRecord>& tables)
{
    QStringList names;
    for (const TableRecord& t : tables) {
        if (t.tag != tag("name"))
            continue;
        // The name table keeps its record count at byte 2 and the start of its strings at byte 4.
        // Its 12-byte records begin at byte 6, with platform, name id, length and offset at bytes
        // 0, 6, 8 and 10.
        const quint16 count = be16(d, t.offset + 2);
        const quint32 strings = t.offset + be16(d, t.offset + 4);
        for (int i = 0; i < count; ++i) {
            const qint64 rec = t.offset + 6 + 12 * i;
            const quint16 platform = be16(d, rec);
            const quint16 nameId = be16(d, rec + 6);
            const quint16 length = be16(d, rec + 8);
            const quint16 offset = be16(d, rec + 10);
            if ((nameId != 1 && nameId != 16) || qint64(strings) + offset + length > d.size())
                continue;
            const QByteArray raw = d.mid(strings + offset, length);
            // Platforms 0 and 3 hold UTF-16 big-endian text, decoded two bytes at a time, and an
            // odd last byte is ignored. Other platforms are read as Latin-1.
            if (platform == 3 || platform == 0) {
                QString text;
                for (int k = 0; k + 1 < raw.size(); k += 2)
                    text.append(QChar(ushort((uchar(raw[k]) << 8) | uchar(raw[k + 1]))));
                names << text;
            } else {
                names << QString::fromLatin1(raw);
            }
        }
    }
    return names;
}

// Sums big-endian 32-bit words modulo 2^32 after zero padding, so a 5-byte table is summed as 8
// bytes.
quint32 checksum(const QByteArray& data)
{
    quint32 sum = 0;
    QByteArray padded = data;
    while (padded.size() % 4)
        padded.append('\0');
    for (int i = 0; i < padded.size(); i += 4)
        sum += be32(padded, i);
    return sum;
}

int extractFace(const QString& in, const QString& out, const QString& familyPart)
{
    QFile file(in);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(in));
    const QByteArray d = file.readAll();

    QVector<quint32> faces;
    // A collection gives its face count at byte 8 and the face offsets from byte 12, and at most
    // 64 faces are tried. A single font is one face at offset 0.
    if (d.startsWith("ttcf")) {
        const quint32 n = be32(d, 8);
        for (quint32 i = 0; i < n && i < 64; ++i)
            faces << be32(d, 12 + 4 * i);
    } else {
        faces << 0;
    }

    // The first face whose family names contain familyPart, ignoring case, is written out.
    for (quint32 faceOffset : faces) {
        QVector<TableRecord> tables;
        if (!readTables(d, faceOffset, &tables))
            continue;
        const QStringList names = familyNames(d, tables);
        bool match = false;
        for (const QString& n : names)
            match = match || n.contains(familyPart, Qt::CaseInsensitive);
        if (!match)
            continue;

        // A standalone font: header, table directory, then each table copied
        // from the collection on a 4-byte boundary.
        const int count = tables.size();
        int searchRange = 1, entrySelector = 0;
        // These are the directory's search fields. For 10 tables, searchRange becomes 8 and then
        // 128 bytes, entrySelector becomes 3, and the range shift written below is 160 - 128 = 32.
        while (searchRange * 2 <= count) {
            searchRange *= 2;
            ++entrySelector;
        }
        searchRange *= 16;
        QByteArray body;
        QVector<quint32> offsets;
        QVector<QByteArray> blobs;
        const quint32 headerSize = 12 + 16 * count;
        qint64 headAt = -1;
        for (const TableRecord& t : tables) {
            QByteArray blob = d.mid(t.offset, t.length);
            // The head table's adjustment field at byte 8 is zeroed before that table's checksum
            // is taken, and headAt records where the field lands in the new file.
            if (t.tag == tag("head") && blob.size() >= 12) {
                qToBigEndian<quint32>(0, reinterpret_cast<uchar*>(blob.data() + 8));
                headAt = headerSize + body.size() + 8;
            }
            // Offsets count from the start of the new font: past the 12-byte header and count
            // 16-byte records, each table begins where the padded body ends so far.
            offsets << quint32(headerSize + body.size());
            blobs << blob;
            body.append(blob);
            while (body.size() % 4)
                body.append('\0');
        }
        QByteArray font;
        QDataStream s(&font, QIODevice::WriteOnly);
        s.setByteOrder(QDataStream::BigEndian);
        s << be32(d, faceOffset) << quint16(count) << quint16(searchRange) << quint16(entrySelector)
          << quint16(count * 16 - searchRange);
        for (int i = 0; i < count; ++i)
            s << tables[i].tag << checksum(blobs[i]) << offsets[i] << quint32(blobs[i].size());
        font.append(body);
        if (headAt >= 0) {
            // The constant minus the checksum of the assembled file, with the field still zero, is
            // written into head.
            const quint32 adjust = 0xB1B0AFBAu - checksum(font);
            qToBigEndian<quint32>(adjust, reinterpret_cast<uchar*>(font.data() + headAt));
        }
        if (!writeAtomically(out, font))
            return fail(QStringLiteral("cannot write %1").arg(out));
        std::printf("ResourceBuilder: %s from %s (%s)\n", qPrintable(out), qPrintable(in), qPrintable(names.value(0)));
        return 0;
    }
    return fail(QStringLiteral("no face of family '%1' in %2").arg(familyPart, in));
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is chosen before QGuiApplication exists, so rendering needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Extra arguments are ignored; anything else prints the usage and exits with 1.
    if (args.size() >= 4 && args[1] == QLatin1String("png"))
        return svgToPng(args[2], args[3]);
    if (args.size() >= 4 && args[1] == QLatin1String("ico"))
        return svgToIco(args[2], args[3]);
    if (args.size() >= 5 && args[1] == QLatin1String("font"))
        return extractFace(args[2], args[3], args[4]);
    return fail(QStringLiteral("usage: png <in.svg> <out.png> | ico <in.svg> <out.ico> | "
                               "font <in.ttc> <out.otf> <family part>"));
}
