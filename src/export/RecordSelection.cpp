#include "export/RecordSelection.h"

#include "export/RecordGrouping.h"
#include "export/RecordIndex.h"
#include "export/RecordTimeText.h"

#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <map>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder opened for fstatat, closed when the owner goes or opens another.
class FolderHandle
{
public:
    FolderHandle() = default;
    ~FolderHandle() { reset(); }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    // Opens folder in place of the one held; -1 when it cannot be opened.
    void open(const std::string& folder)
    {
        reset();
        m_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    int fd() const { return m_fd; }

private:
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
};

// Recordings taken for an export, by the name they were taken for.
using NamedItems = std::map<std::string, ExportItem>;

// With byName, each recording inserted into to is noted under its name
// (encrypted tells which kind to holds).
void selectByTimeText(const char* where, const char* pattern, int64_t devId, const MergeDevRecordFileInfoMap& from,
                      const std::set<std::string>& names, MergeDevRecordFileInfoMap& to, bool encrypted = false,
                      NamedItems* byName = nullptr)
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
        if (to.insert(entry).second && byName != nullptr)
            (*byName)[text].recordings.emplace_back(encrypted, entry.first);
    }
}

const char* firstPiecePath(const MergeDevRecordFileInfo& recording)
{
    return recording.recordFileInfoMap.empty() ? "-" : recording.recordFileInfoMap.begin()->second.filePath.c_str();
}

// Moves the recordings of one item, the device folder named device, into to
// and notes them in item. A key that to holds already stays as it is; the
// recording that finds it taken is left out and named in the log, since no
// file will be written for it.
void moveIntoExport(bool encrypted, const std::string& device, MergeDevRecordFileInfoMap& from,
                    MergeDevRecordFileInfoMap& to, ExportItem& item)
{
    while (!from.empty()) {
        auto node = from.extract(from.begin());
        const MergeDevRecordFileInfoMap::key_type key = node.key();
        const auto result = to.insert(std::move(node));
        if (result.inserted) {
            item.recordings.emplace_back(encrypted, key);
            continue;
        }
        ++item.leftOut;
        qWarning("%s: not exported: the %s recording of device folder %s startTime=%lld (%s) piece=%s: device %lld "
                 "has one at that start already, piece=%s\n",
                 "selectExportRecordings", encrypted ? "encrypted" : "plain", device.c_str(),
                 static_cast<long long>(key.second), qPrintable(recordStartTimeText(key.second, kRecordSecondPattern)),
                 firstPiecePath(result.node.mapped()), static_cast<long long>(key.first),
                 firstPiecePath(result.position->second));
    }
}

} // namespace

void getMergeDevRecordFileInfoMapFromDate(int64_t devId, const MergeDevRecordFileInfoMap& from,
                                          std::set<std::string> dates, MergeDevRecordFileInfoMap& to)
{
    selectByTimeText("getMergeDevRecordFileInfoMapFromDate", kRecordDatePattern, devId, from, dates, to);
}

void groupDeviceRecordings(const std::string& root, const std::string& userId, const std::string& device,
                           MergeDevRecordFileInfoMap& encOut, MergeDevRecordFileInfoMap& plainOut)
{
    AllRecordFileMap encIndex;
    AllRecordFileMap plainIndex;
    getDeviceRecordFiles(root, userId, device, encIndex, plainIndex);
    const int64_t devNumber = deviceNumberFromName(device);
    getMergeDevRecordFileInfoMap(devNumber, encIndex, encOut);
    getMergeDevRecordFileInfoMap(devNumber, plainIndex, plainOut);
}

ExportItemList selectExportRecordings(int nth, const std::set<std::string>& names, const std::string& root,
                                      const std::string& userId, const std::string& deviceText,
                                      const MergeDevRecordFileInfoMap& curEnc,
                                      const MergeDevRecordFileInfoMap& curPlain, MergeDevRecordFileInfoMap& encOut,
                                      MergeDevRecordFileInfoMap& plainOut)
{
    encOut.clear();
    plainOut.clear();
    ExportItemList items;
    if (nth == 1) {
        // Each device folder is an item of its own, also where two names read
        // as one device number or a device has no pieces.
        items.reserve(names.size());
        for (const std::string& device : names) {
            MergeDevRecordFileInfoMap deviceEnc;
            MergeDevRecordFileInfoMap devicePlain;
            groupDeviceRecordings(root, userId, device, deviceEnc, devicePlain);
            ExportItem item;
            moveIntoExport(true, device, deviceEnc, encOut, item);
            moveIntoExport(false, device, devicePlain, plainOut, item);
            items.push_back(std::move(item));
        }
    } else if (nth >= 2 && nth <= 4) {
        const int64_t devNumber = deviceNumberFromName(deviceText);
        const char* const where = nth == 2   ? "getMergeDevRecordFileInfoMapFromDate"
                                  : nth == 3 ? "getMergeDevRecordFileInfoMapFromDateTime"
                                             : "getMergeDevRecordFileInfoMapFromRecordFile";
        const char* const pattern = nth == 2   ? kRecordDatePattern
                                    : nth == 3 ? kRecordHourPattern
                                               : kRecordSecondPattern;
        // The maps hold one device here, so a date or hour text names an item.
        NamedItems byName;
        for (const std::string& name : names)
            byName[name];
        selectByTimeText(where, pattern, devNumber, curPlain, names, plainOut, false, &byName);
        selectByTimeText(where, pattern, devNumber, curEnc, names, encOut, true, &byName);
        for (auto& named : byName) {
            if (nth != 4) {
                items.push_back(std::move(named.second));
                continue;
            }
            for (const auto& recording : named.second.recordings) {
                ExportItem item;
                item.recordings.push_back(recording);
                items.push_back(std::move(item));
            }
        }
    }
    return items;
}

int64_t sumPieceSizes(const MergeDevRecordFileInfoMap& encMap, const MergeDevRecordFileInfoMap& plainMap)
{
    // A card has tens of thousands of pieces in a few date folders, and the
    // pieces of a recording come in time order: each piece is measured
    // relative to its folder, which stays open only until another folder
    // begins. A folder that cannot be opened (no descriptor left, say) falls
    // back to the full path, so no readable piece counts as empty.
    std::string folder;
    FolderHandle folderFd;
    int64_t total = 0;
    for (const MergeDevRecordFileInfoMap* map : {&encMap, &plainMap}) {
        for (const auto& entry : *map) {
            for (const auto& piece : entry.second.recordFileInfoMap) {
                const std::string& path = piece.second.filePath;
                const size_t slash = path.rfind('/');
                const bool inFolder = slash != std::string::npos && slash + 1 < path.size();
                if (inFolder && path.compare(0, std::max<size_t>(slash, 1), folder) != 0) {
                    folder = path.substr(0, std::max<size_t>(slash, 1));
                    folderFd.open(folder);
                }
                struct stat st;
                const bool read = inFolder && folderFd.fd() >= 0
                                      ? ::fstatat(folderFd.fd(), path.c_str() + slash + 1, &st, 0) == 0
                                      : ::stat(path.c_str(), &st) == 0;
                if (read && S_ISREG(st.st_mode))
                    total += int64_t(st.st_size);
            }
        }
    }
    return total;
}

std::set<std::string> findSameNameFiles(const char* where, const QString& dir, int nth,
                                        const MergeDevRecordFileInfoMap& encMap,
                                        const MergeDevRecordFileInfoMap& plainMap)
{
    std::set<std::string> sameNameFiles;
    // The paths the run will write, numbered where recordings share a name.
    const std::vector<QString> outPaths = getExportFilePaths(dir, nth, encMap, plainMap);
    size_t index = 0;
    for (const MergeDevRecordFileInfoMap* map : {&encMap, &plainMap}) {
        for (const auto& entry : *map) {
            const QString& outPath = outPaths[index++];
            const QByteArray bytes = outPath.toUtf8();
            const std::string outPath8(bytes.constData(), size_t(bytes.size()));
            qDebug("%s: cut_timestamp=%d startTime=%lld outFilePath=%s!\n", where,
                   int(recordStartSeconds(entry.first.second)), static_cast<long long>(entry.first.second),
                   outPath8.c_str());
            if (QFileInfo(outPath).isFile())
                sameNameFiles.insert(outPath8);
        }
    }
    return sameNameFiles;
}

int countExported(const ExportItemList& items, const ExportedRecordingSet& done)
{
    int count = 0;
    for (const ExportItem& item : items) {
        bool written = item.leftOut == 0;
        for (const auto& recording : item.recordings)
            written = written && done.count(recording) != 0;
        count += written ? 1 : 0;
    }
    return count;
}

int countLeftOut(const ExportItemList& items)
{
    int count = 0;
    for (const ExportItem& item : items)
        count += item.leftOut;
    return count;
}

void printMergeDevRecordFileInfoMap(const MergeDevRecordFileInfoMap& map)
{
    for (const auto& entry : map)
        for (const auto& piece : entry.second.recordFileInfoMap)
            qDebug("%s: filePath=%s\n", "printMergeDevRecordFileInfoMap", piece.second.filePath.c_str());
}
