// Times the real program from outside, as its user sees it: double-clicks the
// first disk tile of its main window with X input events (xdotool) and reads
// the screen until the first row of the device list is drawn, then goes back
// to the disk page with the path bar's back button, runs times.
//
//   bench_window_probe <pid of the program> [runs]
//
// Run on the program's display (bench_real_window.sh starts both under Xvfb).
// The time runs from just before the second click is sent to the first
// screen read that shows the row's folder picture, so it includes starting
// xdotool once and at most one screen read (well below a millisecond).

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Places in the main window, from its layout and style sheets: the centre of
// the first disk tile, the path bar's back button, and a point of the folder
// picture of the list's first row (drawn in that yellow only there).
const QPoint kFirstTile(115, 140);
const QPoint kBackButton(25, 101);
const QPoint kFirstRowPicture(70, 203);
const QSize kWindowSize(1080, 820);
const qint64 kWaitMs = 120000;

QString run(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The main window: the program's visible window of the main window's size.
QRect findMainWindow(qint64 pid)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kWaitMs) {
        const QStringList ids = run({"search", "--onlyvisible", "--pid", QString::number(pid)}).split('\n');
        for (const QString& id : ids) {
            if (id.trimmed().isEmpty())
                continue;
            QRect r;
            for (const QString& line : run({"getwindowgeometry", "--shell", id.trimmed()}).split('\n')) {
                const QString value = line.section('=', 1);
                if (line.startsWith("X="))
                    r.moveLeft(value.toInt());
                else if (line.startsWith("Y="))
                    r.moveTop(value.toInt());
                else if (line.startsWith("WIDTH="))
                    r.setWidth(value.toInt());
                else if (line.startsWith("HEIGHT="))
                    r.setHeight(value.toInt());
            }
            if (r.size() == kWindowSize)
                return r;
        }
        QThread::msleep(200);
    }
    return QRect();
}

QRgb screenPixel(const QPoint& p)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage().pixel(0, 0);
}

bool isFolderYellow(QRgb c)
{
    return qRed(c) > 240 && qGreen(c) > 180 && qGreen(c) < 225 && qBlue(c) < 120;
}

// Polls the screen until the list's first row shows (or no longer shows).
qint64 waitForRow(const QPoint& p, bool shown, const QElapsedTimer& since)
{
    while (since.elapsed() < kWaitMs) {
        if (isFolderYellow(screenPixel(p)) == shown)
            return since.elapsed();
    }
    return -1;
}

void click(const QPoint& p)
{
    run({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
    run({"click", "1"});
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_window_probe <pid> [runs]\n");
        return 2;
    }
    const qint64 pid = std::atoll(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const QRect window = findMainWindow(pid);
    if (window.isNull()) {
        std::fprintf(stderr, "no main window of %lld on screen\n", static_cast<long long>(pid));
        return 1;
    }
    const QPoint origin = window.topLeft();
    std::vector<qint64> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer since;
        since.start();
        if (waitForRow(origin + kFirstRowPicture, false, since) < 0) {
            std::fprintf(stderr, "the disk page does not show\n");
            return 1;
        }
        click(origin + kFirstTile);
        QElapsedTimer timer;
        timer.start();
        run({"click", "1"}); // the second click of the double-click
        const qint64 ms = waitForRow(origin + kFirstRowPicture, true, timer);
        if (ms < 0) {
            std::fprintf(stderr, "the device list did not show\n");
            return 1;
        }
        times.push_back(ms);
        std::printf("run %d: list shown after %lld ms\n", i + 1, static_cast<long long>(ms));
        std::fflush(stdout);
        click(origin + kBackButton);
    }
    std::sort(times.begin(), times.end());
    std::printf("real_window_open_disk_median_ms=%lld max_ms=%lld runs=%d\n",
                static_cast<long long>(times[times.size() / 2]), static_cast<long long>(times.back()), runs);
    return 0;
}
