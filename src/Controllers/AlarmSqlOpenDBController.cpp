/*
 * Opens the alarm-message store and returns whether it is open; once opened, later calls succeed
 * at once.
 */
#include "Controllers/AlarmSqlOpenDBController.h"

#include "Models/AlarmSqlModel.h"

AlarmSqlOpenDBController::AlarmSqlOpenDBController(QObject* parent)
    : GitlAbstractCommand(parent)
{
}

bool AlarmSqlOpenDBController::execute(GitlEventParams&, GitlEventParams&)
{
    return AlarmSqlModel::getInstance()->openDb();
}
