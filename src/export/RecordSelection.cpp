#include "export/RecordSelection.h"

#include "export/RecordTimeText.h"

#include <QString>
#include <QtGlobal>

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

void printMergeDevRecordFileInfoMap(const MergeDevRecordFileInfoMap& map)
{
    for (const auto& entry : map)
        for (const auto& piece : entry.second.recordFileInfoMap)
            qDebug("%s: filePath=%s\n", "printMergeDevRecordFileInfoMap", piece.second.filePath.c_str());
}
