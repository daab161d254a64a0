/*
 * Declares the cancel-download command; its Q_INVOKABLE constructor allows it to be built through
 * QMetaObject::newInstance by name.
 */
#ifndef CANCELINSATLLCONTROLLER_H
#define CANCELINSATLLCONTROLLER_H

#include "framework/GitlAbstractCommand.h"

// "command_cancel_install_cms": aborts the running installer download.
class CancelInsatllController : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit CancelInsatllController(QObject* parent = nullptr);

    bool execute(GitlEventParams& request, GitlEventParams& reply) override;
};

#endif // CANCELINSATLLCONTROLLER_H
