/*
 * Declares the command that opens the databases; its Q_INVOKABLE constructor allows it to be built
 * through QMetaObject::newInstance.
 */
#ifndef ACCOUNTSQLOPENDBCONTROLLER_H
#define ACCOUNTSQLOPENDBCONTROLLER_H

#include "framework/GitlAbstractCommand.h"

class AccountSqlOpenDBController : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit AccountSqlOpenDBController(QObject* parent = nullptr);

    bool execute(GitlEventParams& request, GitlEventParams& reply) override;
};

#endif // ACCOUNTSQLOPENDBCONTROLLER_H
