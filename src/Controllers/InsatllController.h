#ifndef INSATLLCONTROLLER_H
#define INSATLLCONTROLLER_H

#include "framework/GitlAbstractCommand.h"

// "command_install_cms": starts the downloaded installer and ends the program.
// Without a completely downloaded installer, or when it cannot be started,
// the views hear "view_download_percent" with code -4 and the program goes on.
class InsatllController : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit InsatllController(QObject* parent = nullptr);

    bool execute(GitlEventParams& request, GitlEventParams& reply) override;
};

#endif // INSATLLCONTROLLER_H
