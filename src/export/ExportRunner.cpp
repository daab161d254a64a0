#include "export/ExportRunner.h"

#include "export/MergeDevRecordFile.h"
#include "export/RecordTimeText.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kRunExport = "ExportRunner::runExport";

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
        const QString candidate = info.absolutePath() + QStringLiteral("/.") + info.completeBaseName()
            + QStringLiteral(".%1.part.").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
            + info.suffix();
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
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

ExportRunner::ExportRunner(QObject* parent) : QObject(parent)
{
}

ExportRunner::~ExportRunner()
{
    m_exportCancel = true;
    m_exportPause = false;
    m_exportError = false;
    wait();
}

bool ExportRunner::start(ExportJob job)
{
    if (isRunning())
        return false;
    wait();
    m_exportPause = false;
    m_exportCancel = false;
    m_exportError = false;
    m_exportFinished = false;
    m_exportedCount = 0;
    m_recordingCount = job.recordingCount();
    try {
        m_thread = std::thread([this, job = std::move(job)]() {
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

bool ExportRunner::waitForTurn()
{
    while ((m_exportPause || m_exportError) && !m_exportCancel)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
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

int ExportRunner::joinToPath(const std::string& userId, const QString& outPath, bool decrypt,
                             const RecordFileInfoMap& pieces)
{
    const QString tmp = temporarySibling(outPath);
    if (tmp.isEmpty())
        return -1;
    // On Linux the narrow file functions take UTF-8, so the UTF-8 path is the
    // one handed to the join.
    if (MergeDevRecordFile(userId, tmp.toUtf8().toStdString(), decrypt, pieces) != 0) {
        QFile::remove(tmp);
        return -1;
    }
    if (!commitTemporary(tmp, outPath)) {
        QFile::remove(tmp);
        return -1;
    }
    return 0;
}

bool ExportRunner::copyFileToPath(QString source, QString target)
{
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (source == target)
        return true;
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes beside the target and renames over it on commit; an
    // unfinished copy is discarded and the old file stays.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

void ExportRunner::runExport(const ExportJob& job)
{
    qint64 done = 0;

    for (const auto& entry : job.encMergeMap) {
        if (!waitForTurn()) {
            emit closeExportProgress();
            return;
        }
        const auto& key = entry.first;
        const QString outPath = getExportFilePath(job.dir, job.nth, key);
        const std::string outPath8 = outPath.toUtf8().toStdString();
        qDebug("%s: cut_timestamp=%d startTime=%lld outFilePath=%s coutFilePath=%s!\n", kRunExport,
               int(recordStartSeconds(key.second)), static_cast<long long>(key.second), outPath8.c_str(),
               outPath8.c_str());

        if (job.sameNameFiles.count(outPath8) == 0 || job.replace) {
            if (joinToPath(job.userId, outPath, true, entry.second.recordFileInfoMap) != 0) {
                qDebug("%s: MergeDevRecordFile failed!\n", kRunExport);
                m_exportError = true;
                emit unexpectExport();
                continue;
            }
        }
        done += fileSize(outPath);
        reportProgress(done, job.totalSize);
        qDebug("%s: enc fileSizeTmp=%lld exportFileSize=%lld\n", kRunExport, static_cast<long long>(done),
               static_cast<long long>(job.totalSize));
        ++m_exportedCount;
    }

    for (const auto& entry : job.plainMergeMap) {
        if (!waitForTurn()) {
            emit closeExportProgress();
            return;
        }
        const auto& key = entry.first;
        const RecordFileInfoMap& pieces = entry.second.recordFileInfoMap;
        const QString outPath = getExportFilePath(job.dir, job.nth, key);
        const std::string outPath8 = outPath.toUtf8().toStdString();
        qDebug("%s: cut_timestamp=%d startTime=%lld outFilePath=%s!\n", kRunExport,
               int(recordStartSeconds(key.second)), static_cast<long long>(key.second), outPath8.c_str());

        bool failed = false;
        if (job.sameNameFiles.count(outPath8) == 0 || job.replace) {
            if (pieces.size() > 1) {
                // Every piece of the recording goes into the file, as for an encrypted one.
                if (joinToPath(job.userId, outPath, false, pieces) != 0) {
                    qDebug("%s: MergeDevRecordFile failed!\n", kRunExport);
                    failed = true;
                    m_exportError = true;
                    emit unexpectExport();
                }
            } else {
                for (const auto& piece : pieces) {
                    if (copyFileToPath(QString::fromStdString(piece.second.filePath), outPath))
                        break;
                    qDebug("%s: copyFileToPath failed!\n", kRunExport);
                    failed = true;
                    m_exportError = true;
                    emit unexpectExport();
                }
            }
        }
        if (failed)
            continue;
        done += fileSize(outPath);
        reportProgress(done, job.totalSize);
        qDebug("%s: fileSizeTmp=%lld exportFileSize=%lld\n", kRunExport, static_cast<long long>(done),
               static_cast<long long>(job.totalSize));
        ++m_exportedCount;
    }

    emit finishExportProgress();
}
