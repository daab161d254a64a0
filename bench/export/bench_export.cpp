// Exports every recording of one device of a generated card through the
// engine (index, grouping, ExportRunner::runExport with its joins) and prints
// the time taken. Run by bench/export/bench_export.sh.
//
//   bench_export <record root> <account> <device> <target folder>
#include "export/ExportRunner.h"
#include "export/RecordGrouping.h"
#include "export/RecordIndex.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

namespace {
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type >= QtWarningMsg)
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_export <record root> <account> <device> <target folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    const std::string account = argv[2];
    const std::string device = argv[3];
    // The debug lines go to the log file in the program; here they would only
    // measure the terminal.
    qInstallMessageHandler(quietHandler);
    av_log_set_level(AV_LOG_ERROR);

    QElapsedTimer timer;
    timer.start();
    ExportJob job;
    job.userId = account;
    job.nth = 4;
    job.dir = QString::fromLocal8Bit(argv[4]);
    AllRecordFileMap enc;
    AllRecordFileMap plain;
    getAllRecordFiles(root, account, device, "-allday.mp4.enc", enc);
    getAllRecordFiles(root, account, device, "-allday.mp4", plain);
    const int64_t devNum = deviceNumberFromName(device);
    getMergeDevRecordFileInfoMap(devNum, enc, job.encMergeMap);
    getMergeDevRecordFileInfoMap(devNum, plain, job.plainMergeMap);
    int pieces = 0;
    for (const auto* map : {&job.encMergeMap, &job.plainMergeMap}) {
        for (const auto& rec : *map) {
            for (const auto& piece : rec.second.recordFileInfoMap) {
                job.totalSize += QFileInfo(QString::fromStdString(piece.second.filePath)).size();
                ++pieces;
            }
        }
    }

    ExportRunner runner;
    int failures = 0;
    int lastPercent = -1;
    QObject::connect(&runner, &ExportRunner::unexpectExport, [&] {
        ++failures;
        runner.continueAfterError(); // go on, as continueExport() would
    });
    QObject::connect(&runner, &ExportRunner::setProgress, [&](int p) { lastPercent = p; });
    runner.runExport(job);
    const double seconds = timer.nsecsElapsed() / 1e9;

    std::printf("recordings=%d pieces=%d bytes=%lld failures=%d last_progress=%d seconds=%.3f MBps=%.1f\n",
                job.recordingCount(), pieces, static_cast<long long>(job.totalSize), failures, lastPercent, seconds,
                job.totalSize / 1e6 / seconds);
    return failures == 0 && runner.exportedCount() == job.recordingCount() ? 0 : 1;
}
