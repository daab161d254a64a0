/*
 * Default command behaviour: execute logs a critical message and reports failure, so every
 * subclass must override it.
 */
#include "framework/GitlAbstractCommand.h"

#include <QDebug>

GitlAbstractCommand::GitlAbstractCommand(QObject* parent)
    : QObject(parent)
{
}

bool GitlAbstractCommand::execute(GitlEventParams& request, GitlEventParams& reply)
{
    Q_UNUSED(request);
    Q_UNUSED(reply);
    qCritical("Please reimplement <GitlAbstractCommand::execute>");
    return false;
}
