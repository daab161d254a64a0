#ifndef RECORDGROUPING_H
#define RECORDGROUPING_H

#include "export/RecordFileInfo.h"

#include <cstdint>

// Longest recording, from the start of its first piece to the end of its last (inclusive).
constexpr int64_t kRecordingMaxSpanMs = 30000;
// Largest pause between one piece's end and the next piece's start (inclusive).
constexpr int64_t kRecordingMaxGapMs = 1000;

// Cuts one device's pieces (ascending by start) into recordings and adds each
// to out under (devId, start of its first piece); an entry already in out stays.
void groupRecordFileInfoMap(int64_t devId, const RecordFileInfoMap& pieces, MergeDevRecordFileInfoMap& out);

// Groups every device of every account in the index, keying all recordings with devId.
void getMergeDevRecordFileInfoMap(int64_t devId, const AllRecordFileMap& all, MergeDevRecordFileInfoMap& out);

#endif // RECORDGROUPING_H
