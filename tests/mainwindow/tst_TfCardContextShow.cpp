/*
 * Tests the record list TfCardContextShow, whose rows showItems builds from a set of names and
 * whose tick state is read back through isChecked, each row's "select" property and
 * getSelectItems. Each test gets a fresh 400x400 list from init, and cleanup destroys it. Rows are
 * driven by mouse events: clicks, double-clicks built by the fixture helpers, and drags that draw
 * the list's rubber band. Key presses and sent enter and leave events also drive them, while spies
 * watch selectEnterItem, cannotPlaySignalTip and selectAllSign. Tests that load the build's style
 * sheets through useAppDir clear the override with setAppDirPathOverride before they end.
 */
#include "MainWindowFixture.h"
#include "common/WidgetFinders.h"
#include "dialogs/MouseHelpers.h"

#include "Views/TfCardContentItem.h"
#include "Views/TfCardContextShow.h"

#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtTest>

#include <algorithm>
#include <memory>

using MainWindowFixture::addHandDoubleClickRows;
using MainWindowFixture::handDoubleClick;
using MainWindowFixture::realDoubleClick;

namespace {

using Names = std::set<std::string>;

// A press on `from`, pointer moves to each point in turn (the pressed widget
// keeps the mouse grab), release on `from`.
void drag(QWidget* from, const QList<QPoint>& globalPoints)
{
    // The start is in the widget's own coordinates; the real cursor is put at the same point
    // first, so the cursor position and the press agree.
    const QPoint start = from->rect().center();
    QCursor::setPos(from->mapToGlobal(start));
    QTest::mousePress(from, Qt::LeftButton, Qt::NoModifier, start);
    // For each point, both the real cursor and a move delivered to `from` go there, so at every
    // step the position the list can read matches the move it got.
    for (const QPoint& g : globalPoints) {
        QCursor::setPos(g);
        moveTo(from, g);
    }
    // The release goes to `from` at the last cursor point mapped back into its coordinates, which
    // can lie outside its rectangle: the drag ends where the pointer stopped.
    QTest::mouseRelease(from, Qt::LeftButton, Qt::NoModifier, from->mapFromGlobal(QCursor::pos()));
}

// "r000", "r001", ... : count names in key order.
Names numberedNames(int count)
{
    // Names are padded to three digits so that std::set's text order matches number order: i = 7
    // gives "r007", which sorts before "r010", where "r7" would sort after "r10".
    Names names;
    for (int i = 0; i < count; ++i)
        names.insert(QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')).toStdString());
    return names;
}

} // namespace

class tst_TfCardContextShow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void namesWithDashShownWithUnderscore();
    void emptySetGivesEmptyList();
    void clickToggles_data();
    void clickToggles();
    void doubleClick_data();
    void doubleClick();
    void handDoubleClickOnFileKeepsTick_data();
    void handDoubleClickOnFileKeepsTick();
    void handDoubleClickFromOtherWidgetKeepsTicks_data();
    void handDoubleClickFromOtherWidgetKeepsTicks();
    void clickBeforeUnpairedDoubleClickStays_data();
    void clickBeforeUnpairedDoubleClickStays();
    void dragAcrossThreeRowsTicksAll();
    void rebuildDuringDragTicksNothing();
    void straightDragDrawsNoBand();
    void ctrlA_data();
    void ctrlA();
    void escapeSwallowed();
    void hoverStates();
    void setAllChecked();
    void manyRowsShownTogether();
    void dragFarDownTicksRowsUnderBand();
    void levelOpenedUnderPointer();

private:
    // Looks a row up by the name the list shows, which is the underscore form of the name given to
    // showItems.
    TfCardContentItem* row(const char* name) const { return m_list->items().at(name); }
    std::unique_ptr<TfCardContextShow> m_list;
};

void tst_TfCardContextShow::init()
{
    // A new list for every test function and every data row, so ticks, rows and connections made
    // by one case (levelOpenedUnderPointer connects a lambda) do not reach the next.
    m_list.reset(new TfCardContextShow());
    m_list->resize(400, 400);
    m_list->show();
    // Mouse tests map points to global coordinates; they are only meaningful once the window is
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
}

void tst_TfCardContextShow::cleanup()
{
    m_list.reset();
}

void tst_TfCardContextShow::namesWithDashShownWithUnderscore()
{
    // "a-b" is shown as "a_b" and so merges with the real "a_b": three names give two rows.
    m_list->showItems(false, Names{"a-b", "a_b", "c"});
    QCOMPARE(m_list->items().size(), size_t(2));
    QCOMPARE(row("a_b")->name(), QStringLiteral("a_b"));
    QTest::mouseClick(row("a_b")->textButton(), Qt::LeftButton);
    // Clicking the merged row reports the underscore name, not the dash one.
    QCOMPARE(m_list->getSelectItems(), (Names{"a_b"}));
}

void tst_TfCardContextShow::emptySetGivesEmptyList()
{
    m_list->showItems(false, Names{"x", "y"});
    m_list->setAllChecked(true);
    // The empty set after ticking everything must clear both the rows and the selection; no tick
    // outlives the rebuild.
    m_list->showItems(false, Names{});
    QVERIFY(m_list->items().empty());
    QVERIFY(m_list->getSelectItems().empty());
}

void tst_TfCardContextShow::clickToggles_data()
{
    QTest::addColumn<bool>("onCheckBox");
    QTest::newRow("row text") << false;
    QTest::newRow("check box") << true;
}

void tst_TfCardContextShow::clickToggles()
{
    QFETCH(bool, onCheckBox);
    m_list->showItems(true, Names{"2023_08_10 15_00_00", "2023_08_10 15_12_40"});
    TfCardContentItem* item = row("2023_08_10 15_12_40");
    QWidget* target = onCheckBox ? static_cast<QWidget*>(item->checkBox()) : item->textButton();
    // The same target clicked twice: the first click ticks the row and sets "select" to true, the
    // second unticks it; the other row stays unticked throughout.
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
    QVERIFY(item->isChecked());
    QCOMPARE(item->property("select").toBool(), true);
    QCOMPARE(m_list->getSelectItems(), (Names{"2023_08_10 15_12_40"}));
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
    QVERIFY(!item->isChecked());
    QCOMPARE(item->property("select").toBool(), false);
    QVERIFY(m_list->getSelectItems().empty());
    QVERIFY(!row("2023_08_10 15_00_00")->isChecked());
}

void tst_TfCardContextShow::doubleClick_data()
{
    QTest::addColumn<bool>("isFile");
    QTest::newRow("folder") << false;
    QTest::newRow("file") << true;
}

void tst_TfCardContextShow::doubleClick()
{
    QFETCH(bool, isFile);
    m_list->showItems(isFile, Names{"2023-08-10", "2023-08-11"});
    QSignalSpy enter(m_list.get(), &TfCardContextShow::selectEnterItem);
    QSignalSpy cannotPlay(m_list.get(), &TfCardContextShow::cannotPlaySignalTip);
    // The names were given with dashes, so the row is found under its shown, underscore name.
    TfCardContentItem* item = row("2023_08_11");
    realDoubleClick(item->textButton());
    if (isFile) {
        QCOMPARE(cannotPlay.count(), 1);
        QCOMPARE(enter.count(), 0);
        QVERIFY(!item->isChecked()); // two releases: toggled twice
    } else {
        QCOMPARE(enter.count(), 1);
        // The signal's argument is the shown name, with underscores.
        QCOMPARE(enter.at(0).at(0).toString(), QStringLiteral("2023_08_11"));
        QCOMPARE(cannotPlay.count(), 0);
    }
}

void tst_TfCardContextShow::handDoubleClickOnFileKeepsTick_data()
{
    // Each entry is a case name and the pointer offsets of the first and second click; offsets of
    // one pixel stand for a hand that moves between press and release.
    addHandDoubleClickRows("tickedBefore", {{"still", QPoint(), QPoint()},
                                            {"first click moves", QPoint(1, 1), QPoint()},
                                            {"first click moves across", QPoint(-1, 0), QPoint()},
                                            {"first click moves down", QPoint(0, 1), QPoint()},
                                            {"second click moves", QPoint(), QPoint(1, 1)},
                                            {"both move", QPoint(-1, 1), QPoint(1, -1)}});
}

void tst_TfCardContextShow::handDoubleClickOnFileKeepsTick()
{
    QFETCH(bool, tickedBefore);
    QFETCH(QPoint, firstJitter);
    QFETCH(QPoint, secondJitter);
    m_list->showItems(true, Names{"2023_08_10 15_00_00", "2023_08_10 15_12_40", "2023_08_10 15_30_00"});
    // Waits until the last row is shown, so the rows sit at their laid-out places before the
    // double-click.
    QTRY_VERIFY(row("2023_08_10 15_30_00")->isVisible());
    TfCardContentItem* item = row("2023_08_10 15_12_40");
    // Ticks are set directly, not by clicks, so only the double-click under test can change them.
    item->_setCheck(tickedBefore);
    row("2023_08_10 15_30_00")->_setCheck(true);
    QSignalSpy cannotPlay(m_list.get(), &TfCardContextShow::cannotPlaySignalTip);
    handDoubleClick(item->textButton(), firstJitter, secondJitter);
    QCOMPARE(cannotPlay.count(), 1);
    // A file double-click gives the cannot-play signal and leaves the row as it was, ticked or
    // not; the rows around it keep their own ticks.
    QCOMPARE(item->isChecked(), tickedBefore);
    QCOMPARE(item->property("select").toBool(), tickedBefore);
    QVERIFY(!row("2023_08_10 15_00_00")->isChecked());
    QVERIFY(row("2023_08_10 15_30_00")->isChecked());
}

// Double-clicks whose two clicks the window system pairs although they fall
// on different widgets: each row keeps its tick.
void tst_TfCardContextShow::handDoubleClickFromOtherWidgetKeepsTicks_data()
{
    QTest::addColumn<QString>("firstOn");
    QTest::addColumn<bool>("clickedBefore"); // another row clicked, with movement, long before
    QTest::newRow("first click on the upper row's edge, moving into this one") << "upper row" << false;
    QTest::newRow("first click on the tick box") << "tick box" << false;
    QTest::newRow("first click on the tick box, another row clicked before") << "tick box" << true;
}

void tst_TfCardContextShow::handDoubleClickFromOtherWidgetKeepsTicks()
{
    QFETCH(QString, firstOn);
    QFETCH(bool, clickedBefore);
    m_list->showItems(true, Names{"a", "b", "c"});
    // The lowest row is visible, so the rows above it are laid out before points are taken from
    // them.
    QTRY_VERIFY(row("c")->isVisible());
    TfCardContentItem* upper = row("a");
    TfCardContentItem* item = row("b");
    upper->_setCheck(true);
    item->_setCheck(true);
    if (clickedBefore) {
        QWidget* text = row("c")->textButton();
        // A one-pixel drag on row c counts as a click and ticks it, leaving an earlier press on
        // another row before the double-click.
        drag(text, {text->mapToGlobal(text->rect().center() + QPoint(1, 1))});
        QVERIFY(row("c")->isChecked());
    }

    QPoint first;
    QPoint firstJitter;
    QPoint second;
    if (firstOn == "upper row") {
        // Its last line of pixels, the pointer moving one down onto this row.
        first = upper->mapToGlobal(QPoint(item->textButton()->geometry().center().x(), upper->height() - 1));
        firstJitter = QPoint(0, 1);
        second = first + firstJitter;
        // These two checks prove that the two presses really land on different widgets: the upper
        // row, then this one.
        QVERIFY(upper->rect().contains(upper->mapFromGlobal(first)));
        QVERIFY(item->rect().contains(item->mapFromGlobal(second)));
    } else {
        // The corner of the box's clickable part, then just outside it.
        QCheckBox* box = item->checkBox();
        // The fixture's clickable rectangle of the box; bottomRight is its last pixel still inside
        // it.
        const QRect clickable = WidgetFinders::checkBoxClickRect(box);
        first = box->mapToGlobal(clickable.bottomRight());
        second = first + QPoint(3, 3);
        // Three pixels down and right of that corner is outside the clickable part, though still
        // on the row.
        QVERIFY(!clickable.contains(box->mapFromGlobal(second)));
    }
    QSignalSpy cannotPlay(m_list.get(), &TfCardContextShow::cannotPlaySignalTip);
    // Presses go to the window at global points, so Qt delivers each one to whatever widget lies
    // under it.
    MainWindowFixture::handDoubleClickAt(m_list->windowHandle(), first, firstJitter, second, QPoint());
    QCOMPARE(cannotPlay.count(), 1);
    QVERIFY(upper->isChecked());
    QVERIFY(item->isChecked());
    // Row c keeps exactly what the earlier drag gave it: ticked only when clickedBefore.
    QCOMPARE(row("c")->isChecked(), clickedBefore);
}

// A click on one row, then a press elsewhere (a tick box, the list below its
// rows) that the window system pairs with a press on another row: that
// double-click's first click is not the row click, which stands.
void tst_TfCardContextShow::clickBeforeUnpairedDoubleClickStays_data()
{
    QTest::addColumn<QString>("between");
    QTest::addColumn<bool>("longGap"); // the double-click begins after the interval
    QTest::addColumn<bool>("cTickedBefore");
    // Two places, two gaps and two starting ticks give eight rows, for example "tick box, long
    // after, c ticked".
    for (const char* between : {"tick box", "below the rows"})
        for (bool longGap : {false, true})
            for (bool ticked : {false, true})
                QTest::addRow("%s%s, c %s", between, longGap ? ", long after" : "", ticked ? "ticked" : "unticked")
                    << QString(between) << longGap << ticked;
}

void tst_TfCardContextShow::clickBeforeUnpairedDoubleClickStays()
{
    QFETCH(QString, between);
    QFETCH(bool, longGap);
    QFETCH(bool, cTickedBefore);
    m_list->showItems(true, Names{"a", "b", "c"});
    QTRY_VERIFY(row("c")->isVisible());
    TfCardContentItem* c = row("c");
    c->_setCheck(cTickedBefore);

    QPoint first;
    if (between == "tick box") {
        // The corner of the box's clickable part; the double-click's press
        // comes 3 px away, on the row.
        QCheckBox* box = c->checkBox();
        first = box->mapToGlobal(WidgetFinders::checkBoxClickRect(box).bottomRight());
    } else {
        // Just below the last row, in the list's empty part.
        first = c->mapToGlobal(QPoint(c->textButton()->geometry().center().x(), c->height() + 1));
        // Checks that the first press lands in the empty part of the list, on no row.
        QVERIFY(!qobject_cast<TfCardContentItem*>(m_list->childAt(m_list->mapFromGlobal(first))));
    }
    // From below the rows, 3 px up returns into c: the first press is at y = c.height + 1 in c's
    // coordinates, the second at c.height - 2.
    const QPoint second = first + (between == "tick box" ? QPoint(3, 3) : QPoint(0, -3));
    QVERIFY(c->rect().contains(c->mapFromGlobal(second)));
    // The second press lands on row c but off its check box, so it is a press on the row itself.
    QVERIFY(!c->checkBox()->geometry().contains(c->mapFromGlobal(second)));

    QSignalSpy cannotPlay(m_list.get(), &TfCardContextShow::cannotPlaySignalTip);
    // A gap of twice the double-click interval keeps row a's click from pairing with the next
    // press; 20 ms is well inside the interval.
    const int gapMs = longGap ? 2 * QGuiApplication::styleHints()->mouseDoubleClickInterval() : 20;
    QWidget* aText = row("a")->textButton();
    MainWindowFixture::handClicksAt(m_list->windowHandle(),
                                    {{aText->mapToGlobal(aText->rect().center()), 0}, {first, gapMs}, {second, 20}});
    QCOMPARE(cannotPlay.count(), 1); // the window system made the last two presses a double-click
    QVERIFY(row("a")->isChecked());
    QVERIFY(!row("b")->isChecked());
    // A click on the tick box toggled it and the double-click's release
    // toggled it back; a press below the rows changed nothing, so the release
    // toggles as a click does.
    QCOMPARE(c->isChecked(), between == "tick box" ? cTickedBefore : !cTickedBefore);
}

void tst_TfCardContextShow::dragAcrossThreeRowsTicksAll()
{
    m_list->showItems(true, Names{"r0", "r1", "r2", "r3", "r4"});
    // Lets the rows be laid out before their positions are mapped.
    QApplication::processEvents();
    TfCardContentItem* first = row("r1");
    first->_setCheck(true); // its own release unticks it; the rectangle ticks it again
    TfCardContentItem* last = row("r3");
    // The end is 30 px right of r3's centre and the middle 15 px right of r2's left half, 2 px
    // below its top, so the band has width and crosses r2.
    const QPoint end = last->mapToGlobal(QPoint(last->width() / 2 + 30, last->height() / 2));
    const QPoint middle = row("r2")->mapToGlobal(QPoint(row("r2")->width() / 2 + 15, 2));
    drag(first->textButton(), {middle, end});
    // The band from r1's centre to r3 ticks r1 to r3; r0 and r4 lie outside it.
    QCOMPARE(m_list->getSelectItems(), (Names{"r1", "r2", "r3"}));
    // The band is hidden once the button is released.
    QVERIFY(!m_list->rubberBand()->isVisible());
}

void tst_TfCardContextShow::rebuildDuringDragTicksNothing()
{
    m_list->showItems(false, Names{"r0", "r1"});
    QApplication::processEvents();
    QWidget* pressed = row("r0")->textButton();
    const QPoint start = pressed->mapToGlobal(pressed->rect().center());
    QCursor::setPos(start);
    QTest::mousePress(pressed, Qt::LeftButton, Qt::NoModifier, pressed->rect().center());
    const QPoint end = row("r1")->mapToGlobal(row("r1")->rect().center()) + QPoint(20, 0);
    QCursor::setPos(end);
    moveTo(pressed, end);
    // With the button held and the pointer moved 20 px right of r1's centre, the band is shown.
    QVERIFY(m_list->rubberBand()->isVisible());
    // The level changes under the held button; the old row keeps the grab.
    m_list->showItems(false, Names{"n0", "n1", "n2"});
    // A rebuild while the button is held hides the band at once.
    QVERIFY(!m_list->rubberBand()->isVisible());
    QTest::mouseRelease(pressed, Qt::LeftButton, Qt::NoModifier, pressed->mapFromGlobal(end));
    QCOMPARE(m_list->getSelectItems(), Names{});
    QApplication::processEvents();
    // Checked again after the queued events run, so no later tick lands on the new rows either.
    QCOMPARE(m_list->getSelectItems(), Names{});
}

void tst_TfCardContextShow::straightDragDrawsNoBand()
{
    m_list->showItems(true, Names{"r0", "r1", "r2"});
    QApplication::processEvents();
    TfCardContentItem* first = row("r0");
    const QPoint down = row("r2")->mapToGlobal(row("r2")->rect().center());
    const QPoint start = first->textButton()->mapToGlobal(first->textButton()->rect().center());
    QCursor::setPos(start);
    QTest::mousePress(first->textButton(), Qt::LeftButton, Qt::NoModifier, first->textButton()->rect().center());
    // Same x as the press, so the band has zero width.
    const QPoint straight(start.x(), down.y());
    QCursor::setPos(straight);
    moveTo(first->textButton(), straight);
    QVERIFY(m_list->rubberBand()->isVisible());
    // The band is shown even though its size is zero.
    QCOMPARE(m_list->rubberBand()->geometry().size(), QSize(0, 0));
    QTest::mouseRelease(first->textButton(), Qt::LeftButton, Qt::NoModifier, first->textButton()->rect().center());
    // The rows are still tested against the zero-width rectangle, which
    // touches every row it crosses.
    QCOMPARE(m_list->getSelectItems(), (Names{"r0", "r1", "r2"}));
}

void tst_TfCardContextShow::ctrlA_data()
{
    QTest::addColumn<bool>("fromRow");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");
    // Only Ctrl+A emits selectAllSign; a plain A and Shift+A do not, whether the key comes to the
    // list or to a row.
    QTest::newRow("list ctrl+A") << false << int(Qt::ControlModifier) << 1;
    QTest::newRow("list A") << false << int(Qt::NoModifier) << 0;
    QTest::newRow("list shift+A") << false << int(Qt::ShiftModifier) << 0;
    QTest::newRow("row ctrl+A") << true << int(Qt::ControlModifier) << 1;
    QTest::newRow("row A") << true << int(Qt::NoModifier) << 0;
}

void tst_TfCardContextShow::ctrlA()
{
    QFETCH(bool, fromRow);
    QFETCH(int, modifiers);
    QFETCH(int, expected);
    m_list->showItems(false, Names{"x", "y"});
    QSignalSpy all(m_list.get(), &TfCardContextShow::selectAllSign);
    // The key goes to a row's text button, a child widget, and must still reach the list.
    QWidget* target = fromRow ? static_cast<QWidget*>(row("x")->textButton()) : m_list.get();
    QTest::keyClick(target, Qt::Key_A, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(all.count(), expected);
}

void tst_TfCardContextShow::escapeSwallowed()
{
    m_list->showItems(false, Names{"x"});
    QTRY_VERIFY(row("x")->isVisible());
    // Both the list and its rows are QDialogs, which Escape would normally reject; here none may
    // emit rejected or hide.
    QSignalSpy rejected(m_list.get(), &QDialog::rejected);
    QSignalSpy rowRejected(row("x"), &QDialog::rejected);
    QTest::keyClick(m_list.get(), Qt::Key_Escape);
    QTest::keyClick(row("x")->textButton(), Qt::Key_Escape);
    QTest::keyClick(row("x"), Qt::Key_Escape);
    QCOMPARE(rejected.count(), 0);
    QCOMPARE(rowRejected.count(), 0);
    QVERIFY(m_list->isVisible());
    QVERIFY(row("x")->isVisible());
}

void tst_TfCardContextShow::hoverStates()
{
    m_list->showItems(false, Names{"x"});
    TfCardContentItem* item = row("x");
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(item, &enter);
    // Hover sets "select" to the text "hover"; leaving must put back a bool false, so the type is
    // checked and not just the value.
    QCOMPARE(item->property("select").toString(), QStringLiteral("hover"));
    QApplication::sendEvent(item, &leave);
    QCOMPARE(item->property("select").type(), QVariant::Bool);
    QCOMPARE(item->property("select").toBool(), false);
    QTest::mouseClick(item->textButton(), Qt::LeftButton);
    QApplication::sendEvent(item, &enter);
    // A ticked row stays true on enter and on leave: hover does not replace a tick.
    QCOMPARE(item->property("select").toBool(), true);
    QApplication::sendEvent(item, &leave);
    QCOMPARE(item->property("select").toBool(), true);
}

void tst_TfCardContextShow::setAllChecked()
{
    // Names given out of order; the selection comes back as a set, a to c.
    m_list->showItems(false, Names{"b", "a", "c"});
    m_list->setAllChecked(true);
    QCOMPARE(m_list->getSelectItems(), (Names{"a", "b", "c"}));
    m_list->setAllChecked(false);
    QVERIFY(m_list->getSelectItems().empty());
    // Unticking all also resets every row's "select" to false.
    for (const auto& entry : m_list->items())
        QCOMPARE(entry.second->property("select").toBool(), false);
}

// A level of many rows comes up whole: shown and laid out when showItems
// returns, not one row per queued show, each of which laid out all rows
// before it again. And no widget holds more than a block of rows: Qt's
// repaint walks every sibling of a widget it updates.
void tst_TfCardContextShow::manyRowsShownTogether()
{
    // 1000 names, r000 to r999, all shown by this one call.
    m_list->showItems(false, numberedNames(1000));
    QCOMPARE(m_list->items().size(), size_t(1000));
    int nextY = 0;
    for (const auto& entry : m_list->items()) {
        TfCardContentItem* item = entry.second;
        QVERIFY2(item->isVisible(), entry.first.c_str());
        QVERIFY(item->height() > 0);
        // Rows stack from y = 0 in the list's coordinates with no gaps, whatever widget holds
        // them: each row's top equals the sum of the heights above it.
        QCOMPARE(item->mapTo(m_list.get(), QPoint(0, 0)), QPoint(0, nextY));
        nextY += item->height();
    }
    // The list itself is included as a parent, so rows placed straight on it are counted too; no
    // widget may hold more than 100 rows.
    QList<QWidget*> parents = m_list->findChildren<QWidget*>();
    parents.append(m_list.get());
    int mostRows = 0;
    for (QWidget* parent : parents) {
        const QObjectList& children = parent->children();
        mostRows = std::max(mostRows, int(std::count_if(children.begin(), children.end(), [](QObject* child) {
                                return qobject_cast<TfCardContentItem*>(child) != nullptr;
                            })));
    }
    QVERIFY2(mostRows <= 100, qPrintable(QString::number(mostRows)));
}

// Rows deep down a scrolled list: the band and the rows are compared in the
// list's coordinates, whatever holds the rows.
void tst_TfCardContextShow::dragFarDownTicksRowsUnderBand()
{
    // The build's style sheets, which give the rows their height.
    QTemporaryDir appDir;
    // Loads the build's style sheets so rows get their real height; the override is cleared at the
    // end of the test.
    QVERIFY(MainWindowFixture::useAppDir(appDir.path()));
    QScrollArea area;
    // QScrollArea takes ownership of the list on setWidget and deletes it with the area.
    auto* list = new TfCardContextShow();
    area.setWidgetResizable(true);
    area.setWidget(list);
    area.resize(400, 300);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    list->showItems(true, numberedNames(100));
    TfCardContentItem* first = list->items().at("r062");
    TfCardContentItem* last = list->items().at("r065");
    TfCardContentItem* bottom = list->items().at("r099");
    // Waits until the list has grown tall enough to hold the bottom row.
    QTRY_VERIFY(bottom->isVisible() && list->height() >= bottom->mapTo(list, QPoint(0, bottom->height())).y());
    area.ensureWidgetVisible(last, 0, 0);
    // The last row first, then the first, so that both end up in the viewport.
    area.ensureWidgetVisible(first, 0, 0);
    QTRY_VERIFY(area.viewport()->rect().contains(last->mapTo(area.viewport(), last->rect().center())));
    QVERIFY(area.viewport()->rect().contains(first->mapTo(area.viewport(), first->rect().center())));
    // The first row lies below one viewport height in the list's coordinates, which proves that
    // the area has scrolled.
    QVERIFY(first->mapTo(list, QPoint(0, 0)).y() > area.viewport()->height()); // scrolled
    const QPoint end = last->mapToGlobal(QPoint(last->width() / 2 + 30, last->height() / 2));
    drag(first->textButton(), {end});
    // The band from r062 to the right of r065 ticks exactly the four rows under it.
    QCOMPARE(list->getSelectItems(), (Names{"r062", "r063", "r064", "r065"}));
    setAppDirPathOverride(QString());
}

// A double-click opens the next level as the main window does it, the pointer
// resting where it was: the new row under it shows the hover look, the others
// not, and the keys still reach the list.
void tst_TfCardContextShow::levelOpenedUnderPointer()
{
    QTemporaryDir appDir;
    QVERIFY(MainWindowFixture::useAppDir(appDir.path()));
    // The list is built again after useAppDir so that its constructor picks up the style sheet.
    m_list.reset(new TfCardContextShow()); // with its style sheet: rows of their real height
    m_list->resize(400, 400);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
    m_list->showItems(false, Names{"a", "b", "c", "d", "e"});
    QTRY_VERIFY(row("e")->isVisible());
    // Rebuilding on the enter signal stands in for the main window; the list is the context
    // object, so the connection ends with it.
    connect(m_list.get(), &TfCardContextShow::selectEnterItem, m_list.get(),
            [this](QString) { m_list->showItems(false, numberedNames(10)); });
    // Row c is the third row, and the new r002 is the third too, so it opens right under the
    // resting pointer.
    handDoubleClick(row("c")->textButton(), QPoint(), QPoint());
    QTRY_COMPARE(row("r002")->property("select").toString(), QStringLiteral("hover"));
    for (const auto& entry : m_list->items()) {
        if (entry.first != "r002")
            QCOMPARE(entry.second->property("select"), QVariant(false));
    }
    QSignalSpy all(m_list.get(), &TfCardContextShow::selectAllSign);
    // Sent to whatever has focus after the rebuild, to prove that the keys still reach the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(all.count(), 1);
    setAppDirPathOverride(QString());
}

QTEST_MAIN(tst_TfCardContextShow)
#include "tst_TfCardContextShow.moc"
