/*
 * Tests how the main window reacts to each answer of the update check, and the about, download,
 * cancel and person-centre paths that start from its user menu. FakeCheck is registered under the
 * check's command name: it appends that name to CommandProbe::sent(), optionally runs
 * g_whileChecking inside a nested event loop, then posts an answer built from g_answerUpdate and
 * the request's two flags. init resets g_answerUpdate and the sent list for each test. makeWindow
 * waits for the window's own start-up check and then clears the list again, so every comparison
 * sees only the commands that the test's own clicks send.
 */
#include "CommandProbe.h"
#include "Controllers/GetWebUserInfoCtl.h"
#include "Models/WebApiModel.h"
#include "Views/CustomComponents/CheckSignOutView.h"
#include "Views/CustomComponents/StyleSheetLoader.h"
#include "Views/LumeviaMainWindowView.h"
#include "Views/PersonCenterView.h"
#include "Views/windowAboutVersion.h"
#include "Views/windowNewVersionFound.h"
#include "Views/windowNewVersionFoundDownload.h"
#include "framework/GitlUpdateUIEvt.h"
#include "mainwindow/MainWindowFixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <QtTest>
#include <functional>
#include <utility>

using namespace MainWindowFixture;

// The fixture base supplies m_appDir, m_volumes and m_window, which the methods below use without
// declaring them.
class tst_MainWindowUpdate : public QObject, public WindowFixture
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void updateAnswerRows_data();
    void updateAnswerRows();
    void updatePathOpensBothDialogs();
    void aboutEntryWithoutUpdateShowsAbout();
    void personCentreEntry();
    void closedDuringCheck_data();
    void closedDuringCheck();

private:
    // Deleted on close, and shown once the silent start-up check was answered.
    LumeviaMainWindowView* makeWindow();
    template <typename T>
    static QList<T*> openTopLevels();
    static void closeTopLevelDialogs();
};

namespace {
// Whether FakeCheck offers an update. init resets it to false, so the start-up check that
// makeWindow waits for always answers without one.
bool g_answerUpdate = false;
// Run inside the check while it waits, as the user's clicks are while the
// real one waits for the cloud.
std::function<void()> g_whileChecking;

// What the check posts back: an offer of 1.0.0.9, or none.
void answer(bool needUpdate, bool isAuto, bool onlyTip)
{
    GitlUpdateUIEvt e;
    e.setParameter("view_check_update_return", QString());
    e.setParameter("param_need_update", needUpdate);
    if (needUpdate) {
        e.setParameter("param_newest_version", QString("1.0.0.9"));
        e.setParameter("param_update_desc", QString("line one\nline two"));
    }
    e.setParameter("param_is_auto_check_upate_app", isAuto);
    e.setParameter("param_is_only_check_upate_app_fortip", onlyTip);
    e.dispatch();
}
} // namespace

// Answers the check the way the real one does when the cloud offers 1.0.0.9
// (or nothing), without the cloud.
class FakeCheck : public GitlAbstractCommand
{
    Q_OBJECT
public:
    // Q_INVOKABLE so the front controller can build the command from the staticMetaObject
    // registered in initTestCase.
    Q_INVOKABLE explicit FakeCheck(QObject* parent = nullptr)
        : GitlAbstractCommand(parent)
    {
    }
    bool execute(GitlEventParams& request, GitlEventParams&) override
    {
        CommandProbe::sent().append("command_check_need_update");
        if (g_whileChecking) {
            // Clearing the hook before running it means a check started from inside during() runs
            // straight through, and the hook runs only once. It also lets closedDuringCheck wait
            // on the hook becoming empty.
            const std::function<void()> during = std::exchange(g_whileChecking, nullptr);
            QEventLoop loop;
            // The single shot fires only once loop.exec() is spinning, so the clicks happen with
            // the check's frame still on the stack below a nested loop.
            QTimer::singleShot(0, &loop, [&]() {
                during();
                loop.quit();
            });
            loop.exec();
        }
        // The answer echoes the request's flags, so each caller gets the kind of answer it asked
        // for; the about entry's check, for example, gets both flags false.
        answer(g_answerUpdate, request.getParameter("param_is_auto_check_upate_app").toBool(),
               request.getParameter("param_is_only_check_upate_app_fortip").toBool());
        return true;
    }
};

void tst_MainWindowUpdate::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    QVERIFY(useAppDir(m_appDir.path()));
    GitlFrontController* controller = GitlFrontController::getInstance();
    // Only the check is faked and the person-centre lookup uses the real controller. The three
    // install commands are merely recorded by the probe.
    QVERIFY(controller->registerCommand("command_check_need_update", &FakeCheck::staticMetaObject));
    QVERIFY(controller->registerCommand("command_person_center_get_user", &GetWebUserInfoCtl::staticMetaObject));
    QVERIFY(CommandProbe::registerFor({"command_update_cms", "command_cancel_install_cms", "command_install_cms"}));
}

void tst_MainWindowUpdate::init()
{
    std::shared_ptr<FolderVolumeProvider> provider;
    QVERIFY(openVolumes(m_volumes, provider));
    g_answerUpdate = false;
    CommandProbe::sent().clear();
}

void tst_MainWindowUpdate::cleanup()
{
    // Parentless dialogs, such as windowNewVersionFound, are not closed with the window, so they
    // are closed here first.
    closeTopLevelDialogs();
    closeWindowAndVolumes(m_window, m_volumes);
}

template <typename T>
QList<T*> tst_MainWindowUpdate::openTopLevels()
{
    QList<T*> out;
    // Only visible top levels are counted, so a dialog that has been closed but is not yet deleted
    // does not count.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            out << t;
    return out;
}

void tst_MainWindowUpdate::closeTopLevelDialogs()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) && !qobject_cast<LumeviaMainWindowView*>(w) && w->isVisible())
            w->close();
    // Deletes the dialogs closed with WA_DeleteOnClose now, rather than inside the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

LumeviaMainWindowView* tst_MainWindowUpdate::makeWindow()
{
    m_window = new LumeviaMainWindowView(nullptr, false, 0, false, kAccount);
    // Combined with m_window's isNull checks, this lets tests see when the window has been
    // deleted.
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    m_window->show();
    // The silent start-up check has been answered (without update here).
    if (!QTest::qWaitFor([]() { return CommandProbe::sent().count("command_check_need_update") == 1; }, 5000))
        return nullptr;
    // Clearing here keeps the start-up check out of comparisons such as the one in
    // updatePathOpensBothDialogs.
    CommandProbe::sent().clear();
    return m_window;
}

void tst_MainWindowUpdate::updateAnswerRows_data()
{
    QTest::addColumn<bool>("needUpdate");
    QTest::addColumn<bool>("isAuto");
    QTest::addColumn<bool>("onlyTip");
    QTest::addColumn<QString>("opens"); // "", "about" or "update"
    // Without an offer, only a check that is neither automatic nor for a tip (the about entry's
    // check) opens the about dialog. Any offer opens the found dialog, whatever the flags.
    QTest::newRow("no update, automatic") << false << true << false << "";
    QTest::newRow("no update, silent start-up check") << false << false << true << "";
    QTest::newRow("no update, asked through about") << false << false << false << "about";
    QTest::newRow("update, silent") << true << false << true << "update";
    QTest::newRow("update, automatic") << true << true << false << "update";
}

void tst_MainWindowUpdate::updateAnswerRows()
{
    QFETCH(bool, needUpdate);
    QFETCH(bool, isAuto);
    QFETCH(bool, onlyTip);
    QFETCH(QString, opens);
    LumeviaMainWindowView* w = makeWindow();
    QVERIFY(w);
    answer(needUpdate, isAuto, onlyTip);

    // The about dialog is a child of the window, while the found dialog is a parentless top level,
    // so each is searched for in its own way.
    windowAboutVersion* about = visibleChild<windowAboutVersion>(w);
    QCOMPARE(about != nullptr, opens == "about");
    if (about) {
        QCOMPARE(about->findChild<QLabel*>("currentVersion")->text(),
                 QStringLiteral("当前版本为V1.0.0.3, 已是最新版本"));
        QVERIFY(about->isModal());
        QVERIFY(about->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(about->overlay());
    }
    const QList<windowNewVersionFound*> found = openTopLevels<windowNewVersionFound>();
    QCOMPARE(found.size(), opens == "update" ? 1 : 0);

    auto* menu = w->findChild<QMenu*>();
    auto* userBtn = w->findChild<QPushButton*>("userInfoBtn");
    // Action 2 is the about entry. Its icon and the "select" property on both the menu and the
    // user button mark a pending offer.
    QAction* versionAct = menu->actions().at(2);
    QCOMPARE(versionAct->text(), QStringLiteral("    关于"));
    QCOMPARE(!versionAct->icon().isNull(), needUpdate);
    QCOMPARE(menu->property("select").toBool(), needUpdate);
    QCOMPARE(userBtn->property("select").toBool(), needUpdate);
    if (needUpdate) {
        windowNewVersionFound* dialog = found.first();
        QVERIFY(!dialog->parent());
        QVERIFY(dialog->isModal());
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(dialog->findChild<QLabel*>("newVersionLabel")->text(), QStringLiteral("V1.0.0.9"));
        QVERIFY(dialog->findChild<QLabel*>("newVersionContextLabel")->text().contains("line one<br>line two"));
        // The marks stay after a later answer without update.
        closeTopLevelDialogs();
        // An automatic answer without update opens nothing (see the first row), so only the marks
        // remain to check.
        answer(false, true, false);
        QVERIFY(menu->property("select").toBool());
        QVERIFY(userBtn->property("select").toBool());
        QVERIFY(!versionAct->icon().isNull());
    }
}

void tst_MainWindowUpdate::updatePathOpensBothDialogs()
{
    QVERIFY(makeWindow());
    // Set after makeWindow, so that only the about entry's check offers the update.
    g_answerUpdate = true;
    clickUserMenuEntry(this, m_window, QStringLiteral("    关于"));
    QTRY_COMPARE(openTopLevels<windowNewVersionFound>().size(), 1);
    QCOMPARE(CommandProbe::sent(), QStringList{"command_check_need_update"});
    windowNewVersionFound* found = openTopLevels<windowNewVersionFound>().first();
    QPointer<windowNewVersionFound> foundAlive(found);

    QTest::mouseClick(found->findChild<QPushButton*>("downLoadButton"), Qt::LeftButton);
    // Compared without waiting: the download click sends command_update_cms before it returns.
    QCOMPARE(CommandProbe::sent(), (QStringList{"command_check_need_update", "command_update_cms"}));
    QTRY_VERIFY(foundAlive.isNull());
    const QList<windowNewVersionFoundDownload*> downloads = openTopLevels<windowNewVersionFoundDownload>();
    QCOMPARE(downloads.size(), 1);
    windowNewVersionFoundDownload* download = downloads.first();
    QVERIFY(!download->parent());
    QVERIFY(download->isModal());
    QVERIFY(download->testAttribute(Qt::WA_DeleteOnClose));
    // The version without its "V".
    QCOMPARE(download->findChild<QLabel*>("titleAssistLabel")->text(), QStringLiteral("V1.0.0.9正在下载"));

    QPointer<windowNewVersionFoundDownload> downloadAlive(download);
    QTest::mouseClick(download->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    QTRY_VERIFY(downloadAlive.isNull());
    // The cancel button sends exactly one cancel command and deletes the download dialog.
    QCOMPARE(CommandProbe::sent().count("command_cancel_install_cms"), 1);
}

void tst_MainWindowUpdate::aboutEntryWithoutUpdateShowsAbout()
{
    LumeviaMainWindowView* w = makeWindow();
    QVERIFY(w);
    clickUserMenuEntry(this, m_window, QStringLiteral("    关于"));
    QTRY_VERIFY(visibleChild<windowAboutVersion>(w));
    windowAboutVersion* about = visibleChild<windowAboutVersion>(w);
    QPointer<QWidget> overlay(about->overlay());
    // The overlay covers the whole window, from its top-left corner to its full size.
    QCOMPARE(overlay->geometry(), QRect(0, 0, w->width(), w->height()));
    QPointer<windowAboutVersion> alive(about);
    QTest::mouseClick(about->findChild<QPushButton*>("closeBtn"), Qt::LeftButton);
    QTRY_VERIFY(alive.isNull());
    QTRY_VERIFY(overlay.isNull());
    QCOMPARE(openTopLevels<windowNewVersionFound>().size(), 0);
}

void tst_MainWindowUpdate::personCentreEntry()
{
    {
        // The inner scope releases the model's lock before the window is made and queries the
        // user.
        WebApiModel* model = WebApiModel::getInstance();
        std::lock_guard<std::recursive_mutex> guard(model->lock);
        model->accessId = QString::fromLatin1(kAccount);
    }
    LumeviaMainWindowView* w = makeWindow();
    QVERIFY(w);
    clickUserMenuEntry(this, m_window, QStringLiteral("个人中心"));
    QTRY_VERIFY(visibleChild<PersonCenterView>(w));
    PersonCenterView* centre = visibleChild<PersonCenterView>(w);
    QVERIFY(centre->isModal());
    QVERIFY(centre->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(centre->findChild<QLineEdit*>("edtUserIdInfo")->text(), QStringLiteral("用户账号：1234567890"));
    QPointer<QWidget> overlay(centre->overlay());
    QVERIFY(overlay);
    QPointer<PersonCenterView> alive(centre);
    QTest::keyClick(centre, Qt::Key_Escape);
    QTRY_VERIFY(alive.isNull());
    QTRY_VERIFY(overlay.isNull());
    QVERIFY(w->isVisible());
}

void tst_MainWindowUpdate::closedDuringCheck_data()
{
    QTest::addColumn<bool>("exitApp");
    QTest::addColumn<bool>("needUpdate");
    // Log-out is tested both with and without an offer; exit is tested only with one.
    QTest::newRow("log out, no update") << false << false;
    QTest::newRow("log out, update") << false << true;
    QTest::newRow("exit, update") << true << true;
}

// The about entry's check waits in a nested event loop; the user logs out or
// exits meanwhile. The window must outlive the check it started (its frame
// is under the loop), and the late answer opens nothing over the log-in window.
void tst_MainWindowUpdate::closedDuringCheck()
{
    QFETCH(bool, exitApp);
    QFETCH(bool, needUpdate);
    LumeviaMainWindowView* w = makeWindow();
    QVERIFY(w);
    g_answerUpdate = needUpdate;
    QSignalSpy reshows(w, &LumeviaMainWindowView::logWindowReshow);
    QSignalSpy exits(w, &LumeviaMainWindowView::exitLogin);
    bool closedInside = false;
    bool aliveInside = false;
    // Runs inside FakeCheck's nested loop. Both the close button and the log-out entry (action 3)
    // ask for confirmation through CheckSignOutView before the window closes.
    g_whileChecking = [&]() {
        if (exitApp) {
            QTest::mouseClick(m_window->findChild<QPushButton*>("closeBtn"), Qt::LeftButton);
        } else {
            m_window->findChild<QMenu*>()->actions().at(3)->trigger();
        }
        CheckSignOutView* question = visibleChild<CheckSignOutView>(m_window);
        QVERIFY(question);
        QTest::mouseClick(question->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        closedInside = !m_window->isVisible();
        // What the waiting loop does next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // True only if the deferred delete spared the window while the check started from its
        // frame was still running.
        aliveInside = !m_window.isNull();
    };
    clickUserMenuEntry(this, m_window, QStringLiteral("    关于"));
    // Waits until FakeCheck has taken and run the hook, that is, until the about entry's check has
    // run.
    QTRY_VERIFY(!g_whileChecking);
    QVERIFY(closedInside);
    QVERIFY(aliveInside);
    // Logging out emits logWindowReshow once, and exiting emits exitLogin once; neither emits the
    // other's signal.
    QCOMPARE(reshows.count(), exitApp ? 0 : 1);
    QCOMPARE(exits.count(), exitApp ? 1 : 0);
    // The window is deleted only once the check has returned and the outer event loop runs.
    QTRY_VERIFY(m_window.isNull());
    // The late answer opens neither the about dialog nor the found dialog.
    QCOMPARE(openTopLevels<windowAboutVersion>().size(), 0);
    QCOMPARE(openTopLevels<windowNewVersionFound>().size(), 0);
}

QTEST_MAIN(tst_MainWindowUpdate)
#include "tst_MainWindowUpdate.moc"
