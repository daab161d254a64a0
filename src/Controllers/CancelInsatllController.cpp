/*
 * Aborts the running installer download through UpdateModel and returns true whatever state the
 * download was in.
 */
#include "Controllers/CancelInsatllController.h"

#include "Models/UpdateModel.h"

CancelInsatllController::CancelInsatllController(QObject* parent)
    : GitlAbstractCommand(parent)
{
}

bool CancelInsatllController::execute(GitlEventParams&, GitlEventParams&)
{
    UpdateModel::getInstance()->CancelDownload();
    return true;
}
