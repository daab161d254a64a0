// Opening a device of a large card and pressing Export with every date of it
// ticked, through the real main window, in milliseconds. Goal: below 500 ms each
// for 50,000 pieces.
//
//   bench_mainwindow [pieces] [runs]      (default 50000 pieces, 5 runs)
//   bench_mainwindow devices N [runs]     N devices: open the disk; Ctrl+A, Export
//   bench_mainwindow dates N [runs]       one device of N date folders: open it
//
// The card is a temporary folder served as a volume: one device, pieces of
// 10 s written back to back (three to a recording) in one date folder per day,
// then the same number again as separate 2 s pieces (one recording each).
// With devices, every device has one date folder of two recordings; with
// dates, every date folder holds two recordings. Piece files hold one byte;
// the index reads names and the selection sizes. The cost should grow with
// what is on the card, not with its square.
//
// The window is styled as the program styles it: the resource folder of the
// build (APP_BIN_DIR/resource, default the build's Bin) stands beside the
// program folder, which is also the working folder, and the application
// font is loaded. Without them the benchmark stops: an unstyled window is
// several times faster than the one the user sees. Offscreen unless
// QT_QPA_PLATFORM says otherwise (xvfb-run with QT_QPA_PLATFORM=xcb for X).

#include "Views/CustomComponents/StyleSheetLoader.h"
#include "Views/ExportRecordsView.h"
#include "Views/LumeviaMainWindowView.h"
#include "Views/TfCardContentItem.h"
#include "Views/TfCardContextShow.h"
#include "Views/TfCardPathSelectShow.h"
#include "app/AppStartup.h"
#include "export/RecordGrouping.h"
#include "export/RecordIndex.h"
#include "export/RecordSelection.h"
#include "export/RecordTimeText.h"
#include "platform/AppPaths.h"
#include "platform/FolderVolumeProvider.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const char* const kAccount = "1234567890";
const char* const kDevice = "100023";

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// One piece file of one byte, named as a camera names it.
bool writePiece(const QString& dir, qint64 start, int pieceMs)
{
    QFile f(QStringLiteral("%1/%2-%3-allday.mp4.enc").arg(dir).arg(start).arg(pieceMs));
    return f.open(QIODevice::WriteOnly) && f.write("x", 1) == 1;
}

// count pieces of pieceMs each, gapMs apart, from startMs on.
bool writeCard(const QString& volume, qint64 startMs, int count, int pieceMs, int gapMs)
{
    const QString deviceDir = QStringLiteral("%1/corvenix/record/%2/%3").arg(volume, kAccount, kDevice);
    QString lastDay;
    QString dir;
    qint64 start = startMs;
    for (int i = 0; i < count; ++i) {
        const QString day = QDateTime::fromMSecsSinceEpoch(start, Qt::UTC).toString("yyyyMMdd");
        if (day != lastDay) {
            dir = deviceDir + "/" + day;
            if (!QDir().mkpath(dir))
                return false;
            lastDay = day;
        }
        if (!writePiece(dir, start, pieceMs))
            return false;
        start += pieceMs + gapMs;
    }
    return true;
}

qint64 median(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// devices devices of one date folder each, or one device of dates date
// folders; two recordings of one 10 s piece in every date folder.
bool writeWideCard(const QString& volume, int devices, int dates)
{
    const qint64 start = 1691625600000LL; // 2023-08-10 00:00 UTC
    for (int d = 0; d < devices; ++d) {
        for (int t = 0; t < dates; ++t) {
            const qint64 day = start + qint64(t) * 86400000LL;
            const QString dir = QStringLiteral("%1/corvenix/record/%2/%3/%4")
                                    .arg(volume, kAccount)
                                    .arg(100000 + d)
                                    .arg(QDateTime::fromMSecsSinceEpoch(day, Qt::UTC).toString("yyyyMMdd"));
            if (!QDir().mkpath(dir) || !writePiece(dir, day + 3600000, 10000) || !writePiece(dir, day + 7200000, 10000))
                return false;
        }
    }
    return true;
}

// Makes programDir the program folder, with the build's resource folder in it,
// as the program runs: style sheets and pictures from there, the working
// folder there, the application font. False, said on stderr, when any of it
// is missing.
bool useProgramFolder(const QString& programDir)
{
    const QByteArray binDir = qgetenv("APP_BIN_DIR");
    const QString bin = binDir.isEmpty() ? QStringLiteral(APP_DEFAULT_BIN_DIR) : QString::fromLocal8Bit(binDir);
    const QString resource = QFileInfo(bin + "/resource").absoluteFilePath();
    if (!QFileInfo(resource).isDir() || !QFile::link(resource, programDir + "/resource")) {
        std::fprintf(stderr, "no resource folder at %s (build app_resources, or set APP_BIN_DIR)\n",
                     qPrintable(resource));
        return false;
    }
    setAppDirPathOverride(programDir);
    QDir::setCurrent(programDir);
    const char* const sheets[] = {"mainWindow",     "tfCardContextShow", "tfCardContextItem", "tfCardPathSelectShow",
                                  "tfCardDiskShow", "tfCardDefaultShow", "exportRecords"};
    for (const char* sheet : sheets) {
        bool ok = false;
        readStyleSheet(QString::fromLatin1(sheet), &ok);
        if (!ok) {
            std::fprintf(stderr, "cannot read the style sheet %s\n",
                         qPrintable(programDir + styleSheetRelativePath(QString::fromLatin1(sheet))));
            return false;
        }
    }
    if (!QFile::exists(QStringLiteral("resource/lvicon/folder.png"))) {
        std::fprintf(stderr, "no pictures in %s/lvicon\n", qPrintable(resource));
        return false;
    }
    if (!loadApplicationFont()) {
        std::fprintf(stderr, "cannot load the application font from %s/lvfont\n", qPrintable(resource));
        return false;
    }
    return true;
}

// Whether the rows of the list are drawn by their style sheet, wherever it is set.
bool rowsStyled(TfCardContextShow* list)
{
    if (list->items().empty())
        return false;
    TfCardContentItem* row = list->items().begin()->second;
    return qstrcmp(row->style()->metaObject()->className(), "QStyleSheetStyle") == 0;
}

// Peak resident memory of the process so far, in kB.
long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// The real main window over one card volume, shown, with the parts the
// measurements click.
struct BenchWindow
{
    LumeviaMainWindowView* window;
    TfCardContextShow* list;
    TfCardPathSelectShow* bar;
    QCheckBox* selectAll;
};

BenchWindow openWindowOn(const QString& volume)
{
    auto provider = std::make_shared<FolderVolumeProvider>();
    provider->addVolume(volume, "CARD");
    setVolumeProviderOverride(provider);
    auto* window = new LumeviaMainWindowView(nullptr, false, 0, false, kAccount);
    window->show();
    return {window, window->findChild<TfCardContextShow*>(), window->findChild<TfCardPathSelectShow*>(),
            window->findChild<QCheckBox*>("isSelect")};
}

// Many devices, or one device of many dates, through the real window.
int benchWide(const QString& mode, int count, int runs)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    if (!useProgramFolder(dir.path()))
        return 1;
    const QString volume = dir.path() + "/card";
    const bool devices = mode == "devices";
    if (!writeWideCard(volume, devices ? count : 1, devices ? 1 : count)) {
        std::fprintf(stderr, "cannot write the card\n");
        return 1;
    }
    const auto [window, list, bar, selectAll] = openWindowOn(volume);
    const QString root = volume + "/corvenix/record";

    std::vector<qint64> openTimes;
    std::vector<qint64> exportTimes;
    size_t items = 0;
    long exportRssKb = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        if (devices) {
            timer.start();
            window->onSelectDisk(root); // a double-click on the disk tile
            QCoreApplication::processEvents();
            openTimes.push_back(timer.elapsed());
            items = list->items().size();
            if (!rowsStyled(list)) {
                std::fprintf(stderr, "the rows are not styled\n");
                return 1;
            }

            const long before = peakRssKb();
            selectAll->click(); // what Ctrl+A does
            timer.restart();
            bar->m_exportBtn->click();
            QCoreApplication::processEvents();
            exportTimes.push_back(timer.elapsed());
            exportRssKb = std::max(exportRssKb, peakRssKb() - before);
            auto* dialog = window->findChild<ExportRecordsView*>();
            if (!dialog) {
                std::fprintf(stderr, "no export dialog\n");
                return 1;
            }
            delete dialog;
            // Back to the disk page, as the user goes to open the disk again.
            window->jumpToNth(0, QString());
            QCoreApplication::processEvents();
        } else {
            window->onSelectDisk(root);
            timer.start();
            window->jumpToNth(-1, QStringLiteral("100000")); // a double-click on the device
            QCoreApplication::processEvents();
            openTimes.push_back(timer.elapsed());
            items = list->items().size();
            if (!rowsStyled(list)) {
                std::fprintf(stderr, "the rows are not styled\n");
                return 1;
            }
        }
    }
    // Where the time goes: the index alone, once.
    {
        QElapsedTimer t;
        t.start();
        const DevDateInfoMap devDates = getDevDateInfo(root.toStdString(), kAccount);
        const qint64 devDatesMs = t.restart();
        AllRecordFileMap enc;
        getAllRecordFiles(root.toStdString(), kAccount, "100000", kEncryptedPieceSuffix, enc);
        std::printf("dev_date_info_ms=%lld devices=%zu one_device_index_ms=%lld\n", static_cast<long long>(devDatesMs),
                    devDates.size(), static_cast<long long>(t.elapsed()));
    }
    std::printf("%s=%d items=%zu runs=%d platform=%s\n", qPrintable(mode), count, items, runs,
                qPrintable(QGuiApplication::platformName()));
    std::printf("open_%s_median_ms=%lld max_ms=%lld\n", devices ? "disk" : "device",
                static_cast<long long>(median(openTimes)),
                static_cast<long long>(*std::max_element(openTimes.begin(), openTimes.end())));
    if (devices)
        std::printf("select_all_export_median_ms=%lld max_ms=%lld peak_rss_growth_kb=%ld\n",
                    static_cast<long long>(median(exportTimes)),
                    static_cast<long long>(*std::max_element(exportTimes.begin(), exportTimes.end())), exportRssKb);
    delete window;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == "devices" || mode == "dates") {
        qInstallMessageHandler(dropMessages);
        const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
        return benchWide(mode, count, argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
    }
    const int pieces = argc > 1 ? std::max(2, std::atoi(argv[1])) : 50000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // The debug lines go to the log file in the program; here they only cost their formatting.
    qInstallMessageHandler(dropMessages);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    if (!useProgramFolder(dir.path()))
        return 1;
    const QString volume = dir.path() + "/card";
    // Half back to back (recordings of three pieces), half one recording per piece.
    const qint64 start = 1691625600000LL; // 2023-08-10 00:00 UTC
    const int half = pieces / 2;
    if (!writeCard(volume, start, half, 10000, 0)
        || !writeCard(volume, start + qint64(half) * 10000 + 86400000LL, pieces - half, 2000, 5000)) {
        std::fprintf(stderr, "cannot write the card\n");
        return 1;
    }
    const auto [window, list, bar, selectAll] = openWindowOn(volume);
    window->onSelectDisk(volume + "/corvenix/record");

    std::vector<qint64> openTimes;
    std::vector<qint64> exportTimes;
    size_t dates = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        window->jumpToNth(-1, kDevice); // what a double-click on the device does
        QCoreApplication::processEvents();
        openTimes.push_back(timer.elapsed());
        dates = list->items().size();
        if (!rowsStyled(list)) {
            std::fprintf(stderr, "the rows are not styled\n");
            return 1;
        }

        selectAll->click();
        timer.restart();
        bar->m_exportBtn->click();
        QCoreApplication::processEvents();
        exportTimes.push_back(timer.elapsed());
        auto* dialog = window->findChild<ExportRecordsView*>();
        if (!dialog) {
            std::fprintf(stderr, "no export dialog\n");
            return 1;
        }
        delete dialog;
        window->jumpToNth(1, QString());
    }
    // Where the time goes: the same steps outside the window, once.
    {
        const std::string root = (volume + "/corvenix/record").toStdString();
        QElapsedTimer t;
        t.start();
        AllRecordFileMap enc;
        AllRecordFileMap plain;
        getAllRecordFiles(root, kAccount, kDevice, kEncryptedPieceSuffix, enc);
        getAllRecordFiles(root, kAccount, kDevice, kPlainPieceSuffix, plain);
        const qint64 indexMs = t.restart();
        MergeDevRecordFileInfoMap encMap;
        MergeDevRecordFileInfoMap plainMap;
        getMergeDevRecordFileInfoMap(100023, enc, encMap);
        getMergeDevRecordFileInfoMap(100023, plain, plainMap);
        const qint64 groupMs = t.restart();
        std::set<std::string> names;
        getDateFromMergeFileInfo(encMap, kDevice, names);
        const qint64 listMs = t.restart();
        MergeDevRecordFileInfoMap selected;
        getMergeDevRecordFileInfoMapFromDate(100023, encMap, names, selected);
        const qint64 selectMs = t.restart();
        // The export maps of the window hold the last selection: every date.
        window->getExportFileSize();
        const qint64 sizeMs = t.restart();
        std::printf("recordings=%zu index_ms=%lld group_ms=%lld list_dates_ms=%lld select_ms=%lld size_ms=%lld\n",
                    encMap.size(), static_cast<long long>(indexMs), static_cast<long long>(groupMs),
                    static_cast<long long>(listMs), static_cast<long long>(selectMs), static_cast<long long>(sizeMs));
    }
    std::printf("pieces=%d dates=%zu runs=%d platform=%s\n", pieces, dates, runs,
                qPrintable(QGuiApplication::platformName()));
    std::printf("open_device_median_ms=%lld max_ms=%lld\n", static_cast<long long>(median(openTimes)),
                static_cast<long long>(*std::max_element(openTimes.begin(), openTimes.end())));
    std::printf("export_selection_median_ms=%lld max_ms=%lld\n", static_cast<long long>(median(exportTimes)),
                static_cast<long long>(*std::max_element(exportTimes.begin(), exportTimes.end())));
    delete window;
    return 0;
}
