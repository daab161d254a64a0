/*
 * Declares the command that reads the main window's view setting; its Q_INVOKABLE constructor
 * allows building through QMetaObject::newInstance.
 */
#ifndef GETMAINWINDOWVIEWCONFCONTROLLER_H
#define GETMAINWINDOWVIEWCONFCONTROLLER_H

#include "framework/GitlAbstractCommand.h"

class GetMainWindowViewConfController : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit GetMainWindowViewConfController(QObject* parent = nullptr);

    bool execute(GitlEventParams& request, GitlEventParams& reply) override;
};

#endif // GETMAINWINDOWVIEWCONFCONTROLLER_H
