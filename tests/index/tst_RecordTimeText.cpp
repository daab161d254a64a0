/*
 * Tests for the text that names recordings and export folders. Each start time in milliseconds is
 * cut to whole seconds and printed in the local zone with one of three patterns: date, hour or
 * second. initTestCase sets the zone before any other test runs, so every expected string assumes
 * UTC+8; sameTextAsQtLocalTime changes it for a while and puts it back. The map-based tests
 * collect dates, hours and recording names from MergeDevRecordFileInfoMap into sets. The path
 * tests build export folders under a temporary directory and check what was created on disk.
 */
#include "common/LogCapture.h"
#include "export/RecordTimeText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

namespace {

// 2023-08-10 15:43:35 in UTC+8, the zone the test fixes.
const int64_t kStart = 1691653415000;

// Builds one map entry per start, keyed by {devId, start}, each ending one second later. A
// repeated start gives a single entry.
MergeDevRecordFileInfoMap recordings(int64_t devId, const std::vector<int64_t>& starts)
{
    MergeDevRecordFileInfoMap map;
    for (int64_t start : starts)
        map[{devId, start}].endTime = start + 1000;
    return map;
}

// Lists every file and folder below path, hidden ones included, at any depth. An empty list proves
// a call created nothing.
QStringList entriesUnder(const QString& path)
{
    QStringList out;
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

} // namespace

class tst_RecordTimeText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startTimeText_data();
    void startTimeText();
    void secondsFromStart_data();
    void secondsFromStart();
    void digitsStayAsciiInAnyLocale();
    void sameTextAsQtLocalTime_data();
    void sameTextAsQtLocalTime();
    void dates();
    void hours();
    void recordingsOfAnHour();
    void relativePath_data();
    void relativePath();
    void outputPathKeepsDoubledSeparator();
    void ensureDirExistsCases();
};

void tst_RecordTimeText::initTestCase()
{
    // POSIX form: needs no zone database. UTC+8 without daylight saving.
    qputenv("TZ", "CST-8");
    // The C library reads TZ again only when tzset runs, so local-time conversions keep the old
    // zone without it.
    tzset();
}

// Each row gives one start time and the expected text for all three patterns. For example, kStart
// + 123 loses its 123 ms and prints as 15_43_35.
void tst_RecordTimeText::startTimeText_data()
{
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("hour");
    QTest::addColumn<QString>("second");

    QTest::newRow("example") << qint64(kStart + 123) << "2023_08_10"
                             << "2023_08_10 15"
                             << "2023_08_10 15_43_35";
    QTest::newRow("milliseconds cut") << qint64(kStart + 999) << "2023_08_10"
                                      << "2023_08_10 15"
                                      << "2023_08_10 15_43_35";
    QTest::newRow("next second") << qint64(kStart + 1000) << "2023_08_10"
                                 << "2023_08_10 15"
                                 << "2023_08_10 15_43_36";
    // 1691596800 s is 56615 s (15:43:35) before kStart, so it falls at 00:00 local time on the
    // same day.
    QTest::newRow("local midnight") << qint64(1691596800000) << "2023_08_10"
                                    << "2023_08_10 00"
                                    << "2023_08_10 00_00_00";
    // 2147483647 s is 03:14:07 UTC, which reads as 11:14:07 at UTC+8.
    QTest::newRow("last second of 32 bits") << qint64(2147483647000) << "2038_01_19"
                                            << "2038_01_19 11"
                                            << "2038_01_19 11_14_07";
    // Seconds that do not fit a signed 32-bit value come out as second zero, which is 08:00 on the
    // first day at UTC+8.
    QTest::newRow("seconds beyond 2147483647") << qint64(2147483648000) << "1970_01_01"
                                               << "1970_01_01 08"
                                               << "1970_01_01 08_00_00";
    QTest::newRow("far beyond") << qint64(9223372036854775807LL) << "1970_01_01"
                                << "1970_01_01 08"
                                << "1970_01_01 08_00_00";
    // "999" loses all three characters and leaves nothing, so it counts as zero seconds.
    QTest::newRow("under a second") << qint64(999) << "1970_01_01"
                                    << "1970_01_01 08"
                                    << "1970_01_01 08_00_00";
    // A text of fewer than three characters is read whole, as seconds.
    QTest::newRow("two digits") << qint64(12) << "1970_01_01"
                                << "1970_01_01 08"
                                << "1970_01_01 08_00_12";
}

// Checks all three patterns for the same start time, so one row covers the date, hour and second
// texts together.
void tst_RecordTimeText::startTimeText()
{
    QFETCH(qint64, startMs);
    QFETCH(QString, date);
    QFETCH(QString, hour);
    QFETCH(QString, second);
    QCOMPARE(recordStartTimeText(startMs, kRecordDatePattern), date);
    QCOMPARE(recordStartTimeText(startMs, kRecordHourPattern), hour);
    QCOMPARE(recordStartTimeText(startMs, kRecordSecondPattern), second);
}

// The daylight-saving rows start twelve hours before the UTC midnight of the switch day, so the
// 24-hour sweep covers the switch hour.
void tst_RecordTimeText::sameTextAsQtLocalTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("fromSeconds");
    QTest::newRow("UTC+8") << QByteArray("CST-8") << qint64(1691596800);
    // Central Europe around both daylight-saving switches of 2023.
    QTest::newRow("spring forward") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << qint64(1679788800 - 43200);
    QTest::newRow("fall back") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << qint64(1698537600 - 43200);
    QTest::newRow("UTC") << QByteArray("UTC0") << qint64(86400 * 365);
}

// The fast path of the three patterns must say what QDateTime says.
void tst_RecordTimeText::sameTextAsQtLocalTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, fromSeconds);
    // QCOMPARE returns from the function on failure, so a destructor is the only way to put UTC+8
    // back for the later tests on every path.
    struct RestoreZone
    {
        ~RestoreZone()
        {
            qputenv("TZ", "CST-8");
            tzset();
        }
    } restore;
    qputenv("TZ", zone);
    tzset();
    // A step of 397 s divides neither 60 nor 3600, so the roughly 218 samples of each day land on
    // varied minutes and seconds.
    for (qint64 s = fromSeconds; s < fromSeconds + 86400; s += 397) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(s, Qt::LocalTime);
        // The extra 5 ms must be dropped. QLocale::c() keeps the expected digits ASCII whatever
        // the system locale is.
        for (const char* pattern : {kRecordDatePattern, kRecordHourPattern, kRecordSecondPattern})
            QCOMPARE(recordStartTimeText(s * 1000 + 5, pattern), QLocale::c().toString(local, QString(pattern)));
    }
}

// The rows show that milliseconds become seconds by dropping the last three characters of the
// decimal text. Values outside the 32-bit range give 0.
void tst_RecordTimeText::secondsFromStart_data()
{
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<uint>("seconds");
    QTest::newRow("cut") << qint64(1999) << 1u;
    // 2147483647999 cut to "2147483647" is the largest value that still fits.
    QTest::newRow("max") << qint64(2147483647999) << 2147483647u;
    QTest::newRow("too large") << qint64(2147483648000) << 0u;
    // -5000 cut to "-5" gives -5, which reads as 4294967291 once it is unsigned.
    QTest::newRow("negative") << qint64(-5000) << 4294967291u; // "-5", taken as unsigned
    QTest::newRow("negative short") << qint64(-50) << 0u;      // "-50" loses all three characters
    QTest::newRow("negative two characters") << qint64(-5) << 4294967291u;
    // -2147483648 still fits, and as an unsigned value it is 2147483648.
    QTest::newRow("int32 min") << qint64(-2147483648000) << 2147483648u;
    QTest::newRow("below int32 min") << qint64(-2147483649000) << 0u;
    QTest::newRow("int64 min") << qint64(std::numeric_limits<qint64>::min()) << 0u;
}

void tst_RecordTimeText::secondsFromStart()
{
    QFETCH(qint64, startMs);
    QFETCH(uint, seconds);
    // The cast to uint makes the comparison unsigned whatever type recordStartSeconds returns.
    QCOMPARE(uint(recordStartSeconds(startMs)), seconds);
}

void tst_RecordTimeText::digitsStayAsciiInAnyLocale()
{
    // CTest starts this program with an Arabic locale, whose digits are not ASCII.
    if (QLocale::system().zeroDigit() == QLatin1Char('0'))
        QSKIP("The system locale uses ASCII digits here");
    // Reached only under a locale with non-ASCII digits. The text must still use ASCII digits.
    QCOMPARE(recordStartTimeText(kStart, kRecordSecondPattern), QString("2023_08_10 15_43_35"));
}

// Both maps feed one set, so a date found in both appears once. kStart + 1 h is still 2023_08_10,
// and the device-7 entry is kept out of the "100023" results.
void tst_RecordTimeText::dates()
{
    MergeDevRecordFileInfoMap enc = recordings(100023, {kStart, kStart + 3600000, kStart + 86400000});
    enc[{7, kStart + 2 * 86400000}].endTime = 1; // another device
    const MergeDevRecordFileInfoMap plain = recordings(100023, {kStart + 500, kStart + 3 * 86400000});

    std::set<std::string> out;
    getDateFromMergeFileInfo(enc, "100023", out);
    getDateFromMergeFileInfo(plain, "100023", out);
    QCOMPARE(out, std::set<std::string>({"2023_08_10", "2023_08_11", "2023_08_13"}));

    std::set<std::string> leadingZero;
    // The device is matched by the exact text it prints as, so "007" finds nothing.
    getDateFromMergeFileInfo(enc, "007", leadingZero); // the device's folder name, not its number
    QVERIFY(leadingZero.empty());
    getDateFromMergeFileInfo(enc, "7", leadingZero);
    QCOMPARE(leadingZero, std::set<std::string>({"2023_08_12"}));
}

// Keeps the hours whose date text matches. One debug line is logged per entry, in key order, and
// that includes the entry from the next day, which is left out of the result.
void tst_RecordTimeText::hours()
{
    // The device is not looked at: the map holds one device's recordings.
    const MergeDevRecordFileInfoMap map = recordings(1, {kStart, kStart + 60000, kStart + 3600000, kStart + 86400000});
    LogCapture log;
    std::set<std::string> out;
    // kStart and kStart + 1 min share hour 15, kStart + 1 h is hour 16, and kStart + 1 day is
    // excluded.
    getDateTimeFromMergeFileInfo(map, "2023_08_10", out);
    QCOMPARE(out, std::set<std::string>({"2023_08_10 15", "2023_08_10 16"}));
    QCOMPARE(log.texts(), QStringList({
                              "getDateTimeFromMergeFileInfo: strDate=2023_08_10!\n",
                              "getDateTimeFromMergeFileInfo: strDate=2023_08_10!\n",
                              "getDateTimeFromMergeFileInfo: strDate=2023_08_10!\n",
                              "getDateTimeFromMergeFileInfo: strDate=2023_08_11!\n",
                          }));
}

// kStart + 60000 gives 15_44_35. The kStart + 1 h entry is logged but not kept, because its hour
// is 16.
void tst_RecordTimeText::recordingsOfAnHour()
{
    // An encrypted and a plain recording in the same second share one name.
    const MergeDevRecordFileInfoMap enc = recordings(1, {kStart, kStart + 60000, kStart + 3600000});
    const MergeDevRecordFileInfoMap plain = recordings(1, {kStart + 400});
    LogCapture log;
    std::set<std::string> out;
    getRecordFileFromMergeFileInfo(enc, "2023_08_10 15", out);
    getRecordFileFromMergeFileInfo(plain, "2023_08_10 15", out);
    QCOMPARE(out, std::set<std::string>({"2023_08_10 15_43_35", "2023_08_10 15_44_35"}));
    // Three entries fall in hour 15: two from enc and one from plain.
    QCOMPARE(log.count("getRecordFileFromMergeFileInfo: strDateTimeTmp=2023_08_10 15!\n", QtDebugMsg), 3);
    QCOMPARE(log.count("getRecordFileFromMergeFileInfo: strDateTimeTmp=2023_08_10 16!\n", QtDebugMsg), 1);
}

// nth picks the depth: 1 starts at the device folder, 2 at the date, 3 at the hour. 4 and any
// value outside 1 to 3 give an empty path.
void tst_RecordTimeText::relativePath_data()
{
    QTest::addColumn<int>("nth");
    QTest::addColumn<QString>("relative");
    QTest::newRow("devices") << 1 << "100023/2023_08_10/2023_08_10 15/";
    QTest::newRow("dates") << 2 << "2023_08_10/2023_08_10 15/";
    QTest::newRow("hours") << 3 << "2023_08_10 15/";
    QTest::newRow("recordings") << 4 << "";
    QTest::newRow("disks") << 0 << "";
    QTest::newRow("beyond") << 5 << "";
    QTest::newRow("negative") << -1 << "";
}

// A non-empty result must exist as a folder under base. An empty one must leave base untouched.
void tst_RecordTimeText::relativePath()
{
    QFETCH(int, nth);
    QFETCH(QString, relative);
    QTemporaryDir dir;
    const QString base = dir.path() + "/";
    QCOMPARE(getExportRelativePath(nth, base, {100023, kStart + 123}), relative);
    if (relative.isEmpty()) {
        QCOMPARE(entriesUnder(dir.path()), QStringList());
    } else {
        QVERIFY(QFileInfo(base + relative).isDir());
        // A second call finds the folder there.
        QCOMPARE(getExportRelativePath(nth, base, {100023, kStart + 123}), relative);
    }
}

// The returned string keeps "//" when base already ends in "/", while the file system folds it
// into one separator, as the isDir check shows.
void tst_RecordTimeText::outputPathKeepsDoubledSeparator()
{
    QTemporaryDir dir;
    const QString chosen = dir.path() + "/"; // a folder chosen at the root of a volume ends in "/"
    QCOMPARE(getExportFilePath(chosen, 1, {100023, kStart + 123}),
             dir.path() + "//100023/2023_08_10/2023_08_10 15/2023_08_10 15_43_35.mp4");
    QVERIFY(QFileInfo(dir.path() + "/100023/2023_08_10/2023_08_10 15").isDir());
    // With nth 4 the file sits directly in base, and "/" is added because base has no trailing
    // one.
    QCOMPARE(getExportFilePath(dir.path(), 4, {100023, kStart}), dir.path() + "/2023_08_10 15_43_35.mp4");
    // A negative device id is printed with its sign, and at level 3 it does not appear at all.
    QCOMPARE(getExportFilePath(dir.path(), 3, {-4, kStart}), dir.path() + "/2023_08_10 15/2023_08_10 15_43_35.mp4");
    QCOMPARE(getExportRelativePath(1, dir.path() + "/", {-4, kStart}), QString("-4/2023_08_10/2023_08_10 15/"));
}

// Returns true for an existing folder and creates missing parents. It returns false where a file
// stands, under a file, and for an empty path.
void tst_RecordTimeText::ensureDirExistsCases()
{
    QTemporaryDir dir;
    QVERIFY(ensureDirExists(dir.path()));
    QVERIFY(ensureDirExists(dir.path() + "/a/b/c"));
    QVERIFY(QFileInfo(dir.path() + "/a/b/c").isDir());

    QFile file(dir.path() + "/plain");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!ensureDirExists(dir.path() + "/plain"));
    QVERIFY(!ensureDirExists(dir.path() + "/plain/under"));
    QVERIFY(!ensureDirExists(QString()));

    // A relative path counts from the working directory.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const bool made = ensureDirExists("rel/sub");
    // The working directory is restored before QVERIFY(made), so a failure cannot return early and
    // leave it changed.
    QDir::setCurrent(previous);
    QVERIFY(made);
    QVERIFY(QFileInfo(dir.path() + "/rel/sub").isDir());
}

// No application object is created, since these tests need neither an event loop nor signals.
QTEST_APPLESS_MAIN(tst_RecordTimeText)
#include "tst_RecordTimeText.moc"
