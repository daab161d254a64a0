/*
 * Declares the command that reads the saved account; its Q_INVOKABLE constructor allows building
 * through QMetaObject::newInstance.
 */
#ifndef ACCOUNTSQLQUERYDBCONTROLLER_H
#define ACCOUNTSQLQUERYDBCONTROLLER_H

#include "framework/GitlAbstractCommand.h"

class AccountSqlQueryDBController : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit AccountSqlQueryDBController(QObject* parent = nullptr);

    bool execute(GitlEventParams& request, GitlEventParams& reply) override;
};

#endif // ACCOUNTSQLQUERYDBCONTROLLER_H
