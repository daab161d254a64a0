/*
 * Checks the export progress dialog through its states: running with a cancel button and a bar
 * from 0 to 100, an error with a red line and a continue button, and finished at 100 with a
 * summary at a shorter fixed height. Tests drive it with setProgress(), showExportError(),
 * addAbnormalFiles() and setAllowClose() and with button clicks, while signal spies watch
 * continueExport() and cancelExport(). The dialog refuses to close until setAllowClose(true); the
 * cancel button, the close button, Escape and a window close only emit cancelExport() and leave
 * closing to the receiver. Shown dialogs come from makeShown() with delete-on-close, so tests that
 * close wait on a QPointer and the rest delete the dialog themselves.
 */
#include "Views/ExportProgressView.h"
#include "common/LogCapture.h"
#include "common/WidgetFinders.h"
#include "platform/AppPaths.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace WidgetFinders;

class tst_ExportProgressView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void construction_data();
    void construction();
    void layoutRows();
    void errorLineHasRoom_data();
    void errorLineHasRoom();
    void progressBelowHundredChangesOnlyTheBar_data();
    void progressBelowHundredChangesOnlyTheBar();
    void finishedSummary_data();
    void finishedSummary();
    void errorAndContinue();
    void cancelButtonsOnlyAsk_data();
    void cancelButtonsOnlyAsk();
    void closeIsRefusedUntilAllowed();
    void receiverMayAllowTheCloseItWasAskedFor();
    void escapeAsksLikeTheCloseButton();
    void missingStyleSheet();

private:
    // The error line is the one label without an object name.
    static QLabel* errorLine(QWidget* view) { return unnamedLabel(view); }
    static ExportProgressView* makeShown(bool isItems, int count, const QString& dir = QStringLiteral("D:/out"));
};

void tst_ExportProgressView::initTestCase()
{
    // Lets the style sheet resolve from the built program's directory; missingStyleSheet()
    // restores this same value.
    setAppDirPathOverride(qEnvironmentVariable("APP_BIN_DIR"));
}

void tst_ExportProgressView::cleanupTestCase()
{
    // An empty path clears the override again.
    setAppDirPathOverride(QString());
}

ExportProgressView* tst_ExportProgressView::makeShown(bool isItems, int count, const QString& dir)
{
    // The total size is fixed at one GiB; the tests that use makeShown() check behaviour, not the
    // size text.
    auto* view = new ExportProgressView(isItems, count, qint64(1) << 30, dir, nullptr);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowModality(Qt::ApplicationModal);
    view->show();
    return view;
}

void tst_ExportProgressView::construction_data()
{
    const qint64 gib = qint64(1) << 30;
    QTest::addColumn<bool>("isItems");
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("totalSize");
    QTest::addColumn<QString>("countText");
    QTest::addColumn<QString>("statText");
    QTest::addColumn<QString>("sizeText");
    // Exactly 1 GiB still prints as 1024.0M: sizes stay in megabytes up to and including 1024 MiB.
    QTest::newRow("dates") << true << 3 << gib << QStringLiteral("3个项目") << QStringLiteral("正在导出3个项目")
                           << QStringLiteral("文件大小：1024.0M");
    // One byte over a GiB switches to gigabytes with one decimal, so 1073741825 bytes print as
    // 1.0G.
    QTest::newRow("recordings") << false << 12 << gib + 1 << QStringLiteral("12个文件")
                                << QStringLiteral("正在导出12个文件") << QStringLiteral("文件大小：1.0G");
}

void tst_ExportProgressView::construction()
{
    QFETCH(bool, isItems);
    QFETCH(int, count);
    QFETCH(qint64, totalSize);
    QFETCH(QString, countText);
    QFETCH(QString, statText);
    QFETCH(QString, sizeText);
    ExportProgressView view(isItems, count, totalSize, QStringLiteral("D:/out"), nullptr);
    QVERIFY(qobject_cast<DragableDialog*>(&view));
    // Same flag value as the other two export dialogs.
    QCOMPARE(int(view.windowFlags()), 0xC803);
    QVERIFY(!view.styleSheet().isEmpty());
    QCOMPARE(child<QLabel>(&view, "title")->text(), QStringLiteral("导出总进度"));
    QCOMPARE(child<QLabel>(&view, "fileCount")->text(), countText);
    QCOMPARE(child<QLabel>(&view, "fileTotalSize")->text(), sizeText);
    QCOMPARE(child<QLabel>(&view, "statText")->text(), statText);
    QCOMPARE(child<QLabel>(&view, "statValue")->text(), QStringLiteral("0%"));
    QCOMPARE(child<QPushButton>(&view, "btnContinue")->text(), QStringLiteral("继续导出"));
    QCOMPARE(child<QPushButton>(&view, "btnCancel")->text(), QStringLiteral("取消导出"));
    QCOMPARE(child<QPushButton>(&view, "fileTag")->property("select").toBool(), isItems);
    auto* bar = child<QProgressBar>(&view, "progressBar");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QVERIFY(!bar->isTextVisible());
    // select is false while running and becomes true once the export finishes, which lets the
    // style sheet restyle the bar.
    QCOMPARE(bar->property("select").toBool(), false);
    auto* line = child<QFrame>(&view, "splitLine");
    QCOMPARE(line->frameShape(), QFrame::HLine);
    QCOMPARE(line->frameShadow(), QFrame::Plain);
    QVERIFY(child<QFrame>(&view, "headerBGColorFrame"));
    // Minimum and maximum are equal, so the height is fixed at 256 while running.
    QCOMPARE(view.minimumHeight(), 256);
    QCOMPARE(view.maximumHeight(), 256);

    // Visibility only means something once the dialog is shown, so these checks come after
    // exposure.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.height(), 256);
    QVERIFY(errorLine(&view));
    QVERIFY(!errorLine(&view)->isVisible());
    QVERIFY(!child<QLabel>(&view, "statFinish")->isVisible());
    QVERIFY(!child<QPushButton>(&view, "btnContinue")->isVisible());
    QVERIFY(child<QPushButton>(&view, "btnCancel")->isVisible());
    QVERIFY(child<QPushButton>(&view, "closeBtn")->isVisible());
    QVERIFY(line->isVisible());
}

void tst_ExportProgressView::layoutRows()
{
    ExportProgressView view(true, 3, 1000, QStringLiteral("D:/out"), nullptr);
    // Called before show() so that the error line and the continue button are part of the layout
    // being measured.
    view.showExportError();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto bottomOf = [&](const char* name) { return child<QWidget>(&view, name)->geometry().bottom(); };
    auto topOf = [&](const char* name) { return child<QWidget>(&view, name)->y(); };
    // Header, counts, status, bar, error line, line, buttons: top to bottom.
    QVERIFY(bottomOf("headerBGColorFrame") < topOf("fileCount"));
    QVERIFY(bottomOf("fileTotalSize") < topOf("statText"));
    QVERIFY(bottomOf("statText") < topOf("progressBar"));
    // The error line has no object name, so it is reached through errorLine() rather than by name.
    QVERIFY(bottomOf("progressBar") < errorLine(&view)->y());
    QVERIFY(errorLine(&view)->geometry().bottom() < topOf("splitLine"));
    QVERIFY(bottomOf("splitLine") < topOf("btnCancel"));
    QVERIFY(bottomOf("btnCancel") < view.height());
    // Percent right of the status text; continue left of cancel.
    QVERIFY(child<QWidget>(&view, "statText")->geometry().right() < child<QWidget>(&view, "statValue")->x());
    QVERIFY(child<QWidget>(&view, "btnContinue")->geometry().right() < child<QWidget>(&view, "btnCancel")->x());
}

void tst_ExportProgressView::errorLineHasRoom_data()
{
    QTest::addColumn<bool>("finished");
    QTest::newRow("error while running: above the footer line") << false;
    QTest::newRow("finished with errors: above the bottom edge") << true;
}

void tst_ExportProgressView::errorLineHasRoom()
{
    QFETCH(bool, finished);
    // At least 10 px must separate the red text from the bar above and from whatever lies below
    // it.
    const int room = 10;
    ExportProgressView* view = makeShown(false, 5);
    view->showExportError();
    if (finished) {
        // Continue hides the error line; finishing afterwards brings it back with the count of
        // files not exported.
        QTest::mouseClick(child<QPushButton>(view, "btnContinue"), Qt::LeftButton);
        view->setProgress(100);
    }
    // QTRY_COMPARE waits until the height has settled: 256 while running, 200 once finished.
    QTRY_COMPARE(view->height(), finished ? 200 : 256);
    QLabel* error = errorLine(view);
    QVERIFY(error->isVisible());
    // The red text's line, vertically centred in the label's contents.
    const QRect contents = error->contentsRect();
    const int lineHeight = error->fontMetrics().height();
    // The text line is centred in the contents rect; for example contents 30 px high and a 17 px
    // line give an offset of (30 - 17) / 2 = 6, rounded down by the integer division.
    const int textTop = error->y() + contents.top() + (contents.height() - lineHeight) / 2;
    const int textBottom = textTop + lineHeight;
    // Below it: the footer line, or once finished the dialog's 1 px edge.
    const int below = finished ? view->height() - 1 : child<QWidget>(view, "splitLine")->y();
    QVERIFY2(below - textBottom >= room, qPrintable(QStringLiteral("%1 px").arg(below - textBottom)));
    // bottom() is the bar's last pixel row, so subtracting one more counts only the rows strictly
    // between the bar and the text.
    const int above = textTop - child<QWidget>(view, "progressBar")->geometry().bottom() - 1;
    QVERIFY2(above >= room, qPrintable(QStringLiteral("%1 px").arg(above)));
    // Without allowing first, close() would be refused and the dialog would stay open.
    view->setAllowClose(true);
    view->close();
}

void tst_ExportProgressView::progressBelowHundredChangesOnlyTheBar_data()
{
    QTest::addColumn<int>("progress");
    QTest::newRow("0") << 0;
    QTest::newRow("33") << 33;
    QTest::newRow("99") << 99;
}

void tst_ExportProgressView::progressBelowHundredChangesOnlyTheBar()
{
    QFETCH(int, progress);
    ExportProgressView* view = makeShown(true, 3);
    // The capture starts after construction, so only the message from this setProgress() call is
    // counted.
    LogCapture log;
    view->setProgress(progress);
    // Exactly one debug message carries the value, in this form and with a trailing newline.
    QCOMPARE(log.count(QStringLiteral("ExportProgressView::setProgress: progress=%1\n").arg(progress), QtDebugMsg), 1);
    QCOMPARE(child<QProgressBar>(view, "progressBar")->value(), progress);
    QCOMPARE(child<QLabel>(view, "statValue")->text(), QString::number(progress) + '%');
    QCOMPARE(child<QLabel>(view, "statText")->text(), QStringLiteral("正在导出3个项目"));
    QVERIFY(child<QPushButton>(view, "btnCancel")->isVisible());
    QVERIFY(child<QFrame>(view, "splitLine")->isVisible());
    QVERIFY(!child<QLabel>(view, "statFinish")->isVisible());
    QCOMPARE(child<QProgressBar>(view, "progressBar")->property("select").toBool(), false);
    // Below 100 nothing switches to the finished state, so the height stays at 256.
    QCOMPARE(view->height(), 256);
    delete view;
}

void tst_ExportProgressView::finishedSummary_data()
{
    QTest::addColumn<bool>("isItems");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("errors");
    QTest::addColumn<int>("leftOut"); // files not exported that no error reported
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("errorText");
    // With no errors and nothing left out, the error line stays hidden; an empty errorText stands
    // for that.
    QTest::newRow("three items") << true << 3 << 0 << 0 << QStringLiteral("已成功导出3个项目到 D:/out") << QString();
    // For files the summary subtracts failures: 5 files with 2 errors report 3 exported.
    QTest::newRow("five recordings, two failed") << false << 5 << 2 << 0 << QStringLiteral("已成功导出3个文件到 D:/out")
                                                 << QStringLiteral("存在2个异常文件未导出");
    // For items the count is reported unchanged, even when files failed.
    QTest::newRow("five items, two failed: not reduced")
        << true << 5 << 2 << 0 << QStringLiteral("已成功导出5个项目到 D:/out")
        << QStringLiteral("存在2个异常文件未导出");
    // 1 file with 1 failure reports 0 files exported in the same success sentence.
    QTest::newRow("one recording, failed") << false << 1 << 1 << 0 << QStringLiteral("已成功导出0个文件到 D:/out")
                                           << QStringLiteral("存在1个异常文件未导出");
    QTest::newRow("two items, one file left out") << true << 2 << 0 << 1 << QStringLiteral("已成功导出2个项目到 D:/out")
                                                  << QStringLiteral("存在1个异常文件未导出");
    // The error line adds both sources: 1 error plus 2 files left out gives 3.
    QTest::newRow("two items, two files left out, one failed")
        << true << 2 << 1 << 2 << QStringLiteral("已成功导出2个项目到 D:/out")
        << QStringLiteral("存在3个异常文件未导出");
}

void tst_ExportProgressView::finishedSummary()
{
    QFETCH(bool, isItems);
    QFETCH(int, count);
    QFETCH(int, errors);
    QFETCH(int, leftOut);
    QFETCH(QString, summary);
    QFETCH(QString, errorText);
    ExportProgressView* view = makeShown(isItems, count);
    // Counted for the end; nothing is shown while the run goes on.
    view->addAbnormalFiles(leftOut);
    QVERIFY(!errorLine(view)->isVisible());
    QVERIFY(!child<QPushButton>(view, "btnContinue")->isVisible());
    QSignalSpy continued(view, &ExportProgressView::continueExport);
    for (int i = 0; i < errors; ++i) {
        // Each error is continued before the next one; every click on Continue emits
        // continueExport() once.
        view->showExportError();
        QTest::mouseClick(child<QPushButton>(view, "btnContinue"), Qt::LeftButton);
    }
    QCOMPARE(continued.count(), errors);
    // 100 is what switches the dialog to its finished state.
    view->setProgress(100);

    QCOMPARE(child<QLabel>(view, "statText")->text(), summary);
    QCOMPARE(child<QLabel>(view, "statValue")->text(), QStringLiteral("100%"));
    QCOMPARE(child<QProgressBar>(view, "progressBar")->value(), 100);
    QCOMPARE(child<QProgressBar>(view, "progressBar")->property("select").toBool(), true);
    QVERIFY(child<QLabel>(view, "statFinish")->isVisible());
    QVERIFY(!child<QFrame>(view, "splitLine")->isVisible());
    QVERIFY(!child<QPushButton>(view, "btnCancel")->isVisible());
    QVERIFY(!child<QPushButton>(view, "btnContinue")->isVisible());
    QVERIFY(child<QPushButton>(view, "closeBtn")->isVisible());
    QCOMPARE(view->minimumHeight(), 200);
    QCOMPARE(view->maximumHeight(), 200);
    QTRY_COMPARE(view->height(), 200);
    QLabel* error = errorLine(view);
    QCOMPARE(error->isVisible(), !errorText.isEmpty());
    if (!errorText.isEmpty()) {
        QCOMPARE(error->text(), errorText);
        QCOMPARE(error->styleSheet(), QStringLiteral("color:red"));
        // The summary and the error line fit into the finished height.
        QVERIFY(error->geometry().bottom() < view->height());
    }
    delete view;
}

void tst_ExportProgressView::errorAndContinue()
{
    ExportProgressView* view = makeShown(false, 5);
    auto* cont = child<QPushButton>(view, "btnContinue");
    QLabel* error = errorLine(view);

    view->showExportError();
    QVERIFY(cont->isVisible());
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), QStringLiteral("导出发生异常!"));
    QCOMPARE(error->styleSheet(), QStringLiteral("color:red"));

    // Both are hidden before the signal goes out.
    bool hiddenWhenEmitted = false;
    // The lambda runs during the emission itself, so it sees the widgets exactly as they were when
    // the signal went out.
    connect(view, &ExportProgressView::continueExport, view,
            [&]() { hiddenWhenEmitted = !cont->isVisible() && !error->isVisible(); });
    QSignalSpy continued(view, &ExportProgressView::continueExport);
    QSignalSpy cancelled(view, &ExportProgressView::cancelExport);
    QTest::mouseClick(cont, Qt::LeftButton);
    QCOMPARE(continued.count(), 1);
    QVERIFY(hiddenWhenEmitted);
    QCOMPARE(cancelled.count(), 0);

    // A second error shows both again and is counted.
    view->showExportError();
    QVERIFY(cont->isVisible());
    QVERIFY(error->isVisible());
    // Two errors on 5 files: 3 files are reported exported and 2 are counted as not exported.
    view->setProgress(100);
    QCOMPARE(error->text(), QStringLiteral("存在2个异常文件未导出"));
    QCOMPARE(child<QLabel>(view, "statText")->text(), QStringLiteral("已成功导出3个文件到 D:/out"));
    delete view;
}

void tst_ExportProgressView::cancelButtonsOnlyAsk_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("finished");
    QTest::newRow("cancel while running") << QStringLiteral("btnCancel") << false;
    QTest::newRow("close while running") << QStringLiteral("closeBtn") << false;
    QTest::newRow("close when finished") << QStringLiteral("closeBtn") << true;
}

void tst_ExportProgressView::cancelButtonsOnlyAsk()
{
    QFETCH(QString, button);
    QFETCH(bool, finished);
    ExportProgressView* view = makeShown(true, 3);
    // Finishing must not change what the buttons do: they still only ask.
    if (finished)
        view->setProgress(100);
    QSignalSpy cancelled(view, &ExportProgressView::cancelExport);
    QSignalSpy continued(view, &ExportProgressView::continueExport);
    QTest::mouseClick(view->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(continued.count(), 0);
    QVERIFY(view->isVisible()); // the export run decides
    delete view;
}

void tst_ExportProgressView::closeIsRefusedUntilAllowed()
{
    ExportProgressView* view = makeShown(true, 3);
    QPointer<ExportProgressView> guard = view;
    QSignalSpy cancelled(view, &ExportProgressView::cancelExport);
    // A refused close() returns false, yet the attempt itself is reported as a cancel request.
    QVERIFY(!view->close());
    QCOMPARE(cancelled.count(), 1);
    QVERIFY(view->isVisible());

    view->setAllowClose(true);
    QVERIFY(view->close());
    // Once closing is allowed, close() emits nothing more.
    QCOMPARE(cancelled.count(), 1);
    QTRY_VERIFY(guard.isNull());
}

void tst_ExportProgressView::receiverMayAllowTheCloseItWasAskedFor()
{
    // After the export has ended, the run answers a close request by allowing
    // and closing; that must close the dialog also when the request came from
    // the window system, not only from the close button.
    ExportProgressView* view = makeShown(true, 3);
    QPointer<ExportProgressView> guard = view;
    view->setProgress(100);
    connect(view, &ExportProgressView::cancelExport, view, [view]() {
        view->setAllowClose(true);
        view->close();
    });
    // The receiver allows and closes from inside the cancelExport() that this refused close emits;
    // the outer close() must then return true as well.
    QVERIFY(view->close());
    QTRY_VERIFY(guard.isNull());
}

void tst_ExportProgressView::escapeAsksLikeTheCloseButton()
{
    ExportProgressView* view = makeShown(true, 3);
    QSignalSpy cancelled(view, &ExportProgressView::cancelExport);
    QSignalSpy rejected(view, &QDialog::rejected);
    // Escape becomes a cancel request instead of QDialog's reject, so rejected() never fires.
    QTest::keyClick(view, Qt::Key_Escape);
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(rejected.count(), 0);
    QVERIFY(view->isVisible()); // a running export never disappears

    // After finishing, Escape still asks and still does not close.
    view->setProgress(100);
    QTest::keyClick(view, Qt::Key_Escape);
    QCOMPARE(cancelled.count(), 2);
    QVERIFY(view->isVisible());
    delete view;
}

void tst_ExportProgressView::missingStyleSheet()
{
    QTemporaryDir empty;
    // An empty temporary directory has no resource folder, so the style sheet file cannot be read.
    setAppDirPathOverride(empty.path());
    LogCapture log;
    {
        ExportProgressView view(true, 1, 1, QStringLiteral("D:/out"), nullptr);
        QVERIFY(view.styleSheet().isEmpty());
    }
    setAppDirPathOverride(qEnvironmentVariable("APP_BIN_DIR"));
    QCOMPARE(log.countContaining(QStringLiteral("read qss")), 1);
    // Each dialog has its own style sheet file; exactly one message names this one.
    QCOMPARE(log.countContaining(QStringLiteral("/resource/lvqss/exportProgress.qss")), 1);
}

QTEST_MAIN(tst_ExportProgressView)
#include "tst_ExportProgressView.moc"
