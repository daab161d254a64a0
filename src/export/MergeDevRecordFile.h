#ifndef MERGEDEVRECORDFILE_H
#define MERGEDEVRECORDFILE_H

#include "export/RecordFileInfo.h"
#include "export/RecordJoinResult.h"

#include <atomic>
#include <string>

// Joins the pieces of one recording, in ascending start order, into one file
// by stream copy, deciphering the enciphered payloads when decrypt is set.
// outFilePath is handed to the C runtime and FFmpeg as it stands (UTF-8 on
// Linux); its ending chooses the muxer. On any failure the output file is
// removed; the result says what failed, with FFmpeg's code and the piece.
// When abandon is given and becomes true, the join stops before its next
// packet and fails as Abandoned.
RecordJoinResult joinDevRecordFile(const std::string& usrId, const std::string& outFilePath, bool decrypt,
                                   const RecordFileInfoMap& recordFileInfoMap,
                                   const std::atomic<bool>* abandon = nullptr);

// The same join in its thin form: 0 when the whole output was written, -1 on
// any failure.
int MergeDevRecordFile(std::string usrId, std::string outFilePath, bool decrypt, RecordFileInfoMap recordFileInfoMap);

// Opens one piece and checks it as the join checks each of its pieces: a video
// and an audio stream, and a decoder for the video that opens. Reads no packet.
RecordJoinResult checkRecordPiece(const std::string& filePath);

#endif // MERGEDEVRECORDFILE_H
