// Indexes one device of a record card with both piece suffixes and groups the
// pieces into recordings, as the browser does when a device is opened, and
// prints the time of each run in microseconds.
//
//   bench_index <record root> <account> <device> [runs]

#include "export/RecordGrouping.h"
#include "export/RecordIndex.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

struct RunResult
{
    qint64 micros = 0;
    size_t pieces = 0;
    size_t recordings = 0;
};

RunResult indexOnce(const std::string& root, const std::string& user, const std::string& device)
{
    QElapsedTimer timer;
    timer.start();
    AllRecordFileMap encrypted;
    AllRecordFileMap plain;
    getAllRecordFiles(root, user, device, kEncryptedPieceSuffix, encrypted);
    getAllRecordFiles(root, user, device, kPlainPieceSuffix, plain);
    MergeDevRecordFileInfoMap encMerge;
    MergeDevRecordFileInfoMap plainMerge;
    const int64_t devNumber = deviceNumberFromName(device);
    getMergeDevRecordFileInfoMap(devNumber, encrypted, encMerge);
    getMergeDevRecordFileInfoMap(devNumber, plain, plainMerge);
    RunResult result;
    result.micros = timer.nsecsElapsed() / 1000;
    for (const AllRecordFileMap* all : {&encrypted, &plain}) {
        for (const auto& account : *all) {
            for (const auto& dev : account.second)
                result.pieces += dev.second.size();
        }
    }
    result.recordings = encMerge.size() + plainMerge.size();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ROOT ACCOUNT DEVICE [RUNS]\n", argv[0]);
        return 2;
    }
    // The debug lines go to the log file in the program; here they only cost their formatting.
    qInstallMessageHandler(dropMessages);
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    std::vector<qint64> times;
    RunResult last;
    for (int i = 0; i < runs; ++i) {
        last = indexOnce(argv[1], argv[2], argv[3]);
        times.push_back(last.micros);
    }
    std::sort(times.begin(), times.end());
    std::printf("pieces=%zu recordings=%zu\n", last.pieces, last.recordings);
    for (qint64 t : times)
        std::printf("run_us=%lld\n", static_cast<long long>(t));
    std::printf("median_us=%lld\n", static_cast<long long>(times[times.size() / 2]));
    return last.pieces > 0 ? 0 : 1;
}
