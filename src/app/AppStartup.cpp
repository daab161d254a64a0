#include "app/AppStartup.h"

#include "Controllers/AccountSqlOpenDBController.h"
#include "Controllers/AccountSqlQueryDBController.h"
#include "Controllers/AlarmSqlOpenDBController.h"
#include "Controllers/CancelInsatllController.h"
#include "Controllers/CheckNeedUpdateController.h"
#include "Controllers/GetMainVideoViewConfController.h"
#include "Controllers/GetMainWindowViewConfController.h"
#include "Controllers/GetWebUserInfoCtl.h"
#include "Controllers/InsatllController.h"
#include "Controllers/LoadSettingCtrl.h"
#include "Controllers/LoginViewPageOpController.h"
#include "Controllers/MultiLangController.h"
#include "Controllers/QRLoginController.h"
#include "Controllers/UpdateController.h"
#include "Models/UpdateModel.h"
#include "Models/WebapiAsyncHttpRequest.h"
#include "Views/FeedBackView.h"
#include "app/LogManager.h"
#include "framework/GitlFrontController.h"
#include "framework/GitlIvkCmdEvt.h"
#include "platform/AppPaths.h"
#include "platform/FolderVolumeProvider.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QPointer>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace {

// How long the way out waits for the threads, all of them together.
constexpr int kThreadStopMs = 10000;

// Set once main's road has stopped the logger.
bool g_orderlyEnd = false;

void endWithStatus(int status, void*)
{
    exitKeepingGlobals(status);
}

// Destroyed when the GUI thread ends. exit() destroys the calling thread's
// thread_local objects before any static one. On an exit that skips main's
// road (Qt's X11 back end calls exit(1) when the display goes; the installer's
// start ends the program with exit(0)) nothing has ended the threads: the
// export, a request, whatever else runs goes on meanwhile. So no global goes
// under them: the logger stops, then the process ends with exit()'s own
// status, before any static destructor or exit handler runs. (An exit handler
// registered now is the next one called.) On main's road the logger has
// stopped already and main has chosen.
struct GuiThreadEnd
{
    ~GuiThreadEnd()
    {
        if (g_orderlyEnd)
            return;
        // Its temporary file goes with it.
        UpdateModel::getInstance()->stopDownload(QDeadlineTimer(kThreadStopMs));
        stopLogger();
        on_exit(&endWithStatus, nullptr);
    }
};

} // namespace

void ignoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void startBackgroundThreads()
{
    WebapiAsyncHttpRequest::getInstance();
    LogManager::instance();
    thread_local GuiThreadEnd guiThreadEnd;
    Q_UNUSED(guiThreadEnd);
}

void deleteWindows()
{
    // Windows closed on the way out (the main window after the exit question)
    // are waiting for deletion: Qt deletes them as the loop ends, unless the
    // close came from a loop that has gone since.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // What is left was not closed (a termination signal ends the loop with
    // every window open). A window without a parent that deletes itself when
    // closed belongs to nobody else; its children (dialogs, the feedback
    // page) go with it. The others (the log-in window, on main's stack) are
    // left to their owners.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (!window->parentWidget() && window->testAttribute(Qt::WA_DeleteOnClose))
            windows << window;
    for (const QPointer<QWidget>& window : qAsConst(windows))
        delete window.data();
    // The dimming overlays and whatever else the destructors handed on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Last, the profile: it must not go before a page that uses it.
    FeedBackView::releasePageProfile();
}

bool stopBackgroundThreads()
{
    // One bound for all: whatever hangs, the program is gone soon after a
    // signal or a close.
    const QDeadlineTimer deadline(kThreadStopMs);
    const auto left = [&deadline]() { return int(qMax<qint64>(0, deadline.remainingTime())); };
    bool ended = true;
    // A download's end would reach nobody now; its thread must not outlive
    // the network and file objects of the application.
    if (!UpdateModel::getInstance()->stopDownload(deadline)) {
        qWarning("%s: the download did not end in time\n", "stopBackgroundThreads");
        ended = false;
    }
    // Idle: it ends at once.
    if (!GitlFrontController::stopInstance(left())) {
        qWarning("%s: the front controller's thread did not end in time\n", "stopBackgroundThreads");
        ended = false;
    }
    // A request may be anywhere, also in the first read of the system's
    // certificates, which nothing can cut short: it gets what is left.
    if (!WebapiAsyncHttpRequest::stopInstance(left())) {
        qWarning("%s: the request worker did not end in time\n", "stopBackgroundThreads");
        ended = false;
    }
    return ended;
}

void stopLogger()
{
    g_orderlyEnd = true;
    LogManager::instance()->stop();
}

void exitKeepingGlobals(int status)
{
    std::fflush(nullptr);
    _exit(status);
}

void registerAllCommands()
{
    GitlFrontController* controller = GitlFrontController::getInstance();
    // One row per command, in protocol order.
    controller->registerCommand("command_QR_login_out_web", &QRLoginController::staticMetaObject);
    controller->registerCommand("command_person_center_get_user", &GetWebUserInfoCtl::staticMetaObject);
    controller->registerCommand("command_load_setting_info", &LoadSettingCtrl::staticMetaObject);
    controller->registerCommand("command_alqrmsql_open", &AlarmSqlOpenDBController::staticMetaObject);
    controller->registerCommand("command_check_need_update", &CheckNeedUpdateController::staticMetaObject);
    controller->registerCommand("command_update_cms", &UpdateController::staticMetaObject);
    controller->registerCommand("command_install_cms", &InsatllController::staticMetaObject);
    controller->registerCommand("command_cancel_install_cms", &CancelInsatllController::staticMetaObject);
    controller->registerCommand("command_accountsql_open", &AccountSqlOpenDBController::staticMetaObject);
    controller->registerCommand("command_accountsql_query", &AccountSqlQueryDBController::staticMetaObject);
    controller->registerCommand("command_mutil_lang_op", &MultiLangController::staticMetaObject);
    controller->registerCommand("command_loginviewpage_op", &LoginViewPageOpController::staticMetaObject);
    controller->registerCommand("command_get_mainwindowviewconf", &GetMainWindowViewConfController::staticMetaObject);
    controller->registerCommand("command_get_mainvideoviewconf", &GetMainVideoViewConfController::staticMetaObject);
}

void openDatabases()
{
    GitlIvkCmdEvt("command_alqrmsql_open").dispatch();
    GitlIvkCmdEvt("command_accountsql_open").dispatch();
}

bool loadApplicationFont()
{
    const int id = QFontDatabase::addApplicationFont(appDirPath() + "/resource/lvfont/NotoSansHans-Medium.otf");
    if (id == -1)
        return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return false;
    QApplication::setFont(QFont(families.first(), -1, -1, false));
    return true;
}

bool useTestVolumeFolders()
{
    if (!qEnvironmentVariableIsSet("LUMEVIA_TEST_VOLUMES"))
        return false;
    auto provider = std::make_shared<FolderVolumeProvider>();
    const QStringList folders =
        qEnvironmentVariable("LUMEVIA_TEST_VOLUMES").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : folders)
        provider->addVolume(QDir(folder).absolutePath());
    setVolumeProviderOverride(provider);
    qDebug() << "LUMEVIA_TEST_VOLUMES: volumes are the folders" << folders;
    return true;
}
