// The about, person-centre, new-version and download dialogs from their real
// classes, each over the real main window as the user sees it. The feedback
// page needs a display for the web engine: it is shot by feedback_shot under
// Xvfb, started from here.

#include "Controllers/GetWebUserInfoCtl.h"
#include "Models/WebApiModel.h"
#include "Shots.h"
#include "Views/LumeviaMainWindowView.h"
#include "Views/PersonCenterView.h"
#include "Views/windowAboutVersion.h"
#include "Views/windowNewVersionFound.h"
#include "Views/windowNewVersionFoundDownload.h"
#include "framework/GitlFrontController.h"
#include "framework/GitlUpdateUIEvt.h"
#include "platform/FolderVolumeProvider.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// The account the window is built for; each Backdrop card files its one piece under this id.
const char* const kAccount = "1234567890";

// Runs a local event loop for 250 ms so timers due later than the current queue, as well as posted
// events, fire before a grab; a single processEvents would not wait for them.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(250, &loop, &QEventLoop::quit);
    loop.exec();
}

// The main window on its disk page with two cards of this account.
struct Backdrop
{
    // Both volumes and their pieces are written into the temporary dir before the provider
    // override is installed and the window created, so the window starts with two cards of this
    // account.
    Backdrop()
    {
        auto provider = std::make_shared<FolderVolumeProvider>();
        const quint64 gib = 1ULL << 30;
        for (int i = 0; i < 2; ++i) {
            const QString volume = dir.path() + QStringLiteral("/v%1").arg(i);
            const QString folder = volume + QStringLiteral("/corvenix/record/%1/100023/20230810").arg(kAccount);
            QDir().mkpath(folder);
            QFile piece(folder + QStringLiteral("/1691679600000-2000-allday.mp4.enc"));
            if (piece.open(QIODevice::WriteOnly))
                piece.write("x");
            provider->addVolume(volume, i == 0 ? QStringLiteral("E") : QStringLiteral("TFCARD"));
            // Worked: volume 0 gets 64 GiB total and 21 GiB free, volume 1 gets 128 GiB total and
            // 42 GiB free; the int factor is widened to 64 bits when multiplied by gib.
            provider->setSpace(volume, (i + 1) * 64 * gib, (i + 1) * 21 * gib);
        }
        setVolumeProviderOverride(provider);
        window = new LumeviaMainWindowView(nullptr, false, 0, false, kAccount);
        window->resize(1080, 820);
        window->show();
        settle();
    }
    // Deletes the window before clearing the override; the temporary dir member is destroyed after
    // this body runs, removing the cards last.
    ~Backdrop()
    {
        delete window;
        setVolumeProviderOverride(nullptr);
    }

    // The window (with whatever overlay lies on it) and the dialog centred on it.
    void shoot(QWidget* dialog, const QString& name)
    {
        // The caller keeps ownership of the dialog and deletes it; the composite ignores where the
        // dialog really sits and centres its grab over the window's.
        dialog->show();
        settle();
        saveShot(shotOverBackdrop(window, dialog), name);
    }

    // Declared before window and built before the constructor body runs, so dir.path() is valid
    // when the volumes are written.
    QTemporaryDir dir;
    LumeviaMainWindowView* window = nullptr;
};

// Each download dialog is created before its posts, and the last dispatched pair decides the state
// its shot shows.
void postDownload(int percent, int code)
{
    GitlUpdateUIEvt e;
    e.setParameter("view_download_percent", percent);
    e.setParameter("param_errCode", code);
    e.dispatch();
}

void shootAbout()
{
    Backdrop backdrop;
    // Parented to the window but deleted here, before the Backdrop destructor deletes the window
    // and its children.
    auto* about = new windowAboutVersion(backdrop.window);
    about->setCurrentVersion(QLatin1String(WebApiModel::CurrentVersion));
    backdrop.shoot(about, QStringLiteral("update_aboutVersion"));
    delete about;
}

void shootPersonCenter()
{
    // Registered before the view exists, so its request for the user finds a handler.
    GitlFrontController::getInstance()->registerCommand("command_person_center_get_user",
                                                        &GetWebUserInfoCtl::staticMetaObject);
    {
        WebApiModel* model = WebApiModel::getInstance();
        // The model's lock is held only for this assignment and released at the end of the block,
        // before the view is built.
        std::lock_guard<std::recursive_mutex> guard(model->lock);
        model->accessId = QString::fromLatin1(kAccount);
    }
    Backdrop backdrop;
    auto* centre = new PersonCenterView(backdrop.window);
    backdrop.shoot(centre, QStringLiteral("update_personCenter"));
    delete centre;
}

void shootNewVersion()
{
    Backdrop backdrop;
    // Built without a parent, yet its grab is still drawn centred over the window's.
    auto* found = new windowNewVersionFound();
    found->setVersionInfo(QStringLiteral("V1.0.0.4"),
                          QStringLiteral("1. 导出更快，大文件不再卡顿\n2. 修复插拔TF卡后列表不刷新的问题\n"
                                         "3. 新增<繁体中文>界面"));
    backdrop.shoot(found, QStringLiteral("update_newVersionFound"));
    delete found;
}

void shootDownload()
{
    Backdrop backdrop;
    auto* running = new windowNewVersionFoundDownload(QStringLiteral("1.0.0.4"));
    postDownload(37, 0);
    backdrop.shoot(running, QStringLiteral("update_download_running"));
    delete running;

    auto* finished = new windowNewVersionFoundDownload(QStringLiteral("1.0.0.4"));
    // The 64 % post comes first, then 100 with code 200, leaving the dialog in its finished state.
    postDownload(64, 0);
    postDownload(100, 200);
    backdrop.shoot(finished, QStringLiteral("update_download_finished"));
    delete finished;

    auto* failed = new windowNewVersionFoundDownload(QStringLiteral("1.0.0.4"));
    postDownload(52, 0);
    postDownload(0, -2);
    backdrop.shoot(failed, QStringLiteral("update_download_failed"));
    delete failed;

    // Downloaded, but the installer could not be started.
    auto* installFailed = new windowNewVersionFoundDownload(QStringLiteral("1.0.0.4"));
    postDownload(100, 200);
    postDownload(0, -4);
    backdrop.shoot(installFailed, QStringLiteral("update_download_install_failed"));
    delete installFailed;
}

void shootFeedback()
{
    // An empty result means xvfb-run is not on the search path; the warning is printed and every
    // other shot still runs.
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty()) {
        std::fprintf(stderr, "screenshot: xvfb-run is missing; the feedback page is not shot\n");
        return;
    }
    QProcess shot;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // main sets this to offscreen when it is unset, and the child would inherit it; removing it
    // lets the child use the display xvfb-run starts.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    shot.setProcessEnvironment(env);
    shot.setProcessChannelMode(QProcess::ForwardedChannels);
    // -a makes xvfb-run pick a free display number; the child gets the same output and resource
    // folders as this run.
    shot.start(xvfb, {QStringLiteral("-a"), QStringLiteral(APP_FEEDBACK_SHOT), shotOutDir(), shotBinDir()});
    // Waits up to 120000 ms (two minutes); a timeout or a nonzero exit only prints a warning, and
    // the scene still returns normally.
    if (!shot.waitForFinished(120000) || shot.exitCode() != 0)
        std::fprintf(stderr, "screenshot: the feedback page could not be shot\n");
}

// Each scene builds and tears down its own Backdrop, so no window or provider override outlives a
// single shot.
void shootAll()
{
    // The silent check of every main window here finds no registered command
    // and answers nothing.
    shootAbout();
    shootPersonCenter();
    shootNewVersion();
    shootDownload();
    shootFeedback();
}

} // namespace

// Constructed during static initialisation; by name it sorts after export_dialogs, login and
// mainWindow.
static ShotScene s("updateDialogs", &shootAll);
