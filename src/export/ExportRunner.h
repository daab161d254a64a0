#ifndef EXPORTRUNNER_H
#define EXPORTRUNNER_H

#include "export/ExportJob.h"
#include "export/RecordJoinResult.h"
#include "export/RecordSelection.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Runs one export on a worker thread: every encrypted recording is deciphered
// and joined into one MP4 file, every plain one joined (several pieces) or
// copied (one piece, once it opens as a piece). The worker reports only
// through the four signals, which reach receivers in the GUI thread queued;
// the GUI steers it only through the intents below, which set flags that the
// worker polls between recordings. Within one run no output path is written twice (see
// getExportFilePaths), and a folder is rid of the temporary files a killed run
// left there before the first file is written into it.
class ExportRunner : public QObject
{
    Q_OBJECT
public:
    explicit ExportRunner(QObject* parent = nullptr);
    // Stops a running worker (see stop).
    ~ExportRunner() override;

    // Resets the flags and starts the worker; false when one is still running
    // or the thread cannot be started (then nothing runs and finished is set).
    bool start(ExportJob job);
    // Waits for the worker, if any.
    void wait();
    // Cancels a running worker after its current recording, releasing a
    // pause or an error wait, and waits for it.
    void stop();
    // Like stop, but the recording under way is abandoned at once: its
    // temporary file is removed, the files finished before it stay.
    void abandon();
    bool isRunning() const { return m_thread.joinable() && !m_exportFinished; }
    int recordingCount() const { return m_recordingCount; }

    // What the GUI asks of a run; each takes effect before the next recording.
    void pause() { m_exportPause = true; }
    void resume() { m_exportPause = false; }
    // Stop before the next recording; a pause or an error wait ends.
    void cancel()
    {
        // Cancel first: a worker released from its wait must find it set.
        m_exportCancel = true;
        m_exportPause = false;
        m_exportError = false;
    }
    // Go on after a failed recording.
    void continueAfterError() { m_exportError = false; }

    bool cancelRequested() const { return m_exportCancel; }
    // A recording failed and the worker waits for continueAfterError or cancel.
    bool errorPending() const { return m_exportError; }
    // Recordings written or kept so far.
    int exportedCount() const { return m_exportedCount; }

    // A recording of a run: encrypted or not, and its key.
    using Recording = ExportedRecordingSet::value_type;
    // The recordings the current or last run has written, or found kept under
    // their name; complete once finishExportProgress() was emitted.
    ExportedRecordingSet exportedRecordings() const;
    // A recording the run did not write, and how its join or copy ended.
    struct Failure
    {
        Recording recording;
        RecordJoinResult result;
    };
    // The failures of the current or last run in run order, each recorded
    // before it is reported; a recording cut short by abandon() is listed as
    // Abandoned, without a report.
    std::vector<Failure> failedRecordings() const;

    // The worker body; also callable directly (tests run it on their own thread).
    void runExport(const ExportJob& job);

    // Copies source to target through a temporary file in the target's folder
    // (named as a join's), so an existing target is replaced only by a complete copy.
    static bool copyFileToPath(QString source, QString target);

    // Joins the pieces into a temporary file beside outPath and renames it over
    // outPath once complete; on failure outPath stays untouched.
    static RecordJoinResult joinToPath(const std::string& userId, const QString& outPath, bool decrypt,
                                       const RecordFileInfoMap& pieces, const std::atomic<bool>* abandon = nullptr);

    // Percentage for done of total bytes, clamped to 0..100; -1 when total is 0.
    static int progressPercent(qint64 done, qint64 total);

signals:
    void unexpectExport();
    void closeExportProgress();
    void finishExportProgress();
    void setProgress(int percent);

private:
    // Sets a flag combination no intent makes: abandoned, yet not cancelled.
    friend class tst_ExportRunner;
    struct RunState;

    // Waits while paused or after an error; false when the run is cancelled.
    bool waitForTurn();
    // Writes (or keeps) one recording's file; reports a failure itself.
    void exportRecording(const ExportJob& job, const MergeDevRecordFileInfoMap::value_type& recording, bool encrypted,
                         const QString& outPath, RunState& run);
    void reportFailure(const char* what, const Recording& recording, const RecordJoinResult& result);
    void recordFailure(const Recording& recording, const RecordJoinResult& result);
    void reportProgress(qint64 done, qint64 total);

    // Shared with the GUI thread.
    std::atomic<bool> m_exportPause{false};   // GUI: wait before the next recording
    std::atomic<bool> m_exportCancel{false};  // GUI: stop before the next recording
    std::atomic<bool> m_exportError{false};   // worker: a recording failed; wait for continue
    std::atomic<bool> m_exportFinished{true}; // worker thread: runExport has returned
    std::atomic<int> m_exportedCount{0};      // recordings written or skipped

    std::thread m_thread;
    std::atomic<int> m_recordingCount{0};
    mutable std::mutex m_exportedMutex; // guards m_exported and m_failed
    ExportedRecordingSet m_exported;
    std::vector<Failure> m_failed;
    std::atomic<bool> m_exportAbandon{false}; // stop even inside a recording
};

#endif // EXPORTRUNNER_H
