#include "export/ExportRunner.h"

#include "export/FfmpegHandles.h"
#include "export/MergeDevRecordFile.h"
#include "export/RecordTimeText.h"
#include "platform/ThreadSignalStack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtGlobal>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kRunExport = "ExportRunner::runExport";
const char* const kWaitForTurn = "ExportRunner::waitForTurn";

qint64 fileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// A free hidden name beside target that keeps the ".mp4" ending, since the
// join picks its muxer from the name.
QString temporarySibling(const QString& target)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate =
            info.absolutePath() + QStringLiteral("/.") + info.completeBaseName()
            + QStringLiteral(".%1.part.").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
            + info.suffix();
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

// Removes the temporary files that an export killed before its rename left
// in folder. Only names this program gives a recording's temporary file (see
// temporarySibling) are touched: "." + start second text, maybe numbered
// (" (2)"), + "." + 8 hex digits + ".part.mp4".
void removeStaleTemporaries(const QString& folder)
{
    const QRegularExpression ownName(QStringLiteral(
        "^\\.[0-9]{4}_[0-9]{2}_[0-9]{2} [0-9]{2}_[0-9]{2}_[0-9]{2}( \\([0-9]+\\))?\\.[0-9a-f]{8}\\.part\\.mp4$"));
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral(".*.part.mp4")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        if (!ownName.match(name).hasMatch())
            continue;
        const bool removed = QFile::remove(dir.filePath(name));
        qDebug("%s: stale temporary file %s %s\n", kRunExport, qPrintable(dir.filePath(name)),
               removed ? "removed" : "could not be removed");
    }
}

// Moves the finished temporary file over the target in one step: a reader sees
// either the old file or the complete new one. When a file is replaced, the new
// one is made durable first, so a crash cannot leave neither.
bool commitTemporary(const QString& tmp, const QString& target)
{
    const QByteArray tmpName = QFile::encodeName(tmp);
    if (QFileInfo::exists(target)) {
        const int fd = ::open(tmpName.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool synced = ::fsync(fd) == 0;
        ::close(fd);
        if (!synced)
            return false;
    }
    return std::rename(tmpName.constData(), QFile::encodeName(target).constData()) == 0;
}

} // namespace

ExportRunner::ExportRunner(QObject* parent)
    : QObject(parent)
{
}

ExportRunner::~ExportRunner()
{
    stop();
}

bool ExportRunner::start(ExportJob job)
{
    if (isRunning())
        return false;
    wait();
    m_exportPause = false;
    m_exportCancel = false;
    m_exportError = false;
    m_exportAbandon = false;
    m_exportFinished = false;
    m_exportedCount = 0;
    m_recordingCount = job.recordingCount();
    try {
        m_thread = std::thread([this, job = std::move(job)]() {
            ThreadSignalStack signalStack;
            runExport(job);
            m_exportFinished = true;
        });
    } catch (const std::system_error& e) {
        qWarning("%s: cannot start the export thread: %s\n", "ExportRunner::start", e.what());
        m_exportFinished = true;
        return false;
    }
    return true;
}

void ExportRunner::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void ExportRunner::abandon()
{
    m_exportAbandon = true;
    // Logged once the worker can see it, before the wait for the worker.
    if (isRunning())
        qDebug("%s: the recording under way is dropped\n", "ExportRunner::abandon");
    stop();
}

void ExportRunner::stop()
{
    cancel();
    wait();
}

bool ExportRunner::waitForTurn()
{
    if ((m_exportPause || m_exportError) && !m_exportCancel) {
        // Marks in the log where the worker holds for the user.
        qDebug("%s: waiting pause=%d error=%d\n", kWaitForTurn, int(m_exportPause), int(m_exportError));
        while ((m_exportPause || m_exportError) && !m_exportCancel)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        qDebug("%s: waited cancel=%d\n", kWaitForTurn, int(m_exportCancel));
    }
    return !m_exportCancel;
}

int ExportRunner::progressPercent(qint64 done, qint64 total)
{
    if (total <= 0)
        return -1;
    return int(qBound<qint64>(0, done * 100 / total, 100));
}

void ExportRunner::reportProgress(qint64 done, qint64 total)
{
    // Output sizes differ from the piece sizes that make up the total; the
    // finish sets 100 in any case.
    const int percent = progressPercent(done, total);
    if (percent >= 0)
        emit setProgress(percent);
}

RecordJoinResult ExportRunner::joinToPath(const std::string& userId, const QString& outPath, bool decrypt,
                                          const RecordFileInfoMap& pieces, const std::atomic<bool>* abandon)
{
    const QString tmp = temporarySibling(outPath);
    if (tmp.isEmpty())
        return RecordJoinResult::failure(RecordJoinResult::Status::OutputFailed, AVERROR(EEXIST));
    // On Linux the narrow file functions take UTF-8, so the UTF-8 path is the
    // one handed to the join.
    const RecordJoinResult result = joinDevRecordFile(userId, tmp.toUtf8().toStdString(), decrypt, pieces, abandon);
    if (!result.ok()) {
        QFile::remove(tmp);
        return result;
    }
    if (!commitTemporary(tmp, outPath)) {
        const int error = errno;
        QFile::remove(tmp);
        return RecordJoinResult::failure(RecordJoinResult::Status::OutputFailed, AVERROR(error));
    }
    return result;
}

bool ExportRunner::copyFileToPath(QString source, QString target)
{
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (source == target)
        return true;
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    // Written beside the target under a temporary name, like a join, and
    // renamed over it once complete: an existing target is replaced only by a
    // whole copy, and a copy cut off by a kill is found as stale later.
    const QString tmp = temporarySibling(target);
    if (tmp.isEmpty())
        return false;
    QFile out(tmp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    bool copied = true;
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n <= 0) {
            copied = n == 0;
            break;
        }
        if (out.write(buffer.constData(), n) != n) {
            copied = false;
            break;
        }
    }
    out.close();
    if (!copied || out.error() != QFileDevice::NoError || !commitTemporary(tmp, target)) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

ExportedRecordingSet ExportRunner::exportedRecordings() const
{
    std::lock_guard<std::mutex> lock(m_exportedMutex);
    return m_exported;
}

std::vector<ExportRunner::Failure> ExportRunner::failedRecordings() const
{
    std::lock_guard<std::mutex> lock(m_exportedMutex);
    return m_failed;
}

struct ExportRunner::RunState
{
    qint64 done = 0;                  // bytes of the outputs written or kept so far
    std::set<QString> cleanedFolders; // folders already rid of stale temporary files
};

void ExportRunner::runExport(const ExportJob& job)
{
    {
        std::lock_guard<std::mutex> lock(m_exportedMutex);
        m_exported.clear();
        m_failed.clear();
    }
    // The same paths as the window's same-name check found, numbered alike.
    const std::vector<QString> outPaths = getExportFilePaths(job.dir, job.nth, job.encMergeMap, job.plainMergeMap);
    RunState run;
    size_t index = 0;
    for (const MergeDevRecordFileInfoMap* map : {&job.encMergeMap, &job.plainMergeMap}) {
        const bool encrypted = map == &job.encMergeMap;
        for (const auto& recording : *map) {
            if (!waitForTurn()) {
                emit closeExportProgress();
                return;
            }
            exportRecording(job, recording, encrypted, outPaths[index++], run);
        }
    }
    emit finishExportProgress();
}

void ExportRunner::exportRecording(const ExportJob& job, const MergeDevRecordFileInfoMap::value_type& recording,
                                   bool encrypted, const QString& outPath, RunState& run)
{
    const auto& key = recording.first;
    const RecordFileInfoMap& pieces = recording.second.recordFileInfoMap;
    const std::string outPath8 = outPath.toUtf8().toStdString();
    if (encrypted)
        qDebug("%s: cut_timestamp=%d startTime=%lld outFilePath=%s coutFilePath=%s!\n", kRunExport,
               int(recordStartSeconds(key.second)), static_cast<long long>(key.second), outPath8.c_str(),
               outPath8.c_str());
    else
        qDebug("%s: cut_timestamp=%d startTime=%lld outFilePath=%s!\n", kRunExport, int(recordStartSeconds(key.second)),
               static_cast<long long>(key.second), outPath8.c_str());

    if (job.sameNameFiles.count(outPath8) == 0 || job.replace) {
        const QString folder = QFileInfo(outPath).absolutePath();
        if (run.cleanedFolders.insert(folder).second)
            removeStaleTemporaries(folder);

        if (encrypted || pieces.size() != 1) {
            // Every piece of a plain recording goes into the file too.
            const RecordJoinResult result = joinToPath(job.userId, outPath, encrypted, pieces, &m_exportAbandon);
            if (result.status == RecordJoinResult::Status::Abandoned) {
                qDebug("%s: outFilePath=%s abandoned!\n", kRunExport, outPath8.c_str());
                recordFailure({encrypted, key}, result);
                return;
            }
            if (!result.ok()) {
                reportFailure("MergeDevRecordFile", {encrypted, key}, result);
                return;
            }
        } else {
            // A piece is copied only when it opens as the join would open it:
            // a zero-byte or garbage file must not replace a good one.
            const std::string& piecePath = pieces.begin()->second.filePath;
            RecordJoinResult result = checkRecordPiece(piecePath);
            if (result.ok() && !copyFileToPath(QString::fromStdString(piecePath), outPath))
                result = RecordJoinResult::failure(RecordJoinResult::Status::OutputFailed, 0, piecePath);
            if (!result.ok()) {
                reportFailure("copyFileToPath", {encrypted, key}, result);
                return;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_exportedMutex);
        m_exported.emplace(encrypted, key);
    }

    run.done += fileSize(outPath);
    reportProgress(run.done, job.totalSize);
    qDebug(encrypted ? "%s: enc fileSizeTmp=%lld exportFileSize=%lld\n" : "%s: fileSizeTmp=%lld exportFileSize=%lld\n",
           kRunExport, static_cast<long long>(run.done), static_cast<long long>(job.totalSize));
    ++m_exportedCount;
}

void ExportRunner::recordFailure(const Recording& recording, const RecordJoinResult& result)
{
    std::lock_guard<std::mutex> lock(m_exportedMutex);
    m_failed.push_back({recording, result});
}

void ExportRunner::reportFailure(const char* what, const Recording& recording, const RecordJoinResult& result)
{
    qDebug("%s: %s failed!\n", kRunExport, what);
    qDebug("%s: %s: piece=%s error=%s\n", kRunExport, RecordJoinResult::statusText(result.status),
           result.piecePath.empty() ? "-" : result.piecePath.c_str(),
           result.ffmpegError != 0 ? ffmpegErrorText(result.ffmpegError).c_str() : "-");
    // Set before the report, so the worker waits before its next recording
    // and a receiver of the report finds the failure listed.
    recordFailure(recording, result);
    m_exportError = true;
    emit unexpectExport();
}
