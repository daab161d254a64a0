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

private:
    QTemporaryDir* m_dir = nullptr;
};

void tst_StyleSheetLoader::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("resource/lvqss")));
    setAppDirPathOverride(m_dir->path());
}

void tst_StyleSheetLoader::cleanup()
{
    setAppDirPathOverride(QString());
    delete m_dir;
    m_dir = nullptr;
}

void tst_StyleSheetLoader::appliesWholeFileAsUtf8()
{
    const QString text = QStringLiteral("/* 退出提示 */\nQLabel#exitTip { color: #1F2329; }\n");
    QFile file(m_dir->path() + QStringLiteral("/resource/lvqss/sample.qss"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();

    QWidget widget;
    LogCapture log;
    QVERIFY(loadStyleSheet(&widget, QStringLiteral("sample")));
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

QTEST_MAIN(tst_StyleSheetLoader)
#include "tst_StyleSheetLoader.moc"
