// recordcard: writes record pieces shaped like a camera's, for tests and benchmarks.
//   recordcard card --root R --twins T --account A [--count N] [--piece-ms MS] ...
//   recordcard piece --out FILE [shape options]
//   recordcard encipher --account A PLAIN ENC
//   recordcard empty-video-table stsc|stts|stsz|stco|co64|stss PIECE
#include "RecordCardMaker.h"
#include "TrackDamage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// Every option is parsed for every command, so one PieceShape is built even for encipher and
// empty-video-table, which ignore it. The first positional argument picks the command. Exit code 2
// means a usage error found here, 1 means the chosen operation failed, and 0 means success.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addPositionalArgument("command", "card | piece | encipher | empty-video-table");
    // Entries with a fourth element carry a default that p.value returns when the option is
    // absent. Two-element entries are flags, read with isSet. "level" takes a value but has no
    // default, so leaving it out gives an empty string, which means the encoder's own level.
    const QList<QCommandLineOption> opts{
        {"root", "card root folder", "dir"},
        {"twins", "plain twin folder", "dir"},
        {"account", "account id", "id"},
        {"device", "device id", "n", "100023"},
        {"date", "date folder", "name", "20230810"},
        {"start-ms", "first start", "ms", "1691653415000"},
        {"count", "pieces", "n", "3"},
        {"gap-ms", "gap between pieces", "ms", "0"},
        {"distinct", "pieces encoded", "n", "3"},
        {"piece-ms", "piece length", "ms", "2000"},
        {"width", "width", "px", "160"},
        {"height", "height", "px", "120"},
        {"fps", "frame rate", "n", "25"},
        {"gop", "key frame interval", "frames", "25"},
        {"bitrate-k", "video kbit/s, 0 = crf", "n", "0"},
        {"sample-rate", "audio rate", "hz", "16000"},
        {"channels", "audio channels", "n", "1"},
        {"level", "H.264 level, empty = the encoder's own", "level"},
        {"b-frames", "not camera-shaped: B-frames, first video dts below 0"},
        {"priming", "not camera-shaped: AAC priming, first audio packet below 0"},
        {"faststart", "index before the media data"},
        {"hevc", "HEVC video in place of H.264"},
        {"nal-length", "bytes of each NAL unit's length prefix: 1, 2 or 4", "n", "4"},
        {"private-unit", "key frames begin with a NAL unit of a type left to makers"},
        {"intra-refresh", "H.264 cut from an intra-refresh stream: the first key frame is a P picture"},
        {"non-idr-key", "H.264 cut at a scene cut: the first key frame is an I picture that is not IDR"},
        {"malformed-sei", "key frames carry a user-data SEI shorter than its UUID"},
        {"stored-size", "the size the MP4 sample entry holds, when not the picture's", "WxH"},
        {"plain", "a plain card"},
        {"out", "output file", "file"},
    };
    p.addOptions(opts);
    // QCommandLineParser::process answers --help itself and ends the program on an unknown option,
    // before any of the checks below.
    p.process(app);
    QTextStream err(stderr);
    const QStringList pos = p.positionalArguments();
    if (pos.isEmpty()) {
        err << "missing command\n";
        return 2;
    }

    PieceShape shape;
    // toInt gives 0 for text that is not a number, so a value such as "--fps abc" becomes 0
    // without any message. Only --nal-length and --stored-size are checked here.
    shape.width = p.value("width").toInt();
    shape.height = p.value("height").toInt();
    shape.fps = p.value("fps").toInt();
    shape.gop = p.value("gop").toInt();
    shape.durationMs = p.value("piece-ms").toInt();
    shape.sampleRate = p.value("sample-rate").toInt();
    shape.audioChannels = p.value("channels").toInt();
    shape.videoLevel = p.value("level");
    shape.videoBitrateK = p.value("bitrate-k").toInt();
    shape.bFrames = p.isSet("b-frames");
    shape.audioPriming = p.isSet("priming");
    shape.faststart = p.isSet("faststart");
    shape.hevc = p.isSet("hevc");
    shape.nalLengthSize = p.value("nal-length").toInt();
    shape.privateFirstUnit = p.isSet("private-unit");
    shape.intraRefresh = p.isSet("intra-refresh");
    shape.nonIdrKey = p.isSet("non-idr-key");
    shape.malformedSei = p.isSet("malformed-sei");
    if (shape.nalLengthSize != 1 && shape.nalLengthSize != 2 && shape.nalLengthSize != 4) {
        err << "--nal-length must be 1, 2 or 4\n";
        return 2;
    }
    if (p.isSet("stored-size")) {
        // "640x360" splits into two parts, 640 and 360, and is accepted. "640" gives one part;
        // size.value(1) is then an empty string, height becomes 0, and the option is rejected.
        // "640x360x2" gives three parts and is rejected by the size check. Reading value(1) before
        // that check never indexes past the list.
        const QStringList size = p.value("stored-size").split('x');
        shape.storedWidth = size.value(0).toInt();
        shape.storedHeight = size.value(1).toInt();
        if (size.size() != 2 || shape.storedWidth <= 0 || shape.storedHeight <= 0) {
            err << "--stored-size must be WxH\n";
            return 2;
        }
    }

    QString error;
    bool ok = false;
    if (pos[0] == "card") {
        RecordCardMaker::CardSpec spec;
        spec.root = p.value("root");
        spec.twinRoot = p.value("twins");
        spec.accountId = p.value("account").toStdString();
        spec.deviceId = p.value("device").toLongLong();
        spec.date = p.value("date");
        spec.startMs = p.value("start-ms").toLongLong();
        spec.count = p.value("count").toInt();
        spec.gapMs = p.value("gap-ms").toInt();
        spec.distinct = p.value("distinct").toInt();
        spec.plainCard = p.isSet("plain");
        spec.shape = shape;
        // Device, date and start have defaults, so only these three must be given. This is checked
        // after spec is filled, so a missing option yields an empty value rather than a parse
        // error.
        if (spec.root.isEmpty() || spec.twinRoot.isEmpty() || spec.accountId.empty()) {
            err << "card needs --root, --twins and --account\n";
            return 2;
        }
        ok = RecordCardMaker::makeCard(spec, &error);
    } else if (pos[0] == "piece") {
        ok = RecordCardMaker::makePlainPiece(shape, p.value("out"), &error);
    } else if (pos[0] == "encipher" && pos.size() == 3) {
        // Exactly three positional arguments are required: the command, the plain path and the
        // enciphered path. Any other count falls through to "unknown command". The account is not
        // checked here, so an absent --account passes an empty id.
        ok = RecordCardMaker::encipherCopy(pos[1], pos[2], p.value("account").toStdString(), &error);
    } else if (pos[0] == "empty-video-table" && pos.size() == 3) {
        // Damage as a card can hold it.
        ok = TrackDamage::clearVideoTable(pos[2], pos[1].toLatin1(), &error);
    } else {
        err << "unknown command\n";
        return 2;
    }
    // The message is written only on failure, and it is whatever the called function put into
    // error.
    if (!ok)
        err << error << "\n";
    return ok ? 0 : 1;
}
