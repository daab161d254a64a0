#ifndef RECORDSELECTION_H
#define RECORDSELECTION_H

#include "export/RecordFileInfo.h"

#include <QString>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The recordings of one device whose start date text (as the browser lists
// it) is one of the given dates. Copies are inserted into to; a key that to
// already holds keeps its first entry.
void getMergeDevRecordFileInfoMapFromDate(int64_t devId, const MergeDevRecordFileInfoMap& from,
                                          std::set<std::string> dates, MergeDevRecordFileInfoMap& to);

// Indexes one device of the disk at root with both piece suffixes and groups
// each index into recordings; what encOut and plainOut hold already stays.
// One walk of the device's own folders: listing the account folder for every
// device made opening or exporting many devices grow with their square.
void groupDeviceRecordings(const std::string& root, const std::string& userId, const std::string& device,
                           MergeDevRecordFileInfoMap& encOut, MergeDevRecordFileInfoMap& plainOut);

// (encrypted or not, key) of a recording in the export maps.
using ExportedRecordingSet = std::set<std::pair<bool, MergeDevRecordFileInfoMap::key_type>>;

// One item of a press of Export, as its counts see it: a ticked device
// folder, date or hour (depths 1 to 3), or one recording (depth 4), with the
// recordings it put into the export maps. leftOut counts its own recordings
// whose key another device folder's recording had taken (folders such as "5"
// and "05" read as one device number): those are not exported.
struct ExportItem
{
    std::vector<ExportedRecordingSet::value_type> recordings;
    int leftOut = 0;
};
using ExportItemList = std::vector<ExportItem>;

// The recordings a press of Export at browser depth nth stands for, into the
// emptied encOut and plainOut. Depth 1: every recording of each named device,
// read from the disk at root afresh. Depths 2 to 4: those of the open device
// (deviceText, read as a decimal number) in curEnc and curPlain whose date,
// hour or second text is named. Any other depth selects nothing. Returns the
// items: at depths 1 to 3 one per name, a device identified by its folder
// name; at depth 4 one per recording, since one name can stand for several
// (an encrypted and a plain one of a second, the hour repeated in autumn).
ExportItemList selectExportRecordings(int nth, const std::set<std::string>& names, const std::string& root,
                                      const std::string& userId, const std::string& deviceText,
                                      const MergeDevRecordFileInfoMap& curEnc,
                                      const MergeDevRecordFileInfoMap& curPlain, MergeDevRecordFileInfoMap& encOut,
                                      MergeDevRecordFileInfoMap& plainOut);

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

// What an export of the items achieved, as its summary counts it: the items
// that left nothing out and all of whose recordings are in done (written or
// kept). An item without recordings (a device folder without pieces) counts.
int countExported(const ExportItemList& items, const ExportedRecordingSet& done);

// The recordings the items left out: files that no run writes.
int countLeftOut(const ExportItemList& items);

// Debug dump: one line per piece.
void printMergeDevRecordFileInfoMap(const MergeDevRecordFileInfoMap& map);

#endif // RECORDSELECTION_H
