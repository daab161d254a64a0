#include "export/RecordIndex.h"

#include "platform/VolumeProvider.h"

#include <QString>
#include <QtGlobal>

extern "C" {
#include <libavformat/avformat.h>
}

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <limits>

const char* const kRecordRootSuffix = "/corvenix/record";
const char* const kEncryptedPieceSuffix = "-allday.mp4.enc";
const char* const kPlainPieceSuffix = "-allday.mp4";

namespace {

enum class EntryKind { Folders, Files };

bool isAscii(unsigned char c)
{
    return c < 0x80;
}

unsigned char asciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Case-insensitive order of names as QString compares them, ties broken byte by
// byte so that the order is total. Camera names are ASCII, which is compared
// without building QStrings (a card holds tens of thousands of pieces).
int compareNames(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[i]);
        if (!isAscii(ca) || !isAscii(cb)) {
            const int r = QString::fromUtf8(a.data(), int(a.size()))
                              .compare(QString::fromUtf8(b.data(), int(b.size())), Qt::CaseInsensitive);
            return r != 0 ? r : a.compare(b);
        }
        const unsigned char la = asciiLower(ca);
        const unsigned char lb = asciiLower(cb);
        if (la != lb)
            return la < lb ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The entries of one folder in case-insensitive name order: sub-folders without
// "." and "..", or plain files; hidden entries (leading ".") never. Links are
// followed; a dangling or looping link is left out, and since the walk is four
// levels deep a link back up cannot make it endless. A folder that cannot be
// read lists nothing. With a suffix, files that do not end with it are left
// out before sorting (the order of the others is the same).
std::vector<std::string> listFolder(const std::string& path, EntryKind kind, const std::string& suffix = {})
{
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr)
        return names;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.') // also "." and ".."
            continue;
        if (kind == EntryKind::Files && !suffix.empty()) {
            const size_t length = std::strlen(name);
            if (length < suffix.size() || std::memcmp(name + length - suffix.size(), suffix.data(), suffix.size()) != 0)
                continue;
        }
        bool isDir = entry->d_type == DT_DIR;
        bool isFile = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(fd, name, &st, 0) != 0)
                continue;
            isDir = S_ISDIR(st.st_mode);
            isFile = S_ISREG(st.st_mode);
        }
        if ((kind == EntryKind::Folders && isDir) || (kind == EntryKind::Files && isFile))
            names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return compareNames(a, b) < 0; });
    return names;
}

bool isFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A run of ASCII digits as a non-negative number of at most maxValue; a run
// too large for it reads as 0.
int64_t readDigitRun(const char* begin, const char* end, int64_t maxValue)
{
    int64_t value = 0;
    for (const char* p = begin; p != end; ++p) {
        const int digit = *p - '0';
        if (value > (maxValue - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Splits "digits-digits" + suffix (the caller has checked the suffix). Returns
// false when the head does not have that form.
bool splitPieceName(const std::string& name, size_t suffixLength, int64_t* start, int32_t* length)
{
    const char* begin = name.data();
    const char* end = begin + (name.size() - suffixLength);
    const char* p = begin;
    while (p != end && isDigit(*p))
        ++p;
    if (p == begin || p == end || *p != '-')
        return false;
    const char* startEnd = p;
    const char* lengthBegin = ++p;
    while (p != end && isDigit(*p))
        ++p;
    if (p != end || p == lengthBegin)
        return false;
    *start = readDigitRun(begin, startEnd, std::numeric_limits<int64_t>::max());
    *length = int32_t(readDigitRun(lengthBegin, end, std::numeric_limits<int32_t>::max()));
    return true;
}

std::string recordRootOf(const Volume& volume)
{
    std::string mount = volume.mountRoot.toStdString();
    if (!mount.empty() && mount.back() == '/')
        mount.pop_back();
    return mount + kRecordRootSuffix;
}

} // namespace

int64_t deviceNumberFromName(const std::string& name)
{
    size_t pos = 0;
    bool negative = false;
    if (pos < name.size() && (name[pos] == '-' || name[pos] == '+')) {
        negative = name[pos] == '-';
        ++pos;
    }
    if (pos == name.size())
        return 0;
    // Accumulated negatively so that the 64-bit minimum still fits.
    int64_t value = 0;
    const int64_t min = std::numeric_limits<int64_t>::min();
    for (; pos < name.size(); ++pos) {
        if (!isDigit(name[pos]))
            return 0;
        const int digit = name[pos] - '0';
        if (value < (min + digit) / 10)
            return 0;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    return value == min ? 0 : -value;
}

std::vector<std::string> getDiskPath(std::string userId, bool* found)
{
    if (found != nullptr)
        *found = false;
    std::vector<std::string> roots;
    for (const Volume& volume : mountedVolumes()) {
        const std::string root = recordRootOf(volume);
        if (!isFolder(root))
            continue;
        if (found != nullptr)
            *found = true;
        bool match = false;
        for (const std::string& name : listFolder(root, EntryKind::Folders)) {
            qDebug("%s: UsrIdFile=%s accessId=%s\n", "getDiskPath", name.c_str(), userId.c_str());
            if (name == userId) {
                qDebug("%s: UsrIdFile=%s equal accessId=%s\n", "getDiskPath", name.c_str(), userId.c_str());
                match = true;
            }
        }
        if (match && std::find(roots.begin(), roots.end(), root) == roots.end())
            roots.push_back(root);
    }
    return roots;
}

DevDateInfoMap getDevDateInfo(std::string root, std::string userId)
{
    DevDateInfoMap devDates;
    for (const std::string& user : listFolder(root, EntryKind::Folders)) {
        qDebug("%s: UsrIdFile=%s\n", "getDevDateInfo", user.c_str());
        if (user != userId) {
            qDebug("%s: UsrIdFile=%s not equal accessId=%s\n", "getDevDateInfo", user.c_str(), userId.c_str());
            continue;
        }
        const std::string userPath = root + "/" + user;
        for (const std::string& dev : listFolder(userPath, EntryKind::Folders)) {
            qDebug("%s: devFile=%s\n", "getDevDateInfo", dev.c_str());
            const std::string devPath = userPath + "/" + dev;
            for (const std::string& date : listFolder(devPath, EntryKind::Folders)) {
                qDebug("%s: devDataFile=%s\n", "getDevDateInfo", date.c_str());
                devDates[dev].insert(date);
            }
        }
    }
    return devDates;
}

namespace {

// Adds the piece named file of datePath to out when its name has the suffix
// and the digit-dash-digit head.
void addPiece(const std::string& datePath, const std::string& file, const std::string& suffix, const std::string& user,
              int64_t devNumber, AllRecordFileMap& out)
{
    if (!endsWith(file, suffix))
        return;
    int64_t start = 0;
    int32_t length = 0;
    if (!splitPieceName(file, suffix.size(), &start, &length)) {
        qDebug("%s: pos=%d recordFile=%s strRxExp=%s\n", "getAllRecordFiles", -1, file.c_str(),
               (std::string("^(\\d+)-{1}(\\d+)") + suffix + "$").c_str());
        return;
    }
    if (start == 0 || length == 0)
        return;
    RecordFileInfoMap& pieces = out[user][devNumber];
    if (pieces.count(start) != 0) // the piece listed first stays
        return;
    RecordFileInfo info;
    info.length = length;
    info.filePath = datePath + "/" + file;
    pieces.emplace(start, std::move(info));
}

// What a listing of parent would show under name: a folder whose name is not
// hidden and is one path component.
bool isListedFolder(const std::string& parent, const std::string& name)
{
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos && isFolder(parent + "/" + name);
}

} // namespace

void getAllRecordFiles(std::string root, std::string userId, std::string devId, std::string date, std::string suffix,
                       AllRecordFileMap& out)
{
    for (const std::string& user : listFolder(root, EntryKind::Folders)) {
        qDebug("%s: UsrIdFile=%s\n", "getAllRecordFiles", user.c_str());
        if (user != userId) {
            qDebug("%s: UsrIdFile=%s not equal accessId=%s\n", "getAllRecordFiles", user.c_str(), userId.c_str());
            continue;
        }
        const std::string userPath = root + "/" + user;
        for (const std::string& dev : listFolder(userPath, EntryKind::Folders)) {
            qDebug("%s: devFile=%s\n", "getAllRecordFiles", dev.c_str());
            if (!devId.empty() && dev != devId) {
                qDebug("%s: devFile=%s not equal devId=%s\n", "getAllRecordFiles", dev.c_str(), devId.c_str());
                continue;
            }
            const std::string devPath = userPath + "/" + dev;
            const int64_t devNumber = deviceNumberFromName(dev);
            for (const std::string& dateName : listFolder(devPath, EntryKind::Folders)) {
                qDebug("%s: devDataFile=%s\n", "getAllRecordFiles", dateName.c_str());
                if (!date.empty() && dateName != date) {
                    qDebug("%s: devDataFile=%s not equal date=%s\n", "getAllRecordFiles", dateName.c_str(),
                           date.c_str());
                    continue;
                }
                const std::string datePath = devPath + "/" + dateName;
                // Only names ending in the suffix are listed; an empty suffix lists every file.
                for (const std::string& file : listFolder(datePath, EntryKind::Files, suffix))
                    addPiece(datePath, file, suffix, user, devNumber, out);
            }
        }
    }
}

void getAllRecordFiles(std::string root, std::string userId, std::string devId, std::string suffix,
                       AllRecordFileMap& out)
{
    getAllRecordFiles(std::move(root), std::move(userId), std::move(devId), std::string(), std::move(suffix), out);
}

void getDeviceRecordFiles(const std::string& root, const std::string& userId, const std::string& devId,
                          AllRecordFileMap& encOut, AllRecordFileMap& plainOut)
{
    if (!isListedFolder(root, userId))
        return;
    const std::string userPath = root + "/" + userId;
    if (!isListedFolder(userPath, devId))
        return;
    qDebug("%s: devFile=%s\n", "getDeviceRecordFiles", devId.c_str());
    const std::string devPath = userPath + "/" + devId;
    const int64_t devNumber = deviceNumberFromName(devId);
    for (const std::string& dateName : listFolder(devPath, EntryKind::Folders)) {
        qDebug("%s: devDataFile=%s\n", "getDeviceRecordFiles", dateName.c_str());
        const std::string datePath = devPath + "/" + dateName;
        // Each kind keeps the order of its own listing: one listing, sorted, serves both.
        for (const std::string& file : listFolder(datePath, EntryKind::Files)) {
            addPiece(datePath, file, kEncryptedPieceSuffix, userId, devNumber, encOut);
            addPiece(datePath, file, kPlainPieceSuffix, userId, devNumber, plainOut);
        }
    }
}

int initMergeDevRecordFile()
{
#if LIBAVFORMAT_VERSION_MAJOR < 58
    av_register_all();
#endif
    return 0;
}
