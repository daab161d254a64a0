/*
 * Declares the command that loads the video view's device data; its Q_INVOKABLE constructor allows
 * building through QMetaObject::newInstance.
 */
#ifndef GETMAINVIDEOVIEWCONFCONTROLLER_H
#define GETMAINVIDEOVIEWCONFCONTROLLER_H

#include "framework/GitlAbstractCommand.h"

class GetMainVideoViewConfController : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit GetMainVideoViewConfController(QObject* parent = nullptr);

    bool execute(GitlEventParams& request, GitlEventParams& reply) override;
};

#endif // GETMAINVIDEOVIEWCONFCONTROLLER_H
