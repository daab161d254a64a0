#ifndef RECORDJOINRESULT_H
#define RECORDJOINRESULT_H

#include <string>
#include <utility>

// How a join (or the check of a single piece) ended: what failed, FFmpeg's
// code of the failing call, and the piece at fault, for the export's log.
struct RecordJoinResult
{
    enum class Status {
        Ok,
        NoPieces,         // nothing to join
        KeyFailed,        // the cipher could not be set up
        OutputFailed,     // the output could not be made, opened or finished
        PieceUnreadable,  // a piece does not open or its streams cannot be read
        StreamMissing,    // a piece lacks its video or audio stream
        DecoderFailed,    // no decoder for a piece's video, or it does not open
        KeyMismatch,      // a piece's key frame deciphers to noise: another account's key, or not enciphered
        VideoEmpty,       // a piece's video gives no packet, so no key frame to check the key on
        PieceMismatch,    // a piece's streams differ from the first piece's
        PieceIncomplete,  // a read error, or a piece ends before its index does
        TimestampInvalid, // a piece's timestamps cannot be shifted
        WriteFailed,      // a packet cannot be written
        Abandoned,        // stopped from outside before it was complete
    };

    Status status = Status::Ok;
    int ffmpegError = 0;   // FFmpeg's code of the failing call; 0 when none was made
    std::string piecePath; // the piece at fault; empty when none was

    bool ok() const { return status == Status::Ok; }

    static RecordJoinResult failure(Status status, int ffmpegError = 0, std::string piecePath = std::string())
    {
        RecordJoinResult r;
        r.status = status;
        r.ffmpegError = ffmpegError;
        r.piecePath = std::move(piecePath);
        return r;
    }

    static const char* statusText(Status status)
    {
        switch (status) {
        case Status::Ok:
            return "ok";
        case Status::NoPieces:
            return "no pieces";
        case Status::KeyFailed:
            return "key setup failed";
        case Status::OutputFailed:
            return "output failed";
        case Status::PieceUnreadable:
            return "piece unreadable";
        case Status::StreamMissing:
            return "video or audio stream missing";
        case Status::DecoderFailed:
            return "video decoder failed";
        case Status::KeyMismatch:
            return "cannot be deciphered with this account's key";
        case Status::VideoEmpty:
            return "video stream gives no packet: the key cannot be checked";
        case Status::PieceMismatch:
            return "streams differ from the first piece";
        case Status::PieceIncomplete:
            return "piece incomplete";
        case Status::TimestampInvalid:
            return "timestamps out of range";
        case Status::WriteFailed:
            return "write failed";
        case Status::Abandoned:
            return "abandoned";
        }
        return "unknown";
    }
};

#endif // RECORDJOINRESULT_H
