#include "Views/CustomComponents/CheckSignOutView.h"
#include "Views/CustomComponents/WindowPopupTip.h"
#include "Views/ExportProgressView.h"
#include "Views/ExportRecordsView.h"
#include "Views/LoginAppQRScanCode.h"
#include "Views/LoginView.h"
#include "Views/LumeviaMainWindowView.h"
#include "Views/TfCardContentItem.h"
#include "Views/TfCardContextShow.h"
#include "Views/TfCardDiskShow.h"
#include "cloud/CloudTestServer.h"
#include "common/ChildProcess.h"
#include "common/OpenGateControl.h"
#include "common/PrivateMounts.h"
#include "common/TestFiles.h"
#include "common/WidgetFinders.h"
#include "export/ExportFixtures.h"
#include "platform/AppPaths.h"
#include "platform/FolderVolumeProvider.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

// The card images, and the program that reads them, stay out of the sight of
// other runs on this machine, and go with this test however it ends.
PrivateMounts privateMounts;

struct XWindow
{
    QString id;
    QRect geometry;
    QString name;
};

QString run(const QString& program, const QStringList& args, int* exitCode = nullptr, int timeoutMs = 30000)
{
    ChildProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool copyTree(const QString& from, const QString& to, const QStringList& skipTopLevel = {})
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (skipTopLevel.contains(entry.fileName()))
            continue;
        const QString target = to + "/" + entry.fileName();
        if (entry.isDir()) {
            if (!copyTree(entry.filePath(), target))
                return false;
        } else if (!QFile::copy(entry.filePath(), target)) {
            return false;
        } else {
            QFile::setPermissions(target, entry.permissions());
        }
    }
    return true;
}

} // namespace

// The whole road with real parts only: the built program (a copy of its Bin
// folder) on this X server, the local HTTPS cloud with its own CA, a record
// card on a volume the program finds by itself. The program is driven from
// outside, as a user would, with X input events (xdotool); a picture of the
// screen is kept for each step.
class tst_EndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void withoutCloudStaysUpAndExits();
    void wholeRoad();
    void qrCodesTooLargeAndLongLived();
    void signalWithFeedbackOpenEndsInOrder_data();
    void signalWithFeedbackOpenEndsInOrder();
    void exitManyTimesInARow_data();
    void exitManyTimesInARow();
    void endWhileExportingAndPruning_data();
    void endWhileExportingAndPruning();
    void endWhileReadingCertificates_data();
    void endWhileReadingCertificates();

private:
    bool makeCard();
    QString exportDir() const { return m_dir.path() + "/exported"; }
    bool mountCard();
    // extra: variables for this start only, over the test's own environment.
    void startProgram(const QProcessEnvironment& extra = QProcessEnvironment());
    void setApiHost(const QString& host);
    QString programLog() const;
    QList<XWindow> visibleWindows();
    XWindow loginWindow();
    XWindow mainWindow();
    XWindow newWindow(const QList<XWindow>& known, const QSize& size);
    static double meanDifference(const QImage& a, const QImage& b);
    QImage screenArea(const QRect& area);
    // Where a widget of the log-in window lies on screen, taken from a twin
    // of the window built here with the program's own classes, style sheets
    // and font, so no pixel offset is written into the test.
    QRect loginWidgetOnScreen(const XWindow& window, const char* objectName);
    QRect loginQrAreaOnScreen(const XWindow& window);
    bool showsExpiredPicture(const XWindow& window);
    void click(const QPoint& screenPos);
    void doubleClick(const QPoint& screenPos);
    // A double-click as a hand makes it: the pointer moves 1 px between the
    // first press and its release.
    void handDoubleClick(const QPoint& screenPos);
    // Where a widget of the twin lies on the real window's screen area: its centre, its whole area.
    static QPoint onScreen(const XWindow& window, QWidget* twin, QWidget* widget);
    static QRect areaOnScreen(const XWindow& window, QWidget* twin, QWidget* widget);
    // The record list of the twin: the row of the given name.
    static TfCardContentItem* row(LumeviaMainWindowView& twin, const QString& name);
    static QStringList rowNames(LumeviaMainWindowView& twin);
    bool listMatchesTwin(const XWindow& window, LumeviaMainWindowView& twin);
    bool rowsMatchTwin(const XWindow& window, LumeviaMainWindowView& twin);
    // The card's tile double-clicked: its device list. The current level's
    // first row double-clicked as a hand does it: the level below, level
    // naming it in a failure.
    void openCardTile(const XWindow& main, LumeviaMainWindowView& twin);
    void openFirstRow(const XWindow& main, LumeviaMainWindowView& twin, const char* level);
    void exportSomeRecordings(const XWindow& main, LumeviaMainWindowView& twin);
    // In the main window, with count recordings ticked: the export button,
    // the target dialog's folder chooser, then Export. With shotName, the
    // dialog is checked against its twin's size and pictured before and after
    // the folder is chosen. shownBeforeExport gets the windows shown just
    // before Export, to tell the progress dialog by.
    void exportTicked(const XWindow& main, LumeviaMainWindowView& twin, int count, const QString& folder,
                      const QString& shotName = QString(), QList<XWindow>* shownBeforeExport = nullptr);
    void doubleClickKeepsTick(const XWindow& main, LumeviaMainWindowView& twin, const QStringList& ticked);
    void clickBeforeDoubleClickElsewhereStays(const XWindow& main, LumeviaMainWindowView& twin,
                                              const QStringList& recordings);
    void countsOnASecondCard(const XWindow& main, LumeviaMainWindowView& twin);
    // How far a label of a dialog on screen is from the same label of a twin
    // of that dialog (mean difference per pixel and channel).
    double labelDifference(const XWindow& window, QWidget* twinDialog, const char* name);
    void shot(const QString& name);
    QString decode(const QImage& image);
    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000);
    // False when the window is still shown after the wait.
    bool waitUntilGone(const XWindow& window);
    // In the export target dialog: the folder chooser opens from its browse
    // button, takes the folder typed and goes.
    void chooseFolder(const XWindow& target, QWidget* twinTarget, const QString& folder);
    // The pointer off the record list, so that no row shows its hover colour.
    void pointerOffRows(const XWindow& main);
    // The main window's question of the given kind (0 log out, 1 exit),
    // opened since known: pictured as shotName, then answered with OK.
    void answerQuestion(const QList<XWindow>& known, QWidget* twinMain, int kind, const char* notOpen,
                        const QString& shotName);
    // Shut-down: starts the program, confirms its code at the cloud and
    // returns the main window (no id when it did not open).
    XWindow logInToMainWindow(const QProcessEnvironment& extra = QProcessEnvironment());
    // The crash notice programs started from the copied folder; each found is ended.
    int endCrashNotices();
    // In the main window: browses from the card's tile to the recordings,
    // ticks the first count of them and exports them into folder.
    void startExport(const XWindow& main, LumeviaMainWindowView& twin, int count, const QString& folder);
    // The two ways out that the ending tests take: SIGTERM (the orderly road)
    // and the X connection lost (Qt's exit(1)), each with its exit status.
    static void addEndingRows();
    // After a test's end of the program: the next start is an ordinary one,
    // without a crash notice, and SIGTERM ends it in order.
    void nextStartIsOrdinary();

    static constexpr const char* Account = "100000123";

    CloudTestServer m_server;
    QTemporaryDir m_dir;
    QString m_bin;
    QString m_cardRoot; // the volume's root as the program sees it
    QString m_twins;
    QString m_mountPoint; // set when the card is a mounted image
    QString m_artifacts;
    ChildProcess m_program;
    QByteArray m_programOut;
};

void tst_EndToEnd::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(!run("xdotool", {"version"}).isEmpty(), "xdotool is missing (Debian package xdotool)");
    m_artifacts = qEnvironmentVariable("E2E_ARTIFACT_DIR");
    QVERIFY(!m_artifacts.isEmpty());
    QDir(m_artifacts).removeRecursively();
    QVERIFY(QDir().mkpath(m_artifacts));

    QVERIFY(m_server.makeCertificates());
    // The cloud knows no newer version: the road meets no update dialog.
    QVERIFY(m_server.start(
        {"--account-id", Account, "--expire-seconds", "600", "--hold-ms", "50000", "--version", "1.0.0.3"}));

    // A copy of the built program folder, without anything a run left there.
    m_bin = m_dir.path() + "/Bin";
    QVERIFY(copyTree(qEnvironmentVariable("APP_BIN_DIR"), m_bin, {"configs", "log", "crash"}));
    QFile::remove(m_bin + "/resource/lvicon/QRCode.png");
    m_server.configure(m_bin, true);

    // Recording names are local times; the twins below use the program's zone.
    qputenv("TZ", "UTC");
    tzset();
    QVERIFY(makeCard());
    QVERIFY(QDir().mkpath(exportDir()));

    // The twins below are laid out as the program lays out its windows.
    setAppDirPathOverride(m_bin);
    const int fontId = QFontDatabase::addApplicationFont(m_bin + "/resource/lvfont/NotoSansHans-Medium.otf");
    if (fontId != -1)
        QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(fontId).first()));
    QDir::setCurrent(m_bin);
    // The twin of the main window looks for the card where the program does.
    if (m_mountPoint.isEmpty()) {
        auto folders = std::make_shared<FolderVolumeProvider>();
        folders->addVolume(m_cardRoot);
        folders->addVolume(exportDir());
        setVolumeProviderOverride(folders);
    }
}

void tst_EndToEnd::cleanupTestCase()
{
    // What the last started program printed goes with the pictures.
    if (!m_artifacts.isEmpty() && QDir().mkpath(m_artifacts)) {
        QFile out(m_artifacts + "/program-output.txt");
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(m_programOut);
    }
    // A crash of the program leaves its dump in the copied folder, which goes
    // with the test: keep it with the pictures and show it in the test's output.
    QFile dump(m_bin + "/crash/crash.dmp");
    if (dump.open(QIODevice::ReadOnly)) {
        const QByteArray text = dump.readAll();
        qWarning("the program crashed; its dump:\n%s", text.left(16384).constData());
        if (!m_artifacts.isEmpty()) {
            QFile::remove(m_artifacts + "/crash.dmp");
            dump.copy(m_artifacts + "/crash.dmp");
        }
    }
    if (!m_mountPoint.isEmpty())
        run("umount", {m_mountPoint});
}

// A function that fails, or is failed by a check, leaves no program behind:
// the next one starts its own.
void tst_EndToEnd::cleanup()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(30000);
    }
    endCrashNotices();
    if (QTest::currentTestFailed() && !m_artifacts.isEmpty()) {
        QString name = QString::fromLatin1(QTest::currentTestFunction());
        if (QTest::currentDataTag())
            name += "_" + QString::fromLatin1(QTest::currentDataTag());
        QFile out(m_artifacts + "/program-output-" + name + ".txt");
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(m_programOut);
        // A later function may write a dump of its own: this one's is kept now.
        QFile::remove(m_artifacts + "/crash-" + name + ".dmp");
        QFile::copy(m_bin + "/crash/crash.dmp", m_artifacts + "/crash-" + name + ".dmp");
    }
}

bool tst_EndToEnd::makeCard()
{
    const QString staging = m_dir.path() + "/card";
    m_twins = m_dir.path() + "/twins";
    int rc = -1;
    run(qEnvironmentVariable("RECORDCARD"),
        {"card", "--root", staging, "--twins", m_twins, "--account", Account, "--count", "3", "--gap-ms", "120000"},
        &rc, 120000);
    if (rc != 0 || !QDir(staging + "/corvenix/record").exists()) {
        qWarning("recordcard failed");
        return false;
    }
    // E2E_NO_MOUNT=1 tries the folder road where mounting would work. A card
    // is only mounted where no one else can see it.
    if (PrivateMounts::error() != 0)
        qInfo("no mount namespace of the test's own: %s", std::strerror(PrivateMounts::error()));
    else if (!qEnvironmentVariableIsSet("E2E_NO_MOUNT") && mountCard())
        return true;
    // No mounting here (not root, or no loop devices): the program is told
    // the folder through its test-only setting instead.
    qInfo("no mounted card image; using LUMEVIA_TEST_VOLUMES=%s", qPrintable(staging));
    m_cardRoot = staging;
    return true;
}

// The card as a real volume: an ext4 image holding the staged files, mounted
// through a loop device. (A tmpfs would not do: the program leaves pseudo
// file systems out of its volumes.)
bool tst_EndToEnd::mountCard()
{
    const QString image = m_dir.path() + "/card.img";
    QFile img(image);
    if (!img.open(QIODevice::WriteOnly) || !img.resize(96 * 1024 * 1024))
        return false;
    img.close();
    int rc = -1;
    run("mkfs.ext4", {"-q", "-L", "TFCARD", "-d", m_dir.path() + "/card", image}, &rc);
    if (rc != 0)
        return false;
    const QString point = m_dir.path() + "/mnt";
    QDir().mkpath(point);
    run("mount", {"-o", "loop,ro", image, point}, &rc);
    if (rc != 0)
        return false;
    m_mountPoint = point;
    m_cardRoot = point;
    return true;
}

void tst_EndToEnd::startProgram(const QProcessEnvironment& extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    // A runtime folder of its own: no other instance on this machine meets it.
    const QString runtime = m_dir.path() + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", runtime);
    // Export names are local times: the test reads them in UTC too.
    env.insert("TZ", "UTC");
    if (m_mountPoint.isEmpty())
        // The export folder must lie on a volume the program knows, too.
        env.insert("LUMEVIA_TEST_VOLUMES", m_cardRoot + ":" + exportDir());
    env.insert(extra);
    m_program.setProcessEnvironment(env);
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    // Started from elsewhere: the program finds its folder by itself.
    m_program.setWorkingDirectory(m_dir.path());
    m_programOut.clear();
    m_program.disconnect(this);
    connect(&m_program, &QProcess::readyRead, this, [this]() { m_programOut += m_program.readAll(); });
    m_program.start(m_bin + "/LumeviaExport", QStringList());
    QVERIFY(m_program.waitForStarted(10000));
}

void tst_EndToEnd::setApiHost(const QString& host)
{
    QSettings settings(m_bin + "/configs/settinginfo.ini", QSettings::IniFormat);
    settings.setValue("Cloud/apiHost", host);
    settings.sync();
}

QString tst_EndToEnd::programLog() const
{
    return TestFiles::joinedText(m_bin + "/log");
}

QRect tst_EndToEnd::loginWidgetOnScreen(const XWindow& window, const char* objectName)
{
    LoginView twin(nullptr);
    twin.setAttribute(Qt::WA_DontShowOnScreen);
    twin.show();
    // A window that showed a longer tip before keeps its larger size.
    twin.resize(window.geometry.size());
    QCoreApplication::processEvents();
    QWidget* widget = twin.findChild<QWidget*>(QLatin1String(objectName));
    if (!widget || twin.size() != window.geometry.size()) {
        qWarning("twin %dx%d, window %dx%d", twin.width(), twin.height(), window.geometry.width(),
                 window.geometry.height());
        return QRect();
    }
    return areaOnScreen(window, &twin, widget);
}

QRect tst_EndToEnd::loginQrAreaOnScreen(const XWindow& window)
{
    LoginView twin(nullptr);
    twin.setAttribute(Qt::WA_DontShowOnScreen);
    twin.show();
    twin.resize(window.geometry.size());
    QCoreApplication::processEvents();
    auto* area = twin.findChild<LoginAppQRScanCode*>();
    if (!area || twin.size() != window.geometry.size())
        return QRect();
    return areaOnScreen(window, &twin, area);
}

// The QR area shows the expired picture: outside the refresh button in its
// middle, the screen matches the picture scaled into the area.
bool tst_EndToEnd::showsExpiredPicture(const XWindow& window)
{
    const QRect area = loginQrAreaOnScreen(window);
    if (area.isEmpty())
        return false;
    const QImage screen = screenArea(area);
    const QImage expected = QImage(m_bin + "/resource/lvicon/QRCode-unvalid.png")
                                .scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
    const QRect button(area.width() / 2 - 40, area.height() / 2 - 40, 80, 80);
    qint64 diff = 0;
    qint64 count = 0;
    for (int y = 0; y < area.height(); y += 2) {
        for (int x = 0; x < area.width(); x += 2) {
            if (button.contains(x, y))
                continue;
            const QColor a = screen.pixelColor(x, y);
            const QColor b = expected.pixelColor(x, y);
            diff += qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
            ++count;
        }
    }
    return count > 0 && diff / count < 12;
}

void tst_EndToEnd::click(const QPoint& screenPos)
{
    run("xdotool", {"mousemove", "--sync", QString::number(screenPos.x()), QString::number(screenPos.y())});
    run("xdotool", {"click", "1"});
}

void tst_EndToEnd::doubleClick(const QPoint& screenPos)
{
    run("xdotool", {"mousemove", "--sync", QString::number(screenPos.x()), QString::number(screenPos.y())});
    run("xdotool", {"click", "--repeat", "2", "--delay", "60", "1"});
}

void tst_EndToEnd::handDoubleClick(const QPoint& screenPos)
{
    const QString x = QString::number(screenPos.x());
    const QString y = QString::number(screenPos.y());
    // The pauses let the program see the press before the pointer moves (and
    // stay well inside the double-click time); the second click comes at
    // once, as while the program is busy with the double-click.
    run("xdotool", {"mousemove",
                    "--sync",
                    x,
                    y,
                    "mousedown",
                    "1",
                    "sleep",
                    "0.06",
                    "mousemove",
                    "--sync",
                    QString::number(screenPos.x() + 1),
                    QString::number(screenPos.y() + 1),
                    "sleep",
                    "0.03",
                    "mouseup",
                    "1",
                    "sleep",
                    "0.03",
                    "mousedown",
                    "1",
                    "mouseup",
                    "1"});
}

QPoint tst_EndToEnd::onScreen(const XWindow& window, QWidget* twin, QWidget* widget)
{
    return window.geometry.topLeft() + widget->mapTo(twin, widget->rect().center());
}

QRect tst_EndToEnd::areaOnScreen(const XWindow& window, QWidget* twin, QWidget* widget)
{
    return QRect(window.geometry.topLeft() + widget->mapTo(twin, QPoint(0, 0)), widget->size());
}

TfCardContentItem* tst_EndToEnd::row(LumeviaMainWindowView& twin, const QString& name)
{
    auto* list = twin.findChild<TfCardContextShow*>();
    for (const auto& item : list->items())
        if (item.second->name() == name)
            return item.second;
    return nullptr;
}

QStringList tst_EndToEnd::rowNames(LumeviaMainWindowView& twin)
{
    QStringList names;
    auto* list = twin.findChild<TfCardContextShow*>();
    for (const auto& item : list->items())
        names << item.second->name();
    return names;
}

// The record list on screen is the twin's list at the same level.
bool tst_EndToEnd::listMatchesTwin(const XWindow& window, LumeviaMainWindowView& twin)
{
    auto* list = twin.findChild<TfCardContextShow*>();
    QCoreApplication::processEvents();
    const QRect area = areaOnScreen(window, &twin, list);
    return meanDifference(screenArea(area), list->grab().toImage()) < 6;
}

// Row by row, finer than the whole list: a ticked row (tick and tint) differs
// from the twin's, which nothing ticks.
bool tst_EndToEnd::rowsMatchTwin(const XWindow& window, LumeviaMainWindowView& twin)
{
    auto* list = twin.findChild<TfCardContextShow*>();
    QCoreApplication::processEvents();
    for (const auto& item : list->items()) {
        const QRect area = areaOnScreen(window, &twin, item.second);
        if (meanDifference(screenArea(area), item.second->grab().toImage()) >= 6)
            return false;
    }
    return !list->items().empty();
}

void tst_EndToEnd::openCardTile(const XWindow& main, LumeviaMainWindowView& twin)
{
    TfCardDiskShow* tile = nullptr;
    for (TfCardDiskShow* t : twin.findChildren<TfCardDiskShow*>())
        if (t->isVisible())
            tile = t;
    QVERIFY(tile);
    doubleClick(onScreen(main, &twin, tile));
    twin.onSelectDisk(tile->root());
    QVERIFY2(waitFor([&]() { return listMatchesTwin(main, twin); }), "the device list is not shown");
}

void tst_EndToEnd::openFirstRow(const XWindow& main, LumeviaMainWindowView& twin, const char* level)
{
    const QStringList names = rowNames(twin);
    QVERIFY2(!names.isEmpty(), level);
    auto* text = row(twin, names.first())->findChild<QWidget*>("contenText");
    QVERIFY(text);
    handDoubleClick(onScreen(main, &twin, text));
    twin.jumpToNth(-1, names.first());
    QVERIFY2(waitFor([&]() { return listMatchesTwin(main, twin); }), level);
}

// Browses from the card's tile to the recordings of its device, ticks the
// first two, exports them into a folder of the test's and compares each MP4
// with the plain twin of its piece.
void tst_EndToEnd::exportSomeRecordings(const XWindow& main, LumeviaMainWindowView& twin)
{
    openCardTile(main, twin);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rowNames(twin), QStringList{"100023"});
    shot("step4_devices");

    // Device, date, hour: one row each on this card.
    for (const char* level : {"dates", "hours", "recordings"}) {
        openFirstRow(main, twin, level);
        if (QTest::currentTestFailed())
            return;
        // The new level comes up with nothing ticked (the pointer off the
        // rows, so none shows its hover colour).
        pointerOffRows(main);
        QVERIFY2(waitFor([&]() { return rowsMatchTwin(main, twin); }, 5000), level);
        shot(QStringLiteral("step4_%1").arg(level));
    }

    // The recordings: the pieces lie two minutes apart, so each is one recording.
    const QStringList recordings = rowNames(twin);
    QCOMPARE(recordings.size(), 3);
    for (int i = 0; i < 2; ++i) {
        auto* box = row(twin, recordings.at(i))->findChild<QWidget*>("isSelect");
        QVERIFY(box);
        click(onScreen(main, &twin, box));
    }
    shot("step4_ticked");
    doubleClickKeepsTick(main, twin, recordings.mid(0, 2));
    if (QTest::currentTestFailed())
        return;
    clickBeforeDoubleClickElsewhereStays(main, twin, recordings);
    if (QTest::currentTestFailed())
        return;

    // Export: the target dialog, its folder chooser, then Export.
    const QString outDir = exportDir();
    QList<XWindow> known;
    exportTicked(main, twin, 2, outDir, "step4_target", &known);
    if (QTest::currentTestFailed())
        return;

    // Each ticked recording becomes one MP4 named after its start, equal to
    // the plain twin of its piece packet by packet.
    const QString twinDir = m_twins + "/100023/20230810";
    QStringList expected;
    QStringList twins;
    for (int i = 0; i < 2; ++i) {
        const qint64 startMs = 1691653415000LL + i * (2000 + 120000);
        expected << outDir + "/" + QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC).toString("yyyy_MM_dd hh_mm_ss")
                        + ".mp4";
        twins << twinDir + QStringLiteral("/%1-2000-allday.mp4").arg(startMs);
    }
    QVERIFY2(waitFor(
                 [&]() {
                     for (const QString& f : expected)
                         if (!QFile::exists(f))
                             return false;
                     return true;
                 },
                 60000),
             qPrintable(QDir(outDir).entryList(QDir::Files).join(", ")));
    QCOMPARE(QDir(outDir).entryList(QDir::Files).size(), 2);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(ExportFixtures::compareWithTwins(expected.at(i), {twins.at(i)}), QString());

    // The progress dialog, finished, is closed with its close button.
    XWindow progress;
    QVERIFY2(waitFor([&]() { return !(progress = newWindow(known, QSize())).id.isEmpty(); }), "no progress dialog");
    ExportProgressView twinProgress(false, 2, 0, outDir, &twin);
    twinProgress.setAttribute(Qt::WA_DontShowOnScreen);
    twinProgress.show();
    twinProgress.resize(progress.geometry.size());
    QCoreApplication::processEvents();
    shot("step4_exported");
    click(onScreen(progress, &twinProgress, twinProgress.findChild<QWidget*>("closeBtn")));
    QVERIFY2(waitUntilGone(progress), "the progress dialog stays open");
}

void tst_EndToEnd::exportTicked(const XWindow& main, LumeviaMainWindowView& twin, int count, const QString& folder,
                                const QString& shotName, QList<XWindow>* shownBeforeExport)
{
    const QList<XWindow> known = visibleWindows();
    auto* exportButton = twin.findChild<QWidget*>("export");
    QVERIFY(exportButton);
    click(onScreen(main, &twin, exportButton));
    XWindow target;
    QVERIFY2(waitFor([&]() { return !(target = newWindow(known, QSize())).id.isEmpty(); }),
             "the export target dialog does not open");
    ExportRecordsView twinTarget(false, count, 0, QString(), &twin);
    twinTarget.setAttribute(Qt::WA_DontShowOnScreen);
    twinTarget.show();
    if (!shotName.isEmpty()) {
        QCOMPARE(target.geometry.size(), twinTarget.size());
        shot(shotName);
    }
    chooseFolder(target, &twinTarget, folder);
    if (QTest::currentTestFailed())
        return;
    if (!shotName.isEmpty())
        shot(shotName + "_folder");
    if (shownBeforeExport)
        *shownBeforeExport = visibleWindows();
    click(onScreen(target, &twinTarget, twinTarget.findChild<QWidget*>("btnExport")));
}

// The first of the ticked recordings double-clicked as a hand does it: the
// program says it cannot play it, and the row stays ticked, so the export
// that follows still writes it.
void tst_EndToEnd::doubleClickKeepsTick(const XWindow& main, LumeviaMainWindowView& twin, const QStringList& ticked)
{
    TfCardContentItem* item = row(twin, ticked.value(0));
    QVERIFY(item);
    const QRect area = areaOnScreen(main, &twin, item);
    const QImage unticked = item->grab().toImage();
    // The twin ticked as the window is, for the pictures below.
    for (const QString& name : ticked)
        row(twin, name)->_setCheck(true);
    const QImage tickedRow = item->grab().toImage();
    QVERIFY(meanDifference(tickedRow, unticked) >= 6);
    QVERIFY2(waitFor([&]() { return meanDifference(screenArea(area), tickedRow) < 6; }, 5000), "the row is not ticked");

    const int doubleClicks = m_programOut.count("Mouse Button DblClick");
    handDoubleClick(onScreen(main, &twin, item->findChild<QWidget*>("contenText")));
    QVERIFY2(waitFor([&]() { return m_programOut.count("Mouse Button DblClick") > doubleClicks; }, 5000),
             "the program saw no double-click");
    // The tip over the ticked rows, as the twin draws it, for its 3 s.
    twin.showCannotPlayTip();
    WindowPopupTip* tip = nullptr;
    for (WindowPopupTip* t : twin.findChildren<WindowPopupTip*>())
        if (t->isVisible())
            tip = t;
    QVERIFY(tip);
    const QRect tipInTwin(tip->mapTo(&twin, QPoint(0, 0)), tip->size());
    const QImage tipTwin = twin.grab(tipInTwin).toImage();
    tip->close();
    QVERIFY2(
        waitFor(
            [&]() { return meanDifference(screenArea(tipInTwin.translated(main.geometry.topLeft())), tipTwin) < 6; },
            2500),
        "the cannot-play tip is not shown");
    shot("step4_double_clicked");
    // The pointer off the rows; the row comes up ticked once the tip is gone.
    pointerOffRows(main);
    const bool stillTicked = waitFor([&]() { return meanDifference(screenArea(area), tickedRow) < 6; }, 10000);
    for (const QString& name : ticked)
        row(twin, name)->_setCheck(false);
    QVERIFY2(stillTicked, "the double-click unticked the row");
}

// The third recording clicked, then at once the second one's tick box and a
// press 3 px beside it on its row, which the window system makes a
// double-click: that double-click's first click is the one on the box, so
// the click on the third stands and the second keeps its tick. The third is
// unticked again afterwards, so that two recordings are exported.
void tst_EndToEnd::clickBeforeDoubleClickElsewhereStays(const XWindow& main, LumeviaMainWindowView& twin,
                                                        const QStringList& recordings)
{
    TfCardContentItem* ticked = row(twin, recordings.value(1));
    TfCardContentItem* clicked = row(twin, recordings.value(2));
    QVERIFY(ticked && clicked);
    const QImage clickedUnticked = clicked->grab().toImage();
    ticked->_setCheck(true);
    clicked->_setCheck(true);
    const QImage tickedRow = ticked->grab().toImage();
    const QImage clickedTicked = clicked->grab().toImage();
    clicked->_setCheck(false);
    const QRect tickedArea = areaOnScreen(main, &twin, ticked);
    const QRect clickedArea = areaOnScreen(main, &twin, clicked);

    QCheckBox* box = ticked->checkBox();
    const QPoint boxCorner = WidgetFinders::checkBoxClickRect(box).bottomRight();
    const QPoint onBox = main.geometry.topLeft() + box->mapTo(&twin, boxCorner);
    const QPoint beside = onBox + QPoint(3, 3);
    QVERIFY(tickedArea.contains(beside));
    QVERIFY(!areaOnScreen(main, &twin, box).contains(beside));
    const QPoint onText = onScreen(main, &twin, clicked->textButton());

    const int doubleClicks = m_programOut.count("Mouse Button DblClick");
    auto clickAt = [](const QPoint& p) {
        return QStringList{"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"};
    };
    // One burst, well inside the double-click time.
    run("xdotool", clickAt(onText) + clickAt(onBox) + clickAt(beside));
    QVERIFY2(waitFor([&]() { return m_programOut.count("Mouse Button DblClick") > doubleClicks; }, 5000),
             "the program saw no double-click");
    pointerOffRows(main);
    // Once the cannot-play tip has gone from over the rows.
    const bool clickStands = waitFor(
        [&]() {
            return meanDifference(screenArea(clickedArea), clickedTicked) < 6
                   && meanDifference(screenArea(tickedArea), tickedRow) < 6;
        },
        10000);
    shot("step4_click_then_double_click_elsewhere");
    click(onText);
    pointerOffRows(main);
    const bool untickedAgain = waitFor([&]() { return meanDifference(screenArea(clickedArea), clickedUnticked) < 6; });
    ticked->_setCheck(false);
    QVERIFY2(clickStands, "the double-click took back the click before it, or unticked its own row");
    QVERIFY2(untickedAgain, "the third recording is still ticked");
}

double tst_EndToEnd::labelDifference(const XWindow& window, QWidget* twinDialog, const char* name)
{
    auto* label = twinDialog->findChild<QLabel*>(QLatin1String(name));
    if (!label)
        return 255;
    // Cut from the whole dialog, so that the label has the dialog's background.
    const QRect inDialog(label->mapTo(twinDialog, QPoint(0, 0)), label->size());
    return meanDifference(screenArea(inDialog.translated(window.geometry.topLeft())),
                          twinDialog->grab().toImage().copy(inDialog));
}

// A second card arrives with device folders "5" and "05" (one device number),
// a device with a date folder but no piece, and a second held by an
// encrypted and a plain piece. The target dialog counts the two files that
// one ticked row stands for, and the summary of a device-level run counts
// every ticked folder. A card can only arrive where the test may mount.
void tst_EndToEnd::countsOnASecondCard(const XWindow& main, LumeviaMainWindowView& twin)
{
    if (m_mountPoint.isEmpty()) {
        qInfo("no second card without mounting: the counts are not shown on the real program");
        return;
    }
    const QString staging = m_dir.path() + "/card2";
    const QString account = staging + "/corvenix/record/" + Account;
    const QString pieces = m_dir.path() + "/card/corvenix/record/" + Account + "/100023/20230810";
    for (const char* device : {"5", "05", "empty"})
        QVERIFY(QDir().mkpath(account + "/" + device + "/20230810"));
    const QStringList encPieces = QDir(pieces).entryList({"*-allday.mp4.enc"}, QDir::Files, QDir::Name);
    QCOMPARE(encPieces.size(), 3);
    for (const QString& piece : encPieces) {
        QVERIFY(QFile::copy(pieces + "/" + piece, account + "/5/20230810/" + piece));
        // "05" holds the same pieces an hour later.
        const qint64 start = piece.section('-', 0, 0).toLongLong();
        QVERIFY(QFile::copy(pieces + "/" + piece, account + "/05/20230810/" + QString::number(start + 3600000) + "-"
                                                      + piece.section('-', 1)));
    }
    const QString firstPlain = encPieces.first().chopped(4);
    const QString firstTwin = m_twins + "/100023/20230810/" + firstPlain;
    QVERIFY(QFile::copy(firstTwin, account + "/5/20230810/" + firstPlain));

    const QString image = m_dir.path() + "/card2.img";
    {
        QFile img(image);
        QVERIFY(img.open(QIODevice::WriteOnly) && img.resize(32 * 1024 * 1024));
    }
    int rc = -1;
    run("mkfs.ext4", {"-q", "-L", "TFCARD2", "-d", staging, image}, &rc);
    QCOMPARE(rc, 0);
    const QString point = m_dir.path() + "/mnt2";
    QVERIFY(QDir().mkpath(point));
    const int arrivals = programLog().count("insert USBDisk=");
    run("mount", {"-o", "loop,ro", image, point}, &rc);
    QCOMPARE(rc, 0);
    // The card goes with this step, also when a check below fails.
    struct Unmount
    {
        QString point;
        ~Unmount()
        {
            if (point.isEmpty())
                return;
            int done = -1;
            run("umount", {point}, &done);
            if (done != 0)
                run("umount", {"-l", point});
        }
    } unmount{point};
    QVERIFY2(waitFor([&]() { return programLog().count("insert USBDisk=") > arrivals; }),
             "the program does not see the second card");

    // Back to the disk page, which now has two tiles.
    auto* pathBarDisk = twin.findChild<QWidget*>("1thPath");
    auto* backOff = twin.findChild<QWidget*>("backOff");
    QVERIFY(pathBarDisk && backOff);
    click(onScreen(main, &twin, pathBarDisk));
    twin.jumpToNth(1, QString());
    QVERIFY2(waitFor([&]() { return listMatchesTwin(main, twin); }), "the device list does not come back");
    click(onScreen(main, &twin, backOff));
    twin.jumpToNth(0, QString());
    TfCardDiskShow* tile = nullptr;
    for (TfCardDiskShow* t : twin.findChildren<TfCardDiskShow*>())
        if (t->isVisible() && t->root() == point + "/corvenix/record")
            tile = t;
    QVERIFY(tile);
    const QRect tileOnScreen = areaOnScreen(main, &twin, tile);
    const QImage tileTwin = tile->grab().toImage();
    QVERIFY2(waitFor([&]() { return meanDifference(screenArea(tileOnScreen), tileTwin) < 6; }),
             "the second card's tile is not on screen");
    doubleClick(onScreen(main, &twin, tile));
    twin.onSelectDisk(tile->root());
    QVERIFY2(waitFor([&]() { return listMatchesTwin(main, twin); }), "the second card's devices are not shown");
    QStringList devices = rowNames(twin);
    devices.sort();
    QCOMPARE(devices, (QStringList{"05", "5", "empty"}));
    shot("step4b_devices");

    // Device 5, its one date and hour: three rows, the first of them one
    // second held by two recordings.
    for (const QString& name : {QStringLiteral("5"), QStringLiteral("2023_08_10"), QStringLiteral("2023_08_10 07")}) {
        TfCardContentItem* item = row(twin, name);
        QVERIFY2(item, qPrintable(name));
        doubleClick(onScreen(main, &twin, item->findChild<QWidget*>("contenText")));
        twin.jumpToNth(-1, name);
        QVERIFY2(waitFor([&]() { return listMatchesTwin(main, twin); }), qPrintable(name));
        pointerOffRows(main);
        QVERIFY2(waitFor([&]() { return rowsMatchTwin(main, twin); }, 5000), qPrintable(name));
    }
    const QStringList recordings = rowNames(twin);
    QCOMPARE(recordings.size(), 3);
    click(onScreen(main, &twin, row(twin, recordings.first())->findChild<QWidget*>("isSelect")));
    QList<XWindow> known = visibleWindows();
    click(onScreen(main, &twin, twin.findChild<QWidget*>("export")));
    XWindow target;
    QVERIFY2(waitFor([&]() { return !(target = newWindow(known, QSize())).id.isEmpty(); }),
             "the export target dialog does not open");
    ExportRecordsView twoFiles(false, 2, 0, exportDir(), &twin);
    ExportRecordsView oneFile(false, 1, 0, exportDir(), &twin);
    for (ExportRecordsView* dialog : {&twoFiles, &oneFile}) {
        dialog->setAttribute(Qt::WA_DontShowOnScreen);
        dialog->show();
    }
    double toTwo = 255;
    // The twins draw as the program does, to the pixel; a digit differs little.
    QVERIFY2(waitFor([&]() { return (toTwo = labelDifference(target, &twoFiles, "fileCount")) < 0.2; }),
             qPrintable(QStringLiteral("the target dialog does not count 2个文件 (%1)").arg(toTwo)));
    const double toOne = labelDifference(target, &oneFile, "fileCount");
    qInfo("the target dialog's count differs from 2个文件 by %.2f, from 1个文件 by %.2f", toTwo, toOne);
    QVERIFY(toTwo < toOne);
    shot("step4b_two_files");
    known = visibleWindows();
    click(onScreen(target, &twoFiles, twoFiles.findChild<QWidget*>("btnCancel")));
    QVERIFY2(waitUntilGone(target), "the target dialog stays open");

    // The devices: all three ticked and exported.
    click(onScreen(main, &twin, pathBarDisk));
    twin.jumpToNth(1, QString());
    QVERIFY2(waitFor([&]() { return listMatchesTwin(main, twin); }), "the device list does not come back");
    for (const char* device : {"05", "5", "empty"}) {
        QVERIFY(row(twin, device));
        click(onScreen(main, &twin, row(twin, device)->findChild<QWidget*>("isSelect")));
    }
    shot("step4b_devices_ticked");
    known = visibleWindows();
    click(onScreen(main, &twin, twin.findChild<QWidget*>("export")));
    QVERIFY2(waitFor([&]() { return !(target = newWindow(known, QSize())).id.isEmpty(); }),
             "the export target dialog does not open");
    ExportRecordsView threeItems(true, 3, 0, exportDir(), &twin);
    threeItems.setAttribute(Qt::WA_DontShowOnScreen);
    threeItems.show();
    QVERIFY2(waitFor([&]() { return labelDifference(target, &threeItems, "fileCount") < 0.2; }),
             "the target dialog does not count 3个项目");
    const QString outDir = exportDir() + "/devices";
    QVERIFY(QDir().mkpath(outDir));
    chooseFolder(target, &threeItems, outDir);
    if (QTest::currentTestFailed())
        return;
    known = visibleWindows();
    click(onScreen(target, &threeItems, threeItems.findChild<QWidget*>("btnExport")));

    // Both folders read as device 5, so their files lie side by side as ever.
    const QString hour07 = outDir + "/5/2023_08_10/2023_08_10 07/";
    const QString hour08 = outDir + "/5/2023_08_10/2023_08_10 08/";
    const QStringList expected{hour07 + "2023_08_10 07_43_35 (2).mp4", hour07 + "2023_08_10 07_43_35.mp4",
                               hour07 + "2023_08_10 07_45_37.mp4",     hour07 + "2023_08_10 07_47_39.mp4",
                               hour08 + "2023_08_10 08_43_35.mp4",     hour08 + "2023_08_10 08_45_37.mp4",
                               hour08 + "2023_08_10 08_47_39.mp4"};
    const auto written = [&]() {
        QStringList files;
        QDirIterator it(outDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    };
    XWindow progress;
    QVERIFY2(waitFor([&]() { return !(progress = newWindow(known, QSize())).id.isEmpty(); }), "no progress dialog");
    ExportProgressView threeExported(true, 3, 0, outDir, &twin);
    ExportProgressView oneExported(true, 3, 0, outDir, &twin);
    threeExported.setExportedCount(3);
    oneExported.setExportedCount(1);
    for (ExportProgressView* dialog : {&threeExported, &oneExported}) {
        dialog->setProgress(100);
        dialog->setAttribute(Qt::WA_DontShowOnScreen);
        dialog->show();
    }
    // The finished dialog is lower: its height tells that the run has ended.
    QVERIFY2(waitFor(
                 [&]() {
                     for (const XWindow& w : visibleWindows())
                         if (w.id == progress.id)
                             progress = w;
                     return progress.geometry.height() == threeExported.height();
                 },
                 60000),
             qPrintable(written().join(", ")));
    for (ExportProgressView* dialog : {&threeExported, &oneExported})
        dialog->resize(progress.geometry.size());
    QCoreApplication::processEvents();
    QCOMPARE(written(), expected);
    QCOMPARE(ExportFixtures::compareWithTwins(hour07 + "2023_08_10 07_43_35.mp4", {firstTwin}), QString());
    QCOMPARE(ExportFixtures::compareWithTwins(hour08 + "2023_08_10 08_43_35.mp4", {firstTwin}), QString());
    QFile twinFile(firstTwin);
    QFile copied(hour07 + "2023_08_10 07_43_35 (2).mp4");
    QVERIFY(twinFile.open(QIODevice::ReadOnly) && copied.open(QIODevice::ReadOnly));
    QVERIFY(copied.readAll() == twinFile.readAll());

    double toThree = 255;
    QVERIFY2(waitFor([&]() { return (toThree = labelDifference(progress, &threeExported, "statText")) < 0.2; }),
             qPrintable(QStringLiteral("the summary does not count 3个项目 (%1)").arg(toThree)));
    const double toOneItem = labelDifference(progress, &oneExported, "statText");
    qInfo("the summary differs from 3个项目 by %.2f, from 1个项目 by %.2f", toThree, toOneItem);
    QVERIFY(toThree < toOneItem);
    shot("step4b_three_items_exported");
    click(onScreen(progress, &threeExported, threeExported.findChild<QWidget*>("closeBtn")));
    QVERIFY2(waitUntilGone(progress), "the progress dialog stays open");

    // The card leaves; the window goes back to the disk page with one tile.
    const int removals = programLog().count("delete USBDisk=");
    run("umount", {point}, &rc);
    QCOMPARE(rc, 0);
    unmount.point.clear();
    QVERIFY2(waitFor([&]() { return programLog().count("delete USBDisk=") > removals; }),
             "the program does not see the second card go");
    twin.jumpToNth(0, QString());
}

QList<XWindow> tst_EndToEnd::visibleWindows()
{
    QList<XWindow> out;
    if (m_program.state() != QProcess::Running)
        return out;
    const QString ids = run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(m_program.processId())});
    for (const QString& id : ids.split('\n', Qt::SkipEmptyParts)) {
        const QString shell = run("xdotool", {"getwindowgeometry", "--shell", id});
        QMap<QString, int> v;
        for (const QString& line : shell.split('\n', Qt::SkipEmptyParts)) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                v[line.left(eq)] = line.mid(eq + 1).toInt();
        }
        XWindow w;
        w.id = id;
        w.geometry = QRect(v.value("X"), v.value("Y"), v.value("WIDTH"), v.value("HEIGHT"));
        w.name = run("xdotool", {"getwindowname", id}).trimmed();
        if (w.geometry.width() > 1 && w.geometry.height() > 1)
            out << w;
    }
    return out;
}

XWindow tst_EndToEnd::loginWindow()
{
    for (const XWindow& w : visibleWindows())
        if (w.name == QStringLiteral("青禾管家") && w.geometry.width() < 600)
            return w;
    return XWindow();
}

XWindow tst_EndToEnd::mainWindow()
{
    for (const XWindow& w : visibleWindows())
        if (w.geometry.width() >= 1080 && w.geometry.height() >= 820)
            return w;
    return XWindow();
}

// A window of the program that was not there before, of the given size (any
// size when size is invalid).
XWindow tst_EndToEnd::newWindow(const QList<XWindow>& known, const QSize& size)
{
    for (const XWindow& w : visibleWindows()) {
        bool old = false;
        for (const XWindow& k : known)
            old = old || k.id == w.id;
        if (!old && (!size.isValid() || w.geometry.size() == size))
            return w;
    }
    return XWindow();
}

QImage tst_EndToEnd::screenArea(const QRect& area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(area).convertToFormat(QImage::Format_RGB32);
}

// Mean difference per pixel and channel (0 to 255).
double tst_EndToEnd::meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 diff = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j);
            const QRgb q = y.pixel(i, j);
            diff += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    return double(diff) / (3.0 * x.width() * x.height());
}

void tst_EndToEnd::shot(const QString& name)
{
    // The X server's whole screen, as the user sees it.
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    QVERIFY(screen.save(m_artifacts + "/" + name + ".png"));
}

QString tst_EndToEnd::decode(const QImage& code)
{
    if (code.isNull())
        return QString();
    // zbarimg needs a quiet zone; the file is drawn edge to edge.
    QImage framed(code.width() + 80, code.height() + 80, QImage::Format_ARGB32);
    framed.fill(Qt::white);
    QPainter(&framed).drawImage(40, 40, code);
    const QString path = m_dir.path() + "/decode.png";
    framed.save(path);
    QString out = run("zbarimg", {"--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", path});
    if (out.endsWith('\n'))
        out.chop(1);
    return out;
}

bool tst_EndToEnd::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

bool tst_EndToEnd::waitUntilGone(const XWindow& window)
{
    return waitFor([&]() {
        for (const XWindow& w : visibleWindows())
            if (w.id == window.id)
                return false;
        return true;
    });
}

void tst_EndToEnd::chooseFolder(const XWindow& target, QWidget* twinTarget, const QString& folder)
{
    const QList<XWindow> known = visibleWindows();
    click(onScreen(target, twinTarget, twinTarget->findChild<QWidget*>("btnBrowse")));
    XWindow chooser;
    QVERIFY2(waitFor([&]() { return !(chooser = newWindow(known, QSize())).id.isEmpty(); }),
             "the folder chooser does not open");
    run("xdotool", {"mousemove", "--sync", QString::number(chooser.geometry.center().x()),
                    QString::number(chooser.geometry.center().y())});
    // The chooser opens with its file name field focused: the folder is typed.
    run("xdotool", {"key", "ctrl+a"});
    run("xdotool", {"type", "--delay", "20", folder});
    run("xdotool", {"key", "Return"});
    QVERIFY2(waitUntilGone(chooser), "the folder chooser stays open");
}

void tst_EndToEnd::pointerOffRows(const XWindow& main)
{
    run("xdotool", {"mousemove", "--sync", QString::number(main.geometry.center().x()),
                    QString::number(main.geometry.top() + 20)});
}

void tst_EndToEnd::answerQuestion(const QList<XWindow>& known, QWidget* twinMain, int kind, const char* notOpen,
                                  const QString& shotName)
{
    CheckSignOutView twinQuestion(twinMain, kind);
    twinQuestion.setAttribute(Qt::WA_DontShowOnScreen);
    twinQuestion.show();
    XWindow question;
    QVERIFY2(waitFor([&]() { return !(question = newWindow(known, twinQuestion.size())).id.isEmpty(); }), notOpen);
    shot(shotName);
    click(onScreen(question, &twinQuestion, twinQuestion.findChild<QPushButton*>("btnOK")));
}

// A fresh machine without a reachable cloud: the log-in window stays up with
// the expired picture; a second start only prints and ends with 1; the close
// button ends the program with 0.
void tst_EndToEnd::withoutCloudStaysUpAndExits()
{
    setApiHost("127.0.0.1:9");
    // A page type the window does not keep: whatever it stores at exit is
    // its own write, not what start-up found or wrote.
    {
        QSettings settings(m_bin + "/configs/settinginfo.ini", QSettings::IniFormat);
        settings.setValue("loginViewPageSet/loginViewPageType", 5);
    }
    startProgram();
    QVERIFY2(waitFor([this]() { return !loginWindow().id.isEmpty(); }), "the log-in window is not shown");
    {
        QSettings settings(m_bin + "/configs/settinginfo.ini", QSettings::IniFormat);
        QCOMPARE(settings.value("loginViewPageSet/loginViewPageType").toInt(), 5);
    }
    QVERIFY2(waitFor([this]() { return programLog().contains("WebapiAsyncHttpRequest::run: err="); }),
             "the QR code request did not fail");
    const XWindow login = loginWindow();
    QVERIFY2(waitFor([&]() { return showsExpiredPicture(login); }), "the expired picture is not shown");
    shot("no_cloud_expired");

    ChildProcess second;
    QProcessEnvironment env = m_program.processEnvironment();
    second.setProcessEnvironment(env);
    second.start(m_bin + "/LumeviaExport", QStringList());
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(second.readAllStandardOutput().startsWith("this is already running"));
    QVERIFY(waitFor([this]() { return m_programOut.contains("messageReceived raise_mainInterface_showNormal"); }));
    QCOMPARE(m_program.state(), QProcess::Running);
    QCOMPARE(loginWindow().geometry, login.geometry);

    const QRect close = loginWidgetOnScreen(login, "closeBtn");
    QVERIFY(!close.isEmpty());
    click(close.center());
    QVERIFY(m_program.waitForFinished(20000));
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
    // The window's destructor stored the page type.
    QSettings settings(m_bin + "/configs/settinginfo.ini", QSettings::IniFormat);
    QCOMPARE(settings.value("loginViewPageSet/loginViewPageType").toInt(), 0);
}

void tst_EndToEnd::wholeRoad()
{
    setApiHost(m_server.host());
    startProgram();

    // 1. The QR code appears and carries the token the cloud issued.
    QVERIFY2(waitFor([this]() { return !m_server.qrTokens().isEmpty(); }), "no QR code was requested");
    const QString token = m_server.qrTokens().last();
    const QString qrFile = m_bin + "/resource/lvicon/QRCode.png";
    QVERIFY2(waitFor([&]() { return decode(QImage(qrFile)) == token; }), qPrintable(decode(QImage(qrFile))));
    QVERIFY2(waitFor([this]() { return !loginWindow().id.isEmpty(); }), "the log-in window is not shown");
    const XWindow login = loginWindow();
    QVERIFY(waitFor([&]() { return decode(screenArea(login.geometry)) == token; }));
    shot("step1_qr_code");

    // 2. The phone app confirms the code.
    QCOMPARE(m_server.control("/control/confirm", {{"token", token}}), 200);

    // 3. The log-in window gives way to the main window of that account,
    //    which shows the card's tile.
    QVERIFY2(waitFor([this]() { return loginWindow().id.isEmpty() && !mainWindow().id.isEmpty(); }),
             "the main window does not open");
    const XWindow main = mainWindow();
    LumeviaMainWindowView twin(nullptr, false, 0, false, Account);
    twin.setAttribute(Qt::WA_DontShowOnScreen);
    twin.show();
    twin.resize(main.geometry.size());
    QCoreApplication::processEvents();
    QList<TfCardDiskShow*> tiles;
    for (TfCardDiskShow* tile : twin.findChildren<TfCardDiskShow*>())
        if (tile->isVisible())
            tiles << tile;
    QCOMPARE(tiles.size(), 1);
    QCOMPARE(tiles.first()->root(), m_cardRoot + "/corvenix/record");
    const QRect tileOnScreen = areaOnScreen(main, &twin, tiles.first());
    const QImage tileTwin = tiles.first()->grab().toImage();
    QVERIFY2(waitFor([&]() { return meanDifference(screenArea(tileOnScreen), tileTwin) < 6; }),
             "the card's tile is not on screen");
    // The tile is drawn, not a plain area of one colour.
    QImage plain(tileTwin.size(), QImage::Format_RGB32);
    plain.fill(tileTwin.pixel(tileTwin.width() / 2, 1));
    QVERIFY(meanDifference(tileTwin, plain) > 2);
    QVERIFY(programLog().contains("LoginView::getMainWindowConfCB"));
    // The QR token is a secret while it is valid: the log never holds it.
    QVERIFY(!programLog().contains(token));
    QVERIFY(!m_programOut.contains(token.toLatin1()));
    shot("step3_main_window");

    // 4. Browse to the device's recordings, tick two, export them.
    exportSomeRecordings(main, twin);
    if (QTest::currentTestFailed())
        return;
    countsOnASecondCard(main, twin);
    if (QTest::currentTestFailed())
        return;

    // 5. Log out through the user menu: hovering the user button opens it.
    QList<XWindow> known = visibleWindows();
    auto* userButton = twin.findChild<QPushButton*>("userInfoBtn");
    QVERIFY(userButton);
    const QPoint userButtonOnScreen = onScreen(main, &twin, userButton);
    run("xdotool",
        {"mousemove", "--sync", QString::number(userButtonOnScreen.x()), QString::number(userButtonOnScreen.y())});
    auto* twinMenu = twin.findChild<QMenu*>();
    QVERIFY(twinMenu);
    XWindow menu;
    QVERIFY2(waitFor([&]() { return !(menu = newWindow(known, QSize())).id.isEmpty(); }),
             "the user menu does not open");
    shot("step5_user_menu");
    // The part of the entry that the menu shows (its style sheet fixes its height).
    const QRect logOutItem = twinMenu->actionGeometry(twinMenu->actions().at(3))
                                 .intersected(QRect(QPoint(0, 0), menu.geometry.size()).adjusted(1, 1, -1, -1));
    QVERIFY(!logOutItem.isEmpty());
    known = visibleWindows();
    click(menu.geometry.topLeft() + logOutItem.center());

    // The log-out question; OK confirms.
    answerQuestion(known, &twin, 0, "the log-out question does not open", "step5_log_out_question");
    if (QTest::currentTestFailed())
        return;

    // The log-in window returns with the expired picture.
    QVERIFY2(waitFor([this]() { return mainWindow().id.isEmpty() && !loginWindow().id.isEmpty(); }),
             "the log-in window does not return");
    const XWindow back = loginWindow();
    QVERIFY2(waitFor([&]() { return showsExpiredPicture(back); }), "the expired picture is not shown");
    shot("step5_logged_out");
    QCOMPARE(m_program.state(), QProcess::Running);

    // A new code on request: the refresh button asks the cloud again.
    const QRect refresh = loginWidgetOnScreen(back, "btnQRCodeFresh");
    QVERIFY(!refresh.isEmpty());
    click(refresh.center());
    QVERIFY2(waitFor([this]() { return m_server.qrTokens().size() == 2; }), "no new QR code was requested");
    const QString second = m_server.qrTokens().last();
    QVERIFY(second != token);
    QVERIFY2(waitFor([&]() { return decode(QImage(qrFile)) == second; }), "the new code is not shown");
    shot("step5_new_code");

    // Log in again; exit from the main window: close button, then OK on the
    // exit question, ends the program with 0. The exit comes while the
    // window's start-up version check still waits for the cloud.
    const QString versionPath = QStringLiteral("/lumevia/upg/app/queryVersion");
    const int checksBefore = m_server.requestsTo(versionPath).size();
    QVERIFY(m_server.script(versionPath, 200, QString(), "hang"));
    QCOMPARE(m_server.control("/control/confirm", {{"token", second}}), 200);
    QVERIFY2(waitFor([this]() { return loginWindow().id.isEmpty() && !mainWindow().id.isEmpty(); }),
             "the main window does not open again");
    const XWindow again = mainWindow();
    QVERIFY2(waitFor([&]() { return m_server.requestsTo(versionPath).size() > checksBefore; }),
             "the main window does not check for a new version");
    known = visibleWindows();
    auto* closeButton = twin.findChild<QPushButton*>("closeBtn");
    QVERIFY(closeButton);
    click(onScreen(again, &twin, closeButton));
    answerQuestion(known, &twin, 1, "the exit question does not open", "step5_exit_question");
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_program.waitForFinished(20000));
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
    shot("step5_exited");
}

// A code too large to draw shows the expired picture and is never asked for;
// a code valid for 2^31 s is shown and logs in. Neither leaves a warning about
// a parameter in the log.
void tst_EndToEnd::qrCodesTooLargeAndLongLived()
{
    setApiHost(m_server.host());
    QCOMPARE(m_server.control("/control/reset"), 200);
    m_server.clearRequests();
    QCOMPARE(m_server.control("/control/qrcode", {{"tokenLength", 900 * 1024}}), 200);
    startProgram();

    QVERIFY2(waitFor([this]() { return m_server.qrTokens().size() == 1; }), "no QR code was requested");
    const QString large = m_server.qrTokens().first();
    QCOMPARE(large.size(), 900 * 1024);
    QVERIFY2(waitFor([this]() { return programLog().contains("error: the code cannot be encoded"); }),
             "the large code did not reach the window");
    QVERIFY2(waitFor([this]() { return !loginWindow().id.isEmpty(); }), "the log-in window is not shown");
    const XWindow login = loginWindow();
    QVERIFY2(waitFor([&]() { return showsExpiredPicture(login); }), "the expired picture is not shown");
    shot("qr_too_large_expired");

    // The refresh button brings a code valid for 2^31 s.
    QCOMPARE(m_server.control("/control/qrcode", {{"expireSecond", 2147483648.0}}), 200);
    const QRect refresh = loginWidgetOnScreen(login, "btnQRCodeFresh");
    QVERIFY(!refresh.isEmpty());
    click(refresh.center());
    QVERIFY2(waitFor([this]() { return m_server.qrTokens().size() == 2; }), "no new QR code was requested");
    const QString lasting = m_server.qrTokens().last();
    QVERIFY(waitFor([&]() { return decode(screenArea(login.geometry)) == lasting; }));
    shot("qr_long_lived_code");

    // Its query arrives; none ever carried the large code, whose query would
    // have been sent before the refresh was clicked.
    const auto queryTokens = [this]() {
        QStringList tokens;
        for (const QJsonObject& r : m_server.requestsTo(QStringLiteral("/openapi/app/blockQueryOperationResult")))
            tokens << QJsonDocument::fromJson(r.value("body").toString().toUtf8()).object().value("token").toString();
        return tokens;
    };
    QVERIFY2(waitFor([&]() { return !queryTokens().isEmpty(); }), "the code on screen is not asked for");
    QCOMPARE(queryTokens(), QStringList({lasting}));

    QCOMPARE(m_server.control("/control/confirm", {{"token", lasting}}), 200);
    QVERIFY2(waitFor([this]() { return loginWindow().id.isEmpty() && !mainWindow().id.isEmpty(); }),
             "the main window does not open");
    shot("qr_long_lived_logged_in");
    QVERIFY(!queryTokens().contains(large));
    QVERIFY(!programLog().contains("NOT found"));

    QCOMPARE(m_server.control("/control/reset"), 200);
    m_program.terminate();
    QVERIFY(m_program.waitForFinished(20000));
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 128 + SIGTERM);
}

// ---- Shut-down: every way out takes one orderly road ----

XWindow tst_EndToEnd::logInToMainWindow(const QProcessEnvironment& extra)
{
    const int codesBefore = m_server.qrTokens().size();
    startProgram(extra);
    if (!waitFor([&]() { return m_server.qrTokens().size() > codesBefore; }))
        return XWindow();
    if (m_server.control("/control/confirm", {{"token", m_server.qrTokens().last()}}) != 200)
        return XWindow();
    XWindow main;
    waitFor([&]() { return loginWindow().id.isEmpty() && !(main = mainWindow()).id.isEmpty(); });
    return main;
}

int tst_EndToEnd::endCrashNotices()
{
    const QString notice = QFileInfo(m_bin + "/LumeviaCrashNotice").canonicalFilePath();
    int found = 0;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const int n = pid.toInt(&isPid);
        if (isPid && QFileInfo("/proc/" + pid + "/exe").canonicalFilePath() == notice) {
            ::kill(n, SIGKILL);
            ++found;
        }
    }
    return found;
}

void tst_EndToEnd::signalWithFeedbackOpenEndsInOrder_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// A log-out or kill (SIGTERM), Ctrl+C (SIGINT) or the closing of the terminal
// it was started from (SIGHUP) while the feedback page is open: the windows go in order (the page before its profile,
// the main window's destructor stores its list mode), every thread ends, and the program exits with 128 + the signal.
// No crash: the dump of an earlier crash stays as it was, and no crash notice appears.
void tst_EndToEnd::signalWithFeedbackOpenEndsInOrder()
{
    QFETCH(int, signalNumber);
    setApiHost(m_server.host());
    {
        QSettings settings(m_bin + "/configs/settinginfo.ini", QSettings::IniFormat);
        settings.setValue("Cloud/helpHost", m_server.host());
        // Read as list mode on; only the window's destructor writes it back (as 1).
        settings.setValue("mainWindowViewConf/isListMode", 7);
    }
    const QByteArray earlierDump("crash dump of an earlier run\n");
    QVERIFY(QDir().mkpath(m_bin + "/crash"));
    {
        QFile dump(m_bin + "/crash/crash.dmp");
        QVERIFY(dump.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dump.write(earlierDump);
    }
    QDir(m_bin + "/log").removeRecursively();

    // Started as from a terminal, even if this test was not (nohup).
    const auto hangUpAction = std::signal(SIGHUP, SIG_DFL);
    const XWindow main = logInToMainWindow();
    std::signal(SIGHUP, hangUpAction);
    QVERIFY2(!main.id.isEmpty(), "the main window does not open");
    LumeviaMainWindowView twin(nullptr, false, 0, true, Account);
    twin.setAttribute(Qt::WA_DontShowOnScreen);
    twin.show();
    twin.resize(main.geometry.size());
    QCoreApplication::processEvents();

    // The user menu opens when the pointer enters the user button; its
    // second entry opens the feedback page.
    auto* userButton = twin.findChild<QPushButton*>("userInfoBtn");
    QVERIFY(userButton);
    QList<XWindow> known = visibleWindows();
    XWindow menu;
    QVERIFY2(waitFor([&]() {
                 run("xdotool", {"mousemove", "--sync", QString::number(main.geometry.center().x()),
                                 QString::number(main.geometry.center().y())});
                 const QPoint button = onScreen(main, &twin, userButton);
                 run("xdotool", {"mousemove", "--sync", QString::number(button.x()), QString::number(button.y())});
                 return waitFor([&]() { return !(menu = newWindow(known, QSize())).id.isEmpty(); }, 2000);
             }),
             "the user menu does not open");
    auto* twinMenu = twin.findChild<QMenu*>();
    QVERIFY(twinMenu);
    const QRect feedbackItem = twinMenu->actionGeometry(twinMenu->actions().at(1))
                                   .intersected(QRect(QPoint(0, 0), menu.geometry.size()).adjusted(1, 1, -1, -1));
    QVERIFY(!feedbackItem.isEmpty());
    known = visibleWindows();
    const int pagesBefore = m_server.requestsTo("/help/feedback-question.html").size();
    const int loads = m_programOut.count("FeedBackView: page loaded, ok=1");
    click(menu.geometry.topLeft() + feedbackItem.center());
    XWindow feedback;
    QVERIFY2(waitFor([&]() {
                 feedback = newWindow(known, QSize());
                 return !feedback.id.isEmpty() && feedback.id != menu.id;
             }),
             "the feedback dialog does not open");
    // The page is there: the local cloud, which the page trusts through the
    // settings' CA, has served it.
    QVERIFY2(waitFor([&]() { return m_server.requestsTo("/help/feedback-question.html").size() > pagesBefore; }),
             "the feedback page is not requested");
    // And shown: the signal comes while the page lives and has drawn.
    QVERIFY2(waitFor([&]() { return m_programOut.count("FeedBackView: page loaded, ok=1") > loads; }),
             "the feedback page does not load");
    shot(QStringLiteral("shutdown_feedback_%1").arg(QTest::currentDataTag()));

    QCOMPARE(::kill(pid_t(m_program.processId()), signalNumber), 0);
    QVERIFY(m_program.waitForFinished(30000));
    // A crash would have left its notice waiting for a click: ended here.
    const int notices = endCrashNotices();
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 128 + signalNumber);
    {
        QFile dump(m_bin + "/crash/crash.dmp");
        QVERIFY(dump.open(QIODevice::ReadOnly));
        QCOMPARE(dump.readAll(), earlierDump);
    }
    QCOMPARE(notices, 0);
    // The main window's destructor ran.
    QSettings settings(m_bin + "/configs/settinginfo.ini", QSettings::IniFormat);
    QCOMPARE(settings.value("mainWindowViewConf/isListMode").toString(), QStringLiteral("1"));
    const QString log = programLog();
    QVERIFY(!log.contains("WebEnginePage still not deleted"));
    QVERIFY(!m_programOut.contains("WebEnginePage still not deleted"));
    QVERIFY2(log.endsWith(QStringLiteral("main: exit code %1\n").arg(128 + signalNumber)), qPrintable(log.right(1500)));
    // Only a dump this test wrote goes; a new one is kept for cleanupTestCase.
    QFile::remove(m_bin + "/crash/crash.dmp");
}

// The normal exit (the main window's close button, then 退出 on the exit
// question) many times in a row: each run ends with 0 after its last log
// line, without a crash dump, and with the main window's destructor run.
// Every other run exits while the main window's start-up version check
// still waits for the cloud. E2E_EXIT_RUNS sets the number of runs (20
// unless set); each is a row of its own, so that QtTest's time limit bounds
// one run, not all of them.
void tst_EndToEnd::exitManyTimesInARow_data()
{
    QTest::addColumn<bool>("duringCheck");
    const int runs = qEnvironmentVariableIsSet("E2E_EXIT_RUNS") ? qEnvironmentVariableIntValue("E2E_EXIT_RUNS") : 20;
    for (int i = 1; i <= runs; ++i)
        QTest::addRow("run %d", i) << (i % 2 == 0);
}

void tst_EndToEnd::exitManyTimesInARow()
{
    QFETCH(bool, duringCheck);
    setApiHost(m_server.host());
    QFile::remove(m_bin + "/crash/crash.dmp");
    LumeviaMainWindowView twin(nullptr, false, 0, true, Account);
    twin.setAttribute(Qt::WA_DontShowOnScreen);
    twin.show();
    CheckSignOutView twinExit(&twin, 1);
    twinExit.setAttribute(Qt::WA_DontShowOnScreen);
    twinExit.show();
    auto* closeButton = twin.findChild<QPushButton*>("closeBtn");
    auto* exitOk = twinExit.findChild<QPushButton*>("btnOK");
    QVERIFY(closeButton && exitOk);
    {
        QSettings settings(m_bin + "/configs/settinginfo.ini", QSettings::IniFormat);
        settings.setValue("mainWindowViewConf/isListMode", 7);
    }
    QDir(m_bin + "/log").removeRecursively();
    const QString versionPath = QStringLiteral("/lumevia/upg/app/queryVersion");
    const int checksBefore = m_server.requestsTo(versionPath).size();
    if (duringCheck)
        QVERIFY(m_server.script(versionPath, 200, QString(), "hang"));
    const XWindow main = logInToMainWindow();
    QVERIFY2(!main.id.isEmpty(), "the main window does not open");
    twin.resize(main.geometry.size());
    QCoreApplication::processEvents();
    if (duringCheck)
        QVERIFY2(waitFor([&]() { return m_server.requestsTo(versionPath).size() > checksBefore; }),
                 "the main window does not check for a new version");

    const QList<XWindow> known = visibleWindows();
    click(onScreen(main, &twin, closeButton));
    XWindow question;
    QVERIFY2(waitFor([&]() { return !(question = newWindow(known, twinExit.size())).id.isEmpty(); }),
             "the exit question does not open");
    click(onScreen(question, &twinExit, exitOk));
    QVERIFY(m_program.waitForFinished(30000));
    const int notices = endCrashNotices();
    QVERIFY2(
        m_program.exitStatus() == QProcess::NormalExit && m_program.exitCode() == 0,
        qPrintable(QStringLiteral("status %1, code %2").arg(int(m_program.exitStatus())).arg(m_program.exitCode())));
    QVERIFY(!QFile::exists(m_bin + "/crash/crash.dmp"));
    QCOMPARE(notices, 0);
    QSettings settings(m_bin + "/configs/settinginfo.ini", QSettings::IniFormat);
    QCOMPARE(settings.value("mainWindowViewConf/isListMode").toString(), QStringLiteral("1"));
    const QString log = programLog();
    QVERIFY2(log.endsWith(QStringLiteral("main: exit code 0\n")), qPrintable(log.right(1500)));
}

void tst_EndToEnd::startExport(const XWindow& main, LumeviaMainWindowView& twin, int count, const QString& folder)
{
    openCardTile(main, twin);
    if (QTest::currentTestFailed())
        return;
    for (const char* level : {"dates", "hours", "recordings"}) {
        openFirstRow(main, twin, level);
        if (QTest::currentTestFailed())
            return;
    }
    const QStringList recordings = rowNames(twin);
    QVERIFY(recordings.size() >= count);
    for (int i = 0; i < count; ++i)
        click(onScreen(main, &twin, row(twin, recordings.at(i))->findChild<QWidget*>("isSelect")));
    exportTicked(main, twin, count, folder);
}

void tst_EndToEnd::addEndingRows()
{
    QTest::addColumn<bool>("xConnectionLost");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("SIGTERM") << false << 128 + SIGTERM;
    QTest::newRow("X connection lost") << true << 1;
}

void tst_EndToEnd::nextStartIsOrdinary()
{
    startProgram();
    QVERIFY2(waitFor([this]() { return !loginWindow().id.isEmpty(); }), "the log-in window is not shown");
    m_program.terminate();
    QVERIFY(m_program.waitForFinished(20000));
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 128 + SIGTERM);
    QCOMPARE(endCrashNotices(), 0);
    QVERIFY(!QFile::exists(m_bin + "/crash/crash.dmp"));
}

void tst_EndToEnd::endWhileExportingAndPruning_data()
{
    addEndingRows();
}

// The program ends while an export is under way and the logger is in a
// pruning pass over a large folder: by SIGTERM, on the orderly road, or when
// the X display goes away (the user logs out of the desktop; here the server
// closes the program's connection, which the program cannot tell apart), on
// which Qt's X11 back end calls exit(1) and the orderly road is skipped.
// Both are held (the export as it opens the second recording's piece, the
// logger as it opens the folder) until the end is under way. No crash (no
// dump, no notice, now or at the next start); the pass ends early; the
// finished recording stays whole and no half file lies under a final name
// (the temporary file of the recording under way goes on the orderly road and
// may stay on the other); the log holds the program's last lines.
void tst_EndToEnd::endWhileExportingAndPruning()
{
    QFETCH(bool, xConnectionLost);
    QFETCH(int, exitCode);
    setApiHost(m_server.host());
    QFile::remove(m_bin + "/crash/crash.dmp");
    QDir(m_bin + "/log").removeRecursively();
    // Older log files than a whole pass would leave but ten of.
    const QString oldLogs = m_bin + "/log/old";
    const int oldCount = 20000;
    QVERIFY(QDir().mkpath(oldLogs));
    for (int i = 0; i < oldCount; ++i)
        QVERIFY(QFile(oldLogs + QStringLiteral("/log_2020%1.log").arg(i, 5, 10, QLatin1Char('0')))
                    .open(QIODevice::WriteOnly));
    const QString folder = exportDir() + (xConnectionLost ? "/x-connection-lost" : "/sigterm");
    QVERIFY(QDir().mkpath(folder));
    const QString exportGate = m_dir.path() + "/gate-export-" + QFileInfo(folder).fileName();
    const QString logGate = m_dir.path() + "/gate-log-" + QFileInfo(folder).fileName();
    for (const QString& gate : {exportGate, logGate})
        QVERIFY(OpenGateControl::makeGate(gate));
    const auto release = [this](const QString& gate) {
        // No reader yet (ENXIO): the program is on its way into the gate.
        waitFor([&]() {
            return OpenGateControl::openGate(OpenGateControl::releaseFifo(gate))
                   || m_program.state() == QProcess::NotRunning;
        });
    };
    // The program's main thread waits for a thread to end (here the logger's).
    const auto mainThreadWaits = [this]() {
        const QString pid = QString::number(m_program.processId());
        QFile wchan("/proc/" + pid + "/task/" + pid + "/wchan");
        return wchan.open(QIODevice::ReadOnly) && wchan.readAll().startsWith("futex");
    };
    const qint64 secondStartMs = 1691653415000LL + 2000 + 120000;
    const QString twinDir = m_twins + "/100023/20230810";

    // The gates go to the program only, not to the tools the test runs meanwhile.
    QProcessEnvironment gates;
    gates.insert("LD_PRELOAD", QCoreApplication::applicationDirPath() + "/libOpenGate.so");
    gates.insert("OPEN_GATE_MATCH", QStringLiteral("/%1-2000-allday|/log/old").arg(secondStartMs));
    gates.insert("OPEN_GATE_DIR", exportGate + "|" + logGate);
    const XWindow main = logInToMainWindow(gates);
    QVERIFY2(!main.id.isEmpty(), "the main window does not open");
    LumeviaMainWindowView twin(nullptr, false, 0, true, Account);
    twin.setAttribute(Qt::WA_DontShowOnScreen);
    twin.show();
    twin.resize(main.geometry.size());
    QCoreApplication::processEvents();
    startExport(main, twin, 2, folder);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(waitFor([&]() { return QFile::exists(exportGate + "/reached"); }, 60000),
             "the export did not reach the held piece");
    QVERIFY2(waitFor([&]() { return QFile::exists(logGate + "/reached"); }, 60000), "the logger did not prune");
    QCOMPARE(m_program.state(), QProcess::Running);
    const QStringList before = TestFiles::filesUnder(folder);
    QCOMPARE(before.size(), 2);
    QVERIFY(before.at(0).startsWith('.'));

    const QString endBegun = xConnectionLost ? QStringLiteral("The X11 connection broke")
                                             : QStringLiteral("main: exit code %1").arg(exitCode);
    if (xConnectionLost) {
        run("xdotool", {"windowkill", main.id});
        QVERIFY(waitFor([&]() { return m_programOut.contains(endBegun.toUtf8()); }));
    } else {
        QCOMPARE(::kill(pid_t(m_program.processId()), SIGTERM), 0);
        // The program has asked the export to drop the recording under way.
        QVERIFY(waitFor([&]() {
            return m_programOut.contains("ExportRunner::abandon: the recording under way is dropped")
                   || m_program.state() == QProcess::NotRunning;
        }));
    }
    release(exportGate);
    QVERIFY2(waitFor([&]() {
                 return (m_programOut.contains(endBegun.toUtf8()) && mainThreadWaits())
                        || m_program.state() == QProcess::NotRunning;
             }),
             m_programOut.right(2000).constData());
    release(logGate);
    QVERIFY(m_program.waitForFinished(30000));
    const int notices = endCrashNotices();
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), exitCode);
    QVERIFY(!QFile::exists(m_bin + "/crash/crash.dmp"));
    QCOMPARE(notices, 0);

    // The pass ended before it removed anything.
    QCOMPARE(QDir(oldLogs).entryList(QDir::Files).size(), oldCount);
    // Whatever lies under a final name is whole; only the recording under
    // way may be missing.
    const QStringList after = TestFiles::filesUnder(folder);
    QStringList finished;
    for (const QString& f : after)
        if (!f.startsWith('.'))
            finished << f;
    QVERIFY2(finished.contains(before.at(1)), qPrintable(after.join(", ")));
    for (const QString& f : finished) {
        QDateTime start = QDateTime::fromString(f.chopped(4), "yyyy_MM_dd hh_mm_ss");
        start.setTimeSpec(Qt::UTC);
        const QString twinFile = twinDir + QStringLiteral("/%1-2000-allday.mp4").arg(start.toMSecsSinceEpoch());
        QCOMPARE(ExportFixtures::compareWithTwins(folder + "/" + f, {twinFile}), QString());
    }
    if (!xConnectionLost)
        QCOMPARE(after, finished);
    const QString log = programLog();
    if (xConnectionLost)
        QVERIFY2(log.contains(endBegun), qPrintable(log.right(1500)));
    else
        QVERIFY2(log.endsWith(endBegun + "\n"), qPrintable(log.right(1500)));

    nextStartIsOrdinary();
}

void tst_EndToEnd::endWhileReadingCertificates_data()
{
    addEndingRows();
}

// The program ends while the request worker reads the system's CA
// certificates for its first request, which nothing can cut short: here a
// folder of 48,000 of them stands in the system's place (in the test's own
// mount namespace), so that the read goes on long after the orderly end has
// stopped waiting for the worker (10 s). By SIGTERM the program ends after
// that wait, when its X connection goes at once; either way while the worker
// still reads. No crash (no dump, no notice, now or at the next start), the
// exit status and the log's last lines.
void tst_EndToEnd::endWhileReadingCertificates()
{
    QFETCH(bool, xConnectionLost);
    QFETCH(int, exitCode);
    if (PrivateMounts::error() != 0)
        QSKIP(qPrintable(QStringLiteral("no mount namespace of the test's own: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(PrivateMounts::error())))));
    // One file of 200 certificates under 240 names: the read parses each
    // name's certificates anew (half a millisecond each on an idle machine),
    // while the folder takes the room of one file.
    const QString certs = m_dir.path() + "/slow-certs";
    if (!QFileInfo::exists(certs + "/c0.pem")) {
        QVERIFY(QDir().mkpath(certs));
        QFile first(certs + "/c0.pem");
        QVERIFY(first.open(QIODevice::WriteOnly));
        const QByteArray ca = TestFiles::readAll(m_server.caFile());
        QVERIFY(!ca.isEmpty());
        for (int i = 0; i < 200; ++i)
            first.write(ca);
        first.close();
        for (int i = 1; i < 240; ++i)
            QVERIFY(::link(QFile::encodeName(first.fileName()).constData(),
                           QFile::encodeName(certs + QStringLiteral("/c%1.pem").arg(i)).constData())
                    == 0);
    }
    int rc = -1;
    run("mount", {"--bind", certs, "/etc/ssl/certs"}, &rc);
    QCOMPARE(rc, 0);
    auto unmount = qScopeGuard([this]() { run("umount", {"/etc/ssl/certs"}); });

    // No cloud: nothing but the read keeps the worker.
    setApiHost("127.0.0.1:9");
    QFile::remove(m_bin + "/crash/crash.dmp");
    QDir(m_bin + "/log").removeRecursively();
    const QString gate = m_dir.path() + "/gate-certificates-" + QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(OpenGateControl::makeGate(gate));
    QProcessEnvironment gates;
    gates.insert("LD_PRELOAD", QCoreApplication::applicationDirPath() + "/libOpenGate.so");
    gates.insert("OPEN_GATE_MATCH", "/etc/ssl/certs");
    gates.insert("OPEN_GATE_DIR", gate);
    startProgram(gates);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(waitFor([&]() { return QFile::exists(gate + "/reached"); }, 60000),
             "the request worker did not read the certificates");
    XWindow login;
    QVERIFY2(waitFor([&]() { return !(login = loginWindow()).id.isEmpty(); }), "the log-in window is not shown");
    // The read goes on from here, for many seconds.
    QVERIFY(waitFor([&]() { return OpenGateControl::openGate(OpenGateControl::releaseFifo(gate)); }));

    if (xConnectionLost)
        run("xdotool", {"windowkill", login.id});
    else
        QCOMPARE(::kill(pid_t(m_program.processId()), SIGTERM), 0);
    QVERIFY(m_program.waitForFinished(60000));
    const int notices = endCrashNotices();
    QVERIFY2(m_program.exitStatus() == QProcess::NormalExit && m_program.exitCode() == exitCode,
             qPrintable(QStringLiteral("status %1, code %2:\n%3")
                            .arg(int(m_program.exitStatus()))
                            .arg(m_program.exitCode())
                            .arg(QString::fromUtf8(m_programOut.right(2000)))));
    QVERIFY(!QFile::exists(m_bin + "/crash/crash.dmp"));
    QCOMPARE(notices, 0);
    const QString log = programLog();
    if (xConnectionLost) {
        QVERIFY2(log.contains("The X11 connection broke"), qPrintable(log.right(1500)));
    } else {
        // The worker was still reading when the wait ended.
        QVERIFY2(log.contains("stopBackgroundThreads: the request worker did not end in time"),
                 qPrintable(log.right(1500)));
        QVERIFY2(log.endsWith(QStringLiteral("main: exit code %1\n").arg(exitCode)), qPrintable(log.right(1500)));
    }

    // The next start reads the system's certificates.
    unmount.dismiss();
    run("umount", {"/etc/ssl/certs"}, &rc);
    QCOMPARE(rc, 0);
    nextStartIsOrdinary();
}

QTEST_MAIN(tst_EndToEnd)
#include "tst_EndToEnd.moc"
