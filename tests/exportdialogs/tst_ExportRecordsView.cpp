/*
 * Checks the dialog where the user picks the export folder: its texts and grid layout, the
 * free-space line it builds from the folder's volume, and when Export hands the folder on through
 * execExport(). Each test gets a fresh temporary directory and a FolderVolumeProvider installed as
 * the volume source, and addVolume() turns subfolders of that directory into named volumes with
 * set byte counts, so the room checks run on exact numbers; systemVolume() removes the override to
 * check the real file system. Browse is driven by ChooserAnswer, which polls for the modal folder
 * chooser and then picks a folder or cancels. Dialogs have delete-on-close; Export with room,
 * Cancel, the close button and Escape close them, and tests delete the ones left open.
 */
#include "Views/ExportRecordsView.h"
#include "Views/ExportSizeText.h"
#include "common/LogCapture.h"
#include "common/WidgetFinders.h"
#include "platform/AppPaths.h"
#include "platform/FolderVolumeProvider.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace WidgetFinders;

namespace {

const qint64 kGiB = qint64(1) << 30;
// The text the dialog shows when the free space of the chosen folder's volume cannot be measured.
const QString kUnmeasured = QStringLiteral("无法读取所选目录的剩余空间，请重新选择目录!");

// Answers the next folder chooser as a user would: notes the folder it opened
// at, then picks folder (or cancels it when folder is empty).
class ChooserAnswer : public QObject
{
public:
    // Polling starts at once, so the timer is already running when Browse opens the chooser.
    explicit ChooserAnswer(const QString& folder)
        : m_folder(folder)
    {
        connect(&m_poll, &QTimer::timeout, this, &ChooserAnswer::poll);
        m_poll.start(10);
    }

    bool answered() const { return m_answered; }
    QString openedAt() const { return m_openedAt; }

private:
    void poll()
    {
        // Any other modal widget, or a chooser that is not yet visible, is ignored until the next
        // tick.
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isVisible())
            return;
        // Stopped first so the chooser is answered only once.
        m_poll.stop();
        // Read before setDirectory() changes it, so it records where the dialog opened the
        // chooser.
        m_openedAt = chooser->directory().absolutePath();
        if (m_folder.isEmpty()) {
            m_answered = true;
            QTest::keyClick(chooser, Qt::Key_Escape);
            return;
        }
        chooser->setDirectory(m_folder);
        auto* buttons = chooser->findChild<QDialogButtonBox*>();
        // Clicking the box's Open button accepts the directory just set.
        QPushButton* choose = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        // answered stays false when there is no enabled Open button; the chooser is then rejected
        // so the click on Browse can return.
        m_answered = choose && choose->isEnabled();
        if (m_answered)
            QTest::mouseClick(choose, Qt::LeftButton);
        else
            chooser->reject(); // unanswered: the test fails on it
    }

    // The folder to pick; an empty string means cancel the chooser.
    QString m_folder;
    QTimer m_poll;
    // True once the chooser was cancelled or accepted as asked; browse() checks it.
    bool m_answered = false;
    QString m_openedAt;
};

} // namespace

class tst_ExportRecordsView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void textsNamesAndFlags_data();
    void textsNamesAndFlags();
    void layoutFollowsTheGrid();
    void startFolderChecksTheVolume_data();
    void startFolderChecksTheVolume();
    void noStartFolderExportDoesNothing();
    void failedQueryAtStartStillShowsTheFolder();
    void chooserRoad();
    void cancelledChooserChangesNothing();
    void failedQueryAfterChoiceCannotExport();
    void closingEmitsNothing_data();
    void closingEmitsNothing();
    void systemVolume();
    void missingStyleSheet();

private:
    // A folder served as a volume with fixed free bytes, all of them available
    // to the user unless availableBytes says fewer.
    QString addVolume(const QString& name, quint64 freeBytes, qint64 availableBytes = -1);
    // Shown the way callers show it: application-modal and deleted after it closes.
    ExportRecordsView* makeView(qint64 totalSize, const QString& path, bool isItems = true, int count = 3);
    // Presses Browse and answers the chooser; returns the folder it opened at.
    QString browse(ExportRecordsView* view, const QString& folder);
    static QString spaceText(QWidget* view) { return child<QLabel>(view, "remainingSpace")->text(); }
    static QString spaceColour(QWidget* view) { return child<QLabel>(view, "remainingSpace")->styleSheet(); }
    static bool exportLooksUsable(QWidget* view)
    {
        // Export is never disabled; its select property only restyles it, so this reads whether
        // the dialog treats the folder as usable.
        return child<QPushButton>(view, "btnExport")->property("select").toBool();
    }

    // Recreated by init() for each test, so volumes from one test never reach the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Also held by the override set in init(); cleanup() clears the override before dropping this
    // pointer.
    std::shared_ptr<FolderVolumeProvider> m_volumes;
};

void tst_ExportRecordsView::initTestCase()
{
    setAppDirPathOverride(qEnvironmentVariable("APP_BIN_DIR"));
}

void tst_ExportRecordsView::cleanupTestCase()
{
    setAppDirPathOverride(QString());
}

void tst_ExportRecordsView::init()
{
    // A QVERIFY failure in init() stops the test function before it runs.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_volumes = std::make_shared<FolderVolumeProvider>();
    // From here on the dialog queries these fake volumes instead of the real file system.
    setVolumeProviderOverride(m_volumes);
}

void tst_ExportRecordsView::cleanup()
{
    // The override is removed first, so nothing is still pointing at a provider about to be
    // released.
    setVolumeProviderOverride(nullptr);
    m_volumes.reset();
    m_dir.reset();
}

QString tst_ExportRecordsView::addVolume(const QString& name, quint64 freeBytes, qint64 availableBytes)
{
    // Each volume is a subfolder named after it, e.g. "card" becomes <temp>/card.
    const QString root = m_dir->path() + QLatin1Char('/') + name;
    // The returned folder lies one level inside the volume root, so the dialog has to map a nested
    // path to its volume.
    QDir().mkpath(root + QStringLiteral("/out"));
    // The displayed name is the folder name upper-cased: card shows as CARD.
    m_volumes->addVolume(root, name.toUpper());
    // Total is twice the free bytes and available defaults to free; addVolume("x", 1000) gives
    // total 2000, free 1000, available 1000.
    m_volumes->setSpace(root, freeBytes * 2, freeBytes, availableBytes < 0 ? freeBytes : quint64(availableBytes));
    return root + QStringLiteral("/out");
}

ExportRecordsView* tst_ExportRecordsView::makeView(qint64 totalSize, const QString& path, bool isItems, int count)
{
    auto* view = new ExportRecordsView(isItems, count, totalSize, path, nullptr);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowModality(Qt::ApplicationModal);
    view->show();
    return view;
}

QString tst_ExportRecordsView::browse(ExportRecordsView* view, const QString& folder)
{
    // Created before the click so that its polling timer is running when the chooser appears.
    ChooserAnswer answer(folder);
    QTest::mouseClick(child<QPushButton>(view, "btnBrowse"), Qt::LeftButton);
    // A string that no real path equals, so a chooser that was never answered fails the caller's
    // comparison.
    if (!answer.answered())
        return QStringLiteral("<chooser not answered>");
    return answer.openedAt();
}

void tst_ExportRecordsView::textsNamesAndFlags_data()
{
    QTest::addColumn<bool>("isItems");
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("totalSize");
    QTest::addColumn<QString>("countText");
    QTest::addColumn<QString>("sizeText");
    // 1.5 GiB prints as 1.5G: sizes switch to gigabytes only above 1024 MiB.
    QTest::newRow("three dates") << true << 3 << kGiB + kGiB / 2 << QStringLiteral("3个项目")
                                 << QStringLiteral("文件大小：1.5G");
    // Exactly 1 GiB still prints as 1024.0M.
    QTest::newRow("three recordings") << false << 3 << kGiB << QStringLiteral("3个文件")
                                      << QStringLiteral("文件大小：1024.0M");
    QTest::newRow("one byte over a GiB") << false << 12 << kGiB + 1 << QStringLiteral("12个文件")
                                         << QStringLiteral("文件大小：1.0G");
    // Zero bytes print as 0.0M.
    QTest::newRow("nothing readable") << true << 1 << qint64(0) << QStringLiteral("1个项目")
                                      << QStringLiteral("文件大小：0.0M");
}

void tst_ExportRecordsView::textsNamesAndFlags()
{
    QFETCH(bool, isItems);
    QFETCH(int, count);
    QFETCH(qint64, totalSize);
    QFETCH(QString, countText);
    QFETCH(QString, sizeText);
    // With an empty path no volume is queried, so only the fixed texts, names and flags are
    // checked.
    ExportRecordsView view(isItems, count, totalSize, QString(), nullptr);
    QVERIFY(qobject_cast<DragableDialog*>(&view));
    QCOMPARE(int(view.windowFlags()), 0xC803);
    QVERIFY(!view.styleSheet().isEmpty());
    QCOMPARE(child<QLabel>(&view, "title")->text(), QStringLiteral("设置导出储存路径"));
    QCOMPARE(child<QLabel>(&view, "fileCount")->text(), countText);
    QCOMPARE(child<QLabel>(&view, "fileTotalSize")->text(), sizeText);
    QCOMPARE(child<QLabel>(&view, "exportText")->text(), QStringLiteral("导出至"));
    QCOMPARE(child<QPushButton>(&view, "btnBrowse")->text(), QStringLiteral("浏览"));
    QCOMPARE(child<QPushButton>(&view, "btnCancel")->text(), QStringLiteral("取消"));
    QCOMPARE(child<QPushButton>(&view, "btnExport")->text(), QStringLiteral("导出"));
    // These buttons carry no text; they are drawn by the style sheet.
    for (const char* name : {"logo", "fileTag", "closeBtn"})
        QVERIFY2(child<QPushButton>(&view, name)->text().isEmpty(), name);
    QCOMPARE(child<QPushButton>(&view, "fileTag")->property("select").toBool(), isItems);
    // With no folder, Export starts out not marked usable.
    QVERIFY(!exportLooksUsable(&view));
    QVERIFY(child<QLineEdit>(&view, "exportEdit")->isReadOnly());
    QVERIFY(child<QFrame>(&view, "headerBGColorFrame"));
    auto* line = child<QFrame>(&view, "splitLineFrame");
    QCOMPARE(line->frameShape(), QFrame::HLine);
    QCOMPARE(line->frameShadow(), QFrame::Plain);
}

void tst_ExportRecordsView::layoutFollowsTheGrid()
{
    ExportRecordsView view(true, 3, 100, QString(), nullptr);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* edit = child<QLineEdit>(&view, "exportEdit");
    auto* browse = child<QPushButton>(&view, "btnBrowse");
    auto* space = child<QLabel>(&view, "remainingSpace");
    auto* count = child<QLabel>(&view, "fileCount");
    auto* exportText = child<QLabel>(&view, "exportText");
    // The message prints the widths involved, so a failure shows where the space went.
    QVERIFY2(edit->width() >= 486, qPrintable(QStringLiteral("edit %1 dialog %2 col0 %3 browse %4")
                                                  .arg(edit->width())
                                                  .arg(view.width())
                                                  .arg(exportText->width())
                                                  .arg(browse->width())));
    // The counts, the edit field and the free-space line share one grid column, so their left
    // edges match exactly.
    QCOMPARE(count->x(), edit->x());
    QCOMPARE(space->x(), edit->x());
    QVERIFY(browse->x() > edit->geometry().right());
    QVERIFY(exportText->geometry().right() < edit->x());
    QVERIFY(space->y() > edit->geometry().bottom());
    // Buttons sit right, Export last, below the line.
    auto* cancel = child<QPushButton>(&view, "btnCancel");
    auto* exportBtn = child<QPushButton>(&view, "btnExport");
    QVERIFY(cancel->geometry().right() < exportBtn->x());
    QVERIFY(exportBtn->y() > child<QFrame>(&view, "splitLineFrame")->y());
    // The Export button's bottom-right corner must lie inside the dialog, so nothing is pushed
    // past its edges.
    QVERIFY(view.geometry().contains(view.mapToGlobal(exportBtn->geometry().bottomRight())));
    // The close button lives inside the header frame.
    QVERIFY(child<QPushButton>(&view, "closeBtn")->parentWidget() == child<QFrame>(&view, "headerBGColorFrame"));
}

void tst_ExportRecordsView::startFolderChecksTheVolume_data()
{
    QTest::addColumn<qint64>("totalSize");
    QTest::addColumn<quint64>("freeBytes");
    QTest::addColumn<qint64>("availableBytes"); // -1: all free bytes
    QTest::addColumn<bool>("room");
    QTest::addColumn<QString>("freeText");
    // Room needs available bytes strictly above the export size: kGiB - 1 below kGiB fits.
    QTest::newRow("less than free") << kGiB - 1 << quint64(kGiB) << qint64(-1) << true << QStringLiteral("1024.0M");
    // Equal sizes do not fit, so an export exactly as large as the free space is refused.
    QTest::newRow("equal is too little") << kGiB << quint64(kGiB) << qint64(-1) << false << QStringLiteral("1024.0M");
    // kGiB + 1 free prints as 1.0G but is still one byte short of kGiB + 2.
    QTest::newRow("more than free") << kGiB + 2 << quint64(kGiB) + 1 << qint64(-1) << false << QStringLiteral("1.0G");
    QTest::newRow("one byte more free") << kGiB << quint64(kGiB) + 1 << qint64(-1) << true << QStringLiteral("1.0G");
    // 0 is not above 0, so even an empty export is refused on a full volume.
    QTest::newRow("empty export, full volume")
        << qint64(0) << quint64(0) << qint64(-1) << false << QStringLiteral("0.0M");
    // One free byte is above 0, so an empty export fits.
    QTest::newRow("empty export, one free byte")
        << qint64(0) << quint64(1) << qint64(-1) << true << QStringLiteral("0.0M");
    // Blocks reserved for root are free but not this user's to write.
    QTest::newRow("free only counting reserved blocks")
        << kGiB << quint64(2 * kGiB) << kGiB - 1 << false << QStringLiteral("1024.0M");
    // The printed figure follows available bytes: 2 GiB free but kGiB available prints 1024.0M and
    // refuses an export of kGiB.
    QTest::newRow("available equal is too little")
        << kGiB << quint64(2 * kGiB) << kGiB << false << QStringLiteral("1024.0M");
    QTest::newRow("available one byte more") << kGiB << quint64(2 * kGiB) << kGiB + 1 << true << QStringLiteral("1.0G");
    // With every free byte reserved, 0 are available: 0.0M is shown and even an empty export is
    // refused.
    QTest::newRow("all free bytes reserved")
        << qint64(0) << quint64(kGiB) << qint64(0) << false << QStringLiteral("0.0M");
}

void tst_ExportRecordsView::startFolderChecksTheVolume()
{
    QFETCH(qint64, totalSize);
    QFETCH(quint64, freeBytes);
    QFETCH(qint64, availableBytes);
    QFETCH(bool, room);
    QFETCH(QString, freeText);
    const QString folder = addVolume(QStringLiteral("card"), freeBytes, availableBytes);
    auto* view = makeView(totalSize, folder);
    QPointer<ExportRecordsView> guard = view;
    QSignalSpy spy(view, &ExportRecordsView::execExport);

    QCOMPARE(child<QLineEdit>(view, "exportEdit")->text(), folder);
    // The line begins with the volume name, followed directly by the free-space label and the
    // size.
    const QString expected = QStringLiteral("CARD盘剩余空间：") + freeText;
    if (room) {
        QCOMPARE(spaceText(view), expected);
        QCOMPARE(spaceColour(view), QStringLiteral("color:black"));
    } else {
        // Without room the same line gains a warning suffix and turns red.
        QCOMPARE(spaceText(view), expected + QStringLiteral(",磁盘空间不足，请重新选择磁!"));
        QCOMPARE(spaceColour(view), QStringLiteral("color:red"));
    }
    QCOMPARE(exportLooksUsable(view), room);
    auto* exportBtn = child<QPushButton>(view, "btnExport");
    QVERIFY(exportBtn->isEnabled()); // never disabled, only restyled

    QTest::mouseClick(exportBtn, Qt::LeftButton);
    if (room) {
        QCOMPARE(spy.count(), 1);
        // The signal's single argument is the folder exactly as shown in the field.
        QCOMPARE(spy.at(0).at(0).toString(), folder);
        QTRY_VERIFY(guard.isNull()); // closed, and deleted as callers ask
    } else {
        QCOMPARE(spy.count(), 0);
        QVERIFY(view->isVisible());
        delete view;
    }
}

void tst_ExportRecordsView::noStartFolderExportDoesNothing()
{
    addVolume(QStringLiteral("card"), quint64(kGiB));
    // A volume exists but no folder is given, so nothing is measured and Export has nothing to
    // hand on.
    auto* view = makeView(100, QString());
    QSignalSpy spy(view, &ExportRecordsView::execExport);
    QVERIFY(child<QLineEdit>(view, "exportEdit")->text().isEmpty());
    QVERIFY(spaceText(view).isEmpty());
    QTest::mouseClick(child<QPushButton>(view, "btnExport"), Qt::LeftButton);
    QCOMPARE(spy.count(), 0);
    QVERIFY(view->isVisible());
    delete view;
}

void tst_ExportRecordsView::failedQueryAtStartStillShowsTheFolder()
{
    // A last export folder that no volume holds any more (the disk is gone).
    const QString gone = m_dir->path() + QStringLiteral("/gone/out");
    // No addVolume() call covers this path, so the provider cannot measure it.
    auto* view = makeView(100, gone);
    QSignalSpy spy(view, &ExportRecordsView::execExport);
    QCOMPARE(child<QLineEdit>(view, "exportEdit")->text(), gone);
    // The folder still appears in the field, while the space line shows the unmeasured text in
    // red.
    QCOMPARE(spaceText(view), kUnmeasured);
    QCOMPARE(spaceColour(view), QStringLiteral("color:red"));
    QVERIFY(!exportLooksUsable(view));
    QTest::mouseClick(child<QPushButton>(view, "btnExport"), Qt::LeftButton);
    QCOMPARE(spy.count(), 0);
    delete view;
}

void tst_ExportRecordsView::chooserRoad()
{
    // 5000, 1000 and 9000 bytes free against an export of 1000 bytes: only full lacks room, since
    // 1000 is not above 1000.
    const QString start = addVolume(QStringLiteral("start"), 5000);
    const QString full = addVolume(QStringLiteral("full"), 1000);
    const QString other = addVolume(QStringLiteral("other"), 9000);
    auto* view = makeView(1000, start);
    QPointer<ExportRecordsView> guard = view;
    QSignalSpy spy(view, &ExportRecordsView::execExport);
    QVERIFY(exportLooksUsable(view));

    // A full volume: red, Export does nothing.
    LogCapture log;
    // The chooser opens at the folder the dialog was created with.
    QCOMPARE(browse(view, full), start);
    // The search includes the exclamation mark that follows the path, so the whole chosen path
    // must match.
    QCOMPARE(log.countContaining(QStringLiteral("ExportRecordsView::onBtnBrowseClicked: dirpath=") + full + '!'), 1);
    QCOMPARE(child<QLineEdit>(view, "exportEdit")->text(), full);
    // 1000 bytes print as 0.0M, below one decimal place of a megabyte.
    QCOMPARE(spaceText(view), QStringLiteral("FULL盘剩余空间：0.0M,磁盘空间不足，请重新选择磁!"));
    QCOMPARE(spaceColour(view), QStringLiteral("color:red"));
    QVERIFY(!exportLooksUsable(view));
    QTest::mouseClick(child<QPushButton>(view, "btnExport"), Qt::LeftButton);
    QCOMPARE(spy.count(), 0);
    QVERIFY(view->isVisible());

    // Room again, on another volume; the chooser still opens at the start folder.
    QCOMPARE(browse(view, other), start);
    // 9000 bytes also print as 0.0M, yet 9000 is above 1000, so the line is black.
    QCOMPARE(spaceText(view), QStringLiteral("OTHER盘剩余空间：0.0M"));
    QCOMPARE(spaceColour(view), QStringLiteral("color:black"));
    QVERIFY(exportLooksUsable(view));
    QTest::mouseClick(child<QPushButton>(view, "btnExport"), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), other);
    QTRY_VERIFY(guard.isNull());
}

void tst_ExportRecordsView::cancelledChooserChangesNothing()
{
    const QString start = addVolume(QStringLiteral("start"), 5000);
    auto* view = makeView(1000, start);
    QSignalSpy spy(view, &ExportRecordsView::execExport);
    const QString before = spaceText(view);
    // Cancelling still reports the start folder as where the chooser opened, and leaves the field,
    // the space text and the folder Export hands on untouched.
    QCOMPARE(browse(view, QString()), start);
    QCOMPARE(child<QLineEdit>(view, "exportEdit")->text(), start);
    QCOMPARE(spaceText(view), before);
    QTest::mouseClick(child<QPushButton>(view, "btnExport"), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), start);
}

void tst_ExportRecordsView::failedQueryAfterChoiceCannotExport()
{
    const QString start = addVolume(QStringLiteral("start"), 5000);
    // A real folder outside every fake volume: the chooser can pick it, but the provider cannot
    // measure it.
    const QString outside = m_dir->path() + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(outside));
    auto* view = makeView(1000, start);
    QPointer<ExportRecordsView> guard = view;
    QSignalSpy spy(view, &ExportRecordsView::execExport);
    const QString before = spaceText(view);
    QVERIFY(exportLooksUsable(view));

    // A folder whose room cannot be measured: shown, said so in red, and
    // Export hands on neither it nor the earlier folder.
    browse(view, outside);
    QCOMPARE(child<QLineEdit>(view, "exportEdit")->text(), outside);
    QCOMPARE(spaceText(view), kUnmeasured);
    QCOMPARE(spaceColour(view), QStringLiteral("color:red"));
    QVERIFY(!exportLooksUsable(view));
    QTest::mouseClick(child<QPushButton>(view, "btnExport"), Qt::LeftButton);
    // Export hands on nothing, not even the earlier start folder that had room.
    QCOMPARE(spy.count(), 0);
    QVERIFY(view->isVisible());

    // Back to a folder with room: the field and what Export hands on agree again.
    browse(view, start);
    QCOMPARE(child<QLineEdit>(view, "exportEdit")->text(), start);
    // Choosing start again restores the exact text that was shown on opening.
    QCOMPARE(spaceText(view), before);
    QCOMPARE(spaceColour(view), QStringLiteral("color:black"));
    QTest::mouseClick(child<QPushButton>(view, "btnExport"), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), start);
    QTRY_VERIFY(guard.isNull());
}

void tst_ExportRecordsView::closingEmitsNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << QStringLiteral("closeBtn");
    QTest::newRow("cancel") << QStringLiteral("btnCancel");
    QTest::newRow("escape") << QStringLiteral("escape");
}

void tst_ExportRecordsView::closingEmitsNothing()
{
    QFETCH(QString, how);
    const QString start = addVolume(QStringLiteral("start"), 5000);
    auto* view = makeView(1000, start);
    QPointer<ExportRecordsView> guard = view;
    QSignalSpy spy(view, &ExportRecordsView::execExport);
    if (how == QLatin1String("escape"))
        QTest::keyClick(view, Qt::Key_Escape);
    else
        QTest::mouseClick(view->findChild<QPushButton*>(how), Qt::LeftButton);
    QCOMPARE(spy.count(), 0);
    QTRY_VERIFY(guard.isNull()); // Esc too: gone with the callers' delete-on-close
}

void tst_ExportRecordsView::systemVolume()
{
    // The real file system: the name of the folder's own volume and the bytes
    // this user may write there, not the blocks kept for root.
    setVolumeProviderOverride(nullptr);
    const QStorageInfo info(m_dir->path());
    QVERIFY(info.isValid());
    // Read before and after the dialog measures, to tell whether other writers changed the figure
    // in between.
    const qint64 availableBefore = info.bytesAvailable();
    auto* view = makeView(0, m_dir->path());
    const qint64 availableAfter = QStorageInfo(m_dir->path()).bytesAvailable();
    QSignalSpy spy(view, &ExportRecordsView::execExport);
    const QString root = QDir::cleanPath(info.rootPath());
    // Expected name: the volume's own name; if it has none, the last part of its root path, or "/"
    // itself for the root.
    const QString name = info.name().isEmpty() ? (root == QLatin1String("/") ? root : root.section('/', -1))
                                               : info.name();
    // Only this prefix is certain; the exact size is checked below when the available bytes did
    // not move.
    QVERIFY2(spaceText(view).startsWith(name + QStringLiteral("盘剩余空间：")), qPrintable(spaceText(view)));
    // Other programs may write meanwhile; the text is exact when nothing moved.
    if (availableBefore == availableAfter)
        QVERIFY2(
            spaceText(view).startsWith(name + QStringLiteral("盘剩余空间：") + exportSizeText(double(availableBefore))),
            qPrintable(spaceText(view)));
    // An export of 0 bytes has room whenever any byte is available, so Export emits, and that path
    // closes and deletes the view.
    if (availableAfter > 0) {
        QCOMPARE(spaceColour(view), QStringLiteral("color:black"));
        QTest::mouseClick(child<QPushButton>(view, "btnExport"), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
    } else {
        delete view;
    }
}

void tst_ExportRecordsView::missingStyleSheet()
{
    // The per-test temporary directory has no resource folder, so the style sheet cannot be read.
    setAppDirPathOverride(m_dir->path());
    LogCapture log;
    {
        ExportRecordsView view(true, 1, 1, QString(), nullptr);
        QVERIFY(view.styleSheet().isEmpty());
    }
    setAppDirPathOverride(qEnvironmentVariable("APP_BIN_DIR"));
    QCOMPARE(log.countContaining(QStringLiteral("read qss")), 1);
    // Exactly one message names this dialog's style sheet file.
    QCOMPARE(log.countContaining(QStringLiteral("/resource/lvqss/exportRecords.qss")), 1);
}

QTEST_MAIN(tst_ExportRecordsView)
#include "tst_ExportRecordsView.moc"
