/*
 * Declares the settings-loading command; its Q_INVOKABLE constructor allows building through
 * QMetaObject::newInstance.
 */
#ifndef LOADSETTINGCTRL_H
#define LOADSETTINGCTRL_H

#include "framework/GitlAbstractCommand.h"

class LoadSettingCtrl : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit LoadSettingCtrl(QObject* parent = nullptr);

    bool execute(GitlEventParams& request, GitlEventParams& reply) override;
};

#endif // LOADSETTINGCTRL_H
