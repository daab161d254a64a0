#include "export/RecordSelection.h"

#include "export/RecordTimeText.h"

#include <QString>
#include <QtGlobal>

#include <map>

namespace {

void selectByTimeText(const char* where, const char* pattern, int64_t devId, const MergeDevRecordFileInfoMap& from,
                      const std::set<std::string>& names, MergeDevRecordFileInfoMap& to)
{
    for (const std::string& name : names)
        qDebug("%s: item=%s\n", where, name.c_str());
    for (const auto& entry : from) {
        if (entry.first.first != devId)
            continue;
        const std::string text = recordStartTimeText(entry.first.second, pattern).toStdString();
        qDebug("%s: strDateTime=%s dates.size()=%d\n", where, text.c_str(), int(names.size()));
        if (names.count(text) == 0)
            continue;
        qDebug("%s: insert devId=%lld startTime=%lld\n", where, static_cast<long long>(entry.first.first),
               static_cast<long long>(entry.first.second));
        to.insert(entry);
    }
}

} // namespace

void getMergeDevRecordFileInfoMapFromDate(int64_t devId, const MergeDevRecordFileInfoMap& from,
                                          std::set<std::string> dates, MergeDevRecordFileInfoMap& to)
{
    selectByTimeText("getMergeDevRecordFileInfoMapFromDate", kRecordDatePattern, devId, from, dates, to);
}

void getMergeDevRecordFileInfoMapFromDateTime(int64_t devId, const MergeDevRecordFileInfoMap& from,
                                              std::set<std::string> dates, MergeDevRecordFileInfoMap& to)
{
    selectByTimeText("getMergeDevRecordFileInfoMapFromDateTime", kRecordHourPattern, devId, from, dates, to);
}

void getMergeDevRecordFileInfoMapFromRecordFile(int64_t devId, const MergeDevRecordFileInfoMap& from,
                                                std::set<std::string> dates, MergeDevRecordFileInfoMap& to)
{
    selectByTimeText("getMergeDevRecordFileInfoMapFromRecordFile", kRecordSecondPattern, devId, from, dates, to);
}

int countExported(int nth, const MergeDevRecordFileInfoMap& encMap, const MergeDevRecordFileInfoMap& plainMap,
                  const ExportedRecordingSet& done)
{
    const char* const pattern = nth == 2 ? kRecordDatePattern : nth == 3 ? kRecordHourPattern : nullptr;
    // item -> all of its recordings done; at depth 4 each recording is an item.
    std::map<std::pair<int64_t, std::string>, bool> items;
    for (const MergeDevRecordFileInfoMap* map : {&encMap, &plainMap}) {
        const bool encrypted = map == &encMap;
        for (const auto& entry : *map) {
            std::pair<int64_t, std::string> item(entry.first.first, std::string());
            if (nth == 4)
                item.second = (encrypted ? "e" : "p") + std::to_string(entry.first.second);
            else if (pattern)
                item.second = recordStartTimeText(entry.first.second, pattern).toStdString();
            const bool written = done.count({encrypted, entry.first}) != 0;
            auto found = items.emplace(item, written).first;
            found->second = found->second && written;
        }
    }
    int count = 0;
    for (const auto& item : items)
        count += item.second ? 1 : 0;
    return count;
}

void printMergeDevRecordFileInfoMap(const MergeDevRecordFileInfoMap& map)
{
    for (const auto& entry : map)
        for (const auto& piece : entry.second.recordFileInfoMap)
            qDebug("%s: filePath=%s\n", "printMergeDevRecordFileInfoMap", piece.second.filePath.c_str());
}
