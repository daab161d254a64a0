#ifndef RECORDTIMETEXT_H
#define RECORDTIMETEXT_H

#include "export/RecordFileInfo.h"

#include <QString>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Patterns of a recording's start time text, one per browser level.
extern const char* const kRecordDatePattern;   // "yyyy_MM_dd"
extern const char* const kRecordHourPattern;   // "yyyy_MM_dd hh"
extern const char* const kRecordSecondPattern; // "yyyy_MM_dd hh_mm_ss"

// Suffix of an exported recording's file.
extern const char* const kExportFileSuffix; // ".mp4"

// Whole seconds of a start in ms, as the names use them: the milliseconds are
// cut (never rounded) and a value that does not fit a signed 32-bit number of
// seconds reads as 0; the result is taken as unsigned seconds since 1970.
uint32_t recordStartSeconds(int64_t startMs);

// The start time text of a recording in local time, formatted with one of the
// patterns above (ASCII digits whatever the locale).
QString recordStartTimeText(int64_t startMs, const char* pattern);

// Browser listings. Each visits every recording in key order and inserts the
// start time text of those it takes (equal texts collapse).
void getDateFromMergeFileInfo(const MergeDevRecordFileInfoMap& mergeMap, const std::string& devId,
                              std::set<std::string>& out);
void getDateTimeFromMergeFileInfo(const MergeDevRecordFileInfoMap& mergeMap, QString date, std::set<std::string>& out);
void getRecordFileFromMergeFileInfo(const MergeDevRecordFileInfoMap& mergeMap, const QString& hour,
                                    std::set<std::string>& out);

// Relative export folder of a recording for browser depth nth (1 devices,
// 2 dates, 3 hours; anything else: empty). The folder base + result is created.
// Safe to call from a worker thread.
QString getExportRelativePath(int nth, QString base, MergeDevRecordFileInfoMap::key_type key);

// Full output path of a recording: dir + "/" + relative folder + start second
// text + ".mp4"; creates the relative folder like getExportRelativePath.
QString getExportFilePath(const QString& dir, int nth, MergeDevRecordFileInfoMap::key_type key);

// Output paths of one export run, one per recording in the order the run
// writes them: the encrypted recordings, then the plain ones, each in key
// order. Recordings that share a name (an encrypted and a plain one of the
// same second, the hour repeated when the clocks go back, starts that all
// read as 0) do not share a file: each later one is written beside the first
// as "<name> (2).mp4", "<name> (3).mp4" and so on. Creates the relative
// folders like getExportFilePath.
std::vector<QString> getExportFilePaths(const QString& dir, int nth, const MergeDevRecordFileInfoMap& encMap,
                                        const MergeDevRecordFileInfoMap& plainMap);

// True when the folder exists or could be created with its missing parents.
bool ensureDirExists(QString path);

#endif // RECORDTIMETEXT_H
