/*
 * Watches one target through an event filter. A press picks one of nine regions laid out from the
 * border widths, and moves with the left button held resize or move the target from the geometry
 * saved at that press. A 50 ms poll puts the arrow cursor back once the pointer reaches the
 * centre. Regions are rebuilt on every resize. The proxy is a child of the target, so it is
 * deleted with it.
 */
#include "Views/CustomComponents/TDragProxy.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QTimerEvent>
#include <QWidget>

TDragProxy::TDragProxy(QWidget* target)
    : QObject(target)
    , m_target(target)
{
    if (m_target) {
        // Tracking makes the target report moves with no button down; the filter still ignores
        // those while buttonDown is false.
        m_target->setMouseTracking(true);
        m_target->installEventFilter(this);
    }
}

void TDragProxy::setBorderWidth(int top, int right, int bottom, int left)
{
    m_top = top;
    m_right = right;
    m_bottom = bottom;
    m_left = left;
    // All four widths equal to 1 select the fixed thin layout, which does not use the stored
    // widths.
    if (top == 1 && right == 1 && bottom == 1 && left == 1)
        thin = true;
    layoutRegions();
}

QRect TDragProxy::regionRect(int region) const
{
    if (region < 0 || region >= RegionCount)
        return QRect();
    return m_regions[region];
}

int TDragProxy::hitTest(const QPoint& pos) const
{
    // Returns the first region in enum order that contains pos; a point outside the target, or in
    // an uncovered gap, gives NoRegion.
    for (int i = 0; i < RegionCount; ++i) {
        if (m_regions[i].contains(pos))
            return i;
    }
    return NoRegion;
}

void TDragProxy::layoutRegions()
{
    if (!m_target)
        return;
    const int w = m_target->width();
    const int h = m_target->height();
    // Thin layout for a 400x300 target: corners are 2x2 (TopRight at 398,0), edges are 1 pixel
    // (Top at 2,0, 396x1), Centre is at 2,2, 396x296; a one-pixel ring just inside the edges
    // belongs to no region.
    if (thin) {
        m_regions[Top] = QRect(2, 0, w - 4, 1);
        m_regions[TopRight] = QRect(w - 2, 0, 2, 2);
        m_regions[Right] = QRect(w - 1, 2, 1, h - 4);
        m_regions[BottomRight] = QRect(w - 2, h - 2, 2, 2);
        m_regions[Bottom] = QRect(2, h - 1, w - 4, 1);
        m_regions[BottomLeft] = QRect(0, h - 2, 2, 2);
        m_regions[Left] = QRect(0, 2, 1, h - 4);
        m_regions[TopLeft] = QRect(0, 0, 2, 2);
        m_regions[Centre] = QRect(2, 2, w - 4, h - 4);
        return;
    }
    // With width 4 on every side and a 400x300 target: Top is at 4,0, 392x4, TopRight at 396,0,
    // 4x4, Centre at 4,4, 392x292; the nine rectangles tile the target without overlap.
    const int t = m_top, r = m_right, b = m_bottom, l = m_left;
    m_regions[Top] = QRect(l, 0, w - r - l, t);
    m_regions[TopRight] = QRect(w - r, 0, r, t);
    m_regions[Right] = QRect(w - r, t, r, h - t - b);
    m_regions[BottomRight] = QRect(w - r, h - b, r, b);
    m_regions[Bottom] = QRect(l, h - b, w - r - l, b);
    m_regions[BottomLeft] = QRect(0, h - b, l, b);
    m_regions[Left] = QRect(0, t, l, h - t - b);
    m_regions[TopLeft] = QRect(0, 0, l, t);
    m_regions[Centre] = QRect(l, t, w - r - l, h - t - b);
}

void TDragProxy::killCursorTimer()
{
    if (m_cursorTimerId != 0) {
        if (m_target)
            m_target->killTimer(m_cursorTimerId);
        m_cursorTimerId = 0;
    }
}

void TDragProxy::cursorStep(int region)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (region) {
    case Top:
    case Bottom:
        shape = Qt::SizeVerCursor;
        break;
    case TopRight:
    case BottomLeft:
        shape = Qt::SizeBDiagCursor;
        break;
    case Right:
    case Left:
        shape = Qt::SizeHorCursor;
        break;
    case BottomRight:
    case TopLeft:
        shape = Qt::SizeFDiagCursor;
        break;
    default:
        break;
    }
    // The old timer is killed before a new one starts, so at most one poll runs; its ticks go to
    // the target and are seen by eventFilter.
    m_target->setCursor(shape);
    killCursorTimer();
    m_cursorTimerId = m_target->startTimer(50);
}

void TDragProxy::dragTo(const QPoint& globalPos)
{
    // Example: Left region, start geometry 100,100 at 400x300, press at global 100,150, cursor now
    // at 90,150: d = -10,0, so g = 90,100 at 410x300. The left edge follows the cursor and the
    // right edge stays put.
    const QPoint d = globalPos - m_pressPoint;
    const QRect& s = m_startGeometry;
    QRect g;
    switch (m_pressedRegion) {
    case Top:
        g = QRect(s.x(), s.y() + d.y(), s.width(), s.height() - d.y());
        break;
    case TopRight:
        g = QRect(s.x(), s.y() + d.y(), s.width() + d.x(), s.height() - d.y());
        break;
    case Right:
        g = QRect(s.x(), s.y(), s.width() + d.x(), s.height());
        break;
    case BottomRight:
        g = QRect(s.x(), s.y(), s.width() + d.x(), s.height() + d.y());
        break;
    case Bottom:
        g = QRect(s.x(), s.y(), s.width(), s.height() + d.y());
        break;
    case BottomLeft:
        g = QRect(s.x() + d.x(), s.y(), s.width() - d.x(), s.height() + d.y());
        break;
    case Left:
        g = QRect(s.x() + d.x(), s.y(), s.width() - d.x(), s.height());
        break;
    case TopLeft:
        g = QRect(s.x() + d.x(), s.y() + d.y(), s.width() - d.x(), s.height() - d.y());
        break;
    case Centre:
        m_target->move(s.topLeft() + d);
        return;
    default:
        return;
    }
    // A resize past a size bound is dropped whole, so the window keeps the
    // last geometry that fitted instead of being clamped and shifted.
    if (g.width() < m_target->minimumWidth() || g.width() > m_target->maximumWidth()
        || g.height() < m_target->minimumHeight() || g.height() > m_target->maximumHeight())
        return;
    m_target->setGeometry(g);
}

bool TDragProxy::eventFilter(QObject* obj, QEvent* event)
{
    if (obj != m_target || !m_target)
        return QObject::eventFilter(obj, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Any button sets buttonDown, but only the left one records the region, the global press
        // point and the start geometry that dragTo measures from.
        buttonDown = true;
        if (e->button() == Qt::LeftButton) {
            leftPressed = true;
            m_pressedRegion = hitTest(e->pos());
            m_pressPoint = m_target->mapToGlobal(e->pos());
            m_startGeometry = m_target->geometry();
            killCursorTimer();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        buttonDown = false;
        leftPressed = false;
        m_pressedRegion = NoRegion;
        m_target->setCursor(Qt::ArrowCursor);
        break;
    case QEvent::MouseMove: {
        if (!buttonDown)
            break;
        auto* e = static_cast<QMouseEvent*>(event);
        // Moves drag while the left button is held; with only another button held, they just set
        // the cursor for the region under it.
        if (leftPressed)
            dragTo(m_target->mapToGlobal(e->pos()));
        else
            cursorStep(hitTest(e->pos()));
        break;
    }
    case QEvent::Timer: {
        auto* e = static_cast<QTimerEvent*>(event);
        if (m_cursorTimerId != 0 && e->timerId() == m_cursorTimerId) {
            const QPoint p = m_target->mapFromGlobal(QCursor::pos());
            // The resize cursor stays until a tick finds the pointer in the centre; then the arrow
            // returns and polling stops.
            if (m_regions[Centre].contains(p)) {
                m_target->setCursor(Qt::ArrowCursor);
                killCursorTimer();
            }
        }
        break;
    }
    case QEvent::Leave:
        m_target->setCursor(Qt::ArrowCursor);
        killCursorTimer();
        break;
    case QEvent::Resize:
        // Regions are in target coordinates and depend on its size, so they are rebuilt on each
        // resize.
        layoutRegions();
        break;
    default:
        break;
    }
    // The base filter returns false, so every event, handled here or not, still reaches the
    // target.
    return QObject::eventFilter(obj, event);
}
