/*
 * Checks the dialog that asks whether to stop an export after some items are done: its texts, the
 * red remaining count and its layout, and how okSign() and cancelSign() answer the buttons, a
 * window close and Escape. Tests build the dialog with the two counts, spy on both signals and
 * click through QTest. Heap dialogs come from makeShown() with delete-on-close, so a test that
 * sees the dialog close waits on a QPointer for the deferred deletion, and a test that leaves it
 * open deletes it itself. For the whole run the application directory points at the built program
 * so the style sheet can be found.
 */
#include "Views/ExportCancelPopView.h"
#include "common/LogCapture.h"
#include "common/WidgetFinders.h"
#include "platform/AppPaths.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

using namespace WidgetFinders;

class tst_ExportCancelPopView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void texts_data();
    void texts();
    void layout();
    void okAnswersOnceAlsoWhenClosed();
    void notCancellingButtonsWithAClosingReceiver_data();
    void notCancellingButtonsWithAClosingReceiver();
    void buttonsDoNotCloseByThemselves_data();
    void buttonsDoNotCloseByThemselves();
    void closeBeforeOkAnswersNo();
    void escapeDoesNothing();
    void missingStyleSheet();

private:
    static ExportCancelPopView* makeShown();
};

void tst_ExportCancelPopView::initTestCase()
{
    // The dialog loads its style sheet relative to the application directory; missingStyleSheet()
    // changes it and then restores this same value.
    setAppDirPathOverride(qEnvironmentVariable("APP_BIN_DIR"));
}

void tst_ExportCancelPopView::cleanupTestCase()
{
    // An empty path clears the override, so later code sees the real application directory.
    setAppDirPathOverride(QString());
}

ExportCancelPopView* tst_ExportCancelPopView::makeShown()
{
    // The counts are fixed at 4 and 6 because the signal tests do not depend on the text.
    auto* view = new ExportCancelPopView(4, 6, nullptr);
    // Shown the way callers show it: a close deletes it later from the event loop, which is why
    // closing tests wait with QTRY_VERIFY on a QPointer.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowModality(Qt::ApplicationModal);
    view->show();
    return view;
}

void tst_ExportCancelPopView::texts_data()
{
    QTest::addColumn<int>("exported");
    QTest::addColumn<int>("remaining");
    QTest::addColumn<QString>("plain");
    // The plain column is what the user reads once the rich-text font tags are dropped.
    QTest::newRow("four done, six left") << 4 << 6 << QStringLiteral("已导出4个项目，剩余6个项目未导出，确认取消吗？");
    QTest::newRow("none done") << 0 << 12 << QStringLiteral("已导出0个项目，剩余12个项目未导出，确认取消吗？");
    // 1234 appears with all four digits, so the counts are inserted with no field width or
    // padding.
    QTest::newRow("no field width") << 1234 << 0 << QStringLiteral("已导出1234个项目，剩余0个项目未导出，确认取消吗？");
}

void tst_ExportCancelPopView::texts()
{
    QFETCH(int, exported);
    QFETCH(int, remaining);
    QFETCH(QString, plain);
    ExportCancelPopView view(exported, remaining, nullptr);
    QVERIFY(qobject_cast<DragableDialog*>(&view));
    // All three export dialogs are checked against this same flag value.
    QCOMPARE(int(view.windowFlags()), 0xC803);
    QVERIFY(!view.styleSheet().isEmpty());
    QCOMPARE(child<QLabel>(&view, "title")->text(), QStringLiteral("取消导出"));
    QCOMPARE(child<QPushButton>(&view, "btnCancel")->text(), QStringLiteral("取消"));
    QCOMPARE(child<QPushButton>(&view, "btnOk")->text(), QStringLiteral("确认"));
    QVERIFY(child<QPushButton>(&view, "logo")->text().isEmpty());
    QVERIFY(child<QPushButton>(&view, "closeBtn")->text().isEmpty());
    QVERIFY(child<QFrame>(&view, "headerBGColorFrame"));

    auto* tips = child<QLabel>(&view, "tips");
    // The label text is compared as raw HTML: the remaining count sits alone in a red font tag
    // between two dark-grey runs.
    QCOMPARE(tips->text(), QStringLiteral("<font color = #333333>已导出%1个项目，剩余</font><font color = red>%2</font>"
                                          "<font color = #333333>个项目未导出，确认取消吗？</font>")
                               .arg(exported)
                               .arg(remaining));
    QCOMPARE(tips->textFormat(), Qt::RichText);
    QVERIFY(tips->alignment() & Qt::AlignHCenter);
    // What the user reads, and the remaining count in red.
    QTextDocument doc;
    doc.setHtml(tips->text());
    QCOMPARE(doc.toPlainText(), plain);
    const QString red = QString::number(remaining);
    // Searches for the word before the count followed by the count itself; for remaining 6 the
    // match ends just after the "6".
    QTextCursor found = doc.find(QStringLiteral("剩余") + red);
    QVERIFY(!found.isNull());
    QTextCursor number(&doc);
    // A cursor's char format is the format of the character before its position, so a cursor at
    // the match end reads the colour of the count's last digit.
    number.setPosition(found.selectionEnd());
    QCOMPARE(number.charFormat().foreground().color(), QColor(Qt::red));
}

void tst_ExportCancelPopView::layout()
{
    ExportCancelPopView view(4, 6, nullptr);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* tips = child<QLabel>(&view, "tips");
    auto* cancel = child<QPushButton>(&view, "btnCancel");
    auto* ok = child<QPushButton>(&view, "btnOk");
    // Each check compares one widget's bottom or right edge with the next widget's top or left, so
    // any overlap fails.
    QVERIFY(child<QFrame>(&view, "headerBGColorFrame")->geometry().bottom() < tips->y());
    QVERIFY(tips->geometry().bottom() < cancel->y());
    QVERIFY(cancel->geometry().right() < ok->x());
    QVERIFY(ok->geometry().right() < view.width());
    QVERIFY(ok->geometry().bottom() < view.height());
    // A size hint wider than the label would mean the rich text is cut off.
    QVERIFY(tips->sizeHint().width() <= tips->width()); // not clipped
}

void tst_ExportCancelPopView::okAnswersOnceAlsoWhenClosed()
{
    ExportCancelPopView* view = makeShown();
    QPointer<ExportCancelPopView> guard = view;
    QSignalSpy ok(view, &ExportCancelPopView::okSign);
    QSignalSpy no(view, &ExportCancelPopView::cancelSign);
    // A receiver that closes on okSign() triggers a close; that close must not add a cancelSign().
    connect(view, &ExportCancelPopView::okSign, view, &QWidget::close); // as the export run does
    QTest::mouseClick(child<QPushButton>(view, "btnOk"), Qt::LeftButton);
    QCOMPARE(ok.count(), 1);
    QCOMPARE(no.count(), 0);
    QTRY_VERIFY(guard.isNull());
}

void tst_ExportCancelPopView::notCancellingButtonsWithAClosingReceiver_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("cancel") << QStringLiteral("btnCancel");
    QTest::newRow("close") << QStringLiteral("closeBtn");
}

void tst_ExportCancelPopView::notCancellingButtonsWithAClosingReceiver()
{
    // The receiver closes the question on cancelSign(); the close answers
    // again, so it hears cancelSign() twice and never okSign().
    QFETCH(QString, button);
    ExportCancelPopView* view = makeShown();
    QPointer<ExportCancelPopView> guard = view;
    QSignalSpy ok(view, &ExportCancelPopView::okSign);
    QSignalSpy no(view, &ExportCancelPopView::cancelSign);
    connect(view, &ExportCancelPopView::cancelSign, view, &QWidget::close);
    QTest::mouseClick(view->findChild<QPushButton*>(button), Qt::LeftButton);
    // One cancelSign() comes from the button and one from the close its receiver triggers.
    QCOMPARE(no.count(), 2);
    QCOMPARE(ok.count(), 0);
    QTRY_VERIFY(guard.isNull());
}

void tst_ExportCancelPopView::buttonsDoNotCloseByThemselves_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("okCount");
    QTest::addColumn<int>("noCount");
    QTest::newRow("ok") << QStringLiteral("btnOk") << 1 << 0;
    QTest::newRow("cancel") << QStringLiteral("btnCancel") << 0 << 1;
    QTest::newRow("close") << QStringLiteral("closeBtn") << 0 << 1;
}

void tst_ExportCancelPopView::buttonsDoNotCloseByThemselves()
{
    QFETCH(QString, button);
    QFETCH(int, okCount);
    QFETCH(int, noCount);
    ExportCancelPopView* view = makeShown();
    QSignalSpy ok(view, &ExportCancelPopView::okSign);
    QSignalSpy no(view, &ExportCancelPopView::cancelSign);
    QTest::mouseClick(view->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(ok.count(), okCount);
    QCOMPARE(no.count(), noCount);
    // No button closes the dialog by itself; closing is left to whoever receives the signal.
    QVERIFY(view->isVisible());
    delete view;
}

void tst_ExportCancelPopView::closeBeforeOkAnswersNo()
{
    ExportCancelPopView* view = makeShown();
    QPointer<ExportCancelPopView> guard = view;
    QSignalSpy ok(view, &ExportCancelPopView::okSign);
    QSignalSpy no(view, &ExportCancelPopView::cancelSign);
    // A close with no earlier answer counts as cancelling, so cancelSign() fires once and close()
    // still succeeds.
    QVERIFY(view->close());
    QCOMPARE(no.count(), 1);
    QCOMPARE(ok.count(), 0);
    QTRY_VERIFY(guard.isNull());
}

void tst_ExportCancelPopView::escapeDoesNothing()
{
    ExportCancelPopView* view = makeShown();
    QSignalSpy ok(view, &ExportCancelPopView::okSign);
    QSignalSpy no(view, &ExportCancelPopView::cancelSign);
    QSignalSpy rejected(view, &QDialog::rejected);
    QTest::keyClick(view, Qt::Key_Escape);
    // Shift+Escape is tried too; neither reaches QDialog's reject handling, so rejected() stays
    // silent and the dialog stays open.
    QTest::keyClick(view, Qt::Key_Escape, Qt::ShiftModifier);
    QCOMPARE(ok.count(), 0);
    QCOMPARE(no.count(), 0);
    QCOMPARE(rejected.count(), 0);
    QVERIFY(view->isVisible());
    delete view;
}

void tst_ExportCancelPopView::missingStyleSheet()
{
    // A fresh empty directory has no resource folder, so the style sheet file cannot be read.
    QTemporaryDir empty;
    setAppDirPathOverride(empty.path());
    LogCapture log;
    {
        // Scoped so the dialog is destroyed before the override is restored.
        ExportCancelPopView view(1, 2, nullptr);
        QVERIFY(view.styleSheet().isEmpty());
    }
    setAppDirPathOverride(qEnvironmentVariable("APP_BIN_DIR"));
    // Exactly one log message reports the failed read, and exactly one names the style sheet's
    // path under the application directory.
    QCOMPARE(log.countContaining(QStringLiteral("read qss")), 1);
    QCOMPARE(log.countContaining(QStringLiteral("/resource/lvqss/ExportCancelPop.qss")), 1);
}

QTEST_MAIN(tst_ExportCancelPopView)
#include "tst_ExportCancelPopView.moc"
