#ifndef GETWEBUSERINFOCTL_H
#define GETWEBUSERINFOCTL_H

#include "framework/GitlAbstractCommand.h"

// "command_person_center_get_user": replies "view_person_center_user" with the
// logged-in account, its id normalised to plain decimal digits.
class GetWebUserInfoCtl : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit GetWebUserInfoCtl(QObject* parent = nullptr);

    bool execute(GitlEventParams& request, GitlEventParams& reply) override;
};

#endif // GETWEBUSERINFOCTL_H
