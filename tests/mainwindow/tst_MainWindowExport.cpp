/*
 * Drives export from the main window end to end: ticking rows, pressing the path bar's export
 * button, choosing a folder in ExportRecordsView, then following the worker through
 * ExportProgressView and checking the files written under target(). initTestCase makes seven plain
 * media pieces once and keeps their bytes by start time, so each output can be compared with the
 * piece it should copy. init mounts a target volume "DATA" with ample reported room, and each test
 * adds its own card and opens the window. Failures are made by deleting pieces after the folder is
 * chosen; the worker then holds at btnContinue until the test continues or cancels. cleanup
 * rejects leftover file choosers before closing.
 */
#include "MainWindowFixture.h"
#include "TrackDamage.h"
#include "common/LogCapture.h"
#include "common/PrivateMounts.h"
#include "common/TestFiles.h"
#include "common/TimeZoneGuard.h"
#include "export/ExportFixtures.h"

#include "Views/CustomComponents/CancelConfirmView.h"
#include "Views/CustomComponents/CheckSignOutView.h"
#include "Views/CustomComponents/WindowPopupTip.h"
#include "Views/ExportCancelPopView.h"
#include "Views/ExportProgressView.h"
#include "Views/ExportRecordsView.h"
#include "Views/LumeviaMainWindowView.h"
#include "Views/TfCardContentItem.h"
#include "Views/TfCardContextShow.h"
#include "Views/TfCardDiskShow.h"
#include "Views/TfCardPathSelectShow.h"
#include "export/RecordTimeText.h"
#include "platform/VolumeWatcher.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

using namespace MainWindowFixture;
using ExportFixtures::fileContents;
using TestFiles::filesUnder;

namespace {

// What this test mounts (a small tmpfs, a loop image) no other process sees,
// and it goes with the test however it ends.
PrivateMounts privateMounts;

using Names = std::set<std::string>;

// Gives an empty string when no label has that name, so a comparison fails instead of
// dereferencing null.
QString labelText(QWidget* w, const char* name)
{
    auto* label = w->findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

// The error line has no name of its own.
bool showsText(QWidget* w, const QString& text)
{
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisible() && l->text() == text)
            return true;
    return false;
}

// True only if the program ran to the end within 10 s, ended normally and returned 0. A program
// that cannot be started also gives false.
bool runCommand(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class tst_MainWindowExport : public QObject, public WindowFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void selectionExportsTheRightRecordings_data();
    void selectionExportsTheRightRecordings();
    void nothingTickedShowsTip();
    void sameNameFiles_data();
    void sameNameFiles();
    void freeSpaceBoundary_data();
    void freeSpaceBoundary();
    void sizeWithFewDescriptors_data();
    void sizeWithFewDescriptors();
    void progressSummaries_data();
    void progressSummaries();
    void repeatedAutumnHour();
    void cancelQuestion();
    void pressDuringRunIsIgnored();
    void closingDuringRunWaitsForWorker();
    void wholeRoadWritesJoinedRecordings_data();
    void wholeRoadWritesJoinedRecordings();
    void volumeRemovedDuringExport();
    void targetFillsUp();
    void realVolumeArrivesAndLeaves();

private:
    // Plain pieces that open as media (a copy is made only of such a piece),
    // one per start so every output tells which piece it came from.
    QByteArray pieceBytes(qint64 startMs) const { return m_pieces.value(startMs); }
    // Writes one file per start, named "<start>-2000-allday.mp4", under
    // corvenix/record/<account>/<device>/<date folder>. Its bytes are the prepared piece for that
    // start; a start with no piece writes an empty file. Returns false if the folder cannot be
    // made or a write falls short.
    bool writePieces(const QString& volume, const QString& device, const QString& dateFolder,
                     const QList<qint64>& starts);
    // The output folder lies inside the DATA volume that init registers.
    QString target() const { return m_volumes->path() + "/target/out"; }
    void addPlainCard(const QString& name);
    // Tile double-click, then the given names in turn.
    void browse(const QStringList& path);
    void tick(const char* name);
    ExportRecordsView* pressExport();
    void chooseFolder(ExportRecordsView* dialog, const QString& folder);
    ExportProgressView* startExport(ExportRecordsView* dialog);
    // Removes that piece of device 100023 on 2023_08_10 from "card".
    bool removeCardPiece(qint64 startMs) const;
    void startHeldExport(qint64 removedStart, ExportProgressView*& progress);
    void startHeldHourExport(ExportProgressView*& progress);
    bool waitForEnd(int timeoutMs = 30000);
    int continueThroughErrors(ExportProgressView* progress, int timeoutMs);

    // Start time in ms, mapped to the bytes of the piece made for it.
    QMap<qint64, QByteArray> m_pieces;
};

void tst_MainWindowExport::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    QVERIFY(useAppDir(m_appDir.path()));
    // The last two starts, one and two minutes after 15:00, serve the extra devices and
    // targetFillsUp.
    const QList<qint64> starts{k0810_1500, k0810_1505,         k0810_1600,         k0811_0010,
                               k0812_1000, k0810_1500 + 60000, k0810_1500 + 120000};
    int seed = 0;
    for (qint64 start : starts) {
        PieceShape shape;
        // Each piece gets a different seed, so the bytes differ and every output shows which piece
        // it came from.
        shape.seed = ++seed;
        shape.durationMs = 2000;
        const QString path = m_appDir.path() + QStringLiteral("/piece%1.mp4").arg(seed);
        QString error;
        QVERIFY2(RecordCardMaker::makePlainPiece(shape, path, &error), qPrintable(error));
        m_pieces.insert(start, fileContents(path));
    }
}

bool tst_MainWindowExport::writePieces(const QString& volume, const QString& device, const QString& dateFolder,
                                       const QList<qint64>& starts)
{
    const QString dir = QStringLiteral("%1/corvenix/record/%2/%3/%4").arg(volume, kAccount, device, dateFolder);
    if (!QDir().mkpath(dir))
        return false;
    for (qint64 start : starts) {
        QFile f(QStringLiteral("%1/%2-2000-allday.mp4").arg(dir).arg(start));
        if (!f.open(QIODevice::WriteOnly) || f.write(pieceBytes(start)) != pieceBytes(start).size())
            return false;
    }
    return true;
}

void tst_MainWindowExport::init()
{
    QVERIFY(openVolumes(m_volumes, m_provider));
    QVERIFY(QDir().mkpath(target()));
    // DATA reports 2^34 bytes in total with 2^33 free, enough that the room check passes unless a
    // test sets its own space.
    m_provider->addVolume(m_volumes->path() + "/target", "DATA");
    m_provider->setSpace(m_volumes->path() + "/target", 1ULL << 34, 1ULL << 33);
}

void tst_MainWindowExport::cleanup()
{
    // Answers left open by a failed test.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* chooser = qobject_cast<QFileDialog*>(w))
            chooser->reject();
    closeWindowAndVolumes(m_window, m_volumes);
}

// Plain single-piece recordings: each is exported as a copy of its piece.
void tst_MainWindowExport::addPlainCard(const QString& name)
{
    const QString v = cardPath(name);
    // Like the browse tests' card, but with plain pieces only and no "0100" device. The tile label
    // is the name in upper case.
    QVERIFY(writePieces(v, "100023", "20230810", {k0810_1500, k0810_1505, k0810_1600, k0811_0010}));
    QVERIFY(writePieces(v, "100024", "20230812", {k0812_1000}));
    m_provider->addVolume(v, name.toUpper());
}

void tst_MainWindowExport::browse(const QStringList& path)
{
    TfCardDiskShow* tile = visibleChild<TfCardDiskShow>(m_window);
    QVERIFY(tile);
    // The tile double-click opens level 1, then each name opens one level deeper.
    QTest::mouseDClick(tile, Qt::LeftButton);
    for (const QString& name : path) {
        const auto& items = list()->items();
        auto it = items.find(name.toStdString());
        QVERIFY2(it != items.end(), qPrintable(name));
        realDoubleClick(it->second->textButton());
    }
}

void tst_MainWindowExport::tick(const char* name)
{
    const auto& items = list()->items();
    auto it = items.find(name);
    QVERIFY2(it != items.end(), name);
    // A single click on the text button ticks the row, and the helper verifies that it did.
    QTest::mouseClick(it->second->textButton(), Qt::LeftButton);
    QVERIFY(it->second->isChecked());
}

ExportRecordsView* tst_MainWindowExport::pressExport()
{
    QTest::mouseClick(bar()->m_exportBtn, Qt::LeftButton);
    // Null when no dialog appears, for example when nothing is ticked or a run is still going.
    return visibleChild<ExportRecordsView>(m_window);
}

void tst_MainWindowExport::chooseFolder(ExportRecordsView* dialog, const QString& folder)
{
    // The answer is set before the click, because the chooser opens during the click.
    answerFolderChooser(folder);
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnBrowse"), Qt::LeftButton);
}

ExportProgressView* tst_MainWindowExport::startExport(ExportRecordsView* dialog)
{
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnExport"), Qt::LeftButton);
    // Null when no progress dialog appears: too little room, or a same-name question waiting.
    return visibleChild<ExportProgressView>(m_window);
}

bool tst_MainWindowExport::removeCardPiece(qint64 startMs) const
{
    return QFile::remove(
        cardPath("card")
        + QStringLiteral("/corvenix/record/%1/100023/20230810/%2-2000-allday.mp4").arg(kAccount).arg(startMs));
}

// Exports what is ticked into target() with the piece of "card" that starts
// at removedStart gone: the worker holds after that recording fails, waiting
// for continue or cancel. progress stays null when the run does not get there.
void tst_MainWindowExport::startHeldExport(qint64 removedStart, ExportProgressView*& progress)
{
    ExportRecordsView* dialog = pressExport();
    QVERIFY(dialog);
    chooseFolder(dialog, target());
    // The piece is deleted only after the folder is chosen, so the dialog still counts it but the
    // worker fails on it.
    QVERIFY(removeCardPiece(removedStart));
    ExportProgressView* started = startExport(dialog);
    QVERIFY(started);
    // A visible btnContinue is the sign that the worker is holding after the failure.
    QTRY_VERIFY(started->findChild<QPushButton*>("btnContinue")->isVisible());
    // Assigned last, so that any failed check above leaves progress null.
    progress = started;
}

// The hour 2023_08_10 15 of "card", held after its first recording.
void tst_MainWindowExport::startHeldHourExport(ExportProgressView*& progress)
{
    browse({"100023", "2023_08_10"});
    tick("2023_08_10 15");
    ExportProgressView* started = nullptr;
    // k0810_1500 is the hour's first recording, so the run holds before writing anything.
    startHeldExport(k0810_1500, started);
    QVERIFY(started);
    QVERIFY(m_window->isExportRunning());
    progress = started;
}

bool tst_MainWindowExport::waitForEnd(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Polls every 10 ms. Returns false if the run is still going when the time runs out.
    while (m_window->isExportRunning() && timer.elapsed() < timeoutMs)
        QTest::qWait(10);
    // The worker's last signals are queued to the dialogs.
    QCoreApplication::processEvents();
    return !m_window->isExportRunning();
}

// Each failure holds the worker until the user goes on: presses continue
// while the run lasts. The number of failures shown, or -1 when one is held
// without its message.
int tst_MainWindowExport::continueThroughErrors(ExportProgressView* progress, int timeoutMs)
{
    auto* btnContinue = progress->findChild<QPushButton*>("btnContinue");
    int errorsShown = 0;
    QElapsedTimer timer;
    timer.start();
    while (m_window->isExportRunning() && timer.elapsed() < timeoutMs) {
        // Each hold must show the error line before it is counted and continued. Example: a run
        // with two failures returns 2, while a hold without the line returns -1 at once.
        if (btnContinue->isVisible()) {
            if (!showsText(progress, QStringLiteral("导出发生异常!")))
                return -1;
            ++errorsShown;
            QTest::mouseClick(btnContinue, Qt::LeftButton);
        }
        QTest::qWait(10);
    }
    return errorsShown;
}

void tst_MainWindowExport::selectionExportsTheRightRecordings_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QStringList>("ticks");
    QTest::addColumn<QStringList>("expected");
    // Output paths keep the levels below the one exported from. From level 1 a file lies under
    // device/date/hour, and from level 4 it lies at the top of target(). k0811_0010 goes under
    // 2023_08_11 although its folder is 20230810.
    QTest::newRow("depth 1, one device") << QStringList{} << QStringList{"100024"}
                                         << QStringList{"100024/2023_08_12/2023_08_12 10/2023_08_12 10_00_00.mp4"};
    QTest::newRow("depth 1, both devices") << QStringList{} << QStringList{"100023", "100024"}
                                           << QStringList{"100023/2023_08_10/2023_08_10 15/2023_08_10 15_00_00.mp4",
                                                          "100023/2023_08_10/2023_08_10 15/2023_08_10 15_05_07.mp4",
                                                          "100023/2023_08_10/2023_08_10 16/2023_08_10 16_00_00.mp4",
                                                          "100023/2023_08_11/2023_08_11 00/2023_08_11 00_10_00.mp4",
                                                          "100024/2023_08_12/2023_08_12 10/2023_08_12 10_00_00.mp4"};
    QTest::newRow("depth 2, one date") << QStringList{"100023"} << QStringList{"2023_08_10"}
                                       << QStringList{"2023_08_10/2023_08_10 15/2023_08_10 15_00_00.mp4",
                                                      "2023_08_10/2023_08_10 15/2023_08_10 15_05_07.mp4",
                                                      "2023_08_10/2023_08_10 16/2023_08_10 16_00_00.mp4"};
    QTest::newRow("depth 3, one hour") << QStringList{"100023", "2023_08_10"} << QStringList{"2023_08_10 16"}
                                       << QStringList{"2023_08_10 16/2023_08_10 16_00_00.mp4"};
    QTest::newRow("depth 4, one recording")
        << QStringList{"100023", "2023_08_10", "2023_08_10 15"} << QStringList{"2023_08_10 15_05_07"}
        << QStringList{"2023_08_10 15_05_07.mp4"};
}

void tst_MainWindowExport::selectionExportsTheRightRecordings()
{
    QFETCH(QStringList, path);
    QFETCH(QStringList, ticks);
    QFETCH(QStringList, expected);
    addPlainCard("card");
    makeWindow();
    browse(path);
    for (const QString& t : ticks)
        tick(t.toUtf8().constData());
    ExportRecordsView* dialog = pressExport();
    QVERIFY(dialog);
    // The count is that of the ticked items.
    QVERIFY2(labelText(dialog, "fileCount").startsWith(QString::number(ticks.size())),
             qPrintable(labelText(dialog, "fileCount")));
    chooseFolder(dialog, target());
    ExportProgressView* progress = startExport(dialog);
    QVERIFY(progress);
    // The selection is cleared once the folder is confirmed.
    QVERIFY(list()->getSelectItems().empty());
    QVERIFY(!m_window->findChild<QCheckBox*>("isSelect")->isChecked());
    QVERIFY(waitForEnd());
    QCOMPARE(filesUnder(target()), expected);
    // Each output is a copy of the piece that starts at its name's second.
    QMap<QString, QByteArray> bySecond;
    // Key "<start second text>.mp4" holds the bytes of the piece with that start, matching how
    // outputs are named.
    for (auto it = m_pieces.cbegin(); it != m_pieces.cend(); ++it)
        bySecond.insert(recordStartTimeText(it.key(), kRecordSecondPattern) + ".mp4", it.value());
    for (const QString& rel : expected)
        QVERIFY2(fileContents(target() + "/" + rel) == bySecond.value(QFileInfo(rel).fileName()), qPrintable(rel));
    QTRY_VERIFY(progress->findChild<QLabel*>("statFinish")->isVisible());
    QTest::mouseClick(progress->findChild<QPushButton*>("closeBtn"), Qt::LeftButton);
    QTRY_VERIFY(!visibleChild<ExportProgressView>(m_window));
    QVERIFY(!visibleChild<ExportCancelPopView>(m_window));

    // The next press starts from the folder just used.
    tick(list()->items().begin()->first.c_str());
    ExportRecordsView* again = pressExport();
    QVERIFY(again);
    QCOMPARE(again->findChild<QLineEdit*>("exportEdit")->text(), target());
    again->close();
}

void tst_MainWindowExport::nothingTickedShowsTip()
{
    addPlainCard("card");
    makeWindow();
    browse({"100023"});
    // With nothing ticked, no dialog opens and a tip is shown instead.
    QVERIFY(!pressExport());
    WindowPopupTip* tip = visibleChild<WindowPopupTip>(m_window);
    QVERIFY(tip);
    QVERIFY(labelTexts(tip).contains(QStringLiteral("请先选择要导出的文件")));
    // Worked example: a window 800 wide gives x = (800 - 140) / 2 = 330. The y is 12 below the
    // split line's y.
    QCOMPARE(tip->x(), (m_window->width() - 14 * 10) / 2);
    QCOMPARE(tip->y(), m_window->findChild<QFrame*>("splitLine")->y() + 12);
}

void tst_MainWindowExport::sameNameFiles_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<bool>("replaced");
    // Confirm replaces the file; cancel and close keep the old file but still run. Escape
    // dismisses the question and starts no run.
    QTest::newRow("replace") << "btnConfirm" << true << true;
    QTest::newRow("keep") << "btnCancel" << true << false;
    QTest::newRow("close button") << "closeBtn" << true << false;
    QTest::newRow("escape") << "esc" << false << false;
}

void tst_MainWindowExport::sameNameFiles()
{
    QFETCH(QString, answer);
    QFETCH(bool, runs);
    QFETCH(bool, replaced);
    addPlainCard("card");
    const QString existing = target() + "/2023_08_10 15_00_00.mp4";
    QFile old(existing);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // A folder of an output's name is no same-name file.
    QVERIFY(QDir().mkpath(target() + "/2023_08_10 15_05_07.mp4"));
    makeWindow();
    browse({"100023", "2023_08_10", "2023_08_10 15"});
    tick("2023_08_10 15_00_00");
    ExportRecordsView* dialog = pressExport();
    QVERIFY(dialog);
    chooseFolder(dialog, target());
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnExport"), Qt::LeftButton);
    CancelConfirmView* question = visibleChild<CancelConfirmView>(m_window);
    QVERIFY(question);
    // Cleared before the answer.
    QVERIFY(list()->getSelectItems().empty());
    if (answer == "esc")
        QTest::keyClick(question, Qt::Key_Escape);
    else
        QTest::mouseClick(question->findChild<QPushButton*>(answer), Qt::LeftButton);
    ExportProgressView* progress = visibleChild<ExportProgressView>(m_window);
    QCOMPARE(progress != nullptr, runs);
    if (!runs) {
        QVERIFY(!question->isVisible()); // dismissed
        QVERIFY(!m_window->isExportRunning());
        QCOMPARE(fileContents(existing), QByteArray("old"));
        return;
    }
    QVERIFY(waitForEnd());
    const QByteArray content = fileContents(existing);
    // Replace writes the piece's bytes over "old"; the other answers leave "old".
    QCOMPARE(content, replaced ? pieceBytes(k0810_1500) : QByteArray("old"));
}

void tst_MainWindowExport::freeSpaceBoundary_data()
{
    QTest::addColumn<int>("extraFree"); // free bytes beyond the pieces' total
    QTest::addColumn<int>("reserved");  // of those free bytes, kept for root
    QTest::addColumn<bool>("runs");
    // The room must be strictly greater than the pieces' total: equal does not run. The reserved
    // blocks do not count as room. Example: with 4096 extra free bytes and 4096 reserved, the
    // available room equals the total and the export does not run; with 4097 extra it does.
    QTest::newRow("one byte less") << -1 << 0 << false;
    QTest::newRow("equal") << 0 << 0 << false;
    QTest::newRow("one byte more") << 1 << 0 << true;
    QTest::newRow("room only in reserved blocks") << 4096 << 4096 << false;
    QTest::newRow("one byte more beside reserved blocks") << 4097 << 4096 << true;
}

void tst_MainWindowExport::freeSpaceBoundary()
{
    QFETCH(int, extraFree);
    QFETCH(int, reserved);
    QFETCH(bool, runs);
    addPlainCard("card");
    makeWindow();
    browse({"100023", "2023_08_10"});
    tick("2023_08_10 15");
    tick("2023_08_10 16");
    qint64 total = 0;
    // The pieces under hours 15 and 16: three recordings.
    for (qint64 start : {k0810_1500, k0810_1505, k0810_1600})
        total += pieceBytes(start).size();
    // The arguments are total size, free bytes, and bytes available without the reserved blocks.
    m_provider->setSpace(m_volumes->path() + "/target", 1ULL << 30, quint64(total + extraFree),
                         quint64(total + extraFree - reserved));
    ExportRecordsView* dialog = pressExport();
    QVERIFY(dialog);
    chooseFolder(dialog, target());
    const QString room = labelText(dialog, "remainingSpace");
    QVERIFY2(room.startsWith(QStringLiteral("DATA盘剩余空间")), qPrintable(room));
    // The warning appears exactly in the rows where the run must not start.
    QCOMPARE(room.contains(QStringLiteral("磁盘空间不足")), !runs);
    ExportProgressView* progress = startExport(dialog);
    QCOMPARE(progress != nullptr, runs);
    if (runs) {
        QVERIFY(waitForEnd());
        QCOMPARE(filesUnder(target()).size(), 3);
    } else {
        // A refused start keeps the dialog open and writes nothing.
        QVERIFY(dialog->isVisible());
        QVERIFY(filesUnder(target()).isEmpty());
        dialog->close();
    }
}

void tst_MainWindowExport::sizeWithFewDescriptors_data()
{
    QTest::addColumn<int>("spare"); // descriptors left free during the count
    QTest::newRow("none left") << 0;
    QTest::newRow("a few left") << 8;
}

// A selection spanning more date folders than the process may open at once
// still counts every piece.
void tst_MainWindowExport::sizeWithFewDescriptors()
{
    QFETCH(int, spare);
    const QString v = cardPath("card");
    const int days = 64;
    qint64 expected = 0;
    // 64 days, each in its own date folder, alternating .enc and plain. The expected size is the
    // sum of the files as written on disk.
    for (int d = 0; d < days; ++d) {
        const qint64 start = k0810_1500 + qint64(d) * 86400000LL;
        const QString day = QDateTime::fromMSecsSinceEpoch(start, Qt::UTC).toString("yyyyMMdd");
        QVERIFY(writeNamedPieces(v, kAccount, "100023", day, {start}, 2000, d % 2 == 0));
        expected += QFileInfo(QStringLiteral("%1/corvenix/record/%2/100023/%3/%4-2000-allday.mp4%5")
                                  .arg(v, kAccount, day)
                                  .arg(start)
                                  .arg(d % 2 == 0 ? ".enc" : ""))
                        .size();
    }
    m_provider->addVolume(v, "CARD");
    makeWindow();
    browse({});
    tick("100023");
    ExportRecordsView* dialog = pressExport();
    QVERIFY(dialog);
    // Only the ticked device matters for the count; the dialog is closed before the descriptor
    // limit is lowered.
    dialog->close();

    // The lowest free descriptor number: the limit leaves exactly spare above it.
    const int lowest = ::dup(0);
    QVERIFY(lowest >= 0);
    ::close(lowest);
    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    low.rlim_cur = rlim_t(lowest + spare);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const qint64 counted = m_window->getExportFileSize();
    // The limit is restored before the comparison, so a failed count does not leave the process
    // short of descriptors.
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    QCOMPARE(counted, expected);
}

void tst_MainWindowExport::progressSummaries_data()
{
    QTest::addColumn<QStringList>("devices"); // more device folders: "name:start", or "name:" for a date folder only
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QStringList>("ticks");
    QTest::addColumn<QList<qint64>>("removed"); // pieces of device 100023 gone before the run reads them
    QTest::addColumn<bool>("brokenEncrypted");  // an encrypted piece beside the plain one of 15:00:00
    QTest::addColumn<QString>("count");         // what the target and progress dialogs count before the run
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("failures");
    const QStringList hour15{"100023", "2023_08_10", "2023_08_10 15"};
    const QList<qint64> none;
    const QStringList card;
    QTest::newRow("files") << card << hour15 << QStringList{"2023_08_10 15_00_00", "2023_08_10 15_05_07"} << none
                           << false << "2个文件"
                           << "已成功导出2个文件到 %1" << 0;
    // Two ticked recordings, one of whose pieces is gone: 1 written and 1 failure.
    QTest::newRow("files, one failed") << card << hour15 << QStringList{"2023_08_10 15_00_00", "2023_08_10 15_05_07"}
                                       << QList<qint64>{k0810_1500} << false << "2个文件"
                                       << "已成功导出1个文件到 %1" << 1;
    // One ticked name stands for an encrypted and a plain recording: the
    // plain one is written although the encrypted one fails.
    QTest::newRow("files, the encrypted one of a shared second failed")
        << card << hour15 << QStringList{"2023_08_10 15_00_00"} << none << true << "2个文件"
        << "已成功导出1个文件到 %1" << 1;
    QTest::newRow("files, every one failed")
        << card << hour15 << QStringList{"2023_08_10 15_05_07"} << QList<qint64>{k0810_1505} << false << "1个文件"
        << "已成功导出0个文件到 %1" << 1;
    // Rows above level 4 are counted as items. An item counts as exported only if every recording
    // in it was written.
    QTest::newRow("items") << card << QStringList{"100023"} << QStringList{"2023_08_10"} << none << false << "1个项目"
                           << "已成功导出1个项目到 %1" << 0;
    QTest::newRow("date with one failed recording")
        << card << QStringList{"100023"} << QStringList{"2023_08_10"} << QList<qint64>{k0810_1500} << false << "1个项目"
        << "已成功导出0个项目到 %1" << 1;
    QTest::newRow("hours, one of two with a failed recording")
        << card << QStringList{"100023", "2023_08_10"} << QStringList{"2023_08_10 15", "2023_08_10 16"}
        << QList<qint64>{k0810_1505} << false << "2个项目"
        << "已成功导出1个项目到 %1" << 1;
    QTest::newRow("hour whose encrypted recording failed")
        << card << QStringList{"100023", "2023_08_10"} << QStringList{"2023_08_10 15", "2023_08_10 16"} << none << true
        << "2个项目"
        << "已成功导出1个项目到 %1" << 1;
    QTest::newRow("devices, one of two with a failed recording")
        << card << QStringList{} << QStringList{"100023", "100024"} << QList<qint64>{k0811_0010} << false << "2个项目"
        << "已成功导出1个项目到 %1" << 1;
    QTest::newRow("devices, both with failed recordings")
        << card << QStringList{} << QStringList{"100023", "100024"} << none << true << "2个项目"
        << "已成功导出0个项目到 %1" << 2;
    // Device folders are items by their names, whatever number they read as.
    QTest::newRow("devices 5 and 05") << QStringList{"5:" + QString::number(k0810_1500 + 60000),
                                                     "05:" + QString::number(k0810_1500 + 120000)}
                                      << QStringList{} << QStringList{"5", "05"} << none << false << "2个项目"
                                      << "已成功导出2个项目到 %1" << 0;
    // Both read as device 5 at one start: one recording takes the key, the
    // other folder's is left out and reported as a file not exported.
    QTest::newRow("devices 5 and 05 at one start")
        << QStringList{"5:" + QString::number(k0810_1500 + 60000), "05:" + QString::number(k0810_1500 + 60000)}
        << QStringList{} << QStringList{"5", "05"} << none << false << "2个项目"
        << "已成功导出1个项目到 %1" << 1;
    QTest::newRow("devices whose names are no number, at one start")
        << QStringList{"cam:" + QString::number(k0810_1500 + 60000), "dog:" + QString::number(k0810_1500 + 60000)}
        << QStringList{} << QStringList{"cam", "dog", "100024"} << none << false << "3个项目"
        << "已成功导出2个项目到 %1" << 1;
    QTest::newRow("devices whose names are no number")
        << QStringList{"cam:" + QString::number(k0810_1500 + 60000), "dog:" + QString::number(k0810_1500 + 120000)}
        << QStringList{} << QStringList{"cam", "dog", "100024"} << none << false << "3个项目"
        << "已成功导出3个项目到 %1" << 0;
    QTest::newRow("a device with date folders but no pieces")
        << QStringList{"empty:"} << QStringList{} << QStringList{"100024", "empty"} << none << false << "2个项目"
        << "已成功导出2个项目到 %1" << 0;
}

void tst_MainWindowExport::progressSummaries()
{
    QFETCH(QStringList, devices);
    QFETCH(QStringList, path);
    QFETCH(QStringList, ticks);
    QFETCH(QList<qint64>, removed);
    QFETCH(bool, brokenEncrypted);
    QFETCH(QString, count);
    QFETCH(QString, summary);
    QFETCH(int, failures);
    addPlainCard("card");
    for (const QString& device : devices) {
        // "name:start" adds a device with one piece at that start. "name:" makes only an empty
        // date folder.
        const QString start = device.section(':', 1);
        QVERIFY(writePieces(cardPath("card"), device.section(':', 0, 0), "20230812",
                            start.isEmpty() ? QList<qint64>() : QList<qint64>{start.toLongLong()}));
    }
    if (brokenEncrypted) {
        // Shares its second with a plain recording; the join cannot read it.
        QVERIFY(writeNamedPieces(cardPath("card"), kAccount, "100023", "20230810", {k0810_1500}, 2000, true));
        if (ticks.contains("100024"))
            QVERIFY(writeNamedPieces(cardPath("card"), kAccount, "100024", "20230812", {k0812_1000}, 2000, true));
    }
    makeWindow();
    browse(path);
    for (const QString& t : ticks)
        tick(t.toUtf8().constData());
    ExportRecordsView* dialog = pressExport();
    QVERIFY(dialog);
    QCOMPARE(labelText(dialog, "fileCount"), count);
    chooseFolder(dialog, target());
    // Pieces go after the dialog has counted them and before the run reads them.
    for (qint64 start : removed)
        QVERIFY(removeCardPiece(start));
    ExportProgressView* progress = startExport(dialog);
    QVERIFY(progress);
    // The progress dialog shows the same count as the export dialog.
    QCOMPARE(labelText(progress, "fileCount"), count);
    // -1 means a hold without its error line, which fails here.
    QVERIFY(continueThroughErrors(progress, 30000) >= 0);
    QVERIFY(waitForEnd());
    QTRY_VERIFY(progress->findChild<QLabel*>("statFinish")->isVisible());
    QCOMPARE(labelText(progress, "statText"), summary.arg(target()));
    if (failures != 0)
        QVERIFY(showsText(progress, QStringLiteral("存在%1个异常文件未导出").arg(failures)));
    else
        QVERIFY(!showsText(progress, QStringLiteral("导出发生异常!")));
    // No partial or temporary file is left.
    for (const QString& f : filesUnder(target()))
        QVERIFY2(f.endsWith(".mp4") && !QFileInfo(f).fileName().startsWith('.'), qPrintable(f));
}

void tst_MainWindowExport::repeatedAutumnHour()
{
    // The clocks go back: 02:30 summer time and, an hour later, 02:30 winter time.
    const TimeZoneGuard berlin("Europe/Berlin");
    const qint64 summer = 1698539400000;
    const qint64 winter = 1698543000000;
    // The two starts are 3 600 000 ms apart yet give the same second text, so the names collide.
    QCOMPARE(recordStartTimeText(summer, kRecordSecondPattern), recordStartTimeText(winter, kRecordSecondPattern));
    const QString dir = QStringLiteral("%1/corvenix/record/%2/100023/20231029").arg(cardPath("card"), kAccount);
    QVERIFY(QDir().mkpath(dir));
    const QMap<qint64, QByteArray> pieces{{summer, pieceBytes(k0810_1500)}, {winter, pieceBytes(k0810_1505)}};
    for (auto it = pieces.cbegin(); it != pieces.cend(); ++it) {
        QFile f(QStringLiteral("%1/%2-2000-allday.mp4").arg(dir).arg(it.key()));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(it.value()) == it.value().size());
    }
    m_provider->addVolume(cardPath("card"), "CARD");
    makeWindow();
    browse({"100023", "2023_10_29", "2023_10_29 02"});
    // Both recordings share one row at level 4.
    QCOMPARE(list()->items().size(), size_t(1));
    const QString first = target() + "/2023_10_29 02_30_00.mp4";
    // The second recording of a colliding name gets " (2)" added.
    const QString second = target() + "/2023_10_29 02_30_00 (2).mp4";

    // Twice: the second time both files are there already and the user keeps them.
    for (const bool again : {false, true}) {
        tick("2023_10_29 02_30_00");
        ExportRecordsView* dialog = pressExport();
        QVERIFY(dialog);
        // One row, two recordings: two files are written.
        QCOMPARE(labelText(dialog, "fileCount"), QStringLiteral("2个文件"));
        chooseFolder(dialog, target());
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnExport"), Qt::LeftButton);
        CancelConfirmView* question = visibleChild<CancelConfirmView>(m_window);
        // A question appears only on the second pass.
        QCOMPARE(question != nullptr, again);
        if (question)
            QTest::mouseClick(question->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
        ExportProgressView* progress = visibleChild<ExportProgressView>(m_window);
        QVERIFY(progress);
        QCOMPARE(labelText(progress, "fileCount"), QStringLiteral("2个文件"));
        QVERIFY(waitForEnd());
        QTRY_VERIFY(progress->findChild<QLabel*>("statFinish")->isVisible());
        QVERIFY(!showsText(progress, QStringLiteral("导出发生异常!")));
        // Files kept on the user's answer still count as exported: 2 files, not 0.
        QCOMPARE(labelText(progress, "statText"), QStringLiteral("已成功导出2个文件到 ") + target());
        QCOMPARE(filesUnder(target()), (QStringList{"2023_10_29 02_30_00 (2).mp4", "2023_10_29 02_30_00.mp4"}));
        if (!again) {
            QCOMPARE(fileContents(first), pieces.value(summer));
            QCOMPARE(fileContents(second), pieces.value(winter));
            // Writing "old" into both lets the second pass tell kept files from replaced ones.
            for (const QString& file : {first, second}) {
                QFile f(file);
                QVERIFY(f.open(QIODevice::WriteOnly) && f.write("old") == 3);
            }
        } else {
            // Both names were asked about and both files kept.
            QCOMPARE(fileContents(first), QByteArray("old"));
            QCOMPARE(fileContents(second), QByteArray("old"));
        }
        QTest::mouseClick(progress->findChild<QPushButton*>("closeBtn"), Qt::LeftButton);
        QTRY_VERIFY(!visibleChild<ExportProgressView>(m_window));
    }
}

void tst_MainWindowExport::cancelQuestion()
{
    addPlainCard("card");
    makeWindow();
    browse({"100023"});
    tick("2023_08_10");
    tick("2023_08_11");
    // The second recording fails, so the worker waits after it.
    ExportProgressView* progress = nullptr;
    startHeldExport(k0810_1505, progress);
    QVERIFY(progress);

    // Esc does not hide the running export: it asks, like the close button.
    QTest::keyClick(progress, Qt::Key_Escape);
    ExportCancelPopView* question = visibleChild<ExportCancelPopView>(m_window);
    QVERIFY(question);
    QTest::mouseClick(question->findChild<QPushButton*>("closeBtn"), Qt::LeftButton);
    QTRY_VERIFY(!visibleChild<ExportCancelPopView>(m_window));
    QVERIFY(progress->isVisible());

    // Close asks; the question's cancel goes back to the dialog, once more on its close.
    QTest::mouseClick(progress->findChild<QPushButton*>("closeBtn"), Qt::LeftButton);
    question = visibleChild<ExportCancelPopView>(m_window);
    QVERIFY(question);
    // The progress dialog hides while the question is shown.
    QVERIFY(!progress->isVisible());
    QVERIFY2(labelText(question, "tips").contains(QStringLiteral("已导出1个项目，剩余")),
             qPrintable(labelText(question, "tips")));
    // Remaining: all four recordings less the one exported (the failed one included).
    QVERIFY(labelText(question, "tips").contains(QStringLiteral(">3<")));
    QTest::mouseClick(question->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    QTRY_VERIFY(!visibleChild<ExportCancelPopView>(m_window));
    QVERIFY(progress->isVisible());
    QVERIFY(m_window->isExportRunning());

    // OK stops the worker (the error is cleared so it sees the cancel) and the dialog closes.
    QPointer<ExportProgressView> watched(progress);
    QTest::mouseClick(progress->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    question = visibleChild<ExportCancelPopView>(m_window);
    QVERIFY(question);
    QTest::mouseClick(question->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    QVERIFY(waitForEnd());
    QTRY_VERIFY(!watched);
    // Only the first recording was written; the remaining two were not started.
    QCOMPARE(filesUnder(target()).size(), 1);
}

void tst_MainWindowExport::pressDuringRunIsIgnored()
{
    addPlainCard("card");
    makeWindow();
    ExportProgressView* progress = nullptr;
    startHeldHourExport(progress);
    QVERIFY(progress);
    // A press that reaches the path bar while the worker lives starts nothing.
    tick("2023_08_10 16");
    QTest::mouseClick(bar()->m_exportBtn, Qt::LeftButton);
    QVERIFY(!visibleChild<ExportRecordsView>(m_window));
    QTest::mouseClick(progress->findChild<QPushButton*>("btnContinue"), Qt::LeftButton);
    QVERIFY(waitForEnd());
    // After continue only 15:05:07 is written. It sits in its hour folder because the hour was
    // exported from level 3.
    QCOMPARE(filesUnder(target()), QStringList{"2023_08_10 15/2023_08_10 15_05_07.mp4"});
}

void tst_MainWindowExport::closingDuringRunWaitsForWorker()
{
    addPlainCard("card");
    makeWindow();
    // With delete-on-close, the window is destroyed after the sign-out answer, and m_window
    // becomes null.
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    ExportProgressView* progress = nullptr;
    startHeldHourExport(progress);
    QVERIFY(progress);
    QSignalSpy exits(m_window.data(), &LumeviaMainWindowView::exitLogin);
    m_window->close(); // as the window manager would
    auto* question = visibleChild<CheckSignOutView>(m_window);
    QVERIFY(question);
    QTest::mouseClick(question->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    // Confirming the sign-out emits exitLogin once.
    QCOMPARE(exits.count(), 1);
    QTRY_VERIFY(!m_window);
    // The worker stopped before its next recording: nothing more was written.
    QVERIFY(filesUnder(target()).isEmpty());
}

void tst_MainWindowExport::wholeRoadWritesJoinedRecordings_data()
{
    QTest::addColumn<bool>("videoWithoutPackets"); // in the encrypted recording's second piece
    QTest::newRow("whole pieces") << false;
    QTest::newRow("a piece whose video gives no packet") << true;
}

void tst_MainWindowExport::wholeRoadWritesJoinedRecordings()
{
    QFETCH(bool, videoWithoutPackets);
    // An encrypted recording of three pieces and, on the same card, a plain one.
    RecordCardMaker::CardSpec card;
    card.root = cardPath("media");
    card.twinRoot = m_volumes->path() + "/twins";
    card.accountId = kAccount;
    card.count = 3;
    card.distinct = 3;
    QString error;
    QVERIFY2(RecordCardMaker::makeCard(card, &error), qPrintable(error));
    // A plain card with one piece, one hour later, written to the same card root.
    RecordCardMaker::CardSpec plain = card;
    plain.plainCard = true;
    plain.count = 1;
    plain.distinct = 1;
    plain.startMs = card.startMs + 3600000; // an hour later
    plain.twinRoot = m_volumes->path() + "/twins2";
    QVERIFY2(RecordCardMaker::makeCard(plain, &error), qPrintable(error));
    // The encrypted recording's second piece, 2000 ms after its start.
    const QString damaged = QStringLiteral("%1/corvenix/record/%2/100023/20230810/%3-2000-allday.mp4.enc")
                                .arg(card.root, kAccount)
                                .arg(card.startMs + 2000);
    if (videoWithoutPackets)
        QVERIFY2(TrackDamage::clearVideoTable(damaged, "stsc", &error), qPrintable(error));
    m_provider->addVolume(card.root, "MEDIA");

    QStringList twins;
    for (int i = 0; i < 3; ++i)
        twins
            << QStringLiteral("%1/100023/20230810/%2-2000-allday.mp4").arg(card.twinRoot).arg(card.startMs + i * 2000);
    makeWindow();
    browse({"100023"});
    QCOMPARE(list()->items().size(), size_t(1));
    tick("2023_08_10");
    ExportRecordsView* dialog = pressExport();
    QVERIFY(dialog);
    chooseFolder(dialog, target());
    // The capture begins before the run, so it holds the worker's log line.
    LogCapture log;
    ExportProgressView* progress = startExport(dialog);
    QVERIFY(progress);
    const int errorsShown = continueThroughErrors(progress, 120000);
    QVERIFY(errorsShown >= 0);
    QVERIFY(waitForEnd());
    // Only the damaged case fails, once.
    QCOMPARE(errorsShown, videoWithoutPackets ? 1 : 0);
    QTRY_VERIFY(progress->findChild<QLabel*>("statFinish")->isVisible());
    // The plain recording's hour is one hour after the encrypted one's.
    const QString plainFile = "2023_08_10/2023_08_10 08/2023_08_10 08_43_35.mp4";
    const QString plainTwin =
        QStringLiteral("%1/100023/20230810/%2-2000-allday.mp4").arg(plain.twinRoot).arg(plain.startMs);
    if (videoWithoutPackets) {
        // Nothing is written for the recording; the log names the piece and why.
        QCOMPARE(filesUnder(target()), QStringList{plainFile});
        QCOMPARE(labelText(progress, "statText"), QStringLiteral("已成功导出0个项目到 ") + target());
        QVERIFY(showsText(progress, QStringLiteral("存在1个异常文件未导出")));
        // The line names the damaged piece, and it appears exactly once.
        QCOMPARE(log.countContaining(QStringLiteral("ExportRunner::runExport: video stream gives no packet: the key "
                                                    "cannot be checked: piece=%1 ")
                                         .arg(damaged)),
                 1);
    } else {
        QCOMPARE(filesUnder(target()), (QStringList{"2023_08_10/2023_08_10 07/2023_08_10 07_43_35.mp4", plainFile}));
        // An empty result means the joined output matched the three twins.
        const QString diff = ExportFixtures::compareWithTwins(
            target() + "/2023_08_10/2023_08_10 07/2023_08_10 07_43_35.mp4", twins);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QCOMPARE(labelText(progress, "statText"), QStringLiteral("已成功导出1个项目到 ") + target());
        QVERIFY(!showsText(progress, QStringLiteral("导出发生异常!")));
    }
    // The plain recording is written in both cases, as an exact copy of its twin.
    QCOMPARE(fileContents(target() + "/" + plainFile), fileContents(plainTwin));
}

void tst_MainWindowExport::volumeRemovedDuringExport()
{
    addPlainCard("card");
    // A second card keeps a tile for the window after "card" is removed.
    addPlainCard("spare");
    makeWindow();
    browse({});
    // Device 100023 holds four recordings. The second fails, and the worker holds after it.
    tick("100023");
    // The second recording fails, so the worker holds after it: the card is
    // pulled while the run is in the middle.
    ExportProgressView* progress = nullptr;
    startHeldExport(k0810_1505, progress);
    QVERIFY(progress);
    // The files go before the volume is dropped, so the worker cannot read the remaining
    // recordings.
    QVERIFY(QDir(cardPath("card")).removeRecursively());
    m_provider->removeVolume(cardPath("card"));
    m_window->findChild<VolumeWatcher*>()->rescan();
    QCOMPARE(bar()->m_nth, 0); // the open card is gone: back to the disk page
    QVERIFY(m_window->isExportRunning());
    // Recordings 3 and 4 cannot be read; the last failure ends the run.
    QTest::mouseClick(progress->findChild<QPushButton*>("btnContinue"), Qt::LeftButton);
    QTRY_VERIFY(progress->findChild<QPushButton*>("btnContinue")->isVisible());
    QTest::mouseClick(progress->findChild<QPushButton*>("btnContinue"), Qt::LeftButton);
    QVERIFY(waitForEnd());
    QTRY_VERIFY(progress->findChild<QLabel*>("statFinish")->isVisible());
    QVERIFY(showsText(progress, QStringLiteral("存在3个异常文件未导出")));
    // The recording written before stays whole; no partial or temporary file is left.
    const QString first = "100023/2023_08_10/2023_08_10 15/2023_08_10 15_00_00.mp4";
    QCOMPARE(filesUnder(target()), QStringList{first});
    QCOMPARE(fileContents(target() + "/" + first), pieceBytes(k0810_1500));
    QTest::mouseClick(progress->findChild<QPushButton*>("closeBtn"), Qt::LeftButton);
    QTRY_VERIFY(!visibleChild<ExportProgressView>(m_window));

    // The window stays usable: browse the other card and export again.
    browse({});
    tick("100024");
    ExportRecordsView* again = pressExport();
    QVERIFY(again);
    // No folder is chosen: the dialog still holds target() from the first run.
    QVERIFY(startExport(again));
    QVERIFY(waitForEnd());
    QCOMPARE(filesUnder(target()), (QStringList{first, "100024/2023_08_12/2023_08_12 10/2023_08_12 10_00_00.mp4"}));
}

void tst_MainWindowExport::targetFillsUp()
{
    // Three plain recordings; the target holds the first two and not the third.
    const QList<qint64> starts{k0810_1500, k0810_1500 + 60000, k0810_1500 + 120000};
    // The mount holds the first two pieces plus half of the third, rounded up to whole 4096-byte
    // pages. Example: pieces of 100 000 bytes give 250 000, rounded to 253 952, which leaves 53
    // 952 bytes, too few for the third piece.
    const qint64 twoPieces = pieceBytes(starts[0]).size() + pieceBytes(starts[1]).size();
    const qint64 pageSize = 4096;
    const qint64 mountBytes = (twoPieces + pieceBytes(starts[2]).size() / 2 + pageSize - 1) / pageSize * pageSize;
    // If rounding up left room for the third piece, the test could not fill the mount, so it
    // skips.
    if (mountBytes - twoPieces >= pieceBytes(starts[2]).size())
        QSKIP("the generated pieces are too small for a page-sized file system");
    const QString mountPoint = m_volumes->path() + "/small";
    QVERIFY(QDir().mkpath(mountPoint));
    // Outside a namespace of its own the mount would land in the machine's table.
    if (PrivateMounts::error() != 0)
        QSKIP(qPrintable(QStringLiteral("no mount namespace of the test's own here: %1")
                             .arg(std::strerror(PrivateMounts::error()))));
    if (!runCommand("mount", {"-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(mountBytes), "tmpfs", mountPoint}))
        QSKIP("cannot mount a tmpfs here (needs root and mount rights)");
    // Unmounts on every exit from the test, including a failed check.
    struct Unmount
    {
        QString path;
        ~Unmount() { runCommand("umount", {path}); }
    } unmount{mountPoint};
    QVERIFY(writePieces(cardPath("card"), "100023", "20230810", starts));
    m_provider->addVolume(cardPath("card"), "CARD");
    m_provider->addVolume(mountPoint, "SMALL");
    // The dialog's room check is about the pieces; let it pass, the file system decides.
    m_provider->setSpace(mountPoint, 1ULL << 30, 1ULL << 29);
    makeWindow();
    browse({"100023", "2023_08_10", "2023_08_10 15"});
    tick("2023_08_10 15_00_00");
    tick("2023_08_10 15_01_00");
    tick("2023_08_10 15_02_00");
    ExportRecordsView* dialog = pressExport();
    QVERIFY(dialog);
    chooseFolder(dialog, mountPoint);
    ExportProgressView* progress = startExport(dialog);
    QVERIFY(progress);
    QVERIFY(waitForEnd());
    QTRY_VERIFY(progress->findChild<QLabel*>("statFinish")->isVisible());
    QVERIFY(showsText(progress, QStringLiteral("存在1个异常文件未导出")));
    // The third recording failed. The two written before are whole, and nothing partial remains.
    QCOMPARE(filesUnder(mountPoint), (QStringList{"2023_08_10 15_00_00.mp4", "2023_08_10 15_01_00.mp4"}));
    QCOMPARE(fileContents(mountPoint + "/2023_08_10 15_00_00.mp4"), pieceBytes(starts[0]));
    QCOMPARE(fileContents(mountPoint + "/2023_08_10 15_01_00.mp4"), pieceBytes(starts[1]));
    QTest::mouseClick(progress->findChild<QPushButton*>("closeBtn"), Qt::LeftButton);
}

void tst_MainWindowExport::realVolumeArrivesAndLeaves()
{
    // The system's own volumes and mount table.
    setVolumeProviderOverride(nullptr);
    const QString mountPoint = m_volumes->path() + "/LUMCARD";
    QVERIFY(QDir().mkpath(mountPoint));
    makeWindow();
    auto visibleTiles = [this]() { return visibleChildren<TfCardDiskShow>(m_window).size(); };
    const int tilesBefore = visibleTiles();
    // A small ext2 image on a loop device: the system lists it like a card
    // (memory file systems are not offered as disks). The card comes with its
    // recordings on it, as a card does.
    const QString content = m_volumes->path() + "/content";
    QVERIFY(writeNamedPieces(content, kAccount, "100023", "20230810", {k0810_1500}, 2000, true));
    const QString image = m_volumes->path() + "/card.img";
    QFile img(image);
    // An empty 4 MiB file serves as the image.
    QVERIFY(img.open(QIODevice::WriteOnly) && img.resize(4 * 1024 * 1024));
    img.close();
    // -d fills the new file system from the content folder, so the card arrives with its
    // recordings.
    if (!runCommand("mkfs.ext2", {"-q", "-F", "-d", content, image}))
        QSKIP("mkfs.ext2 is not available or cannot fill an image (-d)");
    if (PrivateMounts::error() != 0)
        QSKIP(qPrintable(QStringLiteral("no mount namespace of the test's own here: %1")
                             .arg(std::strerror(PrivateMounts::error()))));
    if (!runCommand("mount", {"-o", "loop", image, mountPoint}))
        QSKIP("cannot mount a loop device here (needs root and mount rights)");
    // done is set after the test unmounts by hand, so the destructor does not unmount a second
    // time.
    struct Unmount
    {
        QString path;
        bool done = false;
        ~Unmount()
        {
            if (!done)
                runCommand("umount", {path});
        }
    } unmount{mountPoint};
    // Several tips may exist; only a visible one with a label of exactly that text counts.
    auto tipWith = [this](const QString& text) {
        for (WindowPopupTip* tip : m_window->findChildren<WindowPopupTip*>())
            for (QLabel* l : tip->findChildren<QLabel*>())
                if (tip->isVisible() && l->text() == text)
                    return true;
        return false;
    };
    // Real system events are slower, so the wait is 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(tipWith(QStringLiteral("已插入LUMCARD盘")), 10000);
    QCOMPARE(visibleTiles(), tilesBefore + 1);
    TfCardDiskShow* card = nullptr;
    // The card's tile is found by its record root, since other system volumes may also show tiles.
    for (TfCardDiskShow* t : visibleChildren<TfCardDiskShow>(m_window))
        if (t->root() == mountPoint + "/corvenix/record")
            card = t;
    QVERIFY(card);
    QTest::mouseDClick(card, Qt::LeftButton);
    QCOMPARE(bar()->m_nth, 1);
    // The level-1 button shows the volume label followed by the suffix.
    QCOMPARE(bar()->m_path1Btn->text(), QStringLiteral("LUMCARD盘"));
    QVERIFY(runCommand("umount", {mountPoint}));
    unmount.done = true;
    QTRY_VERIFY_WITH_TIMEOUT(tipWith(QStringLiteral("已拔出LUMCARD盘")), 10000);
    // Unmounting the open card returns the window to the disk page and removes its tile.
    QCOMPARE(bar()->m_nth, 0);
    QCOMPARE(visibleTiles(), tilesBefore);
}

QTEST_MAIN(tst_MainWindowExport)
#include "tst_MainWindowExport.moc"
