#ifndef GITLABSTRACTCOMMAND_H
#define GITLABSTRACTCOMMAND_H

#include "framework/GitlEventParams.h"

#include <QObject>

// Base of every command class. An instance serves one request and keeps
// nothing between requests; subclasses need Q_OBJECT and a Q_INVOKABLE
// constructor so the front controller can create them by name.
class GitlAbstractCommand : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit GitlAbstractCommand(QObject* parent = nullptr);

    virtual bool execute(GitlEventParams& request, GitlEventParams& reply);

    bool runAsync = false;
};

#endif // GITLABSTRACTCOMMAND_H
