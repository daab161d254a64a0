#ifndef RECORDSELECTION_H
#define RECORDSELECTION_H

#include "export/RecordFileInfo.h"

#include <cstdint>
#include <set>
#include <string>

// The recordings of one device whose start time text (date, hour or second,
// as the browser lists them) is one of the given names. Copies are inserted
// into to; a key that to already holds keeps its first entry.
void getMergeDevRecordFileInfoMapFromDate(int64_t devId, const MergeDevRecordFileInfoMap& from,
                                          std::set<std::string> dates, MergeDevRecordFileInfoMap& to);
void getMergeDevRecordFileInfoMapFromDateTime(int64_t devId, const MergeDevRecordFileInfoMap& from,
                                              std::set<std::string> dates, MergeDevRecordFileInfoMap& to);
void getMergeDevRecordFileInfoMapFromRecordFile(int64_t devId, const MergeDevRecordFileInfoMap& from,
                                                std::set<std::string> dates, MergeDevRecordFileInfoMap& to);

// Debug dump: one line per piece.
void printMergeDevRecordFileInfoMap(const MergeDevRecordFileInfoMap& map);

#endif // RECORDSELECTION_H
