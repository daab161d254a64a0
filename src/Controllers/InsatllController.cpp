#include "Controllers/InsatllController.h"

#include "Models/UpdateModel.h"
#include "framework/GitlUpdateUIEvt.h"

InsatllController::InsatllController(QObject* parent)
    : GitlAbstractCommand(parent)
{
}

bool InsatllController::execute(GitlEventParams&, GitlEventParams&)
{
    // Returns only when nothing was started; the download dialog shows it.
    if (UpdateModel::getInstance()->Install())
        return true;
    GitlUpdateUIEvt update;
    update.setParameter("view_download_percent", 0);
    update.setParameter("param_errCode", UpdateModel::CodeInstallFailed);
    update.dispatch();
    return false;
}
