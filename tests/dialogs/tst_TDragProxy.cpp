/*
 * Tests a drag proxy that splits its target window into eight border regions and a centre,
 * numbered 0 (top) clockwise to 7 (top-left) and 8 (centre). A left-button drag on the centre
 * moves the window, and a drag on a border resizes it within the window's limits. While another
 * button is held, the proxy only changes the cursor and runs a cursor-check timer. init builds a
 * fresh window and proxy before each test function, and cleanup deletes the window, which also
 * destroys the proxy. The press, moveTo and release helpers take global screen points.
 */
#include "MouseHelpers.h"
#include "Views/CustomComponents/TDragProxy.h"

#include <QtTest>

// A 400 x 300 window at (100, 100), at least 300 x 200 and at most 600 x 500,
// with the handles the main window uses (4 on every side).
class tst_TDragProxy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void normalLayout_data();
    void normalLayout();
    void thinLayout();
    void layoutFollowsResize();
    void nothingHitBeforeFirstLayout();
    void centreDragMovesWindow();
    void edgeAndCornerDrags_data();
    void edgeAndCornerDrags();
    void minimumWidthKept();
    void maximumHeightKept();
    void rightReleaseEndsDrag();
    void cursorOnlyWhileOtherButtonHeld();
    void leaveRestoresArrow();
    void centreCheckRestoresArrow();
    void proxyDiesWithTarget();

private:
    // Owns m_proxy as its Qt parent, so deleting the window is enough to free both.
    QWidget* m_window = nullptr;
    TDragProxy* m_proxy = nullptr;
};

void tst_TDragProxy::init()
{
    m_window = new QWidget;
    // The limits are set before the geometry, so the 400 x 300 start size lies inside them.
    m_window->setMinimumSize(300, 200);
    m_window->setMaximumSize(600, 500);
    m_window->setGeometry(100, 100, 400, 300);
    m_proxy = new TDragProxy(m_window);
    // The layout tests replace these widths with unequal ones of their own.
    m_proxy->setBorderWidth(4, 4, 4, 4);
}

void tst_TDragProxy::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_proxy = nullptr;
}

void tst_TDragProxy::normalLayout_data()
{
    // Region indices run 0 top, 1 top-right, 2 right and so on clockwise, with 8 for the centre.
    QTest::addColumn<int>("region");
    QTest::addColumn<QRect>("expected");
    // Unequal widths (top 3, right 5, bottom 7, left 9) catch swapped sides.
    QTest::newRow("top") << 0 << QRect(9, 0, 400 - 5 - 9, 3);
    // Corners take the right width across and the top width down: x = 400 - 5 = 395, size 5 x 3.
    QTest::newRow("top-right") << 1 << QRect(395, 0, 5, 3);
    QTest::newRow("right") << 2 << QRect(395, 3, 5, 300 - 3 - 7);
    // The bottom row starts at y = 300 - 7 = 293.
    QTest::newRow("bottom-right") << 3 << QRect(395, 293, 5, 7);
    QTest::newRow("bottom") << 4 << QRect(9, 293, 386, 7);
    QTest::newRow("bottom-left") << 5 << QRect(0, 293, 9, 7);
    QTest::newRow("left") << 6 << QRect(0, 3, 9, 290);
    QTest::newRow("top-left") << 7 << QRect(0, 0, 9, 3);
    // The centre is what the borders leave: 400 - 9 - 5 = 386 wide and 300 - 3 - 7 = 290 high.
    QTest::newRow("centre") << 8 << QRect(9, 3, 386, 290);
}

void tst_TDragProxy::normalLayout()
{
    QFETCH(int, region);
    QFETCH(QRect, expected);
    m_proxy->setBorderWidth(3, 5, 7, 9);
    // Widths of 3 to 9 keep the normal layout, in which corners are exactly border-sized.
    QVERIFY(!m_proxy->isThin());
    QCOMPARE(m_proxy->regionRect(region), expected);
}

void tst_TDragProxy::thinLayout()
{
    m_proxy->setBorderWidth(1, 1, 1, 1);
    // With 1 px borders the corners become 2 x 2 squares, so the edges start 2 px in: the top is
    // 400 - 2 - 2 = 396 wide.
    QVERIFY(m_proxy->isThin());
    QCOMPARE(m_proxy->regionRect(0), QRect(2, 0, 396, 1));
    QCOMPARE(m_proxy->regionRect(1), QRect(398, 0, 2, 2));
    QCOMPARE(m_proxy->regionRect(2), QRect(399, 2, 1, 296));
    QCOMPARE(m_proxy->regionRect(3), QRect(398, 298, 2, 2));
    QCOMPARE(m_proxy->regionRect(4), QRect(2, 299, 396, 1));
    QCOMPARE(m_proxy->regionRect(5), QRect(0, 298, 2, 2));
    QCOMPARE(m_proxy->regionRect(6), QRect(0, 2, 1, 296));
    QCOMPARE(m_proxy->regionRect(7), QRect(0, 0, 2, 2));
    QCOMPARE(m_proxy->regionRect(8), QRect(2, 2, 396, 296));
    // The corner squares win over the edges, the first region in order wins.
    QCOMPARE(m_proxy->hitTest(QPoint(1, 1)), 7);
    QCOMPARE(m_proxy->hitTest(QPoint(1, 0)), 7);
    QCOMPARE(m_proxy->hitTest(QPoint(2, 0)), 0);
    QCOMPARE(m_proxy->hitTest(QPoint(0, 2)), 6);
    // (2, 2) is the first centre pixel, just past both 2 px corner squares.
    QCOMPARE(m_proxy->hitTest(QPoint(2, 2)), 8);
    QCOMPARE(m_proxy->hitTest(QPoint(398, 299)), 3);
}

void tst_TDragProxy::layoutFollowsResize()
{
    // The window is shown so that the resize reaches the proxy as a real event; QTRY_COMPARE then
    // waits for the new layout.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->resize(500, 350);
    // 500 - 4 - 4 = 492 and 350 - 4 - 4 = 342.
    QTRY_COMPARE(m_proxy->regionRect(8), QRect(4, 4, 492, 342));
    QCOMPARE(m_proxy->regionRect(3), QRect(496, 346, 4, 4));
}

// A proxy without setBorderWidth has no regions yet: it hits nothing, records no press and moves
// nothing.
void tst_TDragProxy::nothingHitBeforeFirstLayout()
{
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    TDragProxy proxy(&window);
    QCOMPARE(proxy.hitTest(QPoint(0, 0)), int(TDragProxy::NoRegion));
    QCOMPARE(proxy.hitTest(QPoint(200, 150)), int(TDragProxy::NoRegion));
    press(&window, QPoint(300, 250));
    QCOMPARE(proxy.pressedRegion(), int(TDragProxy::NoRegion));
    moveTo(&window, QPoint(340, 280));
    QCOMPARE(window.geometry(), QRect(100, 100, 400, 300));
}

void tst_TDragProxy::centreDragMovesWindow()
{
    // Global (300, 250) is local (200, 150), which lies in the centre.
    press(m_window, QPoint(300, 250));
    QCOMPARE(m_proxy->pressedRegion(), 8);
    moveTo(m_window, QPoint(330, 270));
    // The whole window follows the pointer: delta (30, 20) turns (100, 100) into (130, 120).
    QCOMPARE(m_window->geometry(), QRect(130, 120, 400, 300));
    moveTo(m_window, QPoint(250, 200));
    // Offsets are taken from the press, not from the previous move: (-50, -50) gives (50, 50).
    QCOMPARE(m_window->geometry(), QRect(50, 50, 400, 300));
    release(m_window, QPoint(250, 200));
    // After the release, a move with no button held leaves the window where it is.
    moveTo(m_window, QPoint(400, 400), Qt::NoButton);
    QCOMPARE(m_window->geometry(), QRect(50, 50, 400, 300));
}

void tst_TDragProxy::edgeAndCornerDrags_data()
{
    QTest::addColumn<QPoint>("pressLocal");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");
    // The same delta goes to every row, and only the edges a region owns follow it. For example,
    // left gives x = 80 and width = 420, and top gives y = 90 and height = 310.
    const QPoint d(-20, -10);
    QTest::newRow("top") << QPoint(200, 1) << d << QRect(100, 90, 400, 310);
    QTest::newRow("top-right") << QPoint(398, 1) << d << QRect(100, 90, 380, 310);
    QTest::newRow("right") << QPoint(398, 150) << d << QRect(100, 100, 380, 300);
    QTest::newRow("bottom-right") << QPoint(398, 298) << d << QRect(100, 100, 380, 290);
    QTest::newRow("bottom") << QPoint(200, 298) << d << QRect(100, 100, 400, 290);
    QTest::newRow("bottom-left") << QPoint(1, 298) << d << QRect(80, 100, 420, 290);
    QTest::newRow("left") << QPoint(1, 150) << d << QRect(80, 100, 420, 300);
    QTest::newRow("top-left") << QPoint(1, 1) << d << QRect(80, 90, 420, 310);
}

void tst_TDragProxy::edgeAndCornerDrags()
{
    QFETCH(QPoint, pressLocal);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    // The press point is mapped to global because the helpers take screen points.
    const QPoint start = m_window->mapToGlobal(pressLocal);
    press(m_window, start);
    moveTo(m_window, start + delta);
    QCOMPARE(m_window->geometry(), expected);
}

void tst_TDragProxy::minimumWidthKept()
{
    m_window->setGeometry(100, 100, 300, 300); // at its minimum width
    const QPoint start(101, 250);              // left edge
    press(m_window, start);
    QCOMPARE(m_proxy->pressedRegion(), 6);
    // Width 290 would fall below the 300 minimum, so the move is refused outright.
    moveTo(m_window, start + QPoint(10, 0)); // inward: narrower than allowed
    QCOMPARE(m_window->geometry(), QRect(100, 100, 300, 300));
    moveTo(m_window, start + QPoint(-20, 0)); // outward: accepted
    QCOMPARE(m_window->geometry(), QRect(80, 100, 320, 300));
    // A refused move does not clamp to 300: the last accepted 320 stays.
    moveTo(m_window, start + QPoint(30, 0)); // too narrow again: last one stays
    QCOMPARE(m_window->geometry(), QRect(80, 100, 320, 300));
    moveTo(m_window, start + QPoint(0, 0)); // exactly the minimum is allowed
    QCOMPARE(m_window->geometry(), QRect(100, 100, 300, 300));
}

void tst_TDragProxy::maximumHeightKept()
{
    const QPoint start = m_window->mapToGlobal(QPoint(200, 298)); // bottom edge
    press(m_window, start);
    // Height 300 + 200 = 500 is exactly the maximum and is accepted; 501 on the next move is
    // refused.
    moveTo(m_window, start + QPoint(0, 200));
    QCOMPARE(m_window->geometry(), QRect(100, 100, 400, 500));
    moveTo(m_window, start + QPoint(0, 201));
    QCOMPARE(m_window->geometry(), QRect(100, 100, 400, 500));
}

void tst_TDragProxy::rightReleaseEndsDrag()
{
    const QPoint start = m_window->mapToGlobal(QPoint(398, 150)); // right edge
    press(m_window, start);
    moveTo(m_window, start + QPoint(10, 0));
    QCOMPARE(m_window->width(), 410);
    // Releasing the right button also ends the left-button drag and clears the pressed region.
    release(m_window, start + QPoint(10, 0), Qt::RightButton);
    QVERIFY(!m_proxy->isLeftPressed());
    QCOMPARE(m_proxy->pressedRegion(), int(TDragProxy::NoRegion));
    moveTo(m_window, start + QPoint(50, 0));
    QCOMPARE(m_window->width(), 410);
}

void tst_TDragProxy::cursorOnlyWhileOtherButtonHeld()
{
    const QPoint rightEdge = m_window->mapToGlobal(QPoint(398, 150));
    const QPoint topLeft = m_window->mapToGlobal(QPoint(1, 1));
    // Hovering without a button changes nothing.
    moveTo(m_window, rightEdge, Qt::NoButton);
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    // A timer id of 0 means no cursor check is running.
    QCOMPARE(m_proxy->cursorTimerId(), 0);

    press(m_window, m_window->mapToGlobal(QPoint(200, 150)), Qt::RightButton);
    moveTo(m_window, rightEdge, Qt::RightButton);
    // The cursor tracks the region under the pointer: horizontal on side edges, vertical on top
    // and bottom, and one diagonal per corner pair.
    QCOMPARE(m_window->cursor().shape(), Qt::SizeHorCursor);
    const int firstTimer = m_proxy->cursorTimerId();
    QVERIFY(firstTimer != 0);
    moveTo(m_window, topLeft, Qt::RightButton);
    QCOMPARE(m_window->cursor().shape(), Qt::SizeFDiagCursor);
    QVERIFY(m_proxy->cursorTimerId() != 0);
    moveTo(m_window, m_window->mapToGlobal(QPoint(398, 1)), Qt::RightButton);
    QCOMPARE(m_window->cursor().shape(), Qt::SizeBDiagCursor);
    moveTo(m_window, m_window->mapToGlobal(QPoint(200, 298)), Qt::RightButton);
    QCOMPARE(m_window->cursor().shape(), Qt::SizeVerCursor);
    // The drag geometry never changes with another button.
    QCOMPARE(m_window->geometry(), QRect(100, 100, 400, 300));

    release(m_window, rightEdge, Qt::RightButton);
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    // A release leaves the check running; a left press stops it.
    QVERIFY(m_proxy->cursorTimerId() != 0);
    press(m_window, rightEdge);
    // A left press stops the cursor check and starts a drag on region 2, the right edge.
    QCOMPARE(m_proxy->cursorTimerId(), 0);
    QVERIFY(m_proxy->isLeftPressed());
    QCOMPARE(m_proxy->pressedRegion(), 2);
}

void tst_TDragProxy::leaveRestoresArrow()
{
    press(m_window, m_window->mapToGlobal(QPoint(200, 150)), Qt::MiddleButton);
    moveTo(m_window, m_window->mapToGlobal(QPoint(1, 150)), Qt::MiddleButton);
    QCOMPARE(m_window->cursor().shape(), Qt::SizeHorCursor);
    QVERIFY(m_proxy->cursorTimerId() != 0);
    QEvent leave(QEvent::Leave);
    // A synthetic Leave restores the arrow and stops the timer without any pointer motion.
    QApplication::sendEvent(m_window, &leave);
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(m_proxy->cursorTimerId(), 0);
}

void tst_TDragProxy::centreCheckRestoresArrow()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    const QPoint edge = m_window->mapToGlobal(QPoint(398, 150));
    // The real pointer is moved with QCursor::setPos rather than a helper event, so the window
    // must be shown and exposed first.
    QCursor::setPos(edge);
    press(m_window, m_window->mapToGlobal(QPoint(200, 150)), Qt::RightButton);
    moveTo(m_window, edge, Qt::RightButton);
    QCOMPARE(m_window->cursor().shape(), Qt::SizeHorCursor);
    QVERIFY(m_proxy->cursorTimerId() != 0);
    // The 50 ms check stops once the pointer is back over the centre.
    QCursor::setPos(m_window->mapToGlobal(QPoint(200, 150)));
    QTRY_COMPARE(m_proxy->cursorTimerId(), 0);
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
}

void tst_TDragProxy::proxyDiesWithTarget()
{
    auto* window = new QWidget;
    QPointer<TDragProxy> proxy = new TDragProxy(window);
    // Creating the proxy turns on mouse tracking for its target.
    QVERIFY(window->hasMouseTracking());
    delete window;
    // The QPointer turns null because the proxy dies with its parent window.
    QVERIFY(proxy.isNull());
}

QTEST_MAIN(tst_TDragProxy)
#include "tst_TDragProxy.moc"
