#ifndef RECORDSELECTION_H
#define RECORDSELECTION_H

#include "export/RecordFileInfo.h"

#include <QString>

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

// Indexes one device of the disk at root with both piece suffixes and groups
// each index into recordings; what encOut and plainOut hold already stays.
// One walk of the device's own folders: listing the account folder for every
// device made opening or exporting many devices grow with their square.
void groupDeviceRecordings(const std::string& root, const std::string& userId, const std::string& device,
                           MergeDevRecordFileInfoMap& encOut, MergeDevRecordFileInfoMap& plainOut);

// The recordings a press of Export at browser depth nth stands for, into the
// emptied encOut and plainOut. Depth 1: every recording of each named device,
// read from the disk at root afresh. Depths 2 to 4: those of the open device
// (deviceText, read as a decimal number) in curEnc and curPlain whose date,
// hour or second text is named. Any other depth selects nothing.
void selectExportRecordings(int nth, const std::set<std::string>& names, const std::string& root,
                            const std::string& userId, const std::string& deviceText,
                            const MergeDevRecordFileInfoMap& curEnc, const MergeDevRecordFileInfoMap& curPlain,
                            MergeDevRecordFileInfoMap& encOut, MergeDevRecordFileInfoMap& plainOut);

// Bytes of every piece file of both maps, as found on the disk now; a piece
// that cannot be read or is no regular file counts 0.
int64_t sumPieceSizes(const MergeDevRecordFileInfoMap& encMap, const MergeDevRecordFileInfoMap& plainMap);

// The output paths (UTF-8) of an export of both maps into dir at depth nth
// where a file (not a folder) exists already: what the replace question asks
// about. The paths are the run's own (getExportFilePaths), so the run finds
// the same ones; their folders are created. One debug line per recording,
// headed by where.
std::set<std::string> findSameNameFiles(const char* where, const QString& dir, int nth,
                                        const MergeDevRecordFileInfoMap& encMap,
                                        const MergeDevRecordFileInfoMap& plainMap);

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
