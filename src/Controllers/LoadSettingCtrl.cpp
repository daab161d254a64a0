/*
 * Makes SettingModel load all stored settings; it sends no reply and returns true.
 */
#include "Controllers/LoadSettingCtrl.h"

#include "Models/SettingModel.h"

LoadSettingCtrl::LoadSettingCtrl(QObject* parent)
    : GitlAbstractCommand(parent)
{
}

bool LoadSettingCtrl::execute(GitlEventParams&, GitlEventParams&)
{
    SettingModel::getInstance()->LoadAllSettingInfos();
    return true;
}
