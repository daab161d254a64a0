/*
 * Declares the log-in page-type command; its Q_INVOKABLE constructor allows building through
 * QMetaObject::newInstance.
 */
#ifndef LOGINVIEWPAGEOPCONTROLLER_H
#define LOGINVIEWPAGEOPCONTROLLER_H

#include "framework/GitlAbstractCommand.h"

class LoginViewPageOpController : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit LoginViewPageOpController(QObject* parent = nullptr);

    bool execute(GitlEventParams& request, GitlEventParams& reply) override;
};

#endif // LOGINVIEWPAGEOPCONTROLLER_H
