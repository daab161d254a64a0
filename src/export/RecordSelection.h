#ifndef RECORDSELECTION_H
#define RECORDSELECTION_H

#include "export/RecordFileInfo.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>

// The recordings of one device whose start time text (date, hour or second,
// as the browser lists them) is one of the given names. Copies are inserted
// into to; a key that to already holds keeps its first entry.
void getMergeDevRecordFileInfoMapFromDate(int64_t devId, const MergeDevRecordFileInfoMap& from,
                                          std::set<std::string> dates, MergeDevRecordFileInfoMap& to);
void getMergeDevRecordFileInfoMapFromDateTime(int64_t devId, const MergeDevRecordFileInfoMap& from,
                                              std::set<std::string> dates, MergeDevRecordFileInfoMap& to);
void getMergeDevRecordFileInfoMapFromRecordFile(int64_t devId, const MergeDevRecordFileInfoMap& from,
                                                std::set<std::string> dates, MergeDevRecordFileInfoMap& to);

// (encrypted or not, key) of a recording that an export run wrote or kept.
using ExportedRecordingSet = std::set<std::pair<bool, MergeDevRecordFileInfoMap::key_type>>;

// What an export of the two maps achieved, as its summary counts it: at depth
// 4 the recordings in done (files written or kept); at depths 1 to 3 the
// devices, dates or hours whose recordings are all in done (an item with a
// failed or unwritten recording does not count).
int countExported(int nth, const MergeDevRecordFileInfoMap& encMap, const MergeDevRecordFileInfoMap& plainMap,
                  const ExportedRecordingSet& done);

// Debug dump: one line per piece.
void printMergeDevRecordFileInfoMap(const MergeDevRecordFileInfoMap& map);

#endif // RECORDSELECTION_H
