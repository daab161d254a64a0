#ifndef RECORDCARDMAKER_H
#define RECORDCARDMAKER_H

#include <QString>

#include <cstdint>
#include <string>

// Shape of one generated record piece. The defaults are camera-shaped:
// H.264 without B-frames, a key frame every `gop` frames starting with one,
// AAC from time 0 without priming, time bases 1/90000 and 1/sampleRate.
struct PieceShape
{
    int width = 160;
    int height = 120;
    int fps = 25;
    int gop = 25;
    int durationMs = 2000;
    int sampleRate = 16000;
    int audioChannels = 1;
    int videoBitrateK = 0;     // 0: constant quality
    int seed = 0;              // varies picture and tone, so pieces differ
    QString videoLevel;        // H.264 level, such as "4.1"; empty: the encoder's own
    bool hevc = false;         // HEVC (libx265) in place of H.264
    bool bFrames = false;      // first video dts below 0
    bool audioPriming = false; // first audio packet at -1024, to be dropped
    bool faststart = false;    // index before the media data: a cut piece still opens
    bool withAudio = true;
    bool secondVideo = false;      // an extra video stream before the audio
    bool secondVideoLast = false;  // ... or after it
    int nalLengthSize = 4;         // bytes of each NAL unit's length prefix: 1, 2 or 4
    bool privateFirstUnit = false; // key frames begin with a unit of a type the standards leave to makers
    // First key frames that are not an IDR picture (H.264 only): the piece is
    // cut one GOP into a longer stream, at
    bool intraRefresh = false; // ... a P picture with a recovery point, as an intra-refresh stream has
    bool nonIdrKey = false;    // ... an I picture that is not IDR, after a scene cut, without a recovery point
    bool malformedSei = false; // key frames carry a user-data SEI shorter than the 16 bytes of its UUID
    int storedWidth = 0;       // the size the MP4 sample entry holds in place of the picture's, such as
    int storedHeight = 0;      // the coded size of a cropped picture; 0: the picture's
};

namespace RecordCardMaker {

// Runs Debian's ffmpeg with lavfi sources.
bool makePlainPiece(const PieceShape& shape, const QString& outPath, QString* error);

// Copies plainPath to encPath and enciphers, at the packets' own file offsets,
// the payloads a camera enciphers, so the container stays byte-identical.
bool encipherCopy(const QString& plainPath, const QString& encPath, const std::string& accountId, QString* error);

// A card for one device: `count` pieces of pieceMs each, the first at startMs,
// in root/corvenix/record/<account>/<device>/<date>/ as "-allday.mp4.enc"
// (or "-allday.mp4" when plainCard), with each plain twin kept under
// twinRoot/<device>/<date>/. Only `distinct` pieces are encoded; the others
// reuse their bytes. Returns false with a message on the first failure.
struct CardSpec
{
    QString root;
    QString twinRoot;
    std::string accountId;
    int64_t deviceId = 100023;
    QString date = QStringLiteral("20230810");
    int64_t startMs = 1691653415000;
    int count = 3;
    int gapMs = 0; // between the end of one piece and the start of the next
    int distinct = 3;
    bool plainCard = false;
    PieceShape shape;
};
bool makeCard(const CardSpec& spec, QString* error);

} // namespace RecordCardMaker

#endif // RECORDCARDMAKER_H
