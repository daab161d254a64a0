/*
 * Qt Test checks of the person-centre dialog. The tests cover its account line, which is filled
 * from the web-API model's access id when the dialog is built and again from later UI update
 * events. They also cover its read-only but selectable edit, its window flags and style, and the
 * dimming overlay it gets over a parent window, which goes away on close. initTestCase must run
 * first: it points the app folder at APP_BIN_DIR and registers GetWebUserInfoCtl under the
 * user-info command name. Each test builds its own dialog, so only the model's access id carries
 * over from one test to the next.
 */
#include "Controllers/GetWebUserInfoCtl.h"
#include "ModalOverWindow.h"
#include "Models/WebApiModel.h"
#include "Views/PersonCenterView.h"
#include "framework/GitlFrontController.h"
#include "framework/GitlUpdateUIEvt.h"
#include "platform/AppPaths.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class tst_PersonCenterView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void accountLines_data();
    void accountLines();
    void readOnlyButSelectable();
    void flagsAndFrame();
    void closingRemovesOverlay();
    void noParentNoOverlay();

private:
    // Writes the access id while holding the model's recursive lock, so the dialog constructed
    // next reads exactly this value.
    static void setAccount(const QString& id)
    {
        WebApiModel* model = WebApiModel::getInstance();
        std::lock_guard<std::recursive_mutex> guard(model->lock);
        model->accessId = id;
    }
};

void tst_PersonCenterView::initTestCase()
{
    // The app folder comes from the environment so that files the views load at run time are found
    // beside the built program.
    setAppDirPathOverride(qEnvironmentVariable("APP_BIN_DIR"));
    // A failure here fails initTestCase, and Qt Test then runs none of the tests, since none can
    // work without the command.
    QVERIFY(GitlFrontController::getInstance()->registerCommand("command_person_center_get_user",
                                                                &GetWebUserInfoCtl::staticMetaObject));
}

void tst_PersonCenterView::accountLines_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    // The rows show how the stored id becomes the number after the label: digits are read as an
    // integer, so "0042" shows 42.
    QTest::newRow("known account") << "1234567" << QStringLiteral("用户账号：1234567");
    QTest::newRow("leading zeros") << "0042" << QStringLiteral("用户账号：42");
    // Anything that does not parse as a number, like the empty id before log-in, shows 0 instead
    // of the raw text.
    QTest::newRow("not a number") << "abc" << QStringLiteral("用户账号：0");
    QTest::newRow("before log-in") << "" << QStringLiteral("用户账号：0");
}

void tst_PersonCenterView::accountLines()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    setAccount(stored);
    // The dialog has no parent, so no overlay is made and this test needs no window.
    PersonCenterView dialog(nullptr);
    QCOMPARE(dialog.findChild<QLineEdit*>("edtUserIdInfo")->text(), shown);
    // The nickname is fixed text, while the picture label and the close button carry no text at
    // all.
    QCOMPARE(dialog.findChild<QLabel*>("labNickName")->text(), QStringLiteral("Hi，青禾"));
    QCOMPARE(dialog.findChild<QLabel*>("labPersonPic")->text(), QString());
    QCOMPARE(dialog.findChild<QPushButton*>("btnClose")->text(), QString());

    // A later answer sets the texts again.
    GitlUpdateUIEvt later;
    // The event reaches the live dialog and replaces its line, so the text follows the latest
    // answer and not only what the constructor read.
    later.setParameter("view_person_center_user", QString());
    later.setParameter("param_access_id", QString("99"));
    later.dispatch();
    QCOMPARE(dialog.findChild<QLineEdit*>("edtUserIdInfo")->text(), QStringLiteral("用户账号：99"));
}

void tst_PersonCenterView::readOnlyButSelectable()
{
    setAccount("1234567");
    PersonCenterView dialog(nullptr);
    // The dialog is shown and exposed so that focus and key events reach the edit.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* edit = dialog.findChild<QLineEdit*>("edtUserIdInfo");
    QVERIFY(edit->isReadOnly());
    // Only the horizontal alignment bits are compared; the vertical alignment is left free.
    QCOMPARE(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    edit->setFocus();
    // Typing and backspace both leave the text unchanged: read-only blocks insertion as well as
    // deletion.
    QTest::keyClicks(edit, "555");
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("用户账号：1234567"));
    // Ctrl+A still selects the whole line, so the account number stays copyable.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(edit->selectedText(), QStringLiteral("用户账号：1234567"));
}

void tst_PersonCenterView::flagsAndFrame()
{
    PersonCenterView dialog(nullptr);
    // The exact flag combination is compared as an int, so adding or dropping any flag fails the
    // test.
    QCOMPARE(int(dialog.windowFlags()), 0xC803);
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    // Only checks that a style sheet is set; its content is not compared.
    QVERIFY(!dialog.styleSheet().isEmpty());
    auto* frame = dialog.findChild<QFrame*>("bottonFrame");
    QVERIFY(frame);
    // The frame must be the dialog's first child, which puts it lowest in the stacking order of
    // its siblings.
    QCOMPARE(dialog.children().indexOf(frame), 0);
}

void tst_PersonCenterView::closingRemovesOverlay()
{
    QWidget window;
    // The helper builds the dialog over the window together with an overlay; the window itself is
    // never shown.
    auto* dialog = showModalOverWindow<PersonCenterView>(window);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The QPointer turns null once the overlay is deleted, which is how its removal is detected.
    QPointer<QWidget> overlay(dialog->overlay());
    QVERIFY(overlay);
    // Both the overlay's geometry and its translucent black fill are compared exactly.
    QCOMPARE(overlay->geometry(), QRect(0, 0, 1080, 820));
    QCOMPARE(overlay->styleSheet(), QStringLiteral("background-color: rgba(0, 0, 0, 0.3);"));
    QPointer<PersonCenterView> alive(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
    // Deletion may only happen once the event loop runs; QTRY keeps the loop spinning until both
    // the dialog and the overlay are gone.
    QTRY_VERIFY(alive.isNull());
    QTRY_VERIFY(overlay.isNull());
}

void tst_PersonCenterView::noParentNoOverlay()
{
    // With no parent there is nothing to cover, so overlay() is null; nothing owns the dialog, so
    // it is deleted by hand.
    auto* dialog = new PersonCenterView(nullptr);
    QVERIFY(!dialog->overlay());
    delete dialog;
}

QTEST_MAIN(tst_PersonCenterView)
#include "tst_PersonCenterView.moc"
