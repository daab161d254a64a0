#include "MainWindowFixture.h"
#include "dialogs/MouseHelpers.h"

#include "Views/TfCardContentItem.h"
#include "Views/TfCardContextShow.h"

#include <QCheckBox>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using MainWindowFixture::handDoubleClick;
using MainWindowFixture::realDoubleClick;

namespace {

using Names = std::set<std::string>;

// A press on `from`, pointer moves to each point in turn (the pressed widget
// keeps the mouse grab), release on `from`.
void drag(QWidget* from, const QList<QPoint>& globalPoints)
{
    const QPoint start = from->rect().center();
    QCursor::setPos(from->mapToGlobal(start));
    QTest::mousePress(from, Qt::LeftButton, Qt::NoModifier, start);
    for (const QPoint& g : globalPoints) {
        QCursor::setPos(g);
        moveTo(from, g);
    }
    QTest::mouseRelease(from, Qt::LeftButton, Qt::NoModifier, from->mapFromGlobal(QCursor::pos()));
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
    void dragAcrossThreeRowsTicksAll();
    void rebuildDuringDragTicksNothing();
    void straightDragDrawsNoBand();
    void ctrlA_data();
    void ctrlA();
    void escapeSwallowed();
    void hoverStates();
    void setAllChecked();

private:
    TfCardContentItem* row(const char* name) const { return m_list->items().at(name); }
    std::unique_ptr<TfCardContextShow> m_list;
};

void tst_TfCardContextShow::init()
{
    m_list.reset(new TfCardContextShow());
    m_list->resize(400, 400);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
}

void tst_TfCardContextShow::cleanup()
{
    m_list.reset();
}

void tst_TfCardContextShow::namesWithDashShownWithUnderscore()
{
    m_list->showItems(false, Names{"a-b", "a_b", "c"});
    QCOMPARE(m_list->items().size(), size_t(2));
    QCOMPARE(row("a_b")->name(), QStringLiteral("a_b"));
    QTest::mouseClick(row("a_b")->textButton(), Qt::LeftButton);
    QCOMPARE(m_list->getSelectItems(), (Names{"a_b"}));
}

void tst_TfCardContextShow::emptySetGivesEmptyList()
{
    m_list->showItems(false, Names{"x", "y"});
    m_list->setAllChecked(true);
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
    TfCardContentItem* item = row("2023_08_11");
    realDoubleClick(item->textButton());
    if (isFile) {
        QCOMPARE(cannotPlay.count(), 1);
        QCOMPARE(enter.count(), 0);
        QVERIFY(!item->isChecked()); // two releases: toggled twice
    } else {
        QCOMPARE(enter.count(), 1);
        QCOMPARE(enter.at(0).at(0).toString(), QStringLiteral("2023_08_11"));
        QCOMPARE(cannotPlay.count(), 0);
    }
}

void tst_TfCardContextShow::handDoubleClickOnFileKeepsTick_data()
{
    QTest::addColumn<bool>("tickedBefore");
    QTest::addColumn<QPoint>("firstJitter");
    QTest::newRow("unticked, still") << false << QPoint();
    QTest::newRow("unticked, first click moves") << false << QPoint(1, 1);
    QTest::newRow("ticked, still") << true << QPoint();
    QTest::newRow("unticked, first click moves across") << false << QPoint(-1, 0);
}

void tst_TfCardContextShow::handDoubleClickOnFileKeepsTick()
{
    QFETCH(bool, tickedBefore);
    QFETCH(QPoint, firstJitter);
    m_list->showItems(true, Names{"2023_08_10 15_00_00", "2023_08_10 15_12_40"});
    QTRY_VERIFY(row("2023_08_10 15_12_40")->isVisible());
    TfCardContentItem* item = row("2023_08_10 15_12_40");
    item->_setCheck(tickedBefore);
    QSignalSpy cannotPlay(m_list.get(), &TfCardContextShow::cannotPlaySignalTip);
    handDoubleClick(item->textButton(), firstJitter, QPoint());
    QCOMPARE(cannotPlay.count(), 1);
    QCOMPARE(item->isChecked(), tickedBefore);
    QVERIFY(!row("2023_08_10 15_00_00")->isChecked());
}

void tst_TfCardContextShow::dragAcrossThreeRowsTicksAll()
{
    m_list->showItems(true, Names{"r0", "r1", "r2", "r3", "r4"});
    QApplication::processEvents();
    TfCardContentItem* first = row("r1");
    first->_setCheck(true); // its own release unticks it; the rectangle ticks it again
    TfCardContentItem* last = row("r3");
    const QPoint end = last->mapToGlobal(QPoint(last->width() / 2 + 30, last->height() / 2));
    const QPoint middle = row("r2")->mapToGlobal(QPoint(row("r2")->width() / 2 + 15, 2));
    drag(first->textButton(), {middle, end});
    QCOMPARE(m_list->getSelectItems(), (Names{"r1", "r2", "r3"}));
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
    QVERIFY(m_list->rubberBand()->isVisible());
    // The level changes under the held button; the old row keeps the grab.
    m_list->showItems(false, Names{"n0", "n1", "n2"});
    QVERIFY(!m_list->rubberBand()->isVisible());
    QTest::mouseRelease(pressed, Qt::LeftButton, Qt::NoModifier, pressed->mapFromGlobal(end));
    QCOMPARE(m_list->getSelectItems(), Names{});
    QApplication::processEvents();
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
    const QPoint straight(start.x(), down.y());
    QCursor::setPos(straight);
    moveTo(first->textButton(), straight);
    QVERIFY(m_list->rubberBand()->isVisible());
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
    QWidget* target = fromRow ? static_cast<QWidget*>(row("x")->textButton()) : m_list.get();
    QTest::keyClick(target, Qt::Key_A, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(all.count(), expected);
}

void tst_TfCardContextShow::escapeSwallowed()
{
    m_list->showItems(false, Names{"x"});
    QTRY_VERIFY(row("x")->isVisible());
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
    QCOMPARE(item->property("select").toString(), QStringLiteral("hover"));
    QApplication::sendEvent(item, &leave);
    QCOMPARE(item->property("select").type(), QVariant::Bool);
    QCOMPARE(item->property("select").toBool(), false);
    QTest::mouseClick(item->textButton(), Qt::LeftButton);
    QApplication::sendEvent(item, &enter);
    QCOMPARE(item->property("select").toBool(), true);
    QApplication::sendEvent(item, &leave);
    QCOMPARE(item->property("select").toBool(), true);
}

void tst_TfCardContextShow::setAllChecked()
{
    m_list->showItems(false, Names{"b", "a", "c"});
    m_list->setAllChecked(true);
    QCOMPARE(m_list->getSelectItems(), (Names{"a", "b", "c"}));
    m_list->setAllChecked(false);
    QVERIFY(m_list->getSelectItems().empty());
    for (const auto& entry : m_list->items())
        QCOMPARE(entry.second->property("select").toBool(), false);
}

QTEST_MAIN(tst_TfCardContextShow)
#include "tst_TfCardContextShow.moc"
