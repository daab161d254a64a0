/*
 * Tests the main window's own behaviour: how it normalises the account id, Esc, the confirmed and
 * cancelled close, maximise and restore, its minimum size, the user menu, the startup update check
 * and the disk page it starts on. initTestCase points the program folder at a temporary one once
 * and registers FakeCheckUpdateCommand, whose answers the three globals below steer and record.
 * Before each test init opens fresh volumes and resets those globals. Each test builds its window
 * through makeWindow, which deletes the window on close, so the QPointer m_window tells whether it
 * is gone. cleanup then drops the window, if any, and the volumes.
 */
#include "MainWindowFixture.h"

#include "Models/SettingModel.h"
#include "Views/CustomComponents/CheckSignOutView.h"
#include "Views/LumeviaMainWindowView.h"
#include "Views/TfCardDefaultShow.h"
#include "Views/TfCardDiskShow.h"
#include "framework/GitlAbstractCommand.h"
#include "framework/GitlFrontController.h"
#include "framework/GitlUpdateUIEvt.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <atomic>

using namespace MainWindowFixture;

namespace {
// Counts the update requests the fake command has answered since init set it to zero; tests wait
// on it with load() inside QTRY macros.
std::atomic<int> g_checkRequests{0};
// Holds the only-tip flag of the last request; the startup check is expected to set it.
bool g_lastOnlyTip = false;
// Decides whether the fake command reports an update; a test sets it before making its window, and
// init resets it to false.
bool g_needUpdate = false;
} // namespace

// Stands in for the update check: answers at once, with or without an update.
class FakeCheckUpdateCommand : public GitlAbstractCommand
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets the command be built from its meta-object, which is how initTestCase
    // registers it.
    Q_INVOKABLE explicit FakeCheckUpdateCommand(QObject* parent = nullptr)
        : GitlAbstractCommand(parent)
    {
    }
    // Counts the request and records its only-tip flag, then answers with need-update taken from
    // g_needUpdate. It echoes both flags back, adds a fixed version and notes, and always reports
    // success.
    bool execute(GitlEventParams& request, GitlEventParams& reply) override
    {
        ++g_checkRequests;
        g_lastOnlyTip = request.getParameter("param_is_only_check_upate_app_fortip").toBool();
        reply.setParameter("view_check_update_return", true);
        reply.setParameter("param_need_update", g_needUpdate);
        reply.setParameter("param_is_auto_check_upate_app",
                           request.getParameter("param_is_auto_check_upate_app").toBool());
        reply.setParameter("param_is_only_check_upate_app_fortip", g_lastOnlyTip);
        reply.setParameter("param_newest_version", "1.0.0.9");
        reply.setParameter("param_update_desc", "notes");
        return true;
    }
};

// WindowFixture supplies m_appDir, m_volumes, m_provider and m_window.
class tst_LumeviaMainWindowView : public QObject, public WindowFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void idIsNormalised_data();
    void idIsNormalised();
    void escapeDoesNothing();
    void closeRequestAsksAndCancelKeeps();
    void confirmedCloseEmitsBeforeClosing_data();
    void confirmedCloseEmitsBeforeClosing();
    void maximiseTwiceRestoresCentred();
    void minimumSizeHolds();
    void userMenuOpensOnHoverAndPress();
    void userMenuEntriesFitTheMenu_data();
    void userMenuEntriesFitTheMenu();
    void startupCheckWithoutUpdateShowsNothing();
    void updateFoundMarksMenu();
    void startsOnDiskPage_data();
    void startsOnDiskPage();

private:
    // Deleted on close, as the log-in window makes it.
    LumeviaMainWindowView* makeWindow(bool isListMode = false, std::string id = kAccount);
};

void tst_LumeviaMainWindowView::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    QVERIFY(useAppDir(m_appDir.path()));
    // A request under this command name is then answered by FakeCheckUpdateCommand; the test run
    // fails at once if registration fails.
    QVERIFY(GitlFrontController::getInstance()->registerCommand("command_check_need_update",
                                                                &FakeCheckUpdateCommand::staticMetaObject));
}

// Fresh volumes and a fresh provider per test; resetting the globals keeps one test's update
// answer and request count from reaching the next.
void tst_LumeviaMainWindowView::init()
{
    QVERIFY(openVolumes(m_volumes, m_provider));
    g_needUpdate = false;
    g_checkRequests = 0;
}

// m_window is null here if the window already deleted itself on close; the provider override is
// cleared before the volumes folder goes.
void tst_LumeviaMainWindowView::cleanup()
{
    closeWindowAndVolumes(m_window, m_volumes);
}

void tst_LumeviaMainWindowView::cleanupTestCase()
{
    setAppDirPathOverride(QString());
}

// Unlike the fixture's showMainWindow, this passes the list mode and id and sets WA_DeleteOnClose,
// so a confirmed close clears m_window.
LumeviaMainWindowView* tst_LumeviaMainWindowView::makeWindow(bool isListMode, std::string id)
{
    m_window = new LumeviaMainWindowView(nullptr, false, 0, isListMode, id);
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    m_window->show();
    return m_window;
}

// Rows as traced through userId(): "000123" loses its leading zeros to "123", while ids with
// letters and the empty id both become "0".
void tst_LumeviaMainWindowView::idIsNormalised_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("used");
    QTest::newRow("leading zeros") << "000123"
                                   << "123";
    QTest::newRow("plain") << "1234567890"
                           << "1234567890";
    QTest::newRow("letters") << "abc12"
                             << "0";
    QTest::newRow("empty") << ""
                           << "0";
}

void tst_LumeviaMainWindowView::idIsNormalised()
{
    QFETCH(QString, given);
    QFETCH(QString, used);
    LumeviaMainWindowView* w = makeWindow(false, given.toStdString());
    QCOMPARE(QString::fromStdString(w->userId()), used);
}

void tst_LumeviaMainWindowView::escapeDoesNothing()
{
    LumeviaMainWindowView* w = makeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QSignalSpy rejected(w, &QDialog::rejected);
    // Esc on the window itself comes first, then on a child button.
    QTest::keyClick(w, Qt::Key_Escape);
    // Esc that a child leaves unhandled travels up to the window.
    QTest::keyClick(w->findChild<QPushButton*>("maxBtn"), Qt::Key_Escape);
    // No rejected signal, a visible window and no sign-out question together show that neither Esc
    // closed the window or asked to.
    QCOMPARE(rejected.count(), 0);
    QVERIFY(w->isVisible());
    QVERIFY(!visibleChild<CheckSignOutView>(w));
}

void tst_LumeviaMainWindowView::closeRequestAsksAndCancelKeeps()
{
    LumeviaMainWindowView* w = makeWindow();
    QSignalSpy exits(w, &LumeviaMainWindowView::exitLogin);
    // close() returns false because the close is held back while the sign-out question is shown.
    QVERIFY(!w->close()); // as the task bar or a window-manager shortcut would
    QVERIFY(w->isVisible());
    CheckSignOutView* question = visibleChild<CheckSignOutView>(w);
    QVERIFY(question);
    QTest::mouseClick(question->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
    // Waits until the question has gone after Cancel.
    QTRY_VERIFY(!visibleChild<CheckSignOutView>(w));
    // A non-null m_window shows that Cancel did not delete the window.
    QVERIFY(m_window);
    QVERIFY(w->isVisible());
    QCOMPARE(exits.count(), 0);
}

void tst_LumeviaMainWindowView::confirmedCloseEmitsBeforeClosing_data()
{
    QTest::addColumn<bool>("logOut");
    QTest::addColumn<bool>("isListMode");
    QTest::newRow("log out, list mode") << true << true;
    QTest::newRow("log out, icon mode") << true << false;
    // The close button is covered in list mode only; logging out is covered in both modes.
    QTest::newRow("exit by the close button") << false << true;
}

void tst_LumeviaMainWindowView::confirmedCloseEmitsBeforeClosing()
{
    QFETCH(bool, logOut);
    QFETCH(bool, isListMode);
    // The opposite mode is saved first, so the last comparison can only pass if closing saved the
    // window's own mode.
    SettingModel::getInstance()->SaveMainWindowViewIsListMode(!isListMode);
    LumeviaMainWindowView* w = makeWindow(isListMode);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    int emitted = 0;
    bool visibleAtSignal = false;
    // Runs when the chosen signal is emitted and records whether the window was still visible,
    // which proves the signal came before the close.
    auto record = [&]() {
        ++emitted;
        visibleAtSignal = w->isVisible();
    };
    QSignalSpy reshows(w, &LumeviaMainWindowView::logWindowReshow);
    QSignalSpy exits(w, &LumeviaMainWindowView::exitLogin);
    connect(w, logOut ? &LumeviaMainWindowView::logWindowReshow : &LumeviaMainWindowView::exitLogin, this, record);
    if (logOut)
        clickUserMenuEntry(this, w, QStringLiteral("    退出"));
    else
        QTest::mouseClick(w->findChild<QPushButton*>("closeBtn"), Qt::LeftButton);
    // The question is looked for right after the click, with no wait, so it must be shown
    // synchronously.
    CheckSignOutView* question = visibleChild<CheckSignOutView>(w);
    QVERIFY(question);
    QTest::mouseClick(question->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
    QCOMPARE(emitted, 1);
    QVERIFY(visibleAtSignal);
    QCOMPARE(reshows.count(), logOut ? 1 : 0);
    QCOMPARE(exits.count(), logOut ? 0 : 1);
    // WA_DeleteOnClose makes the confirmed close clear the QPointer.
    QTRY_VERIFY(!m_window); // deleted on close
    QCOMPARE(SettingModel::getInstance()->GetMainWindowViewIsListMode(), isListMode);
}

void tst_LumeviaMainWindowView::maximiseTwiceRestoresCentred()
{
    LumeviaMainWindowView* w = makeWindow();
    auto* maxBtn = w->findChild<QPushButton*>("maxBtn");
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::mouseClick(maxBtn, Qt::LeftButton);
    // Maximised, the window sits at the origin and never drops below 1080x820: 1920x1040 available
    // gives 1920x1040, while an 800-wide screen still gives 1080 wide.
    QCOMPARE(w->pos(), QPoint(0, 0));
    QCOMPARE(w->width(), qMax(1080, available.width()));
    QCOMPARE(w->height(), qMax(820, available.height()));
    QTest::mouseClick(maxBtn, Qt::LeftButton);
    QCOMPARE(w->size(), QSize(1080, 820));
    // The second click restores 1080x820 centred: with 1920x1040 available the position is
    // ((1920-1080)/2, (1040-820)/2) = (420, 110).
    QCOMPARE(w->pos(), QPoint((available.width() - 1080) / 2, (available.height() - 820) / 2));
}

void tst_LumeviaMainWindowView::minimumSizeHolds()
{
    LumeviaMainWindowView* w = makeWindow();
    QCOMPARE(w->minimumSize(), QSize(1080, 820));
    // Asking for 600x400 leaves the size at the minimum.
    w->resize(600, 400);
    QCOMPARE(w->size(), QSize(1080, 820));
}

void tst_LumeviaMainWindowView::userMenuOpensOnHoverAndPress()
{
    LumeviaMainWindowView* w = makeWindow();
    auto* user = w->findChild<QPushButton*>("userInfoBtn");
    QStringList seen;
    for (int i = 0; i < 2; ++i) {
        // The zero timer fires only once the menu is up as the active popup; it records the
        // entries and closes the menu so the loop can go on. If no popup is active, nothing is
        // recorded and the comparison below fails.
        QTimer::singleShot(0, this, [&seen]() {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* a : menu->actions())
                seen << a->text();
            menu->close();
        });
        if (i == 0) {
            // The first pass opens the menu by hovering, the second by pressing.
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(user, &enter);
        } else {
            QTest::mousePress(user, Qt::LeftButton);
        }
    }
    const QStringList entries{"个人中心", "    反馈", "    关于", "    退出"};
    // Both ways must show the same four entries in the same order.
    QCOMPARE(seen, entries + entries);
    QVERIFY(w->isVisible());
}

void tst_LumeviaMainWindowView::userMenuEntriesFitTheMenu_data()
{
    QTest::addColumn<bool>("needUpdate");
    QTest::newRow("plain") << false;
    QTest::newRow("update marked") << true;
}

// With the program's own font, as users see it, no entry is cut off at the menu's bottom.
void tst_LumeviaMainWindowView::userMenuEntriesFitTheMenu()
{
    QFETCH(bool, needUpdate);
    // The font comes from the build's resources; a missing file fails with its path.
    const QString fontPath = qEnvironmentVariable("APP_BIN_DIR") + "/resource/lvfont/NotoSansHans-Medium.otf";
    const int fontId = QFontDatabase::addApplicationFont(fontPath);
    QVERIFY2(fontId != -1, qPrintable(fontPath));
    const QFont oldFont = QApplication::font();
    QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(fontId).first()));

    g_needUpdate = needUpdate;
    LumeviaMainWindowView* w = makeWindow();
    // With an update, this waits for the menu's mark before opening it, so the marked layout is
    // the one measured.
    if (needUpdate)
        QTRY_VERIFY(w->findChild<QMenu*>()->property("select").toBool());
    QStringList outside;
    int entries = 0;
    QTimer::singleShot(0, this, [&]() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions()) {
            ++entries;
            // Entries are centred and wider than the menu by their padding; only rows cut off matter.
            const QRect row = menu->actionGeometry(a);
            // A row counts as cut off when it starts above the menu or ends below its bottom edge.
            if (row.top() < 0 || row.bottom() > menu->rect().bottom())
                outside << a->text().trimmed();
        }
        menu->close();
    });
    QTest::mousePress(w->findChild<QPushButton*>("userInfoBtn"), Qt::LeftButton);
    // Closes the new-version dialog an update opens, since it is a top-level window of its own.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("windowNewVersionFound") && top->isVisible())
            top->close();
    // The font is restored before the checks, because a failing QCOMPARE returns at once and would
    // leave it set for later tests.
    QApplication::setFont(oldFont);
    QFontDatabase::removeApplicationFont(fontId);
    QCOMPARE(entries, 4);
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(", ")));
}

void tst_LumeviaMainWindowView::startupCheckWithoutUpdateShowsNothing()
{
    // The top-level windows from before are kept so that only windows this test opens are checked
    // below.
    const QWidgetList tops = QApplication::topLevelWidgets();
    const QSet<QWidget*> before(tops.begin(), tops.end());
    LumeviaMainWindowView* w = makeWindow();
    // The startup check must send exactly one request within 5 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(g_checkRequests.load(), 1, 5000);
    QVERIFY(g_lastOnlyTip);
    QVERIFY(!w->findChild<QPushButton*>("userInfoBtn")->property("select").toBool());
    auto* menu = w->findChild<QMenu*>();
    QVERIFY(!menu->property("select").toBool());
    // Without an update no menu entry carries an icon.
    for (QAction* a : menu->actions())
        QVERIFY(a->icon().isNull());
    for (QWidget* top : QApplication::topLevelWidgets())
        if (!before.contains(top) && top != w)
            QVERIFY2(!top->isVisible(), qPrintable(top->metaObject()->className()));
}

void tst_LumeviaMainWindowView::updateFoundMarksMenu()
{
    g_needUpdate = true;
    LumeviaMainWindowView* w = makeWindow();
    QTRY_COMPARE_WITH_TIMEOUT(g_checkRequests.load(), 1, 5000);
    QTRY_VERIFY(w->findChild<QPushButton*>("userInfoBtn")->property("select").toBool());
    auto* menu = w->findChild<QMenu*>();
    QVERIFY(menu->property("select").toBool());
    // The mark is the icon on the entry at index 2; its text is compared so the icon is known to
    // sit on that entry.
    QVERIFY(!menu->actions().at(2)->icon().isNull());
    QCOMPARE(menu->actions().at(2)->text(), QStringLiteral("    关于"));
    // The new-version dialog it opened has no parent: close it here.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("windowNewVersionFound") && top->isVisible())
            top->close();
}

void tst_LumeviaMainWindowView::startsOnDiskPage_data()
{
    // Rows: with no card or only another account's data there are no tiles and the empty page
    // shows a text. Three cards give three tiles, but 21 cards give only 20, the most the page
    // shows.
    QTest::addColumn<int>("cards");    // volumes with a record folder
    QTest::addColumn<bool>("ownData"); // ... holding this account's folder
    QTest::addColumn<int>("tiles");
    QTest::addColumn<QString>("pageText"); // empty: no empty page
    QTest::newRow("no card") << 0 << false << 0 << "未搜索到TF卡，请先插入需要查看的TF卡";
    QTest::newRow("other account") << 1 << false << 0 << "TF卡上未查询到该用户的数据，请通过设备所绑定的账号登录";
    QTest::newRow("three cards") << 3 << true << 3 << "";
    QTest::newRow("21 cards") << 21 << true << 20 << "";
}

void tst_LumeviaMainWindowView::startsOnDiskPage()
{
    QFETCH(int, cards);
    QFETCH(bool, ownData);
    QFETCH(int, tiles);
    QFETCH(QString, pageText);
    for (int i = 0; i < cards; ++i) {
        // Names run vol00, vol01 and so on, two digits padded with zeros.
        const QString volume = m_volumes->path() + QStringLiteral("/vol%1").arg(i, 2, 10, QLatin1Char('0'));
        // One encrypted piece per card, in the account's folder or in "999" for another account.
        QVERIFY(
            writeNamedPieces(volume, ownData ? kAccount : "999", "100023", "20230810", {1691653415000}, 2000, true));
        // Volumes are added before the window is made, so they are already there when it starts.
        m_provider->addVolume(volume);
    }
    LumeviaMainWindowView* w = makeWindow();
    QCOMPARE(visibleChildren<TfCardDiskShow>(w).size(), tiles);
    QCOMPARE(w->property("select").toBool(), false);
    auto* page = w->findChild<TfCardDefaultShow*>();
    QVERIFY(page);
    // The empty page is visible exactly when a row expects a text.
    QCOMPARE(page->isVisible(), !pageText.isEmpty());
    if (!pageText.isEmpty()) {
        const QStringList texts = labelTexts(page);
        QVERIFY2(texts.contains(pageText), qPrintable(texts.join('|')));
    }
}

QTEST_MAIN(tst_LumeviaMainWindowView)
#include "tst_LumeviaMainWindowView.moc"
