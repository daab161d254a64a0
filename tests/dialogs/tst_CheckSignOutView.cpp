/*
 * Checks the log-out or exit question dialog: the texts chosen by its mode argument, its frameless
 * on-top dialog flags, which buttons emit sigSignOut, and the dimming overlay it lays over a
 * parent widget. Mode 0 asks about logging out; mode 1 and the other value tried, 7, ask about
 * exiting. The overlay tests follow its lifetime. It is created with the dialog when a parent is
 * given and sized once to that parent. It disappears once the dialog is closed and deleted, and
 * the dialog copes when the parent has deleted it first. The last test sends a LanguageChange
 * event and expects the mode's texts back, with one debug log line.
 */
#include "Views/CustomComponents/CheckSignOutView.h"
#include "common/LogCapture.h"
#include "common/WidgetFinders.h"
#include "platform/AppPaths.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

class tst_CheckSignOutView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void textsByMode_data();
    void textsByMode();
    void flagsAndNames();
    void okEmitsSignOutAndCloses();
    void closeAndCancelAnswerNothing_data();
    void closeAndCancelAnswerNothing();
    void escapeEmitsNothing();
    void overlayCoversParentUntilClosed();
    void escapeAlsoRemovesOverlay();
    void noParentNoOverlay();
    void overlayGoneBeforeDialog();
    void languageChangeSetsSameTexts();

private:
    static QLabel* questionLabel(CheckSignOutView* view);
};

void tst_CheckSignOutView::initTestCase()
{
    setAppDirPathOverride(qEnvironmentVariable("APP_BIN_DIR"));
}

void tst_CheckSignOutView::cleanupTestCase()
{
    setAppDirPathOverride(QString());
}

// The question label has no object name, so it is found through a shared helper that looks for an
// unnamed label.
QLabel* tst_CheckSignOutView::questionLabel(CheckSignOutView* view)
{
    return WidgetFinders::unnamedLabel(view);
}

void tst_CheckSignOutView::textsByMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("ok");
    QTest::newRow("log out") << 0 << QStringLiteral("确认退出登录吗？") << QStringLiteral("退出登录");
    QTest::newRow("exit") << 1 << QStringLiteral("确认退出吗？") << QStringLiteral("退出");
    // 7 is neither 0 nor 1, and this row shows that such a mode falls back to the exit wording.
    QTest::newRow("any other mode exits") << 7 << QStringLiteral("确认退出吗？") << QStringLiteral("退出");
}

void tst_CheckSignOutView::textsByMode()
{
    QFETCH(int, mode);
    QFETCH(QString, question);
    QFETCH(QString, ok);
    CheckSignOutView view(nullptr, mode);
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("exitTip"))->text(), QStringLiteral("退出提示"));
    QCOMPARE(view.findChild<QPushButton*>(QStringLiteral("btnCancel"))->text(), QStringLiteral("取消"));
    QCOMPARE(view.findChild<QPushButton*>(QStringLiteral("btnOK"))->text(), ok);
    QLabel* label = questionLabel(&view);
    QVERIFY(label);
    QCOMPARE(label->text(), question);
    QCOMPARE(label->alignment(), Qt::AlignCenter);
}

void tst_CheckSignOutView::flagsAndNames()
{
    CheckSignOutView view(nullptr, 0);
    const Qt::WindowFlags flags = view.windowFlags();
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    // Masking with WindowType_Mask separates the window type from the hint bits, so this demands a
    // plain Dialog type whatever hints are set.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(view.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(view.findChild<QPushButton*>(QStringLiteral("btnClose")));
    auto* frame = view.findChild<QFrame*>(QStringLiteral("bottonFrame"));
    QVERIFY(frame);
    // The painted background lies behind every other child.
    QCOMPARE(view.children().indexOf(frame) < view.children().indexOf(questionLabel(&view)), true);
    // This only checks that some sheet was applied, not what it contains.
    QVERIFY(!view.styleSheet().isEmpty());
}

void tst_CheckSignOutView::okEmitsSignOutAndCloses()
{
    CheckSignOutView view(nullptr, 0);
    QSignalSpy spy(&view, &CheckSignOutView::sigSignOut);
    view.show();
    // click() emits clicked directly, without mouse events, so only the button's wiring is tested
    // here.
    view.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    QCOMPARE(spy.count(), 1);
    QVERIFY(!view.isVisible());
}

void tst_CheckSignOutView::closeAndCancelAnswerNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("close") << QStringLiteral("btnClose");
    QTest::newRow("cancel") << QStringLiteral("btnCancel");
}

void tst_CheckSignOutView::closeAndCancelAnswerNothing()
{
    QFETCH(QString, button);
    CheckSignOutView view(nullptr, 1);
    QSignalSpy spy(&view, &CheckSignOutView::sigSignOut);
    view.show();
    view.findChild<QPushButton*>(button)->click();
    QCOMPARE(spy.count(), 0);
    QVERIFY(!view.isVisible());
}

void tst_CheckSignOutView::escapeEmitsNothing()
{
    CheckSignOutView view(nullptr, 0);
    QSignalSpy spy(&view, &CheckSignOutView::sigSignOut);
    // Escape goes through QDialog's reject path, which shows up on rejected while sigSignOut stays
    // silent.
    QSignalSpy rejected(&view, &QDialog::rejected);
    view.show();
    QTest::keyClick(&view, Qt::Key_Escape);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!view.isVisible());
}

void tst_CheckSignOutView::overlayCoversParentUntilClosed()
{
    QWidget parent;
    parent.resize(640, 480);
    parent.show();
    // Counted before the dialog exists, so the final comparison shows that the overlay left no
    // child behind.
    const int childrenBefore = parent.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size();

    auto* view = new CheckSignOutView(&parent, 0);
    view->setAttribute(Qt::WA_DeleteOnClose);
    // Held in a QPointer because the overlay is destroyed separately from the dialog, and a raw
    // pointer would be left dangling.
    QPointer<QWidget> overlay = view->overlay();
    QVERIFY(overlay);
    QCOMPARE(overlay->parentWidget(), &parent);
    // The overlay copies the parent's size at construction: 640 by 480 at the origin.
    QCOMPARE(overlay->geometry(), QRect(0, 0, 640, 480));
    QCOMPARE(overlay->styleSheet(), QStringLiteral("background-color: rgba(0, 0, 0, 0.3);"));
    QVERIFY(overlay->isVisible());
    // It does not follow later resizes of the parent.
    parent.resize(800, 600);
    QCOMPARE(overlay->geometry(), QRect(0, 0, 640, 480));

    view->show();
    QPointer<CheckSignOutView> guard = view;
    view->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    // Cancel closes the dialog and WA_DeleteOnClose then deletes it; the overlay must disappear
    // after that as well.
    QTRY_VERIFY(guard.isNull());
    QTRY_VERIFY(overlay.isNull());
    QCOMPARE(parent.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), childrenBefore);
}

void tst_CheckSignOutView::escapeAlsoRemovesOverlay()
{
    // Callers mark the dialog deleted on close; the rejected dialog goes too,
    // so the parent is not left dimmed and unusable.
    QWidget parent;
    parent.resize(640, 480);
    parent.show();
    auto* view = new CheckSignOutView(&parent, 1);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowModality(Qt::ApplicationModal);
    QPointer<QWidget> overlay = view->overlay();
    QPointer<CheckSignOutView> guard = view;
    view->show();
    // Escape closes the dialog through reject rather than through a button, and with
    // WA_DeleteOnClose that close must still delete both the dialog and its overlay.
    QTest::keyClick(view, Qt::Key_Escape);
    QTRY_VERIFY(guard.isNull());
    QTRY_VERIFY(overlay.isNull());
}

void tst_CheckSignOutView::noParentNoOverlay()
{
    auto* view = new CheckSignOutView(nullptr, 1);
    QVERIFY(!view->overlay());
    // Without a parent, overlay() is null, and destruction has no overlay to remove.
    delete view; // must touch no overlay
}

void tst_CheckSignOutView::overlayGoneBeforeDialog()
{
    // The parent deletes the overlay first; the dialog must not touch it again.
    QWidget parent;
    parent.resize(300, 200);
    auto* view = new CheckSignOutView(&parent, 0);
    // The overlay is a child of parent, so deleting it directly mirrors the parent destroying it
    // first; overlay() must then report null rather than the freed address.
    delete view->overlay();
    QVERIFY(!view->overlay());
    delete view;
}

void tst_CheckSignOutView::languageChangeSetsSameTexts()
{
    CheckSignOutView view(nullptr, 0);
    auto* ok = view.findChild<QPushButton*>(QStringLiteral("btnOK"));
    auto* title = view.findChild<QLabel*>(QStringLiteral("exitTip"));
    // The texts are overwritten first, so the comparisons below prove the event restored them
    // rather than finding them untouched.
    ok->setText(QStringLiteral("x"));
    title->setText(QStringLiteral("y"));
    questionLabel(&view)->setText(QStringLiteral("z"));
    // LogCapture starts recording here, so only messages caused by the language change are
    // counted.
    LogCapture log;
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&view, &change);
    QCOMPARE(ok->text(), QStringLiteral("退出登录"));
    QCOMPARE(title->text(), QStringLiteral("退出提示"));
    QCOMPARE(questionLabel(&view)->text(), QStringLiteral("确认退出登录吗？"));
    // Exactly one debug line names refreshAllText, so the event triggers a single refresh.
    QCOMPARE(log.count(QStringLiteral("CheckSignOutView::refreshAllText"), QtDebugMsg), 1);
}

QTEST_MAIN(tst_CheckSignOutView)
#include "tst_CheckSignOutView.moc"
