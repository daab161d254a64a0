// What a press of Export stands for, and what its pieces weigh: the depth to
// recordings table and the size count, without any window.
#include "common/LogCapture.h"
#include "common/TimeZoneGuard.h"
#include "export/RecordSelection.h"
#include "export/RecordTimeText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The account folder name, joined under the record root as root/kUser in the disk tests.
const std::string kUser = "1234567890";

// Starts (UTC) of the recordings.
const qint64 k0810_1500 = 1691679600000LL;
// 5000 ms after k0810_1500: the same hour, a different second.
const qint64 k0810_1500_05 = 1691679605000LL;
// 3600000 ms after k0810_1500: the next hour of the same date.
const qint64 k0810_1600 = 1691683200000LL;
// 29400000 ms (8 h 10 min) after k0810_1600, which carries 16:00 past midnight onto the next date.
const qint64 k0811_0010 = 1691712600000LL;
// 02:30 summer time and, an hour later, 02:30 winter time in Berlin.
const qint64 k1029_0230_summer = 1698539400000LL;
// Exactly 3600000 ms after k1029_0230_summer; in Europe/Berlin both give the same local time text,
// so a name cannot tell them apart.
const qint64 k1029_0230_winter = 1698543000000LL;

// Builds a one-piece recording whose endTime is 2000 after start; its only piece is keyed by start
// and carries path, which sumPieceSizes measures in the size tests.
MergeDevRecordFileInfo recordingAt(qint64 start, const std::string& path = std::string())
{
    MergeDevRecordFileInfo recording;
    recording.endTime = start + 2000;
    recording.recordFileInfoMap[start] = RecordFileInfo{2000, path};
    return recording;
}

// "device@yyyy_MM_dd hh_mm_ss" for every recording of map, in key order.
QStringList keysText(const MergeDevRecordFileInfoMap& map)
{
    // Map keys are (device number, start) pairs, so the list comes sorted by device number and
    // then start: device 555 is listed before 100023.
    QStringList keys;
    for (const auto& entry : map)
        keys << QString::number(qlonglong(entry.first.first)) + '@'
                    + recordStartTimeText(entry.first.second, kRecordSecondPattern);
    return keys;
}

// "e:" or "p:" + keysText's form, for recordings of both maps.
QString recordingText(const ExportedRecordingSet::value_type& recording)
{
    // recording.first is true for the encrypted map, as writtenBut and the tests fill it.
    return QString(recording.first ? "e:" : "p:") + QString::number(qlonglong(recording.second.first)) + '@'
           + recordStartTimeText(recording.second.second, kRecordSecondPattern);
}

// Every recording of both maps but those named in failed, as a run that
// wrote all others reports them.
ExportedRecordingSet writtenBut(const MergeDevRecordFileInfoMap& enc, const MergeDevRecordFileInfoMap& plain,
                                const QStringList& failed)
{
    // Each entry pairs "from the encrypted map" with the map key; failed names are matched in
    // recordingText's form.
    ExportedRecordingSet done;
    for (const MergeDevRecordFileInfoMap* map : {&enc, &plain})
        for (const auto& entry : *map)
            if (!failed.contains(recordingText({map == &enc, entry.first})))
                done.insert({map == &enc, entry.first});
    return done;
}

// Duplicate names collapse, since selectExportRecordings takes them as a std::set.
std::set<std::string> nameSet(const QStringList& names)
{
    std::set<std::string> out;
    for (const QString& name : names)
        out.insert(name.toStdString());
    return out;
}

bool writeFile(const QString& path, int size)
{
    // Parent folders are made first; the result is true only if every one of size bytes is
    // written, and size 0 gives an empty file.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(QByteArray(size, 'x')) == size;
}

int openDescriptors()
{
    // A folder's descriptor shows as a link to a folder.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed so that descriptors whose link target is no file, such as pipes or
    // sockets, are counted too.
    return int(fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace

// Drives the free functions that pick recordings for an export, count its items, sum piece sizes
// and find same-name outputs, without any window.
class tst_RecordSelection : public QObject
{
    Q_OBJECT

private slots:
    void fromOpenDevice_data();
    void fromOpenDevice();
    void devicesFromDisk();
    void deviceItems_data();
    void deviceItems();
    void openDeviceItems_data();
    void openDeviceItems();
    void pieceSizes_data();
    void pieceSizes();
    void pieceSizesWithoutDescriptors();
    void pieceSizesCloseEveryFolder();
    void sameNameFiles();
};

void tst_RecordSelection::fromOpenDevice_data()
{
    QTest::addColumn<int>("nth");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QStringList>("enc");
    QTest::addColumn<QStringList>("plain");

    // nth is the tick depth: 2 names dates, 3 hours and 4 seconds. Here the date takes both 100023
    // recordings in the encrypted map and the 15:00:05 one in the plain map, but not the plain
    // recording of the next date or any recording of device 7.
    QTest::newRow("one date") << 2 << QStringList{"2023_08_10"} << "100023"
                              << QStringList{"100023@2023_08_10 15_00_00", "100023@2023_08_10 16_00_00"}
                              << QStringList{"100023@2023_08_10 15_00_05"};
    QTest::newRow("two dates") << 2 << QStringList{"2023_08_10", "2023_08_11"} << "100023"
                               << QStringList{"100023@2023_08_10 15_00_00", "100023@2023_08_10 16_00_00"}
                               << QStringList{"100023@2023_08_10 15_00_05", "100023@2023_08_11 00_10_00"};
    QTest::newRow("one hour") << 3 << QStringList{"2023_08_10 15"} << "100023"
                              << QStringList{"100023@2023_08_10 15_00_00"} << QStringList{"100023@2023_08_10 15_00_05"};
    // Only the plain map holds the 15:00:05 recording, so the encrypted output stays empty.
    QTest::newRow("one recording") << 4 << QStringList{"2023_08_10 15_00_05"} << "100023" << QStringList()
                                   << QStringList{"100023@2023_08_10 15_00_05"};
    // Device 7 has an encrypted and a plain recording at k0810_1500, and both are taken, each into
    // its own map.
    QTest::newRow("an encrypted and a plain one of the same second")
        << 4 << QStringList{"2023_08_10 15_00_00"} << "7" << QStringList{"7@2023_08_10 15_00_00"}
        << QStringList{"7@2023_08_10 15_00_00"};
    // A date-shaped name matches no hour at depth 3, so nothing is taken.
    QTest::newRow("a date at the hour level")
        << 3 << QStringList{"2023_08_10"} << "100023" << QStringList() << QStringList();
    QTest::newRow("nothing named") << 2 << QStringList() << "100023" << QStringList() << QStringList();
    // A device text with no number, or a device without recordings in the maps, selects nothing.
    QTest::newRow("device text no number") << 2 << QStringList{"2023_08_10"} << "dev" << QStringList() << QStringList();
    QTest::newRow("device not open") << 2 << QStringList{"2023_08_10"} << "100024" << QStringList() << QStringList();
    // Depth 0 and depth 5 fall outside 2 to 4 and give empty maps.
    QTest::newRow("disk page") << 0 << QStringList{"2023_08_10"} << "100023" << QStringList() << QStringList();
    QTest::newRow("past the last depth") << 5 << QStringList{"2023_08_10 15_00_00"} << "100023" << QStringList()
                                         << QStringList();
}

// Depths 2 to 4 take from the open device's maps and never read the disk.
void tst_RecordSelection::fromOpenDevice()
{
    QFETCH(int, nth);
    QFETCH(QStringList, names);
    QFETCH(QString, device);
    QFETCH(QStringList, enc);
    QFETCH(QStringList, plain);

    MergeDevRecordFileInfoMap curEnc;
    MergeDevRecordFileInfoMap curPlain;
    curEnc[{100023, k0810_1500}] = recordingAt(k0810_1500);
    curEnc[{100023, k0810_1600}] = recordingAt(k0810_1600);
    curEnc[{7, k0810_1500}] = recordingAt(k0810_1500);
    curPlain[{100023, k0810_1500_05}] = recordingAt(k0810_1500_05);
    curPlain[{100023, k0811_0010}] = recordingAt(k0811_0010);
    curPlain[{7, k0810_1500}] = recordingAt(k0810_1500);

    // What an earlier press left goes.
    MergeDevRecordFileInfoMap encOut;
    MergeDevRecordFileInfoMap plainOut;
    // Stale entries under device 1 must be gone afterwards; no expected list has them.
    encOut[{1, 1000}] = recordingAt(1000);
    plainOut[{1, 1000}] = recordingAt(1000);
    // The root does not exist, so every result must come from curEnc and curPlain alone.
    selectExportRecordings(nth, nameSet(names), "/no/such/root", kUser, device.toStdString(), curEnc, curPlain, encOut,
                           plainOut);
    QCOMPARE(keysText(encOut), enc);
    QCOMPARE(keysText(plainOut), plain);
    // The copies keep their pieces.
    for (const auto& entry : encOut)
        QCOMPARE(entry.second.recordFileInfoMap.size(), size_t(1));
}

// Depth 1 reads each named device from the disk afresh, whatever the open
// device's maps hold.
void tst_RecordSelection::devicesFromDisk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Pieces lie at root/account/device/yyyyMMdd/start-2000-allday.mp4, and a ".enc" suffix puts
    // the recording into the encrypted map.
    const QString root = dir.path() + "/corvenix/record";
    const QString account = root + '/' + QString::fromStdString(kUser);
    QVERIFY(writeFile(QStringLiteral("%1/100023/20230810/%2-2000-allday.mp4.enc").arg(account).arg(k0810_1500), 4));
    QVERIFY(writeFile(QStringLiteral("%1/100023/20230810/%2-2000-allday.mp4").arg(account).arg(k0810_1600), 4));
    QVERIFY(writeFile(QStringLiteral("%1/100023/20230811/%2-2000-allday.mp4").arg(account).arg(k0811_0010), 4));
    QVERIFY(writeFile(QStringLiteral("%1/555/20230810/%2-2000-allday.mp4").arg(account).arg(k0810_1500), 4));

    MergeDevRecordFileInfoMap curEnc;
    // This recording at start 1000 is on no disk, and its absence from the results shows that
    // depth 1 ignores the open device's maps.
    curEnc[{100023, 1000}] = recordingAt(1000);
    const MergeDevRecordFileInfoMap curPlain = curEnc;
    MergeDevRecordFileInfoMap encOut;
    MergeDevRecordFileInfoMap plainOut;
    // 555 is the open device, but only 100023 is named, so 555's piece is not taken.
    selectExportRecordings(1, {"100023"}, root.toStdString(), kUser, "555", curEnc, curPlain, encOut, plainOut);
    QCOMPARE(keysText(encOut), QStringList{"100023@2023_08_10 15_00_00"});
    QCOMPARE(keysText(plainOut), QStringList({"100023@2023_08_10 16_00_00", "100023@2023_08_11 00_10_00"}));

    // The same output maps are reused; their earlier contents are replaced, and 555's recording
    // now sorts first by device number.
    selectExportRecordings(1, {"100023", "555"}, root.toStdString(), kUser, std::string(), curEnc, curPlain, encOut,
                           plainOut);
    QCOMPARE(keysText(encOut), QStringList{"100023@2023_08_10 15_00_00"});
    QCOMPARE(keysText(plainOut),
             QStringList({"555@2023_08_10 15_00_00", "100023@2023_08_10 16_00_00", "100023@2023_08_11 00_10_00"}));

    // 100024 has no folder, so both maps end empty, which also clears what the previous call left.
    selectExportRecordings(1, {"100024"}, root.toStdString(), kUser, std::string(), curEnc, curPlain, encOut, plainOut);
    QVERIFY(encOut.empty());
    QVERIFY(plainOut.empty());
}

void tst_RecordSelection::deviceItems_data()
{
    // Pieces as "device/date/start" (".enc" appended: encrypted); folders are
    // date folders made without a piece in them.
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("exported"); // what the maps hold, as the run writes it
    QTest::addColumn<QStringList>("failed");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("written");
    QTest::addColumn<QStringList>("leftOut"); // pieces ("device/date/start") whose recording no file is written for
    const QString at1500 = QString::number(k0810_1500);
    const QString at1600 = QString::number(k0810_1600);
    const QStringList none;

    // "5" and "05" both read as device 5; their starts differ, so both recordings are kept, and
    // each folder is one item.
    QTest::newRow("5 and 05") << QStringList{"5/20230810/" + at1500, "05/20230810/" + at1600} << none
                              << QStringList{"5", "05"}
                              << QStringList{"p:5@2023_08_10 15_00_00", "p:5@2023_08_10 16_00_00"} << none << 2 << 2
                              << none;
    // One recording per item, so its failure leaves its item uncounted: 1 of 2.
    QTest::newRow("5 and 05, one failed")
        << QStringList{"5/20230810/" + at1500, "05/20230810/" + at1600} << none << QStringList{"5", "05"}
        << QStringList{"p:5@2023_08_10 15_00_00", "p:5@2023_08_10 16_00_00"} << QStringList{"p:5@2023_08_10 16_00_00"}
        << 2 << 1 << none;
    // Names without digits read as device 0; cam's encrypted and "-"'s plain recording share a
    // start but sit in different maps, so none clash.
    QTest::newRow("names that are no number")
        << QStringList{"cam/20230810/" + at1500 + ".enc", "dog/20230810/" + at1600, "-/20230811/" + at1500} << none
        << QStringList{"cam", "dog", "-"}
        << QStringList{"e:0@2023_08_10 15_00_00", "p:0@2023_08_10 15_00_00", "p:0@2023_08_10 16_00_00"} << none << 3
        << 3 << none;
    QTest::newRow("names that are no number, one failed")
        << QStringList{"cam/20230810/" + at1500 + ".enc", "dog/20230810/" + at1600} << none << QStringList{"cam", "dog"}
        << QStringList{"e:0@2023_08_10 15_00_00", "p:0@2023_08_10 16_00_00"} << QStringList{"e:0@2023_08_10 15_00_00"}
        << 2 << 1 << none;
    // 555 holds only date folders with a non-piece file; it still makes an item, and that item
    // counts as written although it writes nothing.
    QTest::newRow("a device with date folders but no pieces")
        << QStringList{"100023/20230810/" + at1500} << QStringList{"555/20230810", "555/20230811"}
        << QStringList{"100023", "555"} << QStringList{"p:100023@2023_08_10 15_00_00"} << none << 2 << 2 << none;
    // Two hundred folders that all read as device 7: "7", "07", "007" ...
    QStringList sevens;
    QStringList sevenPieces;
    QStringList sevenKeys;
    // Folder i is i zeros followed by 7, all reading as device 7; starts one minute apart keep the
    // 200 keys distinct.
    for (int i = 0; i < 200; ++i) {
        const qint64 start = k0810_1500 + qint64(i) * 60000;
        sevens << QString(i, '0') + '7';
        sevenPieces << sevens.last() + "/20230810/" + QString::number(start);
        sevenKeys << "p:7@" + recordStartTimeText(start, kRecordSecondPattern);
    }
    // Failing one recording out of 200 leaves 199 items written.
    QTest::newRow("200 names of one number")
        << sevenPieces << none << sevens << sevenKeys << QStringList{sevenKeys.at(150)} << 200 << 199 << none;
    // Both read as device 5 at one start: the first in name order is
    // exported; the other folder's recording is not, and is counted and
    // logged as left out.
    QTest::newRow("5 and 05 at one start")
        << QStringList{"05/20230810/" + at1500, "5/20230811/" + at1500} << none << QStringList{"05", "5"}
        << QStringList{"p:5@2023_08_10 15_00_00"} << none << 2 << 1 << QStringList{"5/20230811/" + at1500};
    // cam and dog both have an encrypted recording at k0810_1500: cam's is kept and dog's is left
    // out, while dog's plain 16:00 recording still goes in.
    QTest::newRow("names that are no number at one start")
        << QStringList{"cam/20230810/" + at1500 + ".enc", "dog/20230810/" + at1500 + ".enc", "dog/20230810/" + at1600}
        << none << QStringList{"cam", "dog"} << QStringList{"e:0@2023_08_10 15_00_00", "p:0@2023_08_10 16_00_00"}
        << none << 2 << 1 << QStringList{"dog/20230810/" + at1500 + ".enc"};
    // An encrypted and a plain recording of one key go into two maps.
    QTest::newRow("5 and 05 at one start, one encrypted")
        << QStringList{"05/20230810/" + at1500 + ".enc", "5/20230810/" + at1500} << none << QStringList{"05", "5"}
        << QStringList{"e:5@2023_08_10 15_00_00", "p:5@2023_08_10 15_00_00"} << none << 2 << 2 << none;
}

// Depth 1: each ticked device folder is an item of its own, by its name.
void tst_RecordSelection::deviceItems()
{
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, names);
    QFETCH(QStringList, exported);
    QFETCH(QStringList, failed);
    QFETCH(int, count);
    QFETCH(int, written);
    QFETCH(QStringList, leftOut);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + "/corvenix/record";
    const QString account = root + '/' + QString::fromStdString(kUser);
    // Maps "dev/date/start[.enc]" to account/dev/date/start-2000-allday.mp4[.enc]; section 0 to 1
    // is "dev/date" and section 2 is the start without the suffix.
    const auto piecePath = [&](const QString& piece) {
        return QStringLiteral("%1/%2/%3-2000-allday.mp4%4")
            .arg(account, piece.section('/', 0, 1), piece.section('/', 2).remove(".enc"),
                 piece.endsWith(".enc") ? ".enc" : "");
    };
    for (const QString& piece : pieces)
        QVERIFY(writeFile(piecePath(piece), 4));
    for (const QString& folder : folders)
        QVERIFY(writeFile(account + '/' + folder + "/notes.txt", 4)); // no piece

    MergeDevRecordFileInfoMap encOut;
    MergeDevRecordFileInfoMap plainOut;
    LogCapture log;
    // The open device's maps are passed empty, since depth 1 reads the disk.
    const ExportItemList items = selectExportRecordings(1, nameSet(names), root.toStdString(), kUser, std::string(), {},
                                                        {}, encOut, plainOut);
    QStringList inMaps;
    for (const QString& key : keysText(encOut))
        inMaps << "e:" + key;
    for (const QString& key : keysText(plainOut))
        inMaps << "p:" + key;
    QCOMPARE(inMaps, exported);
    QCOMPARE(int(items.size()), count);
    // An item counts as exported only if every recording it stands for is in the given set.
    QCOMPARE(countExported(items, writtenBut(encOut, plainOut, failed)), written);

    // Each recording left out is counted, and logged with its folder and start.
    QCOMPARE(countLeftOut(items), leftOut.size());
    QStringList warnings;
    for (const LogCapture::Entry& entry : log.entries())
        if (entry.type == QtWarningMsg)
            warnings << entry.text;
    // Exactly one warning per left-out recording, in the order of leftOut.
    QCOMPARE(warnings.size(), leftOut.size());
    for (int i = 0; i < leftOut.size(); ++i) {
        const QString& piece = leftOut[i];
        const qint64 start = piece.section('/', 2).remove(".enc").toLongLong();
        // The warning names the folder as it is on disk (for example "5", not the device number),
        // the start in ms, its time text and the piece's full path; the text after the last ": "
        // is not checked.
        QVERIFY2(
            warnings[i].startsWith(QStringLiteral("selectExportRecordings: not exported: the %1 recording of "
                                                  "device folder %2 startTime=%3 (%4) piece=%5: ")
                                       .arg(piece.endsWith(".enc") ? "encrypted" : "plain", piece.section('/', 0, 0))
                                       .arg(start)
                                       .arg(recordStartTimeText(start, kRecordSecondPattern), piecePath(piece))),
            qPrintable(warnings[i]));
    }
}

void tst_RecordSelection::openDeviceItems_data()
{
    // Recordings of the open device 100023 as "e:start" or "p:start" (ms);
    // failed names some of them in that form.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("nth");
    QTest::addColumn<QStringList>("recordings");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("failed");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("written");
    const auto e = [](qint64 start) { return "e:" + QString::number(start); };
    const auto p = [](qint64 start) { return "p:" + QString::number(start); };
    const QStringList none;

    // In Berlin both starts give the same second's text, so one depth-4 name matches two
    // recordings, and each is its own item.
    QTest::newRow("one second of the repeated autumn hour")
        << QByteArray("Europe/Berlin") << 4 << QStringList{p(k1029_0230_summer), p(k1029_0230_winter)}
        << QStringList{"2023_10_29 02_30_00"} << none << 2 << 2;
    QTest::newRow("one second of the repeated autumn hour, one failed")
        << QByteArray("Europe/Berlin") << 4 << QStringList{p(k1029_0230_summer), p(k1029_0230_winter)}
        << QStringList{"2023_10_29 02_30_00"} << QStringList{p(k1029_0230_winter)} << 2 << 1;
    // In UTC the encrypted and the plain recording at k0810_1500 match the named second, while
    // 16:00 does not.
    QTest::newRow("an encrypted and a plain one of a second")
        << QByteArray("UTC") << 4 << QStringList{e(k0810_1500), p(k0810_1500), p(k0810_1600)}
        << QStringList{"2023_08_10 15_00_00"} << none << 2 << 2;
    // At depth 3 the repeated hour is a single item, even though its two recordings are in
    // different maps.
    QTest::newRow("the repeated autumn hour")
        << QByteArray("Europe/Berlin") << 3 << QStringList{p(k1029_0230_summer), e(k1029_0230_winter)}
        << QStringList{"2023_10_29 02"} << none << 1 << 1;
    // The 15 hour's item holds a failed encrypted recording next to a written plain one, so only
    // the 16 hour's item counts.
    QTest::newRow("two hours, one with a failed recording")
        << QByteArray("UTC") << 3 << QStringList{e(k0810_1500), p(k0810_1500_05), p(k0810_1600)}
        << QStringList{"2023_08_10 15", "2023_08_10 16"} << QStringList{e(k0810_1500)} << 2 << 1;
    // Each date is one item, however many recordings it holds: here 3 and 1.
    QTest::newRow("two dates") << QByteArray("UTC") << 2
                               << QStringList{e(k0810_1500), p(k0810_1500), p(k0810_1600), p(k0811_0010)}
                               << QStringList{"2023_08_10", "2023_08_11"} << none << 2 << 2;
}

// Depths 2 to 4: a date or hour is one item whatever it holds; at depth 4
// each recording is, since one ticked second can stand for several.
void tst_RecordSelection::openDeviceItems()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, nth);
    QFETCH(QStringList, recordings);
    QFETCH(QStringList, names);
    QFETCH(QStringList, failed);
    QFETCH(int, count);
    QFETCH(int, written);

    // The zone decides how starts turn into the time text that the names are matched against.
    const TimeZoneGuard guard(zone);
    MergeDevRecordFileInfoMap curEnc;
    MergeDevRecordFileInfoMap curPlain;
    for (const QString& recording : recordings) {
        // mid(2) drops the "e:" or "p:" prefix, leaving the start in ms.
        const qint64 start = recording.mid(2).toLongLong();
        (recording.startsWith("e:") ? curEnc : curPlain)[{100023, start}] = recordingAt(start);
    }
    MergeDevRecordFileInfoMap encOut;
    MergeDevRecordFileInfoMap plainOut;
    const ExportItemList items = selectExportRecordings(nth, nameSet(names), "/no/such/root", kUser, "100023", curEnc,
                                                        curPlain, encOut, plainOut);
    QCOMPARE(int(items.size()), count);
    // All written: the summary says what the dialogs said before the run.
    QCOMPARE(countExported(items, writtenBut(encOut, plainOut, {})), count);
    ExportedRecordingSet done;
    for (const MergeDevRecordFileInfoMap* map : {&encOut, &plainOut})
        for (const auto& entry : *map)
            if (!failed.contains((map == &encOut ? "e:" : "p:") + QString::number(entry.first.second)))
                done.insert({map == &encOut, entry.first});
    QCOMPARE(countExported(items, done), written);
}

void tst_RecordSelection::pieceSizes_data()
{
    // Pieces as "path=size" relative to a temporary folder: size -1 writes
    // nothing there, "dir" makes a folder, "link:target" a symbolic link.
    QTest::addColumn<QStringList>("encPieces");
    QTest::addColumn<QStringList>("plainPieces");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("nothing") << QStringList() << QStringList() << qint64(0);
    QTest::newRow("one folder") << QStringList{"a/1=10", "a/2=20"} << QStringList() << qint64(30);
    // Folders a, b, a, then c, a, with enc before plain: 10 + 20 + 5 + 1 + 2 = 38.
    QTest::newRow("folders in turn and again")
        << QStringList{"a/1=10", "b/2=20", "a/3=5"} << QStringList{"c/4=1", "a/5=2"} << qint64(38);
    // Size -1 writes no file, and z never exists, so only the 10 counts.
    QTest::newRow("missing piece counts nothing")
        << QStringList{"a/1=10", "a/2=-1"} << QStringList{"z/9=-1"} << qint64(10);
    // A folder at a piece's path adds nothing.
    QTest::newRow("folder at a piece's path") << QStringList{"a/1=10", "a/sub=dir"} << QStringList() << qint64(10);
    // The link is followed, so a/1's 10 bytes count twice: 20.
    QTest::newRow("link to a piece counts its target")
        << QStringList{"a/1=10", "b/l=link:a/1"} << QStringList() << qint64(20);
    QTest::newRow("dangling link") << QStringList{"a/l=link:a/none"} << QStringList() << qint64(0);
    // The "a/" path is the folder a itself and counts nothing; the 3-byte piece inside it counts.
    QTest::newRow("path ending in a slash") << QStringList{"a/=dir", "a/1=3"} << QStringList() << qint64(3);
    QTest::newRow("empty pieces") << QStringList{"a/1=0"} << QStringList{"a/2=0"} << qint64(0);
}

void tst_RecordSelection::pieceSizes()
{
    QFETCH(QStringList, encPieces);
    QFETCH(QStringList, plainPieces);
    QFETCH(qint64, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // maps[0] is the encrypted map and maps[1] the plain one.
    MergeDevRecordFileInfoMap maps[2];
    // Starts grow by 2000 across both maps, keeping keys distinct and in the listed order.
    qint64 start = k0810_1500;
    for (int kind = 0; kind < 2; ++kind) {
        for (const QString& piece : kind == 0 ? encPieces : plainPieces) {
            const QString relative = piece.section('=', 0, 0);
            const QString what = piece.section('=', 1);
            const QString path = dir.path() + '/' + relative;
            if (what == "dir") {
                QVERIFY(QDir().mkpath(path));
            } else if (what.startsWith("link:")) {
                QVERIFY(QDir().mkpath(QFileInfo(path).path()));
                // The link target is given relative to the temporary folder and made absolute
                // here.
                QVERIFY(QFile::link(dir.path() + '/' + what.mid(5), path));
            } else if (what.toInt() >= 0) {
                QVERIFY(writeFile(path, what.toInt()));
            }
            // One recording per piece, in the order given.
            maps[kind][{1, start}] = recordingAt(start, path.toStdString());
            start += 2000;
        }
    }
    QCOMPARE(qint64(sumPieceSizes(maps[0], maps[1])), expected);
}

// No descriptor left: every piece is measured by its full path instead.
void tst_RecordSelection::pieceSizesWithoutDescriptors()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MergeDevRecordFileInfoMap plain;
    qint64 expected = 0;
    // 40 pieces, each in its own folder, of sizes 1 to 40: expected 820.
    for (int i = 0; i < 40; ++i) {
        const QString path = QStringLiteral("%1/d%2/p").arg(dir.path()).arg(i);
        QVERIFY(writeFile(path, i + 1));
        expected += i + 1;
        plain[{1, k0810_1500 + i * 2000}] = recordingAt(k0810_1500 + i * 2000, path.toStdString());
    }
    // dup returns the lowest free descriptor number; every number below it is in use.
    const int lowest = ::dup(0);
    QVERIFY(lowest >= 0);
    ::close(lowest);
    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    // With the soft limit at that number, no new descriptor can be opened during the sum.
    low.rlim_cur = rlim_t(lowest);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const qint64 counted = sumPieceSizes({}, plain);
    // The limit is restored before any comparison, because a failing QCOMPARE returns at once and
    // would leave it low.
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    QCOMPARE(counted, expected);
}

// Each folder is let go when the next begins and the last one at the end.
void tst_RecordSelection::pieceSizesCloseEveryFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MergeDevRecordFileInfoMap enc;
    // 50 folders with one 1-byte piece each.
    for (int i = 0; i < 50; ++i) {
        const QString path = QStringLiteral("%1/d%2/p").arg(dir.path()).arg(i);
        QVERIFY(writeFile(path, 1));
        enc[{1, k0810_1500 + i * 2000}] = recordingAt(k0810_1500 + i * 2000, path.toStdString());
    }
    const int before = openDescriptors();
    QCOMPARE(qint64(sumPieceSizes(enc, {})), qint64(50));
    // An equal count afterwards shows that no folder descriptor was kept open.
    QCOMPARE(openDescriptors(), before);
}

// The replace question asks about the paths the run writes, numbered names
// included; a folder at an output path is no same-name file.
void tst_RecordSelection::sameNameFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MergeDevRecordFileInfoMap enc;
    MergeDevRecordFileInfoMap plain;
    enc[{100023, k0810_1500}] = recordingAt(k0810_1500);
    plain[{100023, k0810_1500}] = recordingAt(k0810_1500); // the same second: "... (2).mp4"
    plain[{100023, k0810_1600}] = recordingAt(k0810_1600);
    plain[{100023, k0811_0010}] = recordingAt(k0811_0010);
    const QString hour15 = dir.path() + "/2023_08_10/2023_08_10 15/";
    // An existing file at the numbered path counts as a same-name file.
    QVERIFY(writeFile(hour15 + "2023_08_10 15_00_00 (2).mp4", 1));
    // A zero-size file counts as well.
    QVERIFY(writeFile(dir.path() + "/2023_08_10/2023_08_10 16/2023_08_10 16_00_00.mp4", 0));
    // A folder at an output path is not reported.
    QVERIFY(QDir().mkpath(dir.path() + "/2023_08_11/2023_08_11 00/2023_08_11 00_10_00.mp4"));

    // The result holds the full paths of existing files that the run would write over.
    const std::set<std::string> found = findSameNameFiles("test", dir.path(), 2, enc, plain);
    const std::set<std::string> expected{
        (hour15 + "2023_08_10 15_00_00 (2).mp4").toStdString(),
        (dir.path() + "/2023_08_10/2023_08_10 16/2023_08_10 16_00_00.mp4").toStdString()};
    QVERIFY(found == expected);
    // The folders of every output were made on the way.
    QVERIFY(QFileInfo(hour15).isDir());
    // With no recordings there are no output paths, so nothing is found.
    QVERIFY(findSameNameFiles("test", dir.path(), 4, {}, {}).empty());
}

QTEST_APPLESS_MAIN(tst_RecordSelection)
#include "tst_RecordSelection.moc"
