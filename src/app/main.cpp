#include "Views/LoginView.h"
#include "app/AppStartup.h"
#include "app/CrashDumpFilter.h"
#include "app/NoDisplayExit.h"
#include "app/TerminationSignals.h"
#include "export/RecordIndex.h"
#include "platform/AppPaths.h"
#include "singleapp/QtSingleApplication.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QTextCodec>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    installCrashDumpFilter();
    ignoreFileSizeSignal();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // The feedback page's scene graph would keep compiled shaders below the
    // user's home; the program keeps what it writes in its own folder.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);

    std::unique_ptr<QtSingleApplication> app;
    {
        // Without a display Qt aborts in the constructor; that is no crash.
        const NoDisplayExit noDisplayExit;
        app = std::make_unique<QtSingleApplication>(QStringLiteral("appid_lumevia"), argc, argv);
    }
    if (app->isRunning()) {
        std::fputs("this is already running", stdout);
        std::fflush(stdout);
        // The running instance restores its main window; whether it answered does not matter.
        app->sendMessage(QStringLiteral("raise_mainInterface_showNormal"), 1500);
        app.reset();
        return 1;
    }

    // A log-out or kill ends the program in order, not in the middle of a file.
    auto termination = std::make_unique<TerminationSignals>();
    QObject::connect(termination.get(), &TerminationSignals::terminationRequested, &endOnTerminationSignal);

    // Relative paths (downloads among them) resolve in the program folder.
    QDir::setCurrent(appDirPath());
    createAppDirectories();
    startBackgroundThreads();
    registerAllCommands();
    openDatabases();
    initMergeDevRecordFile();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process");
    loadApplicationFont();
    useTestVolumeFolders();

    int rc = 0;
    {
        LoginView loginView(app.get());
        loginView.show();
        qDebug() << "login.showEnd";
        rc = app->exec();
        // One road out, whatever ended the loop: the other windows go (the
        // main window stores its list mode, a feedback page goes before its
        // profile), then the log-in window, whose destructor stores the page
        // type; then every thread, the logger last, then the application
        // object.
        deleteWindows();
    }
    const bool threadsEnded = stopBackgroundThreads();
    termination.reset();
    qInfo("%s: exit code %d\n", "main", rc);
    // Its thread must not outlive the application object and the library
    // globals it uses, nor run on while static objects go after main.
    stopLogger();
    // Nothing goes under a thread that is still at work.
    if (!threadsEnded)
        exitKeepingGlobals(rc);
    app.reset();
    return rc;
}
