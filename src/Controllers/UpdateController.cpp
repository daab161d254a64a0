#include "Controllers/UpdateController.h"

#include "Models/UpdateModel.h"
#include "framework/GitlUpdateUIEvt.h"

UpdateController::UpdateController(QObject* parent)
    : GitlAbstractCommand(parent)
{
}

bool UpdateController::execute(GitlEventParams&, GitlEventParams&)
{
    // Progress comes from the GUI thread, the end code from the download
    // thread; the bus hands both to the views in the GUI thread.
    UpdateModel::getInstance()->startDownload([](int percent, int code) {
        GitlUpdateUIEvt update;
        update.setParameter("view_download_percent", percent);
        update.setParameter("param_errCode", code);
        update.dispatch();
    });
    return true;
}
