/*
 * Tests groupRecordFileInfoMap, which folds one device's pieces (keyed by start time) into
 * recordings keyed by (device id, first piece start). It also tests getMergeDevRecordFileInfoMap,
 * which does the same for every device of an account under one given id. The data rows fix the
 * grouping rule. A piece joins the current recording when it starts at most 1000 after the
 * previous piece's end and ends at most 30000 after the recording's start. A recording ends where
 * its last piece ends. The other tests check that keys already in the output are left as they are,
 * and that ends near the int64 maximum saturate instead of wrapping.
 */
#include "export/RecordGrouping.h"

#include <QtTest>

#include <limits>
#include <vector>

namespace {

// Every row states its times as offsets from T, so the limits under test are differences and never
// absolute values.
const int64_t T = 1691653415000; // any start time

struct Piece
{
    int64_t start;
    int32_t length;
};

struct Recording
{
    int64_t start;
    int64_t endTime;
    std::vector<int64_t> pieceStarts;
};

// Each path encodes its start so grouping() can check that every piece kept its own info. emplace
// keeps the first entry when two pieces share a start.
RecordFileInfoMap makePieces(const std::vector<Piece>& pieces)
{
    RecordFileInfoMap map;
    for (const Piece& p : pieces) {
        RecordFileInfo info;
        info.length = p.length;
        info.filePath = "/card/" + std::to_string(p.start);
        map.emplace(p.start, info);
    }
    return map;
}

} // namespace

// Needed so addColumn and QFETCH can carry these vectors through QVariant.
Q_DECLARE_METATYPE(std::vector<Piece>)
Q_DECLARE_METATYPE(std::vector<Recording>)

class tst_RecordGrouping : public QObject
{
    Q_OBJECT

private slots:
    void grouping_data();
    void grouping();
    void regroupingAddsNothing();
    void existingEntryStays();
    void twoDevicesKeyedWithOneDevId();
    void hugeStartsDoNotOverflow();
};

void tst_RecordGrouping::grouping_data()
{
    QTest::addColumn<std::vector<Piece>>("pieces");
    QTest::addColumn<std::vector<Recording>>("recordings");

    QTest::newRow("empty") << std::vector<Piece>{} << std::vector<Recording>{};
    // Pieces end at T+10000, T+20000 and T+30000 with no gaps. The last end minus the group start
    // is exactly 30000, so all three form one recording.
    QTest::newRow("span exactly 30000 joins") << std::vector<Piece>{{T, 10000}, {T + 10000, 10000}, {T + 20000, 10000}}
                                              << std::vector<Recording>{{T, T + 30000, {T, T + 10000, T + 20000}}};
    // The fourth piece would end at T+40000, a span of 40000, so it starts a new recording even
    // though its gap is 0.
    QTest::newRow("fourth piece opens a second recording")
        << std::vector<Piece>{{T, 10000}, {T + 10000, 10000}, {T + 20000, 10000}, {T + 30000, 10000}}
        << std::vector<Recording>{{T, T + 30000, {T, T + 10000, T + 20000}}, {T + 30000, T + 40000, {T + 30000}}};
    // The second piece would end at T+30001, one past the span limit, so each piece becomes its
    // own recording.
    QTest::newRow("span 30001 splits") << std::vector<Piece>{{T, 10000}, {T + 10000, 20001}}
                                       << std::vector<Recording>{{T, T + 10000, {T}},
                                                                 {T + 10000, T + 30001, {T + 10000}}};
    // The first piece ends at T+10000 and the next starts at T+11000, a gap of exactly 1000, so
    // they join and the end is T+12000.
    QTest::newRow("gap exactly 1000 joins")
        << std::vector<Piece>{{T, 10000}, {T + 11000, 1000}} << std::vector<Recording>{{T, T + 12000, {T, T + 11000}}};
    QTest::newRow("gap 1001 splits") << std::vector<Piece>{{T, 10000}, {T + 11001, 1000}}
                                     << std::vector<Recording>{{T, T + 10000, {T}},
                                                               {T + 11001, T + 12001, {T + 11001}}};
    QTest::newRow("single long piece") << std::vector<Piece>{{T, 60000}} << std::vector<Recording>{{T, T + 60000, {T}}};
    // Joining would give a span of 61000 from the group start, so the short piece opens its own
    // recording despite a zero gap.
    QTest::newRow("long piece then short")
        << std::vector<Piece>{{T, 60000}, {T + 60000, 1000}}
        << std::vector<Recording>{{T, T + 60000, {T}}, {T + 60000, T + 61000, {T + 60000}}};
    QTest::newRow("overlap joins") << std::vector<Piece>{{T, 10000}, {T + 5000, 10000}}
                                   << std::vector<Recording>{{T, T + 15000, {T, T + 5000}}};
    // The end is that of the last piece, even when an earlier one reaches further.
    QTest::newRow("contained piece") << std::vector<Piece>{{T, 20000}, {T + 1000, 1000}}
                                     << std::vector<Recording>{{T, T + 2000, {T, T + 1000}}};
    // The gap is measured from the previous piece, the span from the group's start.
    QTest::newRow("chain of small gaps")
        << std::vector<Piece>{{T, 9000}, {T + 10000, 9000}, {T + 20000, 9000}, {T + 29500, 500}}
        << std::vector<Recording>{{T, T + 30000, {T, T + 10000, T + 20000, T + 29500}}};
}

void tst_RecordGrouping::grouping()
{
    QFETCH(std::vector<Piece>, pieces);
    QFETCH(std::vector<Recording>, recordings);

    MergeDevRecordFileInfoMap out;
    // 100023 is only the device id copied into every output key.
    groupRecordFileInfoMap(100023, makePieces(pieces), out);

    QCOMPARE(out.size(), recordings.size());
    // The walk relies on out iterating in ascending start order, matching the order of the
    // expected list.
    auto it = out.begin();
    for (const Recording& r : recordings) {
        QCOMPARE(it->first.first, int64_t(100023));
        QCOMPARE(it->first.second, r.start);
        QCOMPARE(it->second.endTime, r.endTime);
        std::vector<int64_t> starts;
        for (const auto& p : it->second.recordFileInfoMap) {
            starts.push_back(p.first);
            QCOMPARE(p.second.filePath, "/card/" + std::to_string(p.first));
        }
        QCOMPARE(starts, r.pieceStarts);
        ++it;
    }
}

void tst_RecordGrouping::regroupingAddsNothing()
{
    const RecordFileInfoMap pieces = makePieces({{T, 10000}, {T + 10000, 10000}, {T + 50000, 1000}});
    MergeDevRecordFileInfoMap out;
    groupRecordFileInfoMap(7, pieces, out);
    QCOMPARE(out.size(), size_t(2));
    // The second call over the same pieces finds every key already present, so it adds no
    // recording and no pieces to the existing ones.
    groupRecordFileInfoMap(7, pieces, out);
    QCOMPARE(out.size(), size_t(2));
    QCOMPARE(out.at({7, T}).recordFileInfoMap.size(), size_t(2));
    QCOMPARE(out.at({7, T + 50000}).recordFileInfoMap.size(), size_t(1));
}

void tst_RecordGrouping::existingEntryStays()
{
    MergeDevRecordFileInfoMap out;
    // A pre-existing entry with endTime 1 and no pieces: grouping must neither fill nor replace
    // it.
    out[{7, T}].endTime = 1;
    groupRecordFileInfoMap(7, makePieces({{T, 10000}}), out);
    QCOMPARE(out.size(), size_t(1));
    QCOMPARE(out.at({7, T}).endTime, int64_t(1));
    QVERIFY(out.at({7, T}).recordFileInfoMap.empty());
}

void tst_RecordGrouping::twoDevicesKeyedWithOneDevId()
{
    AllRecordFileMap all;
    // Devices 100 and 200 both have a piece at T. Under the single id 555 these collide, while
    // T+60000 and T+120000 stay distinct, giving three keys.
    all["123"][100] = makePieces({{T, 10000}, {T + 60000, 10000}});
    RecordFileInfoMap second = makePieces({{T, 5000}, {T + 120000, 10000}});
    second.at(T).filePath = "/second";
    all["123"][200] = second;

    MergeDevRecordFileInfoMap out;
    // Device 100 precedes 200 in the map, and the expected results show that the first recording
    // written for a key is kept.
    getMergeDevRecordFileInfoMap(555, all, out);
    QCOMPARE(out.size(), size_t(3));
    for (const auto& e : out)
        QCOMPARE(e.first.first, int64_t(555));
    // The second device's recording at T is dropped: the first device's stays.
    QCOMPARE(out.at({555, T}).endTime, T + 10000);
    QCOMPARE(out.at({555, T}).recordFileInfoMap.at(T).filePath, "/card/" + std::to_string(T));
    QVERIFY(out.count({555, T + 60000}) == 1);
    QVERIFY(out.count({555, T + 120000}) == 1);

    MergeDevRecordFileInfoMap none;
    // An empty input map adds nothing.
    getMergeDevRecordFileInfoMap(555, AllRecordFileMap(), none);
    QVERIFY(none.empty());
}

void tst_RecordGrouping::hugeStartsDoNotOverflow()
{
    // Names near the top of the 64-bit range are read as valid starts.
    const int64_t max = std::numeric_limits<int64_t>::max();
    MergeDevRecordFileInfoMap out;
    // The piece at max-10 with the int32 maximum as length would overflow, yet its expected end is
    // max. The piece at max then starts with a zero gap and a span of 10, so it joins: two
    // recordings, the second holding two pieces.
    groupRecordFileInfoMap(1, makePieces({{1000, 1000}, {max - 10, std::numeric_limits<int32_t>::max()}, {max, 5}}),
                           out);
    QCOMPARE(out.size(), size_t(2));
    QCOMPARE(out.at({1, 1000}).endTime, int64_t(2000));
    QCOMPARE(out.at({1, max - 10}).endTime, max);
    QCOMPARE(out.at({1, max - 10}).recordFileInfoMap.size(), size_t(2));
}

QTEST_APPLESS_MAIN(tst_RecordGrouping)
#include "tst_RecordGrouping.moc"
