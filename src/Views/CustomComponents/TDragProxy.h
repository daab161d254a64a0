#ifndef TDRAGPROXY_H
#define TDRAGPROXY_H

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

// Gives one frameless window move and resize handles: four edge strips, four
// corners and the centre, laid out from four border widths. It only filters;
// every event still reaches the target.
class TDragProxy : public QObject
{
    Q_OBJECT

public:
    enum Region {
        Top = 0,
        TopRight,
        Right,
        BottomRight,
        Bottom,
        BottomLeft,
        Left,
        TopLeft,
        Centre,
        RegionCount, // 8 rectangles + centre = 9; also "no region"
    };
    static constexpr int NoRegion = RegionCount;

    explicit TDragProxy(QWidget* target);

    void setBorderWidth(int top, int right, int bottom, int left);

    // Read-only views for callers and tests.
    QRect regionRect(int region) const;
    int hitTest(const QPoint& pos) const;
    bool isThin() const { return thin; }
    bool isLeftPressed() const { return leftPressed; }
    int pressedRegion() const { return m_pressedRegion; }
    int cursorTimerId() const { return m_cursorTimerId; }

protected:
    bool eventFilter(QObject* obj, QEvent* event) override;

private:
    void layoutRegions();
    void cursorStep(int region);
    void killCursorTimer();
    void dragTo(const QPoint& globalPos);

    QWidget* m_target = nullptr;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    int m_left = 0;
    QRect m_regions[RegionCount];
    QPoint m_pressPoint; // global
    QRect m_startGeometry;
    bool leftPressed = false;
    int m_pressedRegion = NoRegion;
    int m_cursorTimerId = 0;
    bool thin = false;
    // Any mouse button is down; moves without a button are left alone, so
    // hovering over the border changes no cursor.
    bool buttonDown = false;
};

#endif // TDRAGPROXY_H
