#ifndef GITLIVKCMDEVT_H
#define GITLIVKCMDEVT_H

#include "framework/GitlEvent.h"

// A request to run the command class registered under a name.
class GitlIvkCmdEvt : public GitlEvent
{
public:
    static const char* const EventName; // "__GITL_EXE_COMMAND_REQUEST__"

    explicit GitlIvkCmdEvt(const QString& commandName);
    GitlEvent* clone() const override;

    QString getCommandName() const;
};

#endif // GITLIVKCMDEVT_H
