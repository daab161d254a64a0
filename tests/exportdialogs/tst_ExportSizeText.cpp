/*
 * Table-driven Qt test that passes byte counts to exportSizeText and compares the text it returns.
 * Sizes up to and including one GiB are expected in M with one decimal, and anything larger in G.
 */
#include "Views/ExportSizeText.h"

#include <QtTest>

class tst_ExportSizeText : public QObject
{
    Q_OBJECT

private slots:
    void sizeText_data();
    void sizeText();
};

void tst_ExportSizeText::sizeText_data()
{
    const qint64 mib = qint64(1) << 20;
    const qint64 gib = qint64(1) << 30;
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << QStringLiteral("0.0M");
    // One byte is 1/1048576 M, which must still read as 0.0M rather than an empty or exponent
    // form.
    QTest::newRow("one byte") << qint64(1) << QStringLiteral("0.0M");
    QTest::newRow("one MiB") << mib << QStringLiteral("1.0M");
    QTest::newRow("1.5 MiB") << mib + mib / 2 << QStringLiteral("1.5M");
    QTest::newRow("exactly one GiB stays in M") << gib << QStringLiteral("1024.0M");
    QTest::newRow("one byte more is G") << gib + 1 << QStringLiteral("1.0G");
    QTest::newRow("1.5 GiB") << gib + gib / 2 << QStringLiteral("1.5G");
    // This is 2 + 0.05 + 0.01 = 2.06 GiB, expected as 2.1G, so the value is rounded, not cut, to
    // one decimal.
    QTest::newRow("rounds to one decimal") << gib * 2 + gib / 20 + gib / 100 << QStringLiteral("2.1G");
    QTest::newRow("two TiB") << gib * 2048 << QStringLiteral("2048.0G");
}

void tst_ExportSizeText::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(exportSizeText(double(bytes)), text);
}

QTEST_APPLESS_MAIN(tst_ExportSizeText)
#include "tst_ExportSizeText.moc"
