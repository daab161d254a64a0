/*
 * Qt Test cases for the about-version dialog. They check the label text set by setCurrentVersion,
 * the window flags, translucency, style sheet and widget parenting. They also check that a dialog
 * shown through showModalOverWindow over a parent window gets a dimming overlay child, and that
 * the overlay is destroyed along with the dialog when it is closed by the close button or by Esc.
 * A dialog built without a parent has no overlay.
 */
#include "ModalOverWindow.h"
#include "Views/windowAboutVersion.h"
#include "platform/AppPaths.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

class tst_windowAboutVersion : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void versionText_data();
    void versionText();
    void widgetsAndFlags();
    void closingRemovesOverlay_data();
    void closingRemovesOverlay();
    void noParentNoOverlay();
};

void tst_windowAboutVersion::initTestCase()
{
    // Runs once before the other cases, so the path override is in place before any dialog is
    // constructed.
    setAppDirPathOverride(qEnvironmentVariable("APP_BIN_DIR"));
}

void tst_windowAboutVersion::versionText_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("text");
    QTest::newRow("running version") << "1.0.0.3" << QStringLiteral("当前版本为V1.0.0.3, 已是最新版本");
    // An empty version still yields the fixed sentence with nothing after the V, so empty input
    // gets no special handling.
    QTest::newRow("empty") << "" << QStringLiteral("当前版本为V, 已是最新版本");
}

void tst_windowAboutVersion::versionText()
{
    QFETCH(QString, version);
    QFETCH(QString, text);
    windowAboutVersion dialog(nullptr);
    QLabel* label = dialog.findChild<QLabel*>("currentVersion");
    // The label starts empty, and only setCurrentVersion fills it.
    QCOMPARE(label->text(), QString());
    dialog.setCurrentVersion(version);
    QCOMPARE(label->text(), text);
}

void tst_windowAboutVersion::widgetsAndFlags()
{
    windowAboutVersion dialog(nullptr);
    QCOMPARE(int(dialog.windowFlags()), 0xC801);
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(!dialog.styleSheet().isEmpty());
    auto* header = dialog.findChild<QFrame*>("headerBGColorFrame");
    QVERIFY(header);
    QCOMPARE(dialog.findChild<QPushButton*>("closeBtn")->parentWidget(), header);
    QCOMPARE(dialog.findChild<QLabel*>("logo")->parentWidget(), header);
    // The painted background lies under everything else.
    auto* frame = dialog.findChild<QFrame*>("bottonFrame");
    QCOMPARE(frame->parentWidget(), &dialog);
    // Qt stacks sibling widgets in creation order, so being the first child keeps this frame
    // lowest.
    QCOMPARE(dialog.children().indexOf(frame), 0);
}

void tst_windowAboutVersion::closingRemovesOverlay_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("close button") << false;
    QTest::newRow("Esc") << true;
}

void tst_windowAboutVersion::closingRemovesOverlay()
{
    QFETCH(bool, byEscape);
    QWidget window;
    auto* dialog = showModalOverWindow<windowAboutVersion>(window);
    dialog->setCurrentVersion("1.0.0.3");
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // QPointer turns null once the overlay is deleted, which lets the test observe its destruction
    // without a dangling pointer.
    QPointer<QWidget> overlay(dialog->overlay());
    QVERIFY(overlay);
    QCOMPARE(overlay->parentWidget(), &window);
    QCOMPARE(overlay->geometry(), QRect(0, 0, 1080, 820));
    QCOMPARE(overlay->styleSheet(), QStringLiteral("background-color: rgba(0, 0, 0, 0.3);"));
    QVERIFY(overlay->isVisible());

    // Tracks the dialog itself, which must be deleted after closing for the check below to pass.
    QPointer<windowAboutVersion> alive(dialog);
    if (byEscape)
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(dialog->findChild<QPushButton*>("closeBtn"), Qt::LeftButton);
    // QTRY_VERIFY polls while processing events, so deletion that completes after the close input
    // returns still gets time to happen.
    QTRY_VERIFY(alive.isNull());
    QTRY_VERIFY(overlay.isNull());
}

void tst_windowAboutVersion::noParentNoOverlay()
{
    auto* dialog = new windowAboutVersion(nullptr);
    // With no parent widget there is nothing to cover, so overlay() returns null.
    QVERIFY(!dialog->overlay());
    // Deleted by hand because no parent owns the dialog.
    delete dialog;
}

QTEST_MAIN(tst_windowAboutVersion)
#include "tst_windowAboutVersion.moc"
