#ifndef CHECKNEEDUPDATECONTROLLER_H
#define CHECKNEEDUPDATECONTROLLER_H

#include "framework/GitlAbstractCommand.h"

// "command_check_need_update": asks the cloud for the newest version and
// posts "view_check_update_return" with the answer. A check sent while another
// one waits for the cloud is refused (no answer).
class CheckNeedUpdateController : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit CheckNeedUpdateController(QObject* parent = nullptr);

    bool execute(GitlEventParams& request, GitlEventParams& reply) override;
};

#endif // CHECKNEEDUPDATECONTROLLER_H
