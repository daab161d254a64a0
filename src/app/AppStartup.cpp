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
#include <memory>

namespace {

// Destroyed when the GUI thread ends. exit() destroys the calling thread's
// thread_local objects before any static one, so on an exit that skips the
// orderly road the logger's thread still stops while the Qt objects it uses
// exist; on the orderly road it has stopped already.
struct LoggerStopAtExit
{
    ~LoggerStopAtExit() { stopLogger(); }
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
    thread_local LoggerStopAtExit loggerStopAtExit;
    Q_UNUSED(loggerStopAtExit);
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

void stopBackgroundThreads()
{
    // A download's end would reach nobody now; its thread must not outlive
    // the network and file objects of the application.
    UpdateModel::getInstance()->stopDownload(QDeadlineTimer(QDeadlineTimer::Forever));
    if (!WebapiAsyncHttpRequest::stopInstance())
        qWarning("%s: the request worker did not end in time\n", "stopBackgroundThreads");
    if (!GitlFrontController::stopInstance())
        qWarning("%s: the front controller's thread did not end in time\n", "stopBackgroundThreads");
}

void stopLogger()
{
    LogManager::instance()->stop();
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
