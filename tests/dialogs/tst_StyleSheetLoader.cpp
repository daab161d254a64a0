/*
 * Checks the style sheet loader against sheets written into a temporary application folder. A
 * sheet is read whole as UTF-8, and readStyleSheet returns the same text and reports success. A
 * missing or unreadable sheet gives one debug line and leaves the widget unstyled. loadStyleSheets
 * joins several sheets in the order given. init makes a fresh temporary folder with resource/lvqss
 * for every test function and points the application folder at it; cleanup clears the override
 * before deleting the folder.
 */
#include "Views/CustomComponents/StyleSheetLoader.h"
#include "common/LogCapture.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

class tst_StyleSheetLoader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void appliesWholeFileAsUtf8();
    void missingSheetIsLoggedAndLeavesWidgetUnstyled();
    void unreadableFolderIsMissingToo();
    void severalSheetsSetAsOne_data();
    void severalSheetsSetAsOne();

private:
    void writeSheet(const QString& name, const QString& text);
    // Owned by the fixture from init to cleanup, and null outside a test function.
    QTemporaryDir* m_dir = nullptr;
};

void tst_StyleSheetLoader::writeSheet(const QString& name, const QString& text)
{
    // styleSheetRelativePath gives the part after the application folder,
    // "/resource/lvqss/<name>.qss" as the log lines show.
    QFile file(m_dir->path() + styleSheetRelativePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

void tst_StyleSheetLoader::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("resource/lvqss")));
    // Each test function gets its own folder, so sheets written by one are not seen by the next.
    setAppDirPathOverride(m_dir->path());
}

void tst_StyleSheetLoader::cleanup()
{
    // The override is cleared before the folder is deleted, so no path is left pointing at a
    // removed directory.
    setAppDirPathOverride(QString());
    delete m_dir;
    m_dir = nullptr;
}

void tst_StyleSheetLoader::appliesWholeFileAsUtf8()
{
    // The Chinese comment checks that non-ASCII text survives the UTF-8 round trip.
    const QString text = QStringLiteral("/* 退出提示 */\nQLabel#exitTip { color: #1F2329; }\n");
    QFile file(m_dir->path() + QStringLiteral("/resource/lvqss/sample.qss"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();

    QWidget widget;
    LogCapture log;
    QVERIFY(loadStyleSheet(&widget, QStringLiteral("sample")));
    // Compared exactly: the loader adds nothing and drops nothing, not even the final line break.
    QCOMPARE(widget.styleSheet(), text);
    QCOMPARE(log.countContaining(QStringLiteral("read qss")), 0);
    bool ok = false;
    QCOMPARE(readStyleSheet(QStringLiteral("sample"), &ok), text);
    QVERIFY(ok);
}

void tst_StyleSheetLoader::missingSheetIsLoggedAndLeavesWidgetUnstyled()
{
    QWidget widget;
    widget.setStyleSheet(QString());
    LogCapture log;
    QVERIFY(!loadStyleSheet(&widget, QStringLiteral("CheckSignOutView")));
    QVERIFY(widget.styleSheet().isEmpty());
    // The expected line carries the relative path and, after err:, the temporary folder.
    const QString expected =
        QStringLiteral("read qss  \"/resource/lvqss/CheckSignOutView.qss\"  err: \"%1\"").arg(m_dir->path());
    QCOMPARE(log.count(expected, QtDebugMsg), 1);
}

void tst_StyleSheetLoader::unreadableFolderIsMissingToo()
{
    // A folder where the file should be cannot be read as a sheet.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("resource/lvqss/folder.qss")));
    QWidget widget;
    LogCapture log;
    QVERIFY(!loadStyleSheet(&widget, QStringLiteral("folder")));
    QCOMPARE(log.countContaining(QStringLiteral("read qss")), 1);
}

// The sheets in the order given, each read whole; a missing one is logged as
// loadStyleSheet logs it and left out, the others still apply.
void tst_StyleSheetLoader::severalSheetsSetAsOne_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("expectedSheet");
    QTest::addColumn<QStringList>("missing");
    const QString list = QStringLiteral("QDialog#list { color: #1F2329; }\n");
    const QString row = QStringLiteral("/* 行 */\nQPushButton#row { color: #4E5969; }"); // no final line break
    // row has no final line break, so one is added after it wherever it appears; list already ends
    // in one, so nothing is added after it.
    QTest::newRow("both, in order") << QStringList{"list", "row"} << list + row + "\n" << QStringList{};
    QTest::newRow("other order") << QStringList{"row", "list"} << row + "\n" + list << QStringList{};
    QTest::newRow("second missing") << QStringList{"list", "absent"} << list << QStringList{"absent"};
    QTest::newRow("first missing") << QStringList{"absent", "row"} << row + "\n" << QStringList{"absent"};
    // With nothing readable the widget gets an empty sheet and loadStyleSheets returns false.
    QTest::newRow("none readable") << QStringList{"absent", "gone"} << QString() << QStringList{"absent", "gone"};
}

void tst_StyleSheetLoader::severalSheetsSetAsOne()
{
    QFETCH(QStringList, names);
    QFETCH(QString, expectedSheet);
    QFETCH(QStringList, missing);
    writeSheet(QStringLiteral("list"), QStringLiteral("QDialog#list { color: #1F2329; }\n"));
    writeSheet(QStringLiteral("row"), QStringLiteral("/* 行 */\nQPushButton#row { color: #4E5969; }"));

    QWidget widget;
    LogCapture log;
    // Expected to be true when no sheet is missing and false otherwise.
    QCOMPARE(loadStyleSheets(&widget, names), missing.isEmpty());
    QCOMPARE(widget.styleSheet(), expectedSheet);
    // One log line for each missing sheet, and none for the sheets that were read.
    QCOMPARE(log.countContaining(QStringLiteral("read qss")), missing.size());
    for (const QString& name : missing) {
        const QString line =
            QStringLiteral("read qss  \"/resource/lvqss/%1.qss\"  err: \"%2\"").arg(name, m_dir->path());
        QCOMPARE(log.count(line, QtDebugMsg), 1);
    }
}

QTEST_MAIN(tst_StyleSheetLoader)
#include "tst_StyleSheetLoader.moc"
