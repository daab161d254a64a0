// A successful install ends the process, so the install road runs in a
// process of its own:
//   InstallHost <program folder> download     check, download, then install
//   InstallHost <program folder> nodownload   install right away
// Exit codes: 0 from the install itself, 3 when the install returned (the
// program went on), 4 when the download did not finish. Every download update
// is printed as "update <percent> <code>".

#include "Controllers/CancelInsatllController.h"
#include "Controllers/CheckNeedUpdateController.h"
#include "Controllers/InsatllController.h"
#include "Controllers/UpdateController.h"
#include "framework/GitlFrontController.h"
#include "framework/GitlIvkCmdEvt.h"
#include "framework/GitlView.h"
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    setAppDirPathOverride(QString::fromLocal8Bit(argv[1]));
    GitlFrontController* controller = GitlFrontController::getInstance();
    controller->registerCommand("command_check_need_update", &CheckNeedUpdateController::staticMetaObject);
    controller->registerCommand("command_update_cms", &UpdateController::staticMetaObject);
    controller->registerCommand("command_install_cms", &InsatllController::staticMetaObject);
    controller->registerCommand("command_cancel_install_cms", &CancelInsatllController::staticMetaObject);
    GitlView printer;
    printer.listen("view_download_percent", [](GitlUpdateUIEvt& e) {
        std::printf("update %d %d\n", e.getParameter("view_download_percent").toInt(),
                    e.getParameter("param_errCode").toInt());
        std::fflush(stdout);
    });

    if (qstrcmp(argv[2], "download") == 0) {
        GitlIvkCmdEvt("command_check_need_update").dispatch();
        int endCode = 0;
        QEventLoop loop;
        GitlView view;
        view.listen("view_download_percent", [&](GitlUpdateUIEvt& e) {
            const int code = e.getParameter("param_errCode").toInt();
            if (code != 0) {
                endCode = code;
                loop.quit();
            }
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        GitlIvkCmdEvt("command_update_cms").dispatch();
        loop.exec();
        if (endCode != 200)
            return 4;
    }
    GitlIvkCmdEvt("command_install_cms").dispatch();
    return 3;
}
