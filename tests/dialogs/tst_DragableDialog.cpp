/*
 * Checks that DragableDialog moves with left-button drags and keeps the offset between the press
 * point and its top-left corner while the mouse moves. Other buttons do not start a drag, a
 * release of any button ends one, and a press taken by a child push button does not start one.
 * press, moveTo and release come from MouseHelpers and take global positions.
 */
#include "MouseHelpers.h"
#include "Views/CustomComponents/DragableDialog.h"

#include <QPushButton>
#include <QtTest>

class tst_DragableDialog : public QObject
{
    Q_OBJECT

private slots:
    void leftDragMovesDialog();
    void otherButtonsDoNotDrag();
    void anyReleaseEndsDrag();
    void pushButtonKeepsThePress();
};

void tst_DragableDialog::leftDragMovesDialog()
{
    DragableDialog d;
    d.setGeometry(200, 150, 300, 200);
    // Pressed 10 pixels right of and below the top-left corner at (200, 150).
    press(&d, QPoint(210, 160)); // (10, 10) inside
    moveTo(&d, QPoint(260, 190));
    // The mouse at (260, 190) minus the (10, 10) offset puts the corner at (250, 180); the second
    // move gives (90, 90) the same way.
    QCOMPARE(d.pos(), QPoint(250, 180));
    moveTo(&d, QPoint(100, 100));
    QCOMPARE(d.pos(), QPoint(90, 90));
}

void tst_DragableDialog::otherButtonsDoNotDrag()
{
    DragableDialog d;
    d.setGeometry(200, 150, 300, 200);
    press(&d, QPoint(210, 160), Qt::RightButton);
    moveTo(&d, QPoint(260, 190), Qt::RightButton);
    QCOMPARE(d.pos(), QPoint(200, 150));
}

void tst_DragableDialog::anyReleaseEndsDrag()
{
    DragableDialog d;
    d.setGeometry(200, 150, 300, 200);
    press(&d, QPoint(210, 160));
    // A right-button release also ends the left drag, so the later move leaves the dialog where it
    // was.
    release(&d, QPoint(210, 160), Qt::RightButton);
    moveTo(&d, QPoint(300, 300));
    QCOMPARE(d.pos(), QPoint(200, 150));
}

void tst_DragableDialog::pushButtonKeepsThePress()
{
    DragableDialog d;
    d.setGeometry(200, 150, 300, 200);
    auto* button = new QPushButton(QStringLiteral("x"), &d);
    button->setGeometry(50, 50, 80, 30);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QPoint origin = d.pos();
    // The press is sent to the button in its own coordinates, so the button accepts it and the
    // dialog does not start a drag.
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    moveTo(&d, d.mapToGlobal(QPoint(120, 120)));
    QCOMPARE(d.pos(), origin);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

QTEST_MAIN(tst_DragableDialog)
#include "tst_DragableDialog.moc"
