/*
 * Checks setSelectProperty on a label whose sheet colours it by a select property. The property is
 * stored and the style is reapplied, so the palette changes at once, including when the same value
 * is set twice.
 */
#include "Views/CustomComponents/SelectProperty.h"

#include <QLabel>
#include <QtTest>

class tst_SelectProperty : public QObject
{
    Q_OBJECT
private slots:
    void restyles();
};

void tst_SelectProperty::restyles()
{
    QLabel label("x");
    label.setStyleSheet("QLabel { color: #000000; } QLabel[select=\"true\"] { color: #ff0000; }");
    label.ensurePolished();
    // ensurePolished has applied the sheet, so the palette already holds the black used when
    // nothing is selected.
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor("#000000"));
    setSelectProperty(&label, true);
    QCOMPARE(label.property("select").toBool(), true);
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor("#ff0000"));
    setSelectProperty(&label, true); // same value again: still applied
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor("#ff0000"));
    setSelectProperty(&label, false);
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor("#000000"));
}

QTEST_MAIN(tst_SelectProperty)
#include "tst_SelectProperty.moc"
