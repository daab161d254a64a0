/*
 * Pins the box-layout structure of four dialogs to a compact text produced by
 * LayoutText::describe. Each data row carries a factory, so every row builds a fresh widget and
 * destroys it when the row ends. initTestCase points the app folder at APP_BIN_DIR and registers a
 * probe under the person-centre user command, so that command name is known when the person-centre
 * row builds its dialog.
 */
#include "CommandProbe.h"
#include "LayoutText.h"
#include "Views/PersonCenterView.h"
#include "Views/windowAboutVersion.h"
#include "Views/windowNewVersionFound.h"
#include "Views/windowNewVersionFoundDownload.h"
#include "platform/AppPaths.h"

#include <QBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

// The update, about and person-centre dialogs keep the layouts, margins,
// spacings and alignments their style sheets are written for.
class tst_UpdateDialogLayouts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void newVersionMainLayoutHasNoSpacing();
};

using DialogFactory = std::function<QWidget*()>;
// Declared as a metatype so that std::function can serve as a QTest data column; a widget is made
// only when its own row runs.
Q_DECLARE_METATYPE(DialogFactory)

void tst_UpdateDialogLayouts::initTestCase()
{
    setAppDirPathOverride(qEnvironmentVariable("APP_BIN_DIR"));
    // A false return fails initTestCase, and then no row runs.
    QVERIFY(CommandProbe::registerFor({"command_person_center_get_user"}));
}

void tst_UpdateDialogLayouts::layout_data()
{
    QTest::addColumn<DialogFactory>("make");
    QTest::addColumn<QString>("expected");

    // Expected strings are compared whole, so any change in item order, margin, spacing, stretch
    // or alignment fails the row.
    QTest::newRow("new version found")
        << DialogFactory([]() -> QWidget* { return new windowNewVersionFound(); })
        << QStringLiteral(
               "V(m0)[sp20 H(m0)[backGroundColorAssist1@1 sp10 titleAssistLabel sp5 newVersionLabel st "
               "closeBtn sp20] sp8 H(m0)[sp30 oldVersionLabel st] sp23 H(m0)[sp30 newVersionContextLabel st] "
               "sp17 H(m0)[st cancelButton sp30 downLoadButton sp30] st]");
    // The download dialog takes a version string in its constructor; its value does not enter the
    // expected layout text.
    QTest::newRow("download")
        << DialogFactory([]() -> QWidget* { return new windowNewVersionFoundDownload("1.0.0.9"); })
        << QStringLiteral("V(m0)[headerBGColorFrame@a0{H(m12)[logo st closeBtn]} sp16 H(m12)[titleAssistLabel@1] sp12 "
                          "H(m0)[sp12 downloadAssistLabel st downloadProgressLabel sp12] sp2 "
                          "H(m0)[downloadProgressBar@84] sp2 H(m0)[st cancelButton sp6 installButton sp12] sp12]");
    QTest::newRow("about") << DialogFactory([]() -> QWidget* {
        return new windowAboutVersion(nullptr);
    }) << QStringLiteral("V(m0)[headerBGColorFrame@a0{V(m8)[closeBtn@2 logo@84 sp8]} currentVersion@84]");
    // The person-centre dialog is built without a parent, so it gets no overlay that could change
    // its layout.
    QTest::newRow("person centre") << DialogFactory([]() -> QWidget* {
        return new PersonCenterView(nullptr);
    }) << QStringLiteral("V(m8)[btnClose@2 sp36 labPersonPic@84 sp30 labNickName@84 sp12 edtUserIdInfo@84 st]");
}

void tst_UpdateDialogLayouts::layout()
{
    QFETCH(DialogFactory, make);
    QFETCH(QString, expected);
    // The unique_ptr deletes the parentless dialog when the row ends, even when QCOMPARE returns
    // early on a mismatch.
    std::unique_ptr<QWidget> dialog(make());
    QCOMPARE(LayoutText::describe(dialog->layout()), expected);
}

void tst_UpdateDialogLayouts::newVersionMainLayoutHasNoSpacing()
{
    windowNewVersionFound dialog;
    // Checked on its own: with zero spacing, the only gaps in the main layout are the explicit
    // spacer items in its text.
    QCOMPARE(dialog.layout()->spacing(), 0);
}

QTEST_MAIN(tst_UpdateDialogLayouts)
#include "tst_UpdateDialogLayouts.moc"
