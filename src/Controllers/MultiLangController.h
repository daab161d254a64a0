/*
 * Declares the language command; its Q_INVOKABLE constructor allows building through
 * QMetaObject::newInstance.
 */
#ifndef MULTILANGCONTROLLER_H
#define MULTILANGCONTROLLER_H

#include "framework/GitlAbstractCommand.h"

class MultiLangController : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit MultiLangController(QObject* parent = nullptr);

    bool execute(GitlEventParams& request, GitlEventParams& reply) override;
};

#endif // MULTILANGCONTROLLER_H
