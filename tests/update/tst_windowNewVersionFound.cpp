/*
 * Qt Test cases for the dialog that offers a new version. They check its initial texts, flags and
 * style sheet, the HTML that setVersionInfo builds from the release notes, and what each way of
 * leaving the dialog does. initTestCase registers CommandProbe once for the update command, and
 * init empties its record before every case, so each case sees only the commands it caused itself.
 * Clicking update must send that command, then emit ShowDownloadPage, then close the dialog.
 * Cancel, the close button and Esc must only hide it.
 */
#include "CommandProbe.h"
#include "Views/windowNewVersionFound.h"
#include "common/WidgetFinders.h"
#include "platform/AppPaths.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace WidgetFinders;

class tst_windowNewVersionFound : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void textsAndFlags();
    void releaseNotes_data();
    void releaseNotes();
    void updateStartsDownloadAndCloses();
    void closingStartsNothing_data();
    void closingStartsNothing();
};

void tst_windowNewVersionFound::initTestCase()
{
    // Points the program's application directory at the build output named by APP_BIN_DIR, so that
    // code resolving paths from that directory uses the build output.
    setAppDirPathOverride(qEnvironmentVariable("APP_BIN_DIR"));
    // Fails the whole run if the probe cannot take the command. After this, each sending of the
    // command is listed in CommandProbe::sent().
    QVERIFY(CommandProbe::registerFor({"command_update_cms"}));
}

void tst_windowNewVersionFound::init()
{
    // The probe's list outlives each case, so it is emptied here. Otherwise one case's command
    // would show up in the next case's comparison.
    CommandProbe::sent().clear();
}

void tst_windowNewVersionFound::textsAndFlags()
{
    windowNewVersionFound dialog;
    QVERIFY(!dialog.parent());
    // The flags are compared as one raw integer, so adding or dropping any flag changes the value
    // and fails this check.
    QCOMPARE(int(dialog.windowFlags()), 0xC801);
    QCOMPARE(label(&dialog, "titleAssistLabel")->text(), QStringLiteral("发现新版本"));
    QCOMPARE(label(&dialog, "newVersionLabel")->text(), QStringLiteral("V0.0.00"));
    QCOMPARE(label(&dialog, "oldVersionLabel")->text(), QStringLiteral("已装 V1.0.0.3"));
    QCOMPARE(label(&dialog, "backGroundColorAssist1")->text(), QString());
    QCOMPARE(button(&dialog, "closeBtn")->text(), QString());
    QCOMPARE(button(&dialog, "cancelButton")->text(), QStringLiteral("取消"));
    QCOMPARE(button(&dialog, "downLoadButton")->text(), QStringLiteral("更新"));
    QLabel* notes = label(&dialog, "newVersionContextLabel");
    QVERIFY(notes->wordWrap());
    QCOMPARE(notes->margin(), 15);
    QVERIFY(!dialog.styleSheet().isEmpty());

    // Only the version string reaches newVersionLabel. The notes argument is checked separately in
    // releaseNotes.
    dialog.setVersionInfo("V1.0.0.9", "a");
    QCOMPARE(label(&dialog, "newVersionLabel")->text(), QStringLiteral("V1.0.0.9"));
}

void tst_windowNewVersionFound::releaseNotes_data()
{
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("html");
    // Every expected label text is this fixed prefix, then the notes, then the closing paragraph
    // tag. Empty notes therefore give just the prefix and the tag.
    const QString head = QStringLiteral("<p style='line-height:10%'><br></p><p style='line-height:150%'>更新说明:<br>");
    // Each newline in the notes becomes a <br> tag.
    QTest::newRow("two lines") << "1. faster\n2. fixes" << head + "1. faster<br>2. fixes</p>";
    QTest::newRow("empty") << "" << head + "</p>";
    // Special characters come back escaped: < becomes &lt;, & becomes &amp; and " becomes &quot;.
    // A tag in the notes is shown as text rather than rendered.
    QTest::newRow("markup is shown as text")
        << "<img src=x><b>bold</b> & \"q\""
        << head + "&lt;img src=x&gt;&lt;b&gt;bold&lt;/b&gt; &amp; &quot;q&quot;</p>";
}

void tst_windowNewVersionFound::releaseNotes()
{
    QFETCH(QString, notes);
    QFETCH(QString, html);
    windowNewVersionFound dialog;
    dialog.setVersionInfo("V2.0.0.1", notes);
    QCOMPARE(label(&dialog, "newVersionContextLabel")->text(), html);
}

void tst_windowNewVersionFound::updateStartsDownloadAndCloses()
{
    auto* dialog = new windowNewVersionFound;
    // WA_DeleteOnClose makes the dialog delete itself after it closes. That deletion is deferred,
    // so the QPointer is polled with QTRY_VERIFY rather than checked once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<windowNewVersionFound> alive(dialog);
    QSignalSpy page(dialog, &windowNewVersionFound::ShowDownloadPage);
    // The download page is asked for after the download was started.
    QStringList sentWhenAsked;
    // The lambda copies the probe's list at the moment the signal fires. Comparing that copy shows
    // the command was already in the list when the page was requested.
    connect(dialog, &windowNewVersionFound::ShowDownloadPage, this,
            [&sentWhenAsked]() { sentWhenAsked = CommandProbe::sent(); });
    dialog->show();
    QTest::mouseClick(button(dialog, "downLoadButton"), Qt::LeftButton);
    QCOMPARE(page.count(), 1);
    QCOMPARE(sentWhenAsked, QStringList{"command_update_cms"});
    QCOMPARE(CommandProbe::sent(), QStringList{"command_update_cms"});
    QTRY_VERIFY(alive.isNull());
}

void tst_windowNewVersionFound::closingStartsNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel") << "cancelButton";
    QTest::newRow("close button") << "closeBtn";
    QTest::newRow("Esc") << "esc";
}

void tst_windowNewVersionFound::closingStartsNothing()
{
    QFETCH(QString, how);
    windowNewVersionFound dialog;
    QSignalSpy page(&dialog, &windowNewVersionFound::ShowDownloadPage);
    dialog.show();
    // Key events need an exposed window. Without this wait, the Esc press could reach a window
    // that is not yet on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The Esc row sends the key to the dialog. The other rows click the button whose object name
    // is the row's value.
    if (how == "esc")
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(button(&dialog, how.toLatin1().constData()), Qt::LeftButton);
    // Every way out only hides the dialog. None of them asks for the download page or sends a
    // command.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(page.count(), 0);
    QCOMPARE(CommandProbe::sent(), QStringList());
}

QTEST_MAIN(tst_windowNewVersionFound)
#include "tst_windowNewVersionFound.moc"
