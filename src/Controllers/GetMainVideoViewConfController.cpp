/*
 * Makes PlayerModel load the device list JSON and then the device configuration JSON; it sends no
 * reply and returns true.
 */
#include "Controllers/GetMainVideoViewConfController.h"

#include "Models/PlayerModel.h"

GetMainVideoViewConfController::GetMainVideoViewConfController(QObject* parent)
    : GitlAbstractCommand(parent)
{
}

bool GetMainVideoViewConfController::execute(GitlEventParams&, GitlEventParams&)
{
    PlayerModel* player = PlayerModel::getInstance();
    player->loadDeviceListJson();
    player->loadDeviceConfJson();
    return true;
}
