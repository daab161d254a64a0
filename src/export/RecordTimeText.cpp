/*
 * Turns a recording's start time in milliseconds into the local-time texts that name browser
 * levels and export files, and builds export paths from them. recordStartSeconds cuts the
 * milliseconds off through the decimal text. recordStartTimeText formats the three fixed patterns
 * with localtime_r, after refreshTimeZone has limited how often tzset runs, and hands anything
 * else to Qt in the C locale. The listing functions collect those texts per level. The path
 * functions join them into folders that they create, and getExportFilePaths numbers outputs that
 * would share a name.
 */
#include "export/RecordTimeText.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>

// recordStartTimeText matches these texts with strcmp and prints them with fixed printf formats,
// so changing a pattern here without changing those formats makes the two paths of that function
// disagree.
const char* const kRecordDatePattern = "yyyy_MM_dd";
const char* const kRecordHourPattern = "yyyy_MM_dd hh";
const char* const kRecordSecondPattern = "yyyy_MM_dd hh_mm_ss";
const char* const kExportFileSuffix = ".mp4";

namespace {

// A whole decimal text (optional "-", then digits) as a signed 32-bit number;
// anything else, or a value that does not fit, is 0.
int32_t readInt32OrZero(const std::string& text)
{
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && text[pos] == '-') {
        negative = true;
        ++pos;
    }
    // Empty text, or "-" alone, reads as 0.
    if (pos == text.size())
        return 0;
    int64_t value = 0;
    // The negative limit is one larger, so "-2147483648" fits. The check runs after each digit, so
    // value never exceeds limit*10+9 and cannot overflow int64_t.
    const int64_t limit = negative ? -int64_t(std::numeric_limits<int32_t>::min())
                                   : int64_t(std::numeric_limits<int32_t>::max());
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
        if (value > limit)
            return 0;
    }
    return int32_t(negative ? -value : value);
}

// tzset() reads the zone file again on every call when TZ is unset, which
// would cost a file system query per text. Follow a change of TZ at once and
// of the system's zone within a second.
void refreshTimeZone()
{
    // The state is per thread, so each thread calls tzset at least once on its own.
    thread_local std::string lastTz;
    thread_local bool hasTz = false;
    thread_local std::chrono::steady_clock::time_point lastSet;
    const char* tz = std::getenv("TZ");
    const auto now = std::chrono::steady_clock::now();
    // Counts as the same when TZ is unset both times, or set to equal text both times.
    const bool sameTz = hasTz == (tz != nullptr) && (!tz || lastTz == tz);
    // A zero lastSet means tzset has not run yet on this thread, so the first call always runs it.
    if (sameTz && lastSet.time_since_epoch().count() != 0 && now - lastSet < std::chrono::seconds(1))
        return;
    tzset();
    hasTz = tz != nullptr;
    lastTz = tz ? tz : "";
    lastSet = now;
}

} // namespace

uint32_t recordStartSeconds(int64_t startMs)
{
    // Example: 1700000000123 gives "1700000000123", which loses its last three characters and
    // reads as 1700000000. A negative result of the read wraps when cast to unsigned.
    std::string text = std::to_string(startMs);
    if (text.size() >= 3)
        text.erase(text.size() - 3);
    return uint32_t(readInt32OrZero(text));
}

QString recordStartTimeText(int64_t startMs, const char* pattern)
{
    // The browser forms one text per recording; a large card has tens of
    // thousands, so the three fixed patterns are formatted directly from the
    // C library's local time (what QDateTime's local time is made of).
    const int fields = std::strcmp(pattern, kRecordDatePattern) == 0     ? 3
                       : std::strcmp(pattern, kRecordHourPattern) == 0   ? 4
                       : std::strcmp(pattern, kRecordSecondPattern) == 0 ? 6
                                                                         : 0;
    if (fields != 0) {
        // The seconds come from the unsigned value, so a start that read as negative becomes a
        // large positive time here.
        const time_t seconds = time_t(recordStartSeconds(startMs));
        struct tm local;
        refreshTimeZone();
        if (localtime_r(&seconds, &local)) {
            char text[32];
            int n = 0;
            if (fields == 3)
                n = std::snprintf(text, sizeof text, "%04d_%02d_%02d", local.tm_year + 1900, local.tm_mon + 1,
                                  local.tm_mday);
            else if (fields == 4)
                n = std::snprintf(text, sizeof text, "%04d_%02d_%02d %02d", local.tm_year + 1900, local.tm_mon + 1,
                                  local.tm_mday, local.tm_hour);
            else
                n = std::snprintf(text, sizeof text, "%04d_%02d_%02d %02d_%02d_%02d", local.tm_year + 1900,
                                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
            // An error, or a text that does not fit the buffer, drops through to the Qt path
            // below.
            if (n > 0 && size_t(n) < sizeof text)
                return QString::fromLatin1(text, n);
        }
    }
    // Reached for any other pattern, or when localtime_r fails.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(qint64(recordStartSeconds(startMs)), Qt::LocalTime);
    // The C locale keeps the digits ASCII: these texts become folder and file names.
    return QLocale::c().toString(local, QString::fromLatin1(pattern));
}

void getDateFromMergeFileInfo(const MergeDevRecordFileInfoMap& mergeMap, const std::string& devId,
                              std::set<std::string>& out)
{
    for (const auto& entry : mergeMap) {
        // The device is compared as the decimal text of its number, so "05" never matches device
        // 5.
        if (std::to_string(entry.first.first) != devId)
            continue;
        out.insert(recordStartTimeText(entry.first.second, kRecordDatePattern).toStdString());
    }
}

void getDateTimeFromMergeFileInfo(const MergeDevRecordFileInfoMap& mergeMap, QString date, std::set<std::string>& out)
{
    for (const auto& entry : mergeMap) {
        const QString strDate = recordStartTimeText(entry.first.second, kRecordDatePattern);
        qDebug("%s: strDate=%s!\n", "getDateTimeFromMergeFileInfo", qUtf8Printable(strDate));
        if (strDate == date)
            out.insert(recordStartTimeText(entry.first.second, kRecordHourPattern).toStdString());
    }
}

void getRecordFileFromMergeFileInfo(const MergeDevRecordFileInfoMap& mergeMap, const QString& hour,
                                    std::set<std::string>& out)
{
    for (const auto& entry : mergeMap) {
        const QString strDateTimeTmp = recordStartTimeText(entry.first.second, kRecordHourPattern);
        qDebug("%s: strDateTimeTmp=%s!\n", "getRecordFileFromMergeFileInfo", qUtf8Printable(strDateTimeTmp));
        if (strDateTimeTmp == hour)
            out.insert(recordStartTimeText(entry.first.second, kRecordSecondPattern).toStdString());
    }
}

QString getExportRelativePath(int nth, QString base, MergeDevRecordFileInfoMap::key_type key)
{
    // key.first is the device number and key.second is the start in ms.
    const int64_t startMs = key.second;
    QString relative;
    switch (nth) {
    case 1:
        relative = QString::number(qlonglong(key.first)) + QLatin1Char('/')
                   + recordStartTimeText(startMs, kRecordDatePattern) + QLatin1Char('/')
                   + recordStartTimeText(startMs, kRecordHourPattern) + QLatin1Char('/');
        break;
    case 2:
        relative = recordStartTimeText(startMs, kRecordDatePattern) + QLatin1Char('/')
                   + recordStartTimeText(startMs, kRecordHourPattern) + QLatin1Char('/');
        break;
    case 3:
        relative = recordStartTimeText(startMs, kRecordHourPattern) + QLatin1Char('/');
        break;
    default:
        return QString();
    }
    // A folder that cannot be made shows up later, when the file cannot be opened.
    ensureDirExists(base + relative);
    return relative;
}

QString getExportFilePath(const QString& dir, int nth, MergeDevRecordFileInfoMap::key_type key)
{
    // For an nth outside 1 to 3, the relative part is empty and the file lands directly in dir.
    return dir + QLatin1Char('/') + getExportRelativePath(nth, dir + QLatin1Char('/'), key)
           + recordStartTimeText(key.second, kRecordSecondPattern) + QLatin1String(kExportFileSuffix);
}

std::vector<QString> getExportFilePaths(const QString& dir, int nth, const MergeDevRecordFileInfoMap& encMap,
                                        const MergeDevRecordFileInfoMap& plainMap)
{
    std::vector<QString> paths;
    paths.reserve(encMap.size() + plainMap.size());
    std::set<QString> taken;
    // Keyed by the unnumbered path, so a third clash carries on from the last number tried instead
    // of starting again at 2.
    std::map<QString, int> nextNumber; // per shared path, where the search for a free number goes on
    const QLatin1String suffix(kExportFileSuffix);
    for (const MergeDevRecordFileInfoMap* map : {&encMap, &plainMap}) {
        for (const auto& entry : *map) {
            QString path = getExportFilePath(dir, nth, entry.first);
            // Example: an encrypted and a plain recording of one second both give "<name>.mp4".
            // The second finds it taken, strips ".mp4" and becomes "<name> (2).mp4". A third
            // becomes "<name> (3).mp4".
            if (taken.count(path) != 0) {
                const QString stem = path.left(path.size() - suffix.size());
                // emplace keeps an existing counter; 2 is only the starting value for a path's
                // first clash.
                int& number = nextNumber.emplace(path, 2).first->second;
                QString numbered;
                do {
                    numbered = stem + QStringLiteral(" (%1)").arg(number++) + suffix;
                } while (taken.count(numbered) != 0);
                path = numbered;
            }
            taken.insert(path);
            paths.push_back(path);
        }
    }
    return paths;
}

bool ensureDirExists(QString path)
{
    // Returns false for an empty path without touching the disk.
    if (path.isEmpty())
        return false;
    if (QDir(path).exists())
        return true;
    return QDir().mkpath(path);
}
