/*
 * Checks the replace-file question dialog from outside: its exact window flags, its height pinned
 * at 210 pixels, the object names and Chinese texts of its children, and the answer each button
 * reports through the confirm signal. Each test builds its own parentless dialog, so nothing
 * carries over between rows. initTestCase points the application folder at APP_BIN_DIR before any
 * dialog is built, and cleanupTestCase clears it again.
 */
#include "Views/CustomComponents/CancelConfirmView.h"
#include "platform/AppPaths.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

class tst_CancelConfirmView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void textsNamesAndFlags();
    void buttonsAnswer_data();
    void buttonsAnswer();
    void escapeEmitsNothing();
};

void tst_CancelConfirmView::initTestCase()
{
    setAppDirPathOverride(qEnvironmentVariable("APP_BIN_DIR"));
}

void tst_CancelConfirmView::cleanupTestCase()
{
    setAppDirPathOverride(QString());
}

void tst_CancelConfirmView::textsNamesAndFlags()
{
    CancelConfirmView view(nullptr);
    // The flags are compared as one integer, so adding or dropping any single flag fails this
    // check.
    QCOMPARE(int(view.windowFlags()), 0xC803);
    QCOMPARE(view.minimumHeight(), 210);
    QCOMPARE(view.maximumHeight(), 210);
    QVERIFY(view.findChild<QFrame*>(QStringLiteral("headerBGColorFrame")));
    QVERIFY(view.findChild<QPushButton*>(QStringLiteral("logo")));
    QVERIFY(view.findChild<QPushButton*>(QStringLiteral("tipLogo")));
    QVERIFY(view.findChild<QPushButton*>(QStringLiteral("closeBtn")));
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("系统提示"));
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("tipText"))->text(),
             QStringLiteral("该目录已存在重名文件，是否替换已重名的文件"));
    QCOMPARE(view.findChild<QPushButton*>(QStringLiteral("btnCancel"))->text(), QStringLiteral("取消替换"));
    QCOMPARE(view.findChild<QPushButton*>(QStringLiteral("btnConfirm"))->text(), QStringLiteral("确认替换"));
    // Showing the dialog must not change its height, since the minimum and maximum both pin it at
    // 210.
    view.show();
    QCOMPARE(view.height(), 210);
}

void tst_CancelConfirmView::buttonsAnswer_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("answer");
    QTest::newRow("close button equals cancel") << QStringLiteral("closeBtn") << false;
    QTest::newRow("cancel") << QStringLiteral("btnCancel") << false;
    QTest::newRow("confirm") << QStringLiteral("btnConfirm") << true;
}

void tst_CancelConfirmView::buttonsAnswer()
{
    QFETCH(QString, button);
    QFETCH(bool, answer);
    // Allocated on the heap because WA_DeleteOnClose deletes the dialog itself, and a stack object
    // would then be freed twice.
    auto* view = new CancelConfirmView(nullptr);
    view->setAttribute(Qt::WA_DeleteOnClose);
    // A QPointer becomes null when the dialog is destroyed, which is how the deletion after the
    // click is observed.
    QPointer<CancelConfirmView> guard = view;
    QSignalSpy spy(view, &CancelConfirmView::confirm);
    view->show();
    // The close button counts as a cancel: like btnCancel it emits confirm(false), as the data
    // rows state.
    QTest::mouseClick(view->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), answer);
    // QTRY_VERIFY keeps the event loop running up to its timeout, so the deferred delete gets
    // processed.
    QTRY_VERIFY(guard.isNull()); // closed and, as callers ask, deleted
}

void tst_CancelConfirmView::escapeEmitsNothing()
{
    CancelConfirmView view(nullptr);
    QSignalSpy spy(&view, &CancelConfirmView::confirm);
    view.show();
    // Escape hides the dialog without giving an answer, so anything listening only to confirm
    // hears nothing.
    QTest::keyClick(&view, Qt::Key_Escape);
    QCOMPARE(spy.count(), 0);
    QVERIFY(!view.isVisible());
}

QTEST_MAIN(tst_CancelConfirmView)
#include "tst_CancelConfirmView.moc"
