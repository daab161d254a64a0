/*
 * Exercises how the main window browses record cards: the disk page of tiles, then four levels
 * (devices, dates, hours, recordings) opened by double-clicks and left through the path bar. In
 * init each test gets fresh volumes and one card, "card", labelled TFCARD, and cleanup closes the
 * window and volumes, so every test starts on the disk page. The tests drive the window with real
 * or simulated mouse and key events. They read its state from the path bar's level counter m_nth,
 * the list's rows and the visible tiles. Volume changes are made on the provider and reach the
 * window only when VolumeWatcher::rescan is called.
 */
#include "MainWindowFixture.h"
#include "common/LogCapture.h"
#include "common/PrivateMounts.h"

#include "Views/CustomComponents/WindowPopupTip.h"
#include "Views/ExportRecordsView.h"
#include "Views/LumeviaMainWindowView.h"
#include "Views/TfCardContentItem.h"
#include "Views/TfCardContextShow.h"
#include "Views/TfCardDefaultShow.h"
#include "Views/TfCardDiskShow.h"
#include "Views/TfCardPathSelectShow.h"
#include "platform/VolumeWatcher.h"

#include <QCheckBox>
#include <QLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

using namespace MainWindowFixture;

namespace {

// The volumes listed here are this test's alone: another test that mounts a
// card meanwhile does not show up in the main window.
PrivateMounts privateMounts;

using Names = std::set<std::string>;

// Volumes whose size cannot be read, as a drive that does not answer.
class UnreadableSpaceProvider : public FolderVolumeProvider
{
public:
    // Mount roots whose space() gives a default VolumeSpace. A root covers itself and every path
    // below it.
    QSet<QString> unreadable; // mount roots
    VolumeSpace space(const QString& path) const override
    {
        // The '/' appended to the root keeps a root such as ".../c1" from also covering
        // ".../c10/...". Paths under no listed root fall through to the folder provider's real
        // reading.
        for (const QString& root : unreadable)
            if (path == root || path.startsWith(root + '/'))
                return VolumeSpace();
        return FolderVolumeProvider::space(path);
    }
};

// The tiles in the order the window lays them out: tile k is the k-th.
QList<TfCardDiskShow*> tilesInOrder(QLayout* layout)
{
    // Nested layouts are walked depth first, so the list is the layout order flattened. Spacers
    // and widgets that are not tiles are skipped, and a null layout gives an empty list.
    QList<TfCardDiskShow*> tiles;
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (auto* tile = qobject_cast<TfCardDiskShow*>(item->widget()))
            tiles << tile;
        else if (item->layout())
            tiles << tilesInOrder(item->layout());
    }
    return tiles;
}

} // namespace

// A QtTest case whose window, provider and volumes come from WindowFixture. Each private slot is a
// test, and each slot ending in _data feeds rows to the slot of the same name.
class tst_MainWindowBrowse : public QObject, public WindowFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void drillDownThroughTheDepths();
    void handDoubleClickOnEachLevel_data();
    void handDoubleClickOnEachLevel();
    void ctrlAAfterLevelOpened_data();
    void ctrlAAfterLevelOpened();
    void levelOpenedKeepsFocusElsewhere_data();
    void levelOpenedKeepsFocusElsewhere();
    void recordingDoubleClickShowsTip();
    void goingBackReindexes();
    void deviceNameNotDecimalListsNoDates();
    void tileSizes_data();
    void tileSizes();
    void volumeEvents_data();
    void volumeEvents();
    void tileNumbering_data();
    void tileNumbering();
    void escapeOnTileKeepsIt();
    void manyDevicesListEachFolderOnce();

private:
    // The names of the current level's rows, as a sorted set so comparisons do not depend on
    // order.
    Names listed() const;
    // Counts only shown tiles; hidden tiles of the window are left out.
    QList<TfCardDiskShow*> visibleTiles() const { return visibleChildren<TfCardDiskShow>(m_window); }
    void open(const char* name);
    void addCard(const QString& name, const QString& label);
};

void tst_MainWindowBrowse::initTestCase()
{
    // The temporary application folder must exist before useAppDir points the application at it,
    // and every test relies on that.
    QVERIFY(m_appDir.isValid());
    QVERIFY(useAppDir(m_appDir.path()));
}

void tst_MainWindowBrowse::addCard(const QString& name, const QString& label)
{
    // The last argument true writes the pieces with the .enc suffix, as the expected path in
    // tst_MainWindowExport::sizeWithFewDescriptors shows. Device 100023 gets four pieces in folder
    // 20230810; the last of them, k0811_0010, starts on the next day.
    const QString v = cardPath(name);
    QVERIFY(writeNamedPieces(v, kAccount, "100023", "20230810", {k0810_1500, k0810_1505, k0810_1600, k0811_0010}, 2000,
                             true));
    QVERIFY(writeNamedPieces(v, kAccount, "100024", "20230812", {k0812_1000}, 2000, false));
    // Device "0100" also gets one piece, so it is listed as a device, but opening it lists nothing
    // (see deviceNameNotDecimalListsNoDates).
    QVERIFY(writeNamedPieces(v, kAccount, "0100", "20230812", {k0812_1000}, 2000, true));
    // The label is what tiles, tips and the path bar show, followed by a suffix.
    m_provider->addVolume(v, label);
}

void tst_MainWindowBrowse::init()
{
    // The volumes are rebuilt for each test, so no card or file carries over from the previous
    // test.
    QVERIFY(openVolumes(m_volumes, m_provider));
    addCard("card", "TFCARD");
}

void tst_MainWindowBrowse::cleanup()
{
    closeWindowAndVolumes(m_window, m_volumes);
}

Names tst_MainWindowBrowse::listed() const
{
    Names names;
    // items() is keyed by the row name; only the keys are kept.
    for (const auto& item : list()->items())
        names.insert(item.first);
    return names;
}

// Double-clicks the row of that name.
void tst_MainWindowBrowse::open(const char* name)
{
    const auto& items = list()->items();
    auto it = items.find(name);
    // A name that is not listed fails the test with that name. QVERIFY2 returns only from this
    // helper, so the caller's next check then fails as well.
    QVERIFY2(it != items.end(), name);
    realDoubleClick(it->second->textButton());
}

void tst_MainWindowBrowse::drillDownThroughTheDepths()
{
    // The window starts on the disk page with the single card's tile.
    makeWindow();
    QCOMPARE(visibleTiles().size(), 1);
    QCOMPARE(m_window->property("select").toBool(), false);
    auto* selectAll = m_window->findChild<QCheckBox*>("isSelect");

    // A double-click on the tile opens level 1 at the card's record folder, hides the tiles and
    // sets the window's "select" property.
    QTest::mouseDClick(visibleTiles().first(), Qt::LeftButton);
    QCOMPARE(bar()->m_nth, 1);
    QCOMPARE(bar()->m_rootPath, cardPath("card") + "/corvenix/record");
    QVERIFY(bar()->isVisible());
    QVERIFY(visibleTiles().isEmpty());
    QCOMPARE(m_window->property("select").toBool(), true);
    QCOMPARE(listed(), (Names{"0100", "100023", "100024"}));

    // Select all ticks the three devices. Opening a level then clears the check box.
    QTest::mouseClick(selectAll, Qt::LeftButton);
    QCOMPARE(list()->getSelectItems().size(), size_t(3));
    open("100023");
    QCOMPARE(bar()->m_nth, 2);
    QVERIFY(!selectAll->isChecked());
    // Dates of the recordings, not of the folders.
    QCOMPARE(listed(), (Names{"2023_08_10", "2023_08_11"}));

    QTest::mouseClick(selectAll, Qt::LeftButton);
    open("2023_08_10");
    QCOMPARE(bar()->m_nth, 3);
    QVERIFY(!selectAll->isChecked());
    // Hours come from the pieces' start times: k0810_1500 and k0810_1505 fall in hour 15, and
    // k0810_1600 in hour 16.
    QCOMPARE(listed(), (Names{"2023_08_10 15", "2023_08_10 16"}));

    open("2023_08_10 15");
    QCOMPARE(bar()->m_nth, 4);
    // Level 4 rows are named by each recording's start second, for example k0810_1505 gives
    // 15_05_07.
    QCOMPARE(listed(), (Names{"2023_08_10 15_00_00", "2023_08_10 15_05_07"}));
    QCOMPARE(bar()->m_path4Btn->text(), QStringLiteral("2023_08_10 15"));
    for (const auto& item : list()->items())
        QVERIFY(item.second->isFile());

    // Back to the disk page through "<" four times.
    for (int depth = 3; depth >= 0; --depth) {
        QTest::mouseClick(bar()->m_backOffBtn, Qt::LeftButton);
        QCOMPARE(bar()->m_nth, depth);
    }
    QVERIFY(!bar()->isVisible());
    QVERIFY(!list()->isVisible());
    QCOMPARE(visibleTiles().size(), 1);
    QCOMPARE(m_window->property("select").toBool(), false);
}

void tst_MainWindowBrowse::handDoubleClickOnEachLevel_data()
{
    // Pointer offsets for the first and the second press of a double-click, from none to both
    // moving. The helper adds them to the rows with the "ticked" column.
    addHandDoubleClickRows("ticked", {{"still", QPoint(), QPoint()},
                                      {"first click moves", QPoint(1, 1), QPoint()},
                                      {"first click moves across", QPoint(1, 0), QPoint()},
                                      {"second click moves", QPoint(), QPoint(1, 1)},
                                      {"both move", QPoint(-1, 1), QPoint(1, -1)}});
}

// A hand's double-click on a row, ticked by a click before or not: a folder
// row opens its level with nothing ticked; a recording shows the tip and
// keeps its tick, and so its place in the export.
void tst_MainWindowBrowse::handDoubleClickOnEachLevel()
{
    QFETCH(bool, ticked);
    QFETCH(QPoint, firstJitter);
    QFETCH(QPoint, secondJitter);
    makeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->onSelectDisk(cardPath("card") + "/corvenix/record");
    auto* selectAll = m_window->findChild<QCheckBox*>("isSelect");
    // Clicks the row's text centre only when the row should start ticked. It then reports whether
    // the row's state matches that wish, so an unticked row that got ticked by accident also
    // fails.
    auto tickByClick = [&](TfCardContentItem* item) {
        if (ticked)
            QTest::mouseClick(item->textButton(), Qt::LeftButton, Qt::NoModifier, item->textButton()->rect().center());
        return item->isChecked() == ticked;
    };
    // Down each level by a hand's double-click on one of its rows.
    for (const char* name : {"100023", "2023_08_10", "2023_08_10 15"}) {
        const int depth = bar()->m_nth;
        // New rows are laid out only after events are processed, so visibility is polled.
        QTRY_VERIFY(list()->items().at(name)->isVisible());
        QVERIFY(tickByClick(list()->items().at(name)));
        // The double-click's first press ticks or unticks the old row, yet the new level must
        // still open with nothing ticked.
        handDoubleClick(list()->items().at(name)->textButton(), firstJitter, secondJitter);
        QCOMPARE(bar()->m_nth, depth + 1);
        QApplication::processEvents(); // the old rows gone, the new ones laid out
        QVERIFY(!list()->items().empty());
        QCOMPARE(list()->getSelectItems(), Names{});
        QVERIFY(!selectAll->isChecked());
        // Not drawn ticked either (the row under the pointer may show "hover").
        for (const auto& item : list()->items())
            QVERIFY(item.second->property("select") != QVariant(true));
    }

    const char* const recording = "2023_08_10 15_00_00";
    TfCardContentItem* item = list()->items().at(recording);
    QTRY_VERIFY(item->isVisible());
    QVERIFY(tickByClick(item));
    // The spy's count of 1 shows that one double-click on a recording raises the tip signal once.
    QSignalSpy cannotPlay(list(), &TfCardContextShow::cannotPlaySignalTip);
    handDoubleClick(item->textButton(), firstJitter, secondJitter);
    QCOMPARE(cannotPlay.count(), 1);
    QCOMPARE(bar()->m_nth, 4);
    QVERIFY(visibleChild<WindowPopupTip>(m_window));
    // A row ticked before the double-click keeps its tick, and so stays in the export.
    QCOMPARE(list()->getSelectItems(), ticked ? Names{recording} : Names{});
    if (ticked)
        QCOMPARE(item->property("select"), QVariant(true));
}

void tst_MainWindowBrowse::ctrlAAfterLevelOpened_data()
{
    // The levels in this column are opened by jumpToNth before the double-click.
    QTest::addColumn<QStringList>("path"); // the levels opened before
    QTest::addColumn<QString>("name");     // the row double-clicked
    QTest::newRow("devices to dates") << QStringList{} << "100023";
    QTest::newRow("dates to hours") << QStringList{"100023"} << "2023_08_10";
    QTest::newRow("hours to recordings") << QStringList{"100023", "2023_08_10"} << "2023_08_10 15";
}

// Ctrl+A right after a hand's double-click opened a level ticks every row of
// the new level, as it does after a click: the double-clicked row had the
// keyboard focus, and the focus stays in the list when that row goes.
void tst_MainWindowBrowse::ctrlAAfterLevelOpened()
{
    QFETCH(QStringList, path);
    QFETCH(QString, name);
    makeWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_window->onSelectDisk(cardPath("card") + "/corvenix/record");
    for (const QString& level : path)
        m_window->jumpToNth(-1, level);
    const int depth = bar()->m_nth;
    // QPointer becomes null when the row is deleted, which is how the test sees the old level go.
    QPointer<TfCardContentItem> row = list()->items().at(name.toStdString());
    QTRY_VERIFY(row->isVisible());
    handDoubleClick(row->textButton(), QPoint(), QPoint());
    QCOMPARE(bar()->m_nth, depth + 1);
    QTRY_VERIFY(!row); // the old level's rows gone
    QVERIFY(list()->items().size() > 1);

    // As the window system delivers a key: to the focus widget of the active window.
    QTest::keyClick(m_window->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    for (const auto& item : list()->items())
        QVERIFY2(item.second->isChecked(), item.first.c_str());
    QVERIFY(m_window->findChild<QCheckBox*>("isSelect")->isChecked());
}

void tst_MainWindowBrowse::levelOpenedKeepsFocusElsewhere_data()
{
    QTest::addColumn<QString>("button"); // of the path bar
    QTest::addColumn<int>("depthAfter");
    // From level 3 the backOff button gives level 2, and 1thPath jumps to level 1.
    QTest::newRow("back one level") << "backOff" << 2;
    QTest::newRow("to the devices") << "1thPath" << 1;
}

// A level opened by a button of the path bar, clicked after a row, leaves the
// keyboard focus on that button: the list takes it over only from its own rows.
void tst_MainWindowBrowse::levelOpenedKeepsFocusElsewhere()
{
    QFETCH(QString, button);
    QFETCH(int, depthAfter);
    makeWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_window->onSelectDisk(cardPath("card") + "/corvenix/record");
    m_window->jumpToNth(-1, "100023");
    m_window->jumpToNth(-1, "2023_08_10");
    QPointer<TfCardContentItem> row = list()->items().at("2023_08_10 15");
    QTRY_VERIFY(row->isVisible());
    // handClicksAt takes global points, each paired with a delay, here 0.
    const QPoint rowCentre = row->textButton()->mapToGlobal(row->textButton()->rect().center());
    handClicksAt(m_window->windowHandle(), {{rowCentre, 0}});
    // After a real click, the focus is on the row or on a widget inside it.
    QVERIFY(row->isAncestorOf(QApplication::focusWidget()));

    auto* target = bar()->findChild<QPushButton*>(button);
    QVERIFY(target && target->isVisible());
    handClicksAt(m_window->windowHandle(), {{target->mapToGlobal(target->rect().center()), 0}});
    QCOMPARE(bar()->m_nth, depthAfter);
    QTRY_VERIFY(!row);
    // The bar button keeps the focus, so Ctrl+A does not reach the list and ticks nothing.
    QCOMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(m_window->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(list()->getSelectItems(), Names{});
}

void tst_MainWindowBrowse::recordingDoubleClickShowsTip()
{
    makeWindow();
    m_window->onSelectDisk(cardPath("card") + "/corvenix/record");
    open("100023");
    open("2023_08_10");
    open("2023_08_10 16");
    // A double-click on a recording must leave the listing as it was.
    const Names before = listed();
    open("2023_08_10 16_00_00");
    QCOMPARE(bar()->m_nth, 4);
    QCOMPARE(listed(), before);
    WindowPopupTip* tip = visibleChild<WindowPopupTip>(m_window);
    QVERIFY(tip);
    QVERIFY(labelTexts(tip).contains(QStringLiteral("青禾工具暂不支持播放，请先导出文件，再用播放器播放")));
    auto* line = m_window->findChild<QFrame*>("splitLine");
    // Worked example: with a window 800 wide, the expected x is (800 - 350) / 2 = 225. The y is 12
    // below the split line's top in window coordinates.
    QCOMPARE(tip->x(), (m_window->width() - 25 * 14) / 2);
    QCOMPARE(tip->y(), line->mapTo(m_window, QPoint(0, 0)).y() + 12);
    // Entering deeper than 4 does nothing.
    m_window->jumpToNth(-1, "x");
    QCOMPARE(bar()->m_nth, 4);
    QCOMPARE(listed(), before);
}

void tst_MainWindowBrowse::goingBackReindexes()
{
    makeWindow();
    m_window->onSelectDisk(cardPath("card") + "/corvenix/record");
    open("100023");
    open("2023_08_10");
    open("2023_08_10 15");
    // A recording appears on the card while the hour is open.
    QVERIFY(writeNamedPieces(cardPath("card"), kAccount, "100023", "20230813", {k0812_1000 + 86400000LL}, 2000, true));
    auto* selectAll = m_window->findChild<QCheckBox*>("isSelect");
    // Ticks select all at level 4, to show that going back clears it.
    QTest::mouseClick(selectAll, Qt::LeftButton);
    QTest::mouseClick(bar()->m_path2Btn, Qt::LeftButton);
    QCOMPARE(bar()->m_nth, 2);
    QVERIFY(!selectAll->isChecked());
    // Going back to level 2 reads the card again, so 2023_08_13 appears.
    QCOMPARE(listed(), (Names{"2023_08_10", "2023_08_11", "2023_08_13"}));
    // The level-3 button is hidden and its text cleared once that level is left.
    QVERIFY(!bar()->m_path3Btn->isVisible());
    QVERIFY(bar()->m_path3Btn->text().isEmpty());
}

void tst_MainWindowBrowse::deviceNameNotDecimalListsNoDates()
{
    makeWindow();
    m_window->onSelectDisk(cardPath("card") + "/corvenix/record");
    // The device row opens to level 2 but lists no dates.
    open("0100");
    QCOMPARE(bar()->m_nth, 2);
    QVERIFY(listed().empty());
}

void tst_MainWindowBrowse::tileSizes_data()
{
    QTest::addColumn<quint64>("total");
    QTest::addColumn<quint64>("free");
    QTest::addColumn<QString>("used");
    QTest::addColumn<QString>("totalText");
    QTest::addColumn<int>("percent");
    // Worked example for the first row: 32 GiB with 19 GiB free leaves 13 GiB used, and 13/32 is
    // 40.6%, which the bar shows as 40. The "size 0" row expects 0% and 0.0G rather than a
    // division by zero.
    const quint64 gib = 1ULL << 30;
    QTest::newRow("32G, 19G free") << 32 * gib << 19 * gib << "13.0G"
                                   << "32.0G" << 40;
    QTest::newRow("all free") << 8 * gib << 8 * gib << "0.0G"
                              << "8.0G" << 0;
    QTest::newRow("full") << 8 * gib << quint64(0) << "8.0G"
                          << "8.0G" << 100;
    QTest::newRow("size 0") << quint64(0) << quint64(0) << "0.0G"
                            << "0.0G" << 0;
}

void tst_MainWindowBrowse::tileSizes()
{
    QFETCH(quint64, total);
    QFETCH(quint64, free);
    QFETCH(QString, used);
    QFETCH(QString, totalText);
    QFETCH(int, percent);
    // The size is set before makeWindow so the tile built with the window reads it.
    m_provider->setSpace(cardPath("card"), total, free);
    makeWindow();
    QCOMPARE(visibleTiles().size(), 1);
    TfCardDiskShow* tile = visibleTiles().first();
    const QStringList texts = labelTexts(tile);
    // The tile shows the card's label followed by a suffix.
    QVERIFY2(texts.contains(used) && texts.contains(totalText) && texts.contains("TFCARD盘"),
             qPrintable(texts.join('|')));
    QCOMPARE(tile->findChild<QProgressBar*>("usageBar")->value(), percent);
}

void tst_MainWindowBrowse::volumeEvents_data()
{
    QTest::addColumn<int>("depth"); // where the user stands
    QTest::addColumn<bool>("arrival");
    // Used only for removals: true removes the card that is open, false removes "other".
    QTest::addColumn<bool>("openedDisk"); // removal: the card that is open
    QTest::addColumn<QString>("tip");
    QTest::addColumn<int>("depthAfter");
    QTest::addColumn<int>("tilesAfter");
    // On the disk page an arrival adds a third tile. While a date is open, tiles stay hidden and
    // the level stays at 3. Removing the open card returns to the disk page.
    QTest::newRow("arrival on the disk page") << 0 << true << false << "已插入SPARE盘" << 0 << 3;
    QTest::newRow("arrival while a date is open") << 3 << true << false << "已插入SPARE盘" << 3 << 0;
    QTest::newRow("removal of the open card") << 3 << false << true << "已拔出TFCARD盘" << 0 << 1;
    QTest::newRow("removal of another card") << 3 << false << false << "已拔出OTHER盘" << 3 << 0;
    QTest::newRow("removal on the disk page") << 0 << false << false << "已拔出OTHER盘" << 0 << 1;
}

void tst_MainWindowBrowse::volumeEvents()
{
    QFETCH(int, depth);
    QFETCH(bool, arrival);
    QFETCH(bool, openedDisk);
    QFETCH(QString, tip);
    QFETCH(int, depthAfter);
    QFETCH(int, tilesAfter);
    // A second card gives each removal row one card to keep, and gives the disk page two tiles.
    addCard("other", "OTHER");
    makeWindow();
    QCOMPARE(visibleTiles().size(), 2);
    if (depth > 0) {
        m_window->onSelectDisk(cardPath("card") + "/corvenix/record");
        open("100023");
        open("2023_08_10");
        QCOMPARE(bar()->m_nth, depth);
    }
    const Names before = listed();
    if (arrival)
        addCard("spare", "SPARE");
    else
        m_provider->removeVolume(cardPath(openedDisk ? "card" : "other"));
    // rescan reports the change at once, so the checks below run without waiting.
    auto* watcher = m_window->findChild<VolumeWatcher*>();
    QVERIFY(watcher);
    watcher->rescan();

    WindowPopupTip* shown = visibleChild<WindowPopupTip>(m_window);
    QVERIFY(shown);
    const QStringList texts = labelTexts(shown);
    QVERIFY2(texts.contains(tip), qPrintable(texts.join('|')));
    // The tip's x depends on its text length. Example: "已插入SPARE盘" is 9 characters, and a window
    // 800 wide gives (800 - 270) / 2 = 265.
    QCOMPARE(shown->x(), (m_window->width() - tip.length() * 30) / 2);
    QCOMPARE(shown->y(), (m_window->height() - 70) / 2);
    QCOMPARE(bar()->m_nth, depthAfter);
    QCOMPARE(visibleTiles().size(), tilesAfter);
    // Staying on a level keeps its rows; falling back to 0 hides the path bar.
    if (depthAfter > 0)
        QCOMPARE(listed(), before);
    else
        QVERIFY(!bar()->isVisible());
}

void tst_MainWindowBrowse::tileNumbering_data()
{
    QTest::addColumn<int>("cards");
    // Indexes into the roots made below.
    QTest::addColumn<QList<int>>("unreadable"); // positions of the roots
    QTest::newRow("21 cards") << 21 << QList<int>{};
    QTest::newRow("second unreadable") << 21 << QList<int>{1};
    // 22 cards, so two roots lie past the 20 tiles. Tiles 0 and 19 are hidden.
    QTest::newRow("first and last shown unreadable") << 22 << QList<int>{0, 19};
    QTest::newRow("all unreadable") << 3 << QList<int>{0, 1, 2};
}

void tst_MainWindowBrowse::tileNumbering()
{
    QFETCH(int, cards);
    QFETCH(QList<int>, unreadable);
    // The fixture's provider is replaced so that addVolume and the unreadable set reach this
    // subclass. The override makes the window use it.
    auto provider = std::make_shared<UnreadableSpaceProvider>();
    m_provider = provider;
    setVolumeProviderOverride(provider);
    QStringList roots;
    for (int k = 0; k < cards; ++k) {
        // Names that sort as the numbers do: root k is the k-th volume.
        const QString v = cardPath(QStringLiteral("c%1").arg(k, 2, 10, QLatin1Char('0')));
        QVERIFY(QDir().mkpath(v + "/corvenix/record/" + kAccount));
        provider->addVolume(v);
        if (unreadable.contains(k))
            provider->unreadable.insert(v);
        roots << v + "/corvenix/record";
    }
    makeWindow();
    const QList<TfCardDiskShow*> tiles = tilesInOrder(m_window->layout());
    // The window always holds 20 tiles, however many volumes there are.
    QCOMPARE(tiles.size(), 20);
    for (int k = 0; k < tiles.size(); ++k) {
        // Tile k shows root k only if that root is readable. An unreadable root leaves its tile
        // hidden instead of moving the next root up. Example: in "second unreadable", tile 1 is
        // hidden and tile 2 shows c02.
        const bool shown = k < cards && !unreadable.contains(k);
        QVERIFY2(tiles[k]->isVisible() == shown, qPrintable(QString::number(k)));
        if (shown)
            QCOMPARE(tiles[k]->root(), roots[k]);
    }
    // Roots past the twentieth never appear, whichever tile is free.
    for (TfCardDiskShow* tile : tiles)
        for (int k = 20; k < cards; ++k)
            QVERIFY(!tile->isVisible() || tile->root() != roots[k]);
    // The default page stays hidden even when every card is unreadable.
    QVERIFY(!m_window->findChild<TfCardDefaultShow*>()->isVisible());
}

void tst_MainWindowBrowse::escapeOnTileKeepsIt()
{
    makeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QCOMPARE(visibleTiles().size(), 1);
    TfCardDiskShow* tile = visibleTiles().first();
    // Escape with the tile's folder button focused must not hide the tile, close the window or
    // open a level.
    auto* folder = tile->findChild<QPushButton*>("folder");
    folder->setFocus();
    QTest::keyClick(folder, Qt::Key_Escape);
    QCOMPARE(visibleTiles().size(), 1);
    QVERIFY(m_window->isVisible());
    QCOMPARE(bar()->m_nth, 0);
}

QTEST_MAIN(tst_MainWindowBrowse)
void tst_MainWindowBrowse::manyDevicesListEachFolderOnce()
{
    // The index logs every device and date folder it walks: that trace counts
    // the listings. Each device must be walked once, not once per device on
    // the card and piece kind.
    const int extra = 40;
    // Adds 40 devices, 200000 to 200039, alternately with and without .enc. With the three devices
    // from addCard that makes 43.
    for (int d = 0; d < extra; ++d)
        QVERIFY(writeNamedPieces(cardPath("card"), kAccount, QString::number(200000 + d), "20230812", {k0812_1000},
                                 2000, d % 2 == 0));
    const int devices = extra + 3;
    makeWindow();
    m_window->onSelectDisk(cardPath("card") + "/corvenix/record");
    QCOMPARE(int(list()->items().size()), devices);

    // The capture starts after level 1 is built, so it counts only the listing done by opening one
    // device.
    LogCapture log;
    m_window->jumpToNth(-1, "100023");
    // Opening one device walks that device once, for each of the two traced kinds.
    QCOMPARE(log.countContaining("devFile="), 1);
    QCOMPARE(log.countContaining("devDataFile="), 1);
    QVERIFY(list()->items().count("2023_08_10") == 1);

    // Back to level 1. Select all then ticks all 43 devices for the export.
    m_window->jumpToNth(1, QString());
    m_window->findChild<QCheckBox*>("isSelect")->click();
    LogCapture exportLog;
    bar()->m_exportBtn->click();
    // Pressing export walks each device once, so each trace count equals the number of devices.
    QCOMPARE(exportLog.countContaining("devFile="), devices);
    QCOMPARE(exportLog.countContaining("devDataFile="), devices);
    QTRY_VERIFY(m_window->findChild<ExportRecordsView*>());
    // The export dialog is deleted here so it does not outlive the test.
    delete m_window->findChild<ExportRecordsView*>();
}

#include "tst_MainWindowBrowse.moc"
