#ifndef UPDATECONTROLLER_H
#define UPDATECONTROLLER_H

#include "framework/GitlAbstractCommand.h"

// "command_update_cms": starts the download of the offered installer; its
// progress and end arrive later as "view_download_percent" updates.
class UpdateController : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit UpdateController(QObject* parent = nullptr);

    bool execute(GitlEventParams& request, GitlEventParams& reply) override;
};

#endif // UPDATECONTROLLER_H
