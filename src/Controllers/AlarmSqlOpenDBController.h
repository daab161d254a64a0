/*
 * Declares the command that opens the alarm store; its Q_INVOKABLE constructor allows building
 * through QMetaObject::newInstance.
 */
#ifndef ALARMSQLOPENDBCONTROLLER_H
#define ALARMSQLOPENDBCONTROLLER_H

#include "framework/GitlAbstractCommand.h"

class AlarmSqlOpenDBController : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit AlarmSqlOpenDBController(QObject* parent = nullptr);

    bool execute(GitlEventParams& request, GitlEventParams& reply) override;
};

#endif // ALARMSQLOPENDBCONTROLLER_H
