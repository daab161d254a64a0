#ifndef GITLMODULE_H
#define GITLMODULE_H

#include "framework/GitlModuleDelegate.h"

// Anything that receives events from the bus; destroying it disconnects it,
// and deliveries still queued for it are dropped.
class GitlModule
{
public:
    explicit GitlModule(GitlEventBus* bus = nullptr);

    void listenToEvent(const QString& eventName, std::function<bool(GitlEvent&)> listener);

private:
    GitlModuleDelegate m_delegate;
};

#endif // GITLMODULE_H
