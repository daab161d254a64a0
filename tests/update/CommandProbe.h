#ifndef COMMANDPROBE_H
#define COMMANDPROBE_H

#include "framework/GitlAbstractCommand.h"
#include "framework/GitlFrontController.h"

#include <QStringList>

// Stands in for the command classes behind the names a dialog sends, so a
// test sees what was sent without starting downloads or ending the process.
class CommandProbe : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit CommandProbe(QObject* parent = nullptr)
        : GitlAbstractCommand(parent)
    {
    }

    bool execute(GitlEventParams& request, GitlEventParams&) override
    {
        sent().append(request.getParameter("command_name").toString());
        return true;
    }

    static QStringList& sent()
    {
        static QStringList names;
        return names;
    }

    static bool registerFor(const QStringList& names)
    {
        bool ok = true;
        for (const QString& name : names)
            ok = GitlFrontController::getInstance()->registerCommand(name, &CommandProbe::staticMetaObject) && ok;
        return ok;
    }
};

#endif // COMMANDPROBE_H
