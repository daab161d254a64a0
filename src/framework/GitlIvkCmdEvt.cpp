/*
 * A command request stores its command name as the "command_name" parameter, so the name travels,
 * and is cloned, with the other parameters.
 */
#include "framework/GitlIvkCmdEvt.h"

const char* const GitlIvkCmdEvt::EventName = "__GITL_EXE_COMMAND_REQUEST__";

GitlIvkCmdEvt::GitlIvkCmdEvt(const QString& commandName)
    : GitlEvent(QString::fromLatin1(EventName))
{
    setParameter("command_name", commandName);
}

GitlEvent* GitlIvkCmdEvt::clone() const
{
    return new GitlIvkCmdEvt(*this);
}

QString GitlIvkCmdEvt::getCommandName() const
{
    return getParameter("command_name").toString();
}
