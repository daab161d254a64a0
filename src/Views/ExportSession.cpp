#include "Views/ExportSession.h"

#include "Views/CustomComponents/ShowModal.h"
#include "Views/ExportCancelPopView.h"
#include "Views/ExportProgressView.h"
#include "Views/LumeviaMainWindowView.h"
#include "export/ExportJob.h"
#include "export/RecordSelection.h"

#include <QPointer>
#include <QtGlobal>

#include <utility>

ExportSession::ExportSession(LumeviaMainWindowView* window, const MergeDevRecordFileInfoMap& encMap,
                             const MergeDevRecordFileInfoMap& plainMap, const ExportItemList& items)
    : m_window(window)
    , m_encMap(encMap)
    , m_plainMap(plainMap)
    , m_items(items)
{
    // The worker's reports reach the window queued, in the GUI thread.
    QObject::connect(&m_runner, &ExportRunner::unexpectExport, window, &LumeviaMainWindowView::unexpectExport);
    QObject::connect(&m_runner, &ExportRunner::closeExportProgress, window,
                     &LumeviaMainWindowView::closeExportProgress);
    QObject::connect(&m_runner, &ExportRunner::finishExportProgress, window,
                     &LumeviaMainWindowView::finishExportProgress);
    QObject::connect(&m_runner, &ExportRunner::setProgress, window, &LumeviaMainWindowView::setProgress);
}

void ExportSession::start(std::set<std::string> sameNameFiles, bool replace, int nth, const QString& dir,
                          qint64 totalSize, const std::string& userId)
{
    const char* const where = "LumeviaMainWindowView::exportRecordFile";
    // The runner resets the shared flags when it starts its worker.
    m_ended = false;

    auto* progress = new ExportProgressView(nth != 4, int(m_items.size()), totalSize, dir, m_window);
    // Recordings the selection left out are files not exported, as a failed one is.
    const int leftOut = countLeftOut(m_items);
    if (leftOut > 0)
        qWarning("%s: %d recordings left out, see selectExportRecordings\n", where, leftOut);
    progress->addAbnormalFiles(leftOut);
    QObject::connect(progress, &ExportProgressView::continueExport, progress,
                     [this]() { m_runner.continueAfterError(); });
    QObject::connect(progress, &ExportProgressView::cancelExport, progress,
                     [this, progress]() { onCancelExport(progress); });
    QObject::connect(m_window, &LumeviaMainWindowView::closeExportProgress, progress, [this, progress]() {
        m_ended = true;
        progress->setAllowClose(true);
        progress->close();
    });
    QObject::connect(m_window, &LumeviaMainWindowView::finishExportProgress, progress, [this, progress]() {
        m_ended = true;
        // The summary says what was written: failed recordings count neither
        // as files nor towards their item.
        progress->setExportedCount(countExported(m_items, m_runner.exportedRecordings()));
        progress->setProgress(100);
        // A cancel confirmed after the last recording had started: nothing is left to stop.
        if (m_runner.cancelRequested()) {
            progress->setAllowClose(true);
            progress->close();
        }
    });
    QObject::connect(m_window, &LumeviaMainWindowView::unexpectExport, progress,
                     [progress]() { progress->showExportError(); });
    // 100 means finished to the dialog; only the end of the run may say so.
    QObject::connect(m_window, &LumeviaMainWindowView::setProgress, progress,
                     [progress](int percent) { progress->setProgress(qMin(percent, 99)); });
    showModal(progress);

    ExportJob job;
    job.userId = userId;
    job.encMergeMap = m_encMap;
    job.plainMergeMap = m_plainMap;
    job.sameNameFiles = std::move(sameNameFiles);
    job.replace = replace;
    job.nth = nth;
    job.dir = dir;
    job.totalSize = totalSize;
    if (!m_runner.start(std::move(job))) {
        qWarning("%s: the export could not be started\n", where);
        m_ended = true;
        progress->showExportError();
        progress->setExportedCount(0);
        progress->setProgress(100);
    }
}

// The user asked to cancel or to close the progress dialog.
void ExportSession::onCancelExport(ExportProgressView* progress)
{
    if (!m_runner.isRunning() || m_ended) {
        progress->setAllowClose(true);
        progress->close();
        return;
    }
    const int exported = m_runner.exportedCount();
    auto* question = new ExportCancelPopView(exported, m_runner.recordingCount() - exported, m_window);
    QPointer<ExportCancelPopView> asked(question);
    QObject::connect(question, &ExportCancelPopView::okSign, progress, [this, progress, asked]() {
        m_runner.cancel();
        if (!m_runner.isRunning() || m_ended) {
            progress->setAllowClose(true);
            progress->close();
        }
        if (asked)
            asked->close();
    });
    // Closing the question answers cancelSign once more; the second run changes nothing.
    QObject::connect(question, &ExportCancelPopView::cancelSign, progress, [this, progress, asked]() {
        m_runner.resume();
        if (asked)
            asked->close();
        progress->show();
    });
    showModal(question);
    progress->hide();
    m_runner.pause();
}
