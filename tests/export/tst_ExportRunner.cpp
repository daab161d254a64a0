// The export run without any window: outputs, progress and the pause, cancel
// and error protocol, driven through the runner's intents as the window does.
#include "ExportFixtures.h"
#include "TrackDamage.h"
#include "common/LogCapture.h"
#include "common/TimeZoneGuard.h"
#include "export/ExportRunner.h"
#include "export/RecordTimeText.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <thread>

using namespace ExportFixtures;
using namespace TestFiles;

namespace {

using Status = RecordJoinResult::Status;

// A failure of a run as text, so a table names it and a mismatch shows it.
QString failureText(const ExportRunner::Recording& recording, Status status, const QString& piece)
{
    // Builds one line per failure so a mismatch prints both lists readably. For example,
    // failureText({true, {1, m_t1}}, Status::StreamMissing, path) gives "enc 1/1691653415000:
    // <status text>, piece=<path>". An empty piece path is shown as "-", so a failure not tied to
    // one piece still prints a full line.
    return QStringLiteral("%1 %2/%3: %4, piece=%5")
        .arg(recording.first ? "enc" : "plain")
        .arg(recording.second.first)
        .arg(recording.second.second)
        .arg(RecordJoinResult::statusText(status), piece.isEmpty() ? QStringLiteral("-") : piece);
}

// The runner's failures of its current or last run, in run order.
QStringList failuresOf(const ExportRunner& runner)
{
    // Only the recording, status and piece path are kept; the ffmpeg error code is checked
    // separately where a test needs it.
    QStringList texts;
    // The list keeps the order failedRecordings() returns, so QCOMPARE against a QStringList also
    // checks that order.
    for (const ExportRunner::Failure& f : runner.failedRecordings())
        texts << failureText(f.recording, f.result.status, QString::fromStdString(f.result.piecePath));
    return texts;
}

// runExport on a thread of its own. Leaving the scope before the run ended
// (a failed check) cancels it and waits, so the test program goes on.
class Worker
{
public:
    // The thread starts inside the initializer list and runs at once. m_runner is declared before
    // m_thread, so it is bound before the thread exists. The lambda takes the job by value, so the
    // thread keeps its own copy even if the caller's job goes out of scope first.
    Worker(ExportRunner& runner, const ExportJob& job)
        : m_runner(runner)
        , m_thread([&runner, job] { runner.runExport(job); })
    {
    }
    // A std::thread that is still joinable when destroyed calls std::terminate. If a QVERIFY
    // returns early, this destructor instead cancels the run and joins, so the remaining test
    // functions still run.
    ~Worker()
    {
        // After an explicit join() the thread is no longer joinable, so nothing is left to cancel
        // or wait for.
        if (!m_thread.joinable())
            return;
        // Cancel comes before join; otherwise a worker held in a pause or after an error would
        // never return and join would block forever.
        m_runner.cancel();
        m_thread.join();
    }
    // Copying is deleted because the object owns a thread and holds a reference to the runner.
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    // Call this at most once: a second call throws std::system_error, because the thread is no
    // longer joinable.
    void join() { m_thread.join(); }

private:
    ExportRunner& m_runner;
    std::thread m_thread;
};

} // namespace

// Drives ExportRunner through start, runExport, pause, resume, cancel, abandon and
// continueAfterError. Its checks cover the signals seen, the files left in the target folder, the
// failure list and the debug log.
class tst_ExportRunner : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all test functions. It builds every card and damaged piece in m_dir, so the
    // tests share these files and must not change them.
    void initTestCase();
    // Runs before each test function, so every test starts with an empty target folder that
    // exists.
    void init();

    // A job with no recordings: the run emits only "finish" and exports nothing.
    void bothMapsEmpty();
    void exportsEveryRecording();
    void progressIsClamped_data();
    void progressIsClamped();
    void sameName_data();
    void sameName();
    void failureInTheLastRecordingKeepsTheExistingFile();
    void failedPlainJoinIsReportedLikeAnEncryptedOne();
    void singlePlainPieceMustOpen_data();
    void singlePlainPieceMustOpen();
    void onePathIsWrittenOnce_data();
    void onePathIsWrittenOnce();
    void repeatedAutumnHour();
    void staleTemporariesAreRemoved();
    void failureNamesStatusAndPiece_data();
    void failureNamesStatusAndPiece();
    void keyCheckOfEveryFraming_data();
    void keyCheckOfEveryFraming();
    void abandonedRecordingIsListedWithoutReport();
    void continueAfterError();
    void cancelWhileWaitingAfterError();
    void cancelWhilePaused();
    void resumeAfterPause();
    void refusesASecondRunAndStopsOnDestruction();
    void copyFileToPath();

private:
    // The map spaces the pieces 2000 ms apart from firstStart, whatever the card's own pieceMs is.
    // The first field is the end of the last piece. For example, three paths from m_t1 give starts
    // m_t1, m_t1+2000 and m_t1+4000, and a first field of m_t1+6000.
    static MergeDevRecordFileInfo recording(const QStringList& paths, qint64 firstStart)
    {
        return MergeDevRecordFileInfo{firstStart + paths.size() * 2000,
                                      Card::mapOfConsecutive(paths, firstStart, 2000)};
    }
    // A recording that fails (no audio stream), then one that exports.
    ExportJob failingThenGoodJob() const
    {
        // Both recordings share the key's first value 1. The failing one has the earlier start
        // m_t1, so the good one at m_t2 is only written if the run goes on past the error.
        ExportJob j = job();
        j.encMergeMap[{1, m_t1}] = recording({m_noAudioEnc}, m_t1);
        j.encMergeMap[{1, m_t2}] = recording(m_card.encPieces.mid(0, 1), m_t2);
        return j;
    }

    // With nth 4 the tests find outputs directly in m_target; nth 1 puts them under device, date
    // and hour folders, and nth 3 under the hour folder. The total of 1000000000 bytes makes one
    // small output round to progress 0, which is why several tests expect a "0" event.
    ExportJob job() const
    {
        ExportJob j;
        j.userId = kAccount;
        j.nth = 4;
        j.dir = m_target;
        j.totalSize = 1000000000;
        return j;
    }
    // Records the runner's signals as the window's handlers would get them:
    // queued into this thread.
    void watch(ExportRunner& runner)
    {
        // Clearing first means each test sees only the events of its own run.
        m_events.clear();
        // The test object is the context, so for a run on the worker thread the lambdas run in
        // this thread's event loop. QTRY_* macros spin that loop to deliver them. For runExport
        // called on this thread the connection is direct.
        connect(&runner, &ExportRunner::unexpectExport, this, [this] { m_events << "unexpect"; });
        connect(&runner, &ExportRunner::closeExportProgress, this, [this] { m_events << "close"; });
        connect(&runner, &ExportRunner::finishExportProgress, this, [this] { m_events << "finish"; });
        // Progress is stored as its decimal text, so one QStringList holds both progress values
        // and event names.
        connect(&runner, &ExportRunner::setProgress, this, [this](int p) { m_events << QString::number(p); });
    }
    // Runs the job to the end that one failed recording brings: "unexpect", then "finish".
    void runToOneFailure(ExportRunner& runner, const ExportJob& j)
    {
        // runExport runs on this thread, so the failing recording must be the job's last. A wait
        // after an error with more recordings to go would block this thread.
        watch(runner);
        runner.runExport(j);
        // A failed QTRY_COMPARE only returns from this helper, so callers check
        // QTest::currentTestFailed() before going on.
        QTRY_COMPARE(m_events, QStringList({"unexpect", "finish"}));
    }
    QString target(const QString& name) const { return m_target + "/" + name; }
    // A plain piece that is no piece: kind "zero bytes", "garbage" or "no audio".
    QString brokenPiece(const QString& kind) const
    {
        // "no audio" reuses the fixture piece built in initTestCase; no new file is written for
        // it.
        if (kind == "no audio")
            return m_noAudioPlain;
        // Any kind other than "garbage" gives an empty file. The file name carries the kind, so
        // each kind has its own path.
        const QString path = m_dir.path() + "/" + kind + "-allday.mp4";
        // Garbage is the 17-byte line repeated 4000 times: 68000 bytes of text with no container
        // in it. Because the path is fixed, a repeated call rewrites the same bytes.
        writeFile(path, kind == "garbage" ? QByteArray("no media in here\n").repeated(4000) : QByteArray());
        return path;
    }

    // Everything the tests create lives under this folder, which QTemporaryDir deletes when the
    // test object is destroyed.
    QTemporaryDir m_dir;
    // Set at the end of initTestCase; init() recreates it empty before each test.
    QString m_target;
    Card m_card;
    Card m_oneByteLengths;           // H.264 with 1-byte NAL length prefixes
    Card m_privateFirstUnit;         // key frames begin with a unit of a type left to makers
    QMap<QString, Card> m_keyShapes; // first key frames that are no IDR picture of the stored size
    // The no-audio piece enciphered with kAccount's key; a join reaching it fails with
    // StreamMissing.
    QString m_noAudioEnc;
    QString m_noAudioPlain;
    QString m_noVideoPacketEnc; // the video's sample-to-chunk table lists no chunk
    // Filled by watch(): signal names and progress values in arrival order.
    QStringList m_events;
    // Output names of recordings starting at these times (UTC).
    const qint64 m_t1 = 1691653415000; // 2023_08_10 07_43_35
    const qint64 m_t2 = 1691653475000; // 2023_08_10 07_44_35
    const qint64 m_t3 = 1691653535000; // 2023_08_10 07_45_35
    // The exact line logged once when a paused worker holds before its first recording; the pause
    // tests count it.
    const char* const m_waiting = "ExportRunner::waitForTurn: waiting pause=1 error=0\n";
};

// Builds all shared fixtures; any failure here skips every test function.
void tst_ExportRunner::initTestCase()
{
    // Output names are formatted in local time. Forcing UTC, and calling tzset so the C library
    // rereads TZ, makes the names match the times noted beside m_t1 to m_t3.
    qputenv("TZ", "UTC");
    tzset();
    // Keeps ffmpeg's informational output out of the test log; only errors are printed.
    av_log_set_level(AV_LOG_ERROR);
    QVERIFY(m_dir.isValid());
    QString error;
    // makeCard reports failure only through error, so the check is on the error text, not on the
    // returned card.
    m_card = makeCard(m_dir.path(), "card", 3, PieceShape(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    PieceShape noAudio;
    noAudio.withAudio = false;
    m_noAudioPlain = m_dir.path() + "/noaudio.mp4";
    m_noAudioEnc = m_noAudioPlain + ".enc";
    // The plain piece comes first because the enciphered copy is made from it.
    QVERIFY2(RecordCardMaker::makePlainPiece(noAudio, m_noAudioPlain, &error), qPrintable(error));
    QVERIFY2(RecordCardMaker::encipherCopy(m_noAudioPlain, m_noAudioEnc, kAccount, &error), qPrintable(error));
    PieceShape oneByte;
    oneByte.nalLengthSize = 1;
    m_oneByteLengths = makeCard(m_dir.path(), "onebyte", 2, oneByte, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    PieceShape privateUnit;
    privateUnit.privateFirstUnit = true;
    m_privateFirstUnit = makeCard(m_dir.path(), "private", 2, privateUnit, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A copy of the good middle piece whose video sample-to-chunk table is then cleared, so its
    // video gives no packet while the rest of the file stays intact.
    m_noVideoPacketEnc = m_dir.path() + "/novideopacket.mp4.enc";
    QVERIFY(QFile::copy(m_card.encPieces[1], m_noVideoPacketEnc));
    QVERIFY2(TrackDamage::clearVideoTable(m_noVideoPacketEnc, "stsc", &error), qPrintable(error));
    // Of the kKeyShapes entries, the filter keeps H.264 intra refresh with 1-byte lengths, and
    // H.264 with 2-byte lengths for each other shape. That makes four cards.
    for (const NalFraming& f : kKeyShapes) {
        // One of each shape.
        if (f.keyShape == KeyShape::IntraRefresh ? f.lengthSize != 1 : f.lengthSize != 2 || f.hevc)
            continue;
        PieceShape shape;
        f.applyTo(shape);
        // Each shape gets its own "shape<n>" folder, so the cards' paths never collide; the map
        // key is the framing's descriptive name, later used as the data row name.
        m_keyShapes[f.name] = makeCard(m_dir.path(), QStringLiteral("shape%1").arg(m_keyShapes.size()), 2, shape,
                                       &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    // A target folder outside ASCII: the join gets the UTF-8 path itself.
    m_target = m_dir.path() + QStringLiteral("/导出 target");
}

void tst_ExportRunner::init()
{
    // Removing first clears outputs and temporaries of the previous test; mkpath then makes the
    // folder exist again.
    QDir(m_target).removeRecursively();
    QVERIFY(QDir().mkpath(m_target));
}

void tst_ExportRunner::bothMapsEmpty()
{
    ExportRunner runner;
    watch(runner);
    // start() runs the job on the runner's own worker, so the results are awaited with QTRY_*
    // rather than read at once.
    QVERIFY(runner.start(job()));
    QTRY_COMPARE(m_events, QStringList{"finish"});
    // The "finish" signal can arrive before the worker has ended, so isRunning is polled too.
    QTRY_VERIFY(!runner.isRunning());
    QCOMPARE(runner.exportedCount(), 0);
}

void tst_ExportRunner::exportsEveryRecording()
{
    ExportJob j = job();
    // nth 1 files outputs under "<device>/<date>/<date hour>/", as the folder checked below shows.
    j.nth = 1;
    j.encMergeMap[{100023, m_t1}] = recording(m_card.encPieces, m_t1);
    j.plainMergeMap[{100023, m_t2}] = recording(m_card.twins.mid(0, 2), m_t2); // joined whole
    j.plainMergeMap[{100023, m_t3}] = recording(m_card.twins.mid(2, 1), m_t3); // copied
    ExportRunner runner;
    watch(runner);
    QVERIFY(runner.start(j));
    // Three progress values, one per recording, then "finish". Only the count and the last event
    // are checked, since the values depend on file sizes.
    QTRY_COMPARE(m_events.size(), 4);
    QCOMPARE(m_events.last(), QStringLiteral("finish"));
    QTRY_VERIFY(!runner.isRunning());
    QCOMPARE(runner.exportedCount(), 3);
    QVERIFY(!runner.errorPending());

    const QString folder = m_target + "/100023/2023_08_10/2023_08_10 07/";
    // filesIn sorts by name, so the three start times appear in ascending order.
    QCOMPARE(filesIn(folder),
             QStringList({"2023_08_10 07_43_35.mp4", "2023_08_10 07_44_35.mp4", "2023_08_10 07_45_35.mp4"}));
    QString diff = compareWithTwins(folder + "2023_08_10 07_43_35.mp4", m_card.twins);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    diff = compareWithTwins(folder + "2023_08_10 07_44_35.mp4", m_card.twins.mid(0, 2));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    const QByteArray piece = fileContents(m_card.twins[2]);
    QVERIFY(!piece.isEmpty());
    // A single plain piece is copied, so the output equals the twin byte for byte.
    QCOMPARE(fileContents(folder + "2023_08_10 07_45_35.mp4"), piece);
}

void tst_ExportRunner::progressIsClamped_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QStringList>("events");
    // With a total of 1 byte, each output's share is far above 100 percent and is held at 100.
    QTest::newRow("total far below the output") << qint64(1) << QStringList{"100", "100", "finish"};
    // A zero total emits no progress at all, only "finish".
    QTest::newRow("total 0: no step is computed") << qint64(0) << QStringList{"finish"};
}

void tst_ExportRunner::progressIsClamped()
{
    QFETCH(qint64, total);
    QFETCH(QStringList, events);
    ExportJob j = job();
    j.totalSize = total;
    j.encMergeMap[{1, m_t1}] = recording(m_card.encPieces.mid(0, 1), m_t1);
    j.plainMergeMap[{1, m_t2}] = recording(m_card.twins.mid(1, 1), m_t2);
    ExportRunner runner;
    watch(runner);
    runner.runExport(j);
    QTRY_COMPARE(m_events, events);
    QCOMPARE(runner.exportedCount(), 2);
}

void tst_ExportRunner::sameName_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("replace");
    QTest::newRow("encrypted, keep") << true << false;
    QTest::newRow("encrypted, replace") << true << true;
    QTest::newRow("plain, keep") << false << false;
    QTest::newRow("plain, replace") << false << true;
}

void tst_ExportRunner::sameName()
{
    QFETCH(bool, encrypted);
    QFETCH(bool, replace);
    const QString out = target("2023_08_10 07_43_35.mp4");
    // 1000 bytes of 'o', which no export would write, so a kept file is easy to tell from a
    // replaced one.
    const QByteArray old(1000, 'o');
    QVERIFY(writeFile(out, old));
    ExportJob j = job();
    // A total of 4000 makes a kept 1000-byte file count as 25 percent. A replaced file counts at
    // least 100, because each piece is bigger than 4000 bytes.
    j.totalSize = 4000;
    j.replace = replace;
    // sameNameFiles holds the paths already found before the run; replace decides whether those
    // are kept or overwritten.
    j.sameNameFiles.insert(out.toStdString());
    (encrypted ? j.encMergeMap : j.plainMergeMap)[{1, m_t1}] = recording(
        encrypted ? m_card.encPieces.mid(0, 1) : m_card.twins.mid(0, 1), m_t1);
    ExportRunner runner;
    watch(runner);
    runner.runExport(j);
    QTRY_COMPARE(m_events.size(), 2);
    QCOMPARE(runner.exportedCount(), 1);
    if (!replace) {
        QCOMPARE(fileContents(out), old);
        QCOMPARE(m_events, QStringList({"25", "finish"})); // its 1000 bytes of 4000
    } else {
        const QString diff = compareWithTwins(out, m_card.twins.mid(0, 1));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QCOMPARE(m_events, QStringList({"100", "finish"}));
    }
    // Only the one name is left, so replacing leaves no temporary file beside it.
    QCOMPARE(filesIn(m_target), QStringList{"2023_08_10 07_43_35.mp4"});
}

void tst_ExportRunner::failureInTheLastRecordingKeepsTheExistingFile()
{
    const QString out = target("2023_08_10 07_44_35.mp4");
    const QByteArray old(1000, 'o');
    QVERIFY(writeFile(out, old));
    ExportJob j = job();
    j.replace = true;
    j.sameNameFiles.insert(out.toStdString());
    j.encMergeMap[{1, m_t1}] = recording(m_card.encPieces.mid(0, 1), m_t1);
    // The second recording fails at its second piece, after its first piece was already read, yet
    // the file of that name keeps its old bytes.
    j.encMergeMap[{1, m_t2}] = recording({m_card.encPieces[1], m_noAudioEnc}, m_t2);
    ExportRunner runner;
    watch(runner);
    LogCapture log;
    QVERIFY(runner.start(j));
    // No wait after the last recording: the finish follows at once.
    QTRY_COMPARE(m_events, QStringList({"0", "unexpect", "finish"}));
    QTRY_VERIFY(!runner.isRunning());
    // The error stays pending after the run has ended, because no continue or cancel answered it.
    QVERIFY(runner.errorPending());
    QCOMPARE(runner.exportedCount(), 1);
    QCOMPARE(failuresOf(runner), QStringList{failureText({true, {1, m_t2}}, Status::StreamMissing, m_noAudioEnc)});
    QCOMPARE(log.count("ExportRunner::runExport: MergeDevRecordFile failed!\n", QtDebugMsg), 1);
    QCOMPARE(fileContents(out), old);
    QCOMPARE(filesIn(m_target), QStringList({"2023_08_10 07_43_35.mp4", "2023_08_10 07_44_35.mp4"}));
}

void tst_ExportRunner::failedPlainJoinIsReportedLikeAnEncryptedOne()
{
    ExportJob j = job();
    // Two plain pieces go through the join, not a copy, so the failure comes from
    // MergeDevRecordFile and points at the second piece.
    j.plainMergeMap[{1, m_t1}] = recording({m_card.twins[0], m_noAudioPlain}, m_t1);
    ExportRunner runner;
    LogCapture log;
    runToOneFailure(runner, j);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(runner.errorPending());
    QCOMPARE(runner.exportedCount(), 0);
    QCOMPARE(failuresOf(runner), QStringList{failureText({false, {1, m_t1}}, Status::StreamMissing, m_noAudioPlain)});
    QCOMPARE(log.count("ExportRunner::runExport: MergeDevRecordFile failed!\n", QtDebugMsg), 1);
    QCOMPARE(filesIn(m_target), QStringList());
}

void tst_ExportRunner::singlePlainPieceMustOpen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::newRow("zero bytes") << "zero bytes" << int(Status::PieceUnreadable);
    QTest::newRow("garbage") << "garbage" << int(Status::PieceUnreadable);
    QTest::newRow("no audio stream") << "no audio" << int(Status::StreamMissing);
}

void tst_ExportRunner::singlePlainPieceMustOpen()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    // A good file of the same name, to be replaced.
    const QString out = target("2023_08_10 07_43_35.mp4");
    // The good file is copied in under the output name first; a failed copy must leave it
    // untouched even though replace is set.
    QVERIFY(QFile::copy(m_card.twins[0], out));
    const QByteArray good = fileContents(out);
    ExportJob j = job();
    // A zero total means no progress event, so the events are exactly "unexpect" then "finish", as
    // runToOneFailure expects.
    j.totalSize = 0;
    j.replace = true;
    j.sameNameFiles.insert(out.toStdString());
    const QString piece = brokenPiece(kind);
    j.plainMergeMap[{1, m_t1}] = recording({piece}, m_t1);
    ExportRunner runner;
    LogCapture log;
    runToOneFailure(runner, j);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(runner.errorPending());
    QCOMPARE(runner.exportedCount(), 0);
    QCOMPARE(failuresOf(runner), QStringList{failureText({false, {1, m_t1}}, Status(status), piece)});
    // A single plain piece goes through copyFileToPath, which must open the piece as media before
    // copying; otherwise a broken piece would be exported as is.
    QCOMPARE(log.count("ExportRunner::runExport: copyFileToPath failed!\n", QtDebugMsg), 1);
    QCOMPARE(fileContents(out), good);
    QCOMPARE(filesIn(m_target), QStringList{"2023_08_10 07_43_35.mp4"});
}

void tst_ExportRunner::onePathIsWrittenOnce_data()
{
    // Recordings of one run that share a name: "e" encrypted, "p" plain, each
    // with its start and the twins of what it holds. Files present before the
    // run ("old") follow the same-name answer; within the run each later
    // recording gets a numbered name beside the first.
    QTest::addColumn<QString>("shared");
    QTest::addColumn<QStringList>("existing"); // names present before the run, all in the same-name set
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QStringList>("expected"); // name -> "old" or the twins' slice "first,count"
    // Starts of 2^31 seconds and later are named as the epoch, so both recordings share one name
    // and the second gets " (2)".
    QTest::newRow("starts from 2^31 s read as 0")
        << "beyond 2^31 s" << QStringList{} << false
        << QStringList{"1970_01_01 00_00_00.mp4=0,1", "1970_01_01 00_00_00 (2).mp4=1,2"};
    QTest::newRow("three starts beyond 2^31 s")
        << "three beyond 2^31 s" << QStringList{} << false
        << QStringList{"1970_01_01 00_00_00.mp4=0,1", "1970_01_01 00_00_00 (2).mp4=1,1",
                       "1970_01_01 00_00_00 (3).mp4=2,1"};
    // The plain recording starts 500 ms after the encrypted one, in the same second, so both get
    // the same name.
    QTest::newRow("an encrypted and a plain recording of one second")
        << "one second" << QStringList{} << false
        << QStringList{"2023_08_10 07_43_35.mp4=0,1", "2023_08_10 07_43_35 (2).mp4=1,1"};
    QTest::newRow("a kept file of the same name")
        << "one second" << QStringList{"2023_08_10 07_43_35.mp4"} << false
        << QStringList{"2023_08_10 07_43_35.mp4=old", "2023_08_10 07_43_35 (2).mp4=1,1"};
    QTest::newRow("kept files of both names")
        << "one second" << QStringList{"2023_08_10 07_43_35.mp4", "2023_08_10 07_43_35 (2).mp4"} << false
        << QStringList{"2023_08_10 07_43_35.mp4=old", "2023_08_10 07_43_35 (2).mp4=old"};
    QTest::newRow("replaced files of both names")
        << "one second" << QStringList{"2023_08_10 07_43_35.mp4", "2023_08_10 07_43_35 (2).mp4"} << true
        << QStringList{"2023_08_10 07_43_35.mp4=0,1", "2023_08_10 07_43_35 (2).mp4=1,1"};
}

void tst_ExportRunner::onePathIsWrittenOnce()
{
    QFETCH(QString, shared);
    QFETCH(QStringList, existing);
    QFETCH(bool, replace);
    QFETCH(QStringList, expected);
    ExportJob j = job();
    j.totalSize = 0;
    j.replace = replace;
    if (shared.endsWith("beyond 2^31 s")) {
        // t is 2^31 = 2147483648 seconds; keys and starts are in milliseconds, hence the factor
        // 1000.
        const qint64 t = qint64(1) << 31;
        j.encMergeMap[{1, t * 1000}] = recording(m_card.encPieces.mid(0, 1), t * 1000);
        if (shared.startsWith("three")) {
            j.encMergeMap[{1, (t + 60) * 1000}] = recording(m_card.encPieces.mid(1, 1), (t + 60) * 1000);
            j.encMergeMap[{1, (t + 120) * 1000}] = recording(m_card.encPieces.mid(2, 1), (t + 120) * 1000);
        } else {
            // Here the second recording holds pieces 1 and 2, matching the "1,2" slice of its row.
            j.encMergeMap[{1, (t + 60) * 1000}] = recording(m_card.encPieces.mid(1, 2), (t + 60) * 1000);
        }
    } else {
        j.encMergeMap[{1, m_t1}] = recording(m_card.encPieces.mid(0, 1), m_t1);
        // The plain single piece shares the first recording's second: it becomes the " (2)" name
        // and is copied rather than joined.
        j.plainMergeMap[{1, m_t1 + 500}] = recording(m_card.twins.mid(1, 1), m_t1 + 500);
    }
    const QByteArray old(1000, 'o');
    for (const QString& name : existing) {
        QVERIFY(writeFile(target(name), old));
        j.sameNameFiles.insert(target(name).toStdString());
    }
    // The run writes to the paths the window asked about.
    const std::vector<QString> planned = getExportFilePaths(j.dir, j.nth, j.encMergeMap, j.plainMergeMap);
    QCOMPARE(int(planned.size()), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(planned[size_t(i)], target(expected[i].section('=', 0, 0)));

    ExportRunner runner;
    watch(runner);
    runner.runExport(j);
    // totalSize is 0 here, so no progress event comes before "finish".
    QTRY_COMPARE(m_events, QStringList{"finish"}); // no failure
    QCOMPARE(runner.exportedCount(), expected.size());
    QCOMPARE(int(runner.exportedRecordings().size()), expected.size());
    QStringList names;
    for (const QString& e : expected)
        names << e.section('=', 0, 0);
    names.sort();
    QCOMPARE(filesIn(m_target), names);
    for (const QString& e : expected) {
        const QString out = target(e.section('=', 0, 0));
        const QString holds = e.section('=', 1);
        if (holds == "old") {
            QCOMPARE(fileContents(out), old);
            continue;
        }
        // "first,count" is a slice of the card's twins; for example "1,2" compares with twins 1
        // and 2.
        const QStringList twins = m_card.twins.mid(holds.section(',', 0, 0).toInt(), holds.section(',', 1).toInt());
        // In the "one second" rows the " (2)" output is the plain single piece, which is copied,
        // so the bytes are compared rather than the packets.
        if (shared == "one second" && out.contains(" (2)")) {
            QCOMPARE(fileContents(out), fileContents(twins[0])); // a plain piece is copied
        } else {
            const QString diff = compareWithTwins(out, twins);
            QVERIFY2(diff.isEmpty(), qPrintable(e + ": " + diff));
        }
    }
}

void tst_ExportRunner::repeatedAutumnHour()
{
    // 02:30 summer time and, an hour later, 02:30 winter time.
    const TimeZoneGuard berlin("Europe/Berlin");
    // summer is 00:30 UTC, 02:30 summer time; winter is 3600000 ms later, 01:30 UTC and 02:30
    // winter time. Both local texts are the same.
    const qint64 summer = 1698539400000;
    const qint64 winter = 1698543000000;
    QCOMPARE(recordStartTimeText(summer, kRecordSecondPattern), QStringLiteral("2023_10_29 02_30_00"));
    QCOMPARE(recordStartTimeText(winter, kRecordSecondPattern), QStringLiteral("2023_10_29 02_30_00"));
    ExportJob j = job();
    j.nth = 1;
    j.encMergeMap[{100023, summer}] = recording(m_card.encPieces.mid(0, 1), summer);
    j.encMergeMap[{100023, winter}] = recording(m_card.encPieces.mid(1, 2), winter);
    ExportRunner runner;
    watch(runner);
    runner.runExport(j);
    QTRY_COMPARE(m_events.last(), QStringLiteral("finish"));
    QVERIFY(!m_events.contains("unexpect"));
    QCOMPARE(runner.exportedCount(), 2);
    QCOMPARE(runner.exportedRecordings(),
             (std::set<ExportRunner::Recording>{{true, {100023, summer}}, {true, {100023, winter}}}));
    const QString folder = m_target + "/100023/2023_10_29/2023_10_29 02/";
    // " (2).mp4" sorts before ".mp4" because a space is below a dot, which gives this order.
    QCOMPARE(filesIn(folder), QStringList({"2023_10_29 02_30_00 (2).mp4", "2023_10_29 02_30_00.mp4"}));
    QString diff = compareWithTwins(folder + "2023_10_29 02_30_00.mp4", m_card.twins.mid(0, 1));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    diff = compareWithTwins(folder + "2023_10_29 02_30_00 (2).mp4", m_card.twins.mid(1, 2));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_ExportRunner::staleTemporariesAreRemoved()
{
    // Left by a run killed before its rename, in the folder of the recording
    // (depth 3: the hour folder) and in the top folder, where nothing is written.
    const QString folder = m_target + "/2023_08_10 07";
    QVERIFY(QDir().mkpath(folder));
    // A temporary's name is a dot, any start-time stamp with an optional " (n)" of digits, a dot,
    // eight lowercase hex digits, then ".part.mp4". All four are removed, including one whose
    // stamp is another time.
    const QStringList stale{".2023_08_10 07_43_35.0123abcd.part.mp4", ".2023_08_10 07_40_00.deadbeef.part.mp4",
                            ".2023_08_10 07_43_35 (2).00c0ffee.part.mp4",
                            ".2023_08_10 07_43_35 (12).0badf00d.part.mp4"};
    // Each of these breaks that pattern: no stamp, no leading dot, uppercase hex, no hex part, a
    // non-digit count or an empty count. All must survive.
    const QStringList notOurs{".notes.0123abcd.part.mp4",
                              "2023_08_10 07_43_35.0123abcd.part.mp4",
                              ".2023_08_10 07_43_35.0123ABCD.part.mp4",
                              ".2023_08_10 07_43_35.part.mp4",
                              ".2023_08_10 07_43_35 (x).0123abcd.part.mp4",
                              ".2023_08_10 07_43_35 ().0123abcd.part.mp4"};
    for (const QString& name : stale + notOurs)
        QVERIFY(writeFile(folder + "/" + name, "partial"));
    // The same stale name in the top folder, where this run writes nothing, must stay: cleanup
    // touches only the recording's folder.
    QVERIFY(writeFile(target(stale[0]), "partial"));
    ExportJob j = job();
    j.nth = 3;
    j.encMergeMap[{1, m_t1}] = recording(m_card.encPieces.mid(0, 1), m_t1);
    ExportRunner runner;
    watch(runner);
    runner.runExport(j);
    QTRY_COMPARE(m_events.last(), QStringLiteral("finish"));
    QCOMPARE(runner.exportedCount(), 1);
    QStringList expected = notOurs;
    expected << "2023_08_10 07_43_35.mp4";
    expected.sort();
    QStringList got = filesIn(folder);
    got.sort();
    QCOMPARE(got, expected);
    QCOMPARE(filesIn(m_target), QStringList{stale[0]});
}

void tst_ExportRunner::failureNamesStatusAndPiece_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("failed");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("failingPiece");
    QTest::addColumn<int>("ffmpegError");
    // This path is never created, so opening it gives AVERROR(ENOENT).
    const QString missing = m_dir.path() + "/no-such-piece.mp4.enc";
    const QString garbage = brokenPiece("garbage");
    QTest::newRow("encrypted, a piece missing")
        << true << QStringList{m_card.encPieces[0], missing} << "MergeDevRecordFile" << int(Status::PieceUnreadable)
        << missing << AVERROR(ENOENT);
    // A plain piece among enciphered ones is deciphered into noise, which the key check rejects as
    // KeyMismatch with AVERROR_INVALIDDATA.
    QTest::newRow("encrypted, a plain piece among them")
        << true << QStringList{m_card.encPieces[0], m_card.twins[1]} << "MergeDevRecordFile" << int(Status::KeyMismatch)
        << m_card.twins[1] << AVERROR_INVALIDDATA;
    QTest::newRow("encrypted, a piece whose video gives no packet")
        << true << QStringList{m_noVideoPacketEnc} << "MergeDevRecordFile" << int(Status::VideoEmpty)
        << m_noVideoPacketEnc << AVERROR_INVALIDDATA;
    QTest::newRow("encrypted, the second piece's video gives no packet")
        << true << QStringList{m_card.encPieces[0], m_noVideoPacketEnc, m_card.encPieces[2]} << "MergeDevRecordFile"
        << int(Status::VideoEmpty) << m_noVideoPacketEnc << AVERROR_INVALIDDATA;
    // A single plain piece goes to copyFileToPath, so that is the logged failure, while the status
    // still comes from opening the piece.
    QTest::newRow("plain, one garbage piece") << false << QStringList{garbage} << "copyFileToPath"
                                              << int(Status::PieceUnreadable) << garbage << AVERROR_INVALIDDATA;
    // StreamMissing comes from the join's own stream check, not from an ffmpeg call, so the row
    // expects an ffmpeg error of 0.
    QTest::newRow("plain, the second piece without audio")
        << false << QStringList{m_card.twins[0], m_noAudioPlain} << "MergeDevRecordFile" << int(Status::StreamMissing)
        << m_noAudioPlain << 0;
}

void tst_ExportRunner::failureNamesStatusAndPiece()
{
    QFETCH(bool, encrypted);
    QFETCH(QStringList, pieces);
    QFETCH(QString, failed);
    QFETCH(int, status);
    QFETCH(QString, failingPiece);
    QFETCH(int, ffmpegError);
    ExportJob j = job();
    (encrypted ? j.encMergeMap : j.plainMergeMap)[{1, m_t1}] = recording(pieces, m_t1);
    ExportRunner runner;
    LogCapture log;
    // The run is on this thread: a direct receiver of the report sees what the list held then.
    int listedAtReport = -1;
    // The connection is direct and runToOneFailure runs the export on this thread, so the lambda
    // runs inside the emission. A count of 1 proves the failure is listed before the report goes
    // out.
    connect(
        &runner, &ExportRunner::unexpectExport, this, [&] { listedAtReport = int(runner.failedRecordings().size()); },
        Qt::DirectConnection);
    runToOneFailure(runner, j);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(listedAtReport, 1);
    QCOMPARE(failuresOf(runner), QStringList{failureText({encrypted, {1, m_t1}}, Status(status), failingPiece)});
    QCOMPARE(runner.failedRecordings().front().result.ffmpegError, ffmpegError);
    QCOMPARE(log.count("ExportRunner::runExport: " + failed + " failed!\n", QtDebugMsg), 1);
    QCOMPARE(filesIn(m_target), QStringList());
}

void tst_ExportRunner::keyCheckOfEveryFraming_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("twins");
    // Tries up to 100000 wrong accounts for one whose noise passes the framing check of 1-byte
    // lengths; the data function fails if none does.
    const QString noiseFrames = accountWhoseNoiseFrames(m_oneByteLengths.encPieces[0], 100000);
    QVERIFY(!noiseFrames.isEmpty());
    QTest::newRow("1-byte lengths") << QString(kAccount) << m_oneByteLengths.encPieces << m_oneByteLengths.twins;
    QTest::newRow("private first unit") << QString(kAccount) << m_privateFirstUnit.encPieces
                                        << m_privateFirstUnit.twins;
    // Empty twins mark a row expected to fail with KeyMismatch at its first piece.
    QTest::newRow("1-byte lengths, a key whose noise frames")
        << noiseFrames << m_oneByteLengths.encPieces << QStringList();
    for (auto it = m_keyShapes.cbegin(); it != m_keyShapes.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << QString(kAccount) << it->encPieces << it->twins;
}

// Whatever NAL framing a camera writes, its pieces export with its account's
// key, and a key that deciphers them to noise exports nothing.
void tst_ExportRunner::keyCheckOfEveryFraming()
{
    QFETCH(QString, account);
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, twins);
    ExportJob j = job();
    // The key comes from the job's userId, so the row's account alone decides whether the pieces
    // decipher.
    j.userId = account.toStdString();
    j.encMergeMap[{1, m_t1}] = recording(pieces, m_t1);
    ExportRunner runner;
    // The failing row uses runToOneFailure, which watches the runner itself; the passing rows call
    // watch below.
    if (twins.isEmpty()) {
        runToOneFailure(runner, j);
        QCOMPARE(failuresOf(runner), QStringList{failureText({true, {1, m_t1}}, Status::KeyMismatch, pieces[0])});
        QCOMPARE(runner.exportedCount(), 0);
        QCOMPARE(filesIn(m_target), QStringList());
        return;
    }
    watch(runner);
    runner.runExport(j);
    QTRY_COMPARE(m_events.last(), QStringLiteral("finish"));
    QVERIFY(!m_events.contains("unexpect"));
    QCOMPARE(runner.exportedCount(), 1);
    // With nth 4 and a start of m_t1, the joined output is this name directly in the target
    // folder.
    const QString diff = compareWithTwins(target("2023_08_10 07_43_35.mp4"), twins);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void tst_ExportRunner::abandonedRecordingIsListedWithoutReport()
{
    ExportJob j = job();
    j.encMergeMap[{1, m_t1}] = recording(m_card.encPieces, m_t1);
    ExportRunner runner;
    watch(runner);
    // Without a worker abandon() only sets the flags; taking its cancel back
    // lets the run reach the join, which then stops at its first packet.
    runner.abandon();
    // abandon() also sets the cancel flag; clearing it lets runExport pass its cancel checks and
    // reach the join, where the abandon flag stops the first packet.
    runner.m_exportCancel = false;
    runner.runExport(j);
    QTRY_COMPARE(m_events, QStringList{"finish"});
    QCOMPARE(failuresOf(runner), QStringList{failureText({true, {1, m_t1}}, Status::Abandoned, m_card.encPieces[0])});
    // An abandoned recording is listed, but it raises no report and leaves no error pending.
    QVERIFY(!runner.errorPending());
    QCOMPARE(runner.exportedCount(), 0);
    QCOMPARE(filesIn(m_target), QStringList());

    // The list is the last run's.
    m_events.clear();
    // A new run starts with an empty failure list, so the abandoned entry of the previous run is
    // gone.
    QVERIFY(runner.start(j));
    QTRY_VERIFY(m_events.contains("finish"));
    // wait() lets the worker end before the lists and counts are read, since "finish" can arrive
    // first.
    runner.wait();
    QCOMPARE(failuresOf(runner), QStringList());
    QCOMPARE(runner.exportedCount(), 1);
}

void tst_ExportRunner::continueAfterError()
{
    ExportJob j = job();
    j.encMergeMap[{1, m_t1}] = recording({m_noAudioEnc}, m_t1);
    // This piece path does not exist, so the single plain piece fails in copyFileToPath with
    // PieceUnreadable.
    j.plainMergeMap[{1, m_t2}] = recording({m_dir.path() + "/no-such-piece.mp4"}, m_t2);
    j.plainMergeMap[{1, m_t3}] = recording(m_card.twins.mid(0, 1), m_t3);
    ExportRunner runner;
    watch(runner);
    LogCapture log;
    QVERIFY(runner.start(j));
    QTRY_COMPARE(m_events, QStringList{"unexpect"});
    // The error is set before the report, so the worker now waits.
    QVERIFY(runner.errorPending());
    // The third recording's output is missing, so the worker is still held at the error.
    QVERIFY(!QFileInfo::exists(target("2023_08_10 07_45_35.mp4")));
    runner.continueAfterError(); // continueExport()
    // The second failure is reported and the worker waits again.
    QTRY_COMPARE(m_events, QStringList({"unexpect", "unexpect"}));
    QCOMPARE(log.count("ExportRunner::runExport: copyFileToPath failed!\n", QtDebugMsg), 1);
    runner.continueAfterError();
    // "0" is the good copy's progress against a total of 1000000000.
    QTRY_COMPARE(m_events, QStringList({"unexpect", "unexpect", "0", "finish"}));
    QTRY_VERIFY(!runner.isRunning());
    QCOMPARE(runner.exportedCount(), 1);
    // Failed recordings are not tried again.
    QCOMPARE(failuresOf(runner), QStringList({failureText({true, {1, m_t1}}, Status::StreamMissing, m_noAudioEnc),
                                              failureText({false, {1, m_t2}}, Status::PieceUnreadable,
                                                          m_dir.path() + "/no-such-piece.mp4")}));
    // Each failed recording is tried once: one failed join and one failed copy in the whole run.
    QCOMPARE(log.count("ExportRunner::runExport: MergeDevRecordFile failed!\n", QtDebugMsg), 1);
    QCOMPARE(filesIn(m_target), QStringList{"2023_08_10 07_45_35.mp4"});
}

void tst_ExportRunner::cancelWhileWaitingAfterError()
{
    const ExportJob j = failingThenGoodJob();
    ExportRunner runner;
    watch(runner);
    QVERIFY(runner.start(j));
    QTRY_COMPARE(m_events, QStringList{"unexpect"});
    // okSign(): error cleared, cancel set, pause cleared.
    runner.cancel();
    // A cancel ends the run with "close" instead of "finish", and the good second recording is
    // never written.
    QTRY_COMPARE(m_events, QStringList({"unexpect", "close"}));
    QTRY_VERIFY(!runner.isRunning());
    QCOMPARE(runner.exportedCount(), 0);
    QCOMPARE(filesIn(m_target), QStringList());
}

void tst_ExportRunner::cancelWhilePaused()
{
    ExportJob j = job();
    j.encMergeMap[{1, m_t1}] = recording(m_card.encPieces.mid(0, 1), m_t1);
    ExportRunner runner;
    watch(runner);
    LogCapture log;
    // The cancel question is open before the first recording.
    runner.pause();
    Worker worker(runner, j);
    // The worker holds before its first recording: nothing started.
    QTRY_COMPARE(log.count(m_waiting, QtDebugMsg), 1);
    // No "outFilePath=" line means no recording was begun.
    QCOMPARE(log.countContaining("outFilePath="), 0);
    QCOMPARE(m_events, QStringList());
    runner.cancel(); // okSign()
    QTRY_COMPARE(m_events, QStringList{"close"});
    worker.join();
    // The log shows the held worker left its wait because of the cancel.
    QCOMPARE(log.count("ExportRunner::waitForTurn: waited cancel=1\n", QtDebugMsg), 1);
    QCOMPARE(log.countContaining("outFilePath="), 0);
    QCOMPARE(runner.exportedCount(), 0);
    QCOMPARE(filesIn(m_target), QStringList());
}

void tst_ExportRunner::resumeAfterPause()
{
    ExportJob j = job();
    // A zero total means no progress event, so "finish" is the only event after the resume.
    j.totalSize = 0;
    j.encMergeMap[{1, m_t1}] = recording(m_card.encPieces.mid(0, 1), m_t1);
    ExportRunner runner;
    watch(runner);
    LogCapture log;
    runner.pause();
    Worker worker(runner, j);
    // The worker holds before its first recording: nothing started.
    QTRY_COMPARE(log.count(m_waiting, QtDebugMsg), 1);
    QCOMPARE(log.countContaining("outFilePath="), 0);
    QCOMPARE(m_events, QStringList());
    QCOMPARE(runner.exportedCount(), 0);
    runner.resume(); // cancelSign()
    QTRY_COMPARE(m_events, QStringList{"finish"});
    worker.join();
    // The log shows the held worker left its wait without a cancel.
    QCOMPARE(log.count("ExportRunner::waitForTurn: waited cancel=0\n", QtDebugMsg), 1);
    QCOMPARE(runner.exportedCount(), 1);
    QCOMPARE(filesIn(m_target), QStringList{"2023_08_10 07_43_35.mp4"});
}

void tst_ExportRunner::refusesASecondRunAndStopsOnDestruction()
{
    const ExportJob j = failingThenGoodJob();
    {
        ExportRunner runner;
        watch(runner);
        QVERIFY(runner.start(j));
        QTRY_COMPARE(m_events, QStringList{"unexpect"});
        QVERIFY(runner.isRunning());
        // A second start while a run is active is refused and changes nothing.
        QVERIFY(!runner.start(j));
        // The worker waits after the error; destruction stops it before the next recording.
    }
    // Leaving the scope destroys the runner while its worker waits after the error; the good
    // second recording never appears.
    QCOMPARE(filesIn(m_target), QStringList());
}

void tst_ExportRunner::copyFileToPath()
{
    const QString source = m_card.twins[0];
    const QByteArray bytes = fileContents(source);
    QVERIFY(!bytes.isEmpty());

    // The same path: success without copying.
    QVERIFY(ExportRunner::copyFileToPath(source, source));

    // A missing source fails and leaves an existing target as it was.
    const QString out = target("copy.mp4");
    QVERIFY(writeFile(out, "old"));
    // A missing source is caught before the target is opened, so the old target survives.
    QVERIFY(!ExportRunner::copyFileToPath(m_dir.path() + "/missing.mp4", out));
    QCOMPARE(fileContents(out), QByteArray("old"));

    // Backslashes in the target are separators; the old file is replaced whole.
    QString backslashed = out;
    // Every slash becomes a backslash, and then the target prefix of the same length is put back.
    // For example "<target>/copy.mp4" becomes "<target>\copy.mp4", so only the last separator is a
    // backslash.
    backslashed.replace('/', '\\');
    backslashed.replace(0, m_target.size(), m_target);
    QVERIFY(ExportRunner::copyFileToPath(source, backslashed));
    QCOMPARE(fileContents(out), bytes);
    // Only copy.mp4 is left: no file named with a backslash and no temporary.
    QCOMPARE(filesIn(m_target), QStringList{"copy.mp4"});
}

// A guiless main gives the event loop that the QTRY_* macros spin to deliver the runner's queued
// signals.
QTEST_GUILESS_MAIN(tst_ExportRunner)
#include "tst_ExportRunner.moc"
