// The export run without any window: outputs, progress and the pause, cancel
// and error protocol, driven through the runner's flags as the window does.
#include "ExportFixtures.h"
#include "common/LogCapture.h"
#include "export/ExportRunner.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <thread>

using namespace ExportFixtures;

class tst_ExportRunner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void bothMapsEmpty();
    void exportsEveryRecording();
    void progressIsClamped_data();
    void progressIsClamped();
    void sameName_data();
    void sameName();
    void failureInTheLastRecordingKeepsTheExistingFile();
    void failedPlainJoinIsReportedLikeAnEncryptedOne();
    void continueAfterError();
    void cancelWhileWaitingAfterError();
    void cancelWhilePaused();
    void resumeAfterPause();
    void refusesASecondRunAndStopsOnDestruction();
    void copyFileToPath();

private:
    static MergeDevRecordFileInfo recording(const QStringList& paths, qint64 firstStart)
    {
        QVector<qint64> starts;
        for (int i = 0; i < paths.size(); ++i)
            starts << firstStart + i * 2000;
        return MergeDevRecordFileInfo{firstStart + paths.size() * 2000, Card::mapOf(paths, starts, 2000)};
    }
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
        m_events.clear();
        connect(&runner, &ExportRunner::unexpectExport, this, [this] { m_events << "unexpect"; });
        connect(&runner, &ExportRunner::closeExportProgress, this, [this] { m_events << "close"; });
        connect(&runner, &ExportRunner::finishExportProgress, this, [this] { m_events << "finish"; });
        connect(&runner, &ExportRunner::setProgress, this, [this](int p) { m_events << QString::number(p); });
    }
    QString target(const QString& name) const { return m_target + "/" + name; }

    QTemporaryDir m_dir;
    QString m_target;
    Card m_card;
    QString m_noAudioEnc;
    QString m_noAudioPlain;
    QStringList m_events;
    // Output names of recordings starting at these times (UTC).
    const qint64 m_t1 = 1691653415000; // 2023_08_10 07_43_35
    const qint64 m_t2 = 1691653475000; // 2023_08_10 07_44_35
    const qint64 m_t3 = 1691653535000; // 2023_08_10 07_45_35
};

void tst_ExportRunner::initTestCase()
{
    qputenv("TZ", "UTC");
    tzset();
    av_log_set_level(AV_LOG_ERROR);
    QVERIFY(m_dir.isValid());
    QString error;
    m_card = makeCard(m_dir.path(), "card", 3, PieceShape(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    PieceShape noAudio;
    noAudio.withAudio = false;
    m_noAudioPlain = m_dir.path() + "/noaudio.mp4";
    m_noAudioEnc = m_noAudioPlain + ".enc";
    QVERIFY2(RecordCardMaker::makePlainPiece(noAudio, m_noAudioPlain, &error), qPrintable(error));
    QVERIFY2(RecordCardMaker::encipherCopy(m_noAudioPlain, m_noAudioEnc, kAccount, &error), qPrintable(error));
    // A target folder outside ASCII: the join gets the UTF-8 path itself.
    m_target = m_dir.path() + QStringLiteral("/导出 target");
}

void tst_ExportRunner::init()
{
    QDir(m_target).removeRecursively();
    QVERIFY(QDir().mkpath(m_target));
}

void tst_ExportRunner::bothMapsEmpty()
{
    ExportRunner runner;
    watch(runner);
    QVERIFY(runner.start(job()));
    QTRY_COMPARE(m_events, QStringList{"finish"});
    QTRY_VERIFY(runner.m_exportFinished);
    QCOMPARE(runner.m_exportedCount.load(), 0);
}

void tst_ExportRunner::exportsEveryRecording()
{
    ExportJob j = job();
    j.nth = 1;
    j.encMergeMap[{100023, m_t1}] = recording(m_card.encPieces, m_t1);
    j.plainMergeMap[{100023, m_t2}] = recording(m_card.twins.mid(0, 2), m_t2); // joined whole
    j.plainMergeMap[{100023, m_t3}] = recording(m_card.twins.mid(2, 1), m_t3); // copied
    ExportRunner runner;
    watch(runner);
    QVERIFY(runner.start(j));
    QTRY_COMPARE(m_events.size(), 4);
    QCOMPARE(m_events.last(), QStringLiteral("finish"));
    QTRY_VERIFY(runner.m_exportFinished);
    QCOMPARE(runner.m_exportedCount.load(), 3);
    QVERIFY(!runner.m_exportError);

    const QString folder = m_target + "/100023/2023_08_10/2023_08_10 07/";
    QCOMPARE(filesIn(folder), QStringList({"2023_08_10 07_43_35.mp4", "2023_08_10 07_44_35.mp4",
                                           "2023_08_10 07_45_35.mp4"}));
    QString diff = compareWithTwins(folder + "2023_08_10 07_43_35.mp4", m_card.twins);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    diff = compareWithTwins(folder + "2023_08_10 07_44_35.mp4", m_card.twins.mid(0, 2));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    QFile copy(folder + "2023_08_10 07_45_35.mp4");
    QFile piece(m_card.twins[2]);
    QVERIFY(copy.open(QIODevice::ReadOnly) && piece.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), piece.readAll());
}

void tst_ExportRunner::progressIsClamped_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("total far below the output") << qint64(1) << QStringList{"100", "100", "finish"};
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
    QCOMPARE(runner.m_exportedCount.load(), 2);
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
    const QByteArray old(1000, 'o');
    {
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    ExportJob j = job();
    j.totalSize = 4000;
    j.replace = replace;
    j.sameNameFiles.insert(out.toStdString());
    (encrypted ? j.encMergeMap : j.plainMergeMap)[{1, m_t1}] =
        recording(encrypted ? m_card.encPieces.mid(0, 1) : m_card.twins.mid(0, 1), m_t1);
    ExportRunner runner;
    watch(runner);
    runner.runExport(j);
    QTRY_COMPARE(m_events.size(), 2);
    QCOMPARE(runner.m_exportedCount.load(), 1);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    if (!replace) {
        QCOMPARE(f.readAll(), old);
        QCOMPARE(m_events, QStringList({"25", "finish"})); // its 1000 bytes of 4000
    } else {
        f.close();
        const QString diff = compareWithTwins(out, m_card.twins.mid(0, 1));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QCOMPARE(m_events, QStringList({"100", "finish"}));
    }
    QCOMPARE(filesIn(m_target), QStringList{"2023_08_10 07_43_35.mp4"});
}

void tst_ExportRunner::failureInTheLastRecordingKeepsTheExistingFile()
{
    const QString out = target("2023_08_10 07_44_35.mp4");
    const QByteArray old(1000, 'o');
    {
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
    }
    ExportJob j = job();
    j.replace = true;
    j.sameNameFiles.insert(out.toStdString());
    j.encMergeMap[{1, m_t1}] = recording(m_card.encPieces.mid(0, 1), m_t1);
    j.encMergeMap[{1, m_t2}] = recording({m_card.encPieces[1], m_noAudioEnc}, m_t2);
    ExportRunner runner;
    watch(runner);
    LogCapture log;
    QVERIFY(runner.start(j));
    // No wait after the last recording: the finish follows at once.
    QTRY_COMPARE(m_events, QStringList({"0", "unexpect", "finish"}));
    QTRY_VERIFY(runner.m_exportFinished);
    QVERIFY(runner.m_exportError);
    QCOMPARE(runner.m_exportedCount.load(), 1);
    QCOMPARE(log.count("ExportRunner::runExport: MergeDevRecordFile failed!\n", QtDebugMsg), 1);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    QCOMPARE(filesIn(m_target), QStringList({"2023_08_10 07_43_35.mp4", "2023_08_10 07_44_35.mp4"}));
}

void tst_ExportRunner::failedPlainJoinIsReportedLikeAnEncryptedOne()
{
    ExportJob j = job();
    j.plainMergeMap[{1, m_t1}] = recording({m_card.twins[0], m_noAudioPlain}, m_t1);
    ExportRunner runner;
    watch(runner);
    LogCapture log;
    runner.runExport(j);
    QTRY_COMPARE(m_events, QStringList({"unexpect", "finish"}));
    QVERIFY(runner.m_exportError);
    QCOMPARE(runner.m_exportedCount.load(), 0);
    QCOMPARE(log.count("ExportRunner::runExport: MergeDevRecordFile failed!\n", QtDebugMsg), 1);
    QCOMPARE(filesIn(m_target), QStringList());
}

void tst_ExportRunner::continueAfterError()
{
    ExportJob j = job();
    j.encMergeMap[{1, m_t1}] = recording({m_noAudioEnc}, m_t1);
    j.plainMergeMap[{1, m_t2}] = recording({m_dir.path() + "/no-such-piece.mp4"}, m_t2);
    j.plainMergeMap[{1, m_t3}] = recording(m_card.twins.mid(0, 1), m_t3);
    ExportRunner runner;
    watch(runner);
    LogCapture log;
    QVERIFY(runner.start(j));
    QTRY_COMPARE(m_events, QStringList{"unexpect"});
    // The error is set before the report, so the worker now waits.
    QVERIFY(runner.m_exportError);
    QVERIFY(!QFileInfo::exists(target("2023_08_10 07_45_35.mp4")));
    runner.m_exportError = false; // continueExport()
    QTRY_COMPARE(m_events, QStringList({"unexpect", "unexpect"}));
    QCOMPARE(log.count("ExportRunner::runExport: copyFileToPath failed!\n", QtDebugMsg), 1);
    runner.m_exportError = false;
    QTRY_COMPARE(m_events, QStringList({"unexpect", "unexpect", "0", "finish"}));
    QTRY_VERIFY(runner.m_exportFinished);
    QCOMPARE(runner.m_exportedCount.load(), 1);
    // Failed recordings are not tried again.
    QCOMPARE(log.count("ExportRunner::runExport: MergeDevRecordFile failed!\n", QtDebugMsg), 1);
    QCOMPARE(filesIn(m_target), QStringList{"2023_08_10 07_45_35.mp4"});
}

void tst_ExportRunner::cancelWhileWaitingAfterError()
{
    ExportJob j = job();
    j.encMergeMap[{1, m_t1}] = recording({m_noAudioEnc}, m_t1);
    j.encMergeMap[{1, m_t2}] = recording(m_card.encPieces.mid(0, 1), m_t2);
    ExportRunner runner;
    watch(runner);
    QVERIFY(runner.start(j));
    QTRY_COMPARE(m_events, QStringList{"unexpect"});
    // okSign(): error cleared, cancel set, pause cleared.
    runner.m_exportError = false;
    runner.m_exportCancel = true;
    runner.m_exportPause = false;
    QTRY_COMPARE(m_events, QStringList({"unexpect", "close"}));
    QTRY_VERIFY(runner.m_exportFinished);
    QCOMPARE(runner.m_exportedCount.load(), 0);
    QCOMPARE(filesIn(m_target), QStringList());
}

void tst_ExportRunner::cancelWhilePaused()
{
    ExportJob j = job();
    j.encMergeMap[{1, m_t1}] = recording(m_card.encPieces.mid(0, 1), m_t1);
    ExportRunner runner;
    watch(runner);
    // The cancel question is open before the first recording.
    runner.m_exportPause = true;
    std::thread worker([&] { runner.runExport(j); });
    runner.m_exportCancel = true; // okSign()
    runner.m_exportPause = false;
    QTRY_COMPARE(m_events, QStringList{"close"});
    worker.join();
    QCOMPARE(runner.m_exportedCount.load(), 0);
    QCOMPARE(filesIn(m_target), QStringList());
}

void tst_ExportRunner::resumeAfterPause()
{
    ExportJob j = job();
    j.totalSize = 0;
    j.encMergeMap[{1, m_t1}] = recording(m_card.encPieces.mid(0, 1), m_t1);
    ExportRunner runner;
    watch(runner);
    runner.m_exportPause = true;
    std::thread worker([&] { runner.runExport(j); });
    QCOMPARE(runner.m_exportedCount.load(), 0); // nothing starts while paused
    runner.m_exportPause = false;                 // cancelSign()
    QTRY_COMPARE(m_events, QStringList{"finish"});
    worker.join();
    QCOMPARE(runner.m_exportedCount.load(), 1);
}

void tst_ExportRunner::refusesASecondRunAndStopsOnDestruction()
{
    ExportJob j = job();
    j.encMergeMap[{1, m_t1}] = recording({m_noAudioEnc}, m_t1);
    j.encMergeMap[{1, m_t2}] = recording(m_card.encPieces.mid(0, 1), m_t2);
    {
        ExportRunner runner;
        watch(runner);
        QVERIFY(runner.start(j));
        QTRY_COMPARE(m_events, QStringList{"unexpect"});
        QVERIFY(runner.isRunning());
        QVERIFY(!runner.start(j));
        // The worker waits after the error; destruction stops it before the next recording.
    }
    QCOMPARE(filesIn(m_target), QStringList());
}

void tst_ExportRunner::copyFileToPath()
{
    const QString source = m_card.twins[0];
    QFile src(source);
    QVERIFY(src.open(QIODevice::ReadOnly));
    const QByteArray bytes = src.readAll();

    // The same path: success without copying.
    QVERIFY(ExportRunner::copyFileToPath(source, source));

    // A missing source fails and leaves an existing target as it was.
    const QString out = target("copy.mp4");
    {
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("old") == 3);
    }
    QVERIFY(!ExportRunner::copyFileToPath(m_dir.path() + "/missing.mp4", out));
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("old"));
    f.close();

    // Backslashes in the target are separators; the old file is replaced whole.
    QString backslashed = out;
    backslashed.replace('/', '\\');
    backslashed.replace(0, m_target.size(), m_target);
    QVERIFY(ExportRunner::copyFileToPath(source, backslashed));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
    QCOMPARE(filesIn(m_target), QStringList{"copy.mp4"});
}

QTEST_GUILESS_MAIN(tst_ExportRunner)
#include "tst_ExportRunner.moc"
