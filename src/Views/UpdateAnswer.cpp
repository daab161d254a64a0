/*
 * Reads the answer to an update check from the event's parameters and picks one of three outcomes:
 * nothing, the about dialog, or the update marks plus the new-version dialog. Each dialog is
 * created with new and shown through showModal.
 */
#include "Views/UpdateAnswer.h"

#include "Models/WebApiModel.h"
#include "Views/CustomComponents/SelectProperty.h"
#include "Views/CustomComponents/ShowModal.h"
#include "Views/windowAboutVersion.h"
#include "Views/windowNewVersionFound.h"
#include "Views/windowNewVersionFoundDownload.h"
#include "framework/GitlUpdateUIEvt.h"
#include "platform/AppPaths.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QVariant>

void answerUpdateCheck(QWidget* window, GitlUpdateUIEvt& evt, QAction* versionAct, QMenu* userInfoMenu,
                       QPushButton* userInfoBtn)
{
    const bool needUpdate = evt.getParameter(QStringLiteral("param_need_update")).toBool();
    const bool isAuto = evt.getParameter(QStringLiteral("param_is_auto_check_upate_app")).toBool();
    if (!needUpdate) {
        // Automatic checks and tip-only checks stay silent when there is no update. Only a check
        // with neither flag set opens the about dialog.
        if (isAuto)
            return;
        const bool onlyTip = evt.getParameter(QStringLiteral("param_is_only_check_upate_app_fortip")).toBool();
        if (onlyTip)
            return;
        auto* about = new windowAboutVersion(window);
        about->setCurrentVersion(QLatin1String(WebApiModel::CurrentVersion));
        showModal(about);
        return;
    }
    versionAct->setIcon(QIcon(appDirPath() + QStringLiteral("/resource/lvicon/icon_menu_assist_redpoint.png")));
    setSelectProperty(userInfoMenu, true);
    setSelectProperty(userInfoBtn, true);
    const QString version = evt.getParameter(QStringLiteral("param_newest_version")).toString();
    const QString notes = evt.getParameter(QStringLiteral("param_update_desc")).toString();
    auto* found = new windowNewVersionFound();
    found->setVersionInfo(QStringLiteral("V") + version, notes);
    // The lambda captures version by value, so the download dialog still gets it after this
    // function returns. Using window as the context drops the connection if the window is
    // destroyed first.
    QObject::connect(found, &windowNewVersionFound::ShowDownloadPage, window,
                     [version]() { showModal(new windowNewVersionFoundDownload(version)); });
    showModal(found);
}
