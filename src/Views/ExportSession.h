#ifndef EXPORTSESSION_H
#define EXPORTSESSION_H

#include "export/ExportRunner.h"
#include "export/RecordFileInfo.h"
#include "export/RecordSelection.h"

#include <QString>
#include <QtGlobal>

#include <set>
#include <string>

class ExportProgressView;
class LumeviaMainWindowView;

// One export as the user sees it: the progress dialog, the cancel question
// and the runner they steer. The worker's reports reach the handlers through
// the window's four export signals; the dialogs are the window's. One run at
// a time; the window owns the session and outlives its runner.
class ExportSession
{
public:
    // encMap and plainMap are the window's export maps, what each run
    // exports, and items what they stand for in its summary; none may change
    // while a run goes on.
    ExportSession(LumeviaMainWindowView* window, const MergeDevRecordFileInfoMap& encMap,
                  const MergeDevRecordFileInfoMap& plainMap, const ExportItemList& items);
    ExportSession(const ExportSession&) = delete;
    ExportSession& operator=(const ExportSession&) = delete;

    bool isRunning() const { return m_runner.isRunning(); }
    // Opens the progress dialog, wires it to the window's export signals and
    // starts the run of both maps into dir; the dialog counts the items.
    void start(std::set<std::string> sameNameFiles, bool replace, int nth, const QString& dir, qint64 totalSize,
               const std::string& userId);
    // Stops a run after its current recording and waits for it.
    void stop() { m_runner.stop(); }
    // Stops a run at once, dropping the recording under way.
    void abandon() { m_runner.abandon(); }

private:
    void onCancelExport(ExportProgressView* progress);

    LumeviaMainWindowView* m_window;
    const MergeDevRecordFileInfoMap& m_encMap;
    const MergeDevRecordFileInfoMap& m_plainMap;
    const ExportItemList& m_items;
    ExportRunner m_runner;
    // The worker has reported its end (finished or stopped) to the GUI.
    bool m_ended = false;
};

#endif // EXPORTSESSION_H
