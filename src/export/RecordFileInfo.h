#ifndef RECORDFILEINFO_H
#define RECORDFILEINFO_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

// One record piece of a card. Texts are UTF-8.
struct RecordFileInfo
{
    int32_t length = 0;   // duration in ms
    std::string filePath; // root/account/device/date/file
};

// start (ms since 1970) -> piece, one device, ascending.
using RecordFileInfoMap = std::map<int64_t, RecordFileInfo>;
// account folder -> device number -> pieces.
using AllRecordFileMap = std::map<std::string, std::map<int64_t, RecordFileInfoMap>>;
// device folder -> date folders.
using DevDateInfoMap = std::map<std::string, std::set<std::string>>;

// One recording: a run of consecutive pieces, exported as one MP4 file.
struct MergeDevRecordFileInfo
{
    int64_t endTime = 0; // end of the last piece, ms since 1970
    RecordFileInfoMap recordFileInfoMap;
};

// (device number, start of the first piece in ms) -> recording.
using MergeDevRecordFileInfoMap = std::map<std::pair<int64_t, int64_t>, MergeDevRecordFileInfo>;

#endif // RECORDFILEINFO_H
