/*
 * Tests two helpers. The first, stringToUInt64, is driven by a table of inputs showing how it
 * parses leading decimal digits. The second, getMacAddress, depends on the machine, so its result
 * is only checked for shape: uppercase hex pairs joined by colons.
 */
#include "framework/CommonUtils.h"

#include <QRegularExpression>
#include <QtTest>

class tst_CommonUtils : public QObject
{
    Q_OBJECT
private slots:
    void stringToUInt64_data();
    void stringToUInt64();
    void macAddressShape();
};

void tst_CommonUtils::stringToUInt64_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint64>("expected");
    QTest::newRow("digits then letters") << "123abc" << quint64(123);
    QTest::newRow("letters") << "abc" << quint64(0);
    QTest::newRow("empty") << "" << quint64(0);
    // Leading spaces and tabs are skipped before the digits are read.
    QTest::newRow("leading blanks") << "  \t42" << quint64(42);
    QTest::newRow("largest") << "18446744073709551615" << quint64(18446744073709551615ULL);
    // One past 2^64-1 is expected to give 0, not a wrapped or clamped value.
    QTest::newRow("overflow") << "18446744073709551616" << quint64(0);
    QTest::newRow("negative") << "-1" << quint64(0);
    // A sign, even a plus, makes the whole text read as 0.
    QTest::newRow("plus sign") << "+7" << quint64(0);
    QTest::newRow("leading zeros") << "007" << quint64(7);
    QTest::newRow("stops at dot") << "12.9" << quint64(12);
}

void tst_CommonUtils::stringToUInt64()
{
    QFETCH(QString, text);
    QFETCH(quint64, expected);
    QCOMPARE(quint64(::stringToUInt64(text.toStdString())), expected);
}

void tst_CommonUtils::macAddressShape()
{
    const QString mac = getMacAddress();
    // An empty result means no suitable interface was found, so the test is skipped rather than
    // failed.
    if (mac.isEmpty())
        QSKIP("no interface is up, running and not a loopback here");
    QVERIFY2(QRegularExpression("^([0-9A-F]{2}:)+[0-9A-F]{2}$").match(mac).hasMatch(), qPrintable(mac));
}

QTEST_MAIN(tst_CommonUtils)
#include "tst_CommonUtils.moc"
