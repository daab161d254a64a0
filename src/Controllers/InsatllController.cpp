#include "Controllers/InsatllController.h"

#include "Models/UpdateModel.h"

InsatllController::InsatllController(QObject* parent)
    : GitlAbstractCommand(parent)
{
}

bool InsatllController::execute(GitlEventParams&, GitlEventParams&)
{
    // Returns only when there was nothing to install.
    return UpdateModel::getInstance()->Install();
}
