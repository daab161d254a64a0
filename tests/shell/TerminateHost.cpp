// Test host for ending by a signal: the program's logger and termination
// handling around a main window that exports every device of a card.
//   TerminateHost <program folder> <card root> <export folder> <account>
// The volumes come from LUMEVIA_TEST_VOLUMES, as in the program. Ends as the
// program's main does.
#include "Views/ExportRecordsView.h"
#include "Views/LumeviaMainWindowView.h"
#include "Views/TfCardContextShow.h"
#include "app/AppStartup.h"
#include "app/TerminationSignals.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QTimer>

#include <memory>

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    auto app = std::make_unique<QApplication>(argc, argv);
    setAppDirPathOverride(QString::fromLocal8Bit(argv[1]));
    startBackgroundThreads();
    auto termination = std::make_unique<TerminationSignals>();
    QObject::connect(termination.get(), &TerminationSignals::terminationRequested, &endOnTerminationSignal);
    useTestVolumeFolders();

    int rc = 0;
    {
        LumeviaMainWindowView window(nullptr, false, 0, false, argv[4]);
        window.show();
        const QString exportDir = QString::fromLocal8Bit(argv[3]);
        // Every device of the card, into the export folder, as the target dialog hands it on.
        QTimer::singleShot(0, &window, [&window, &argv, exportDir]() {
            window.onSelectDisk(QString::fromLocal8Bit(argv[2]) + "/corvenix/record");
            window.findChild<TfCardContextShow*>()->setAllChecked(true);
            window.onExportRecordFile();
            auto* target = window.findChild<ExportRecordsView*>();
            if (!target) {
                qWarning("TerminateHost: nothing to export");
                QCoreApplication::exit(3);
                return;
            }
            emit target->execExport(exportDir);
            qInfo("TerminateHost: export started");
        });
        rc = app->exec();
        deleteWindows();
    }
    const bool threadsEnded = stopBackgroundThreads();
    termination.reset();
    qInfo("%s: exit code %d\n", "main", rc);
    stopLogger();
    if (!threadsEnded)
        exitKeepingGlobals(rc);
    app.reset();
    return rc;
}
