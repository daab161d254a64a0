#ifndef GITLVIEW_H
#define GITLVIEW_H

#include "framework/GitlModule.h"
#include "framework/GitlUpdateUIEvt.h"

#include <QStringList>

#include <functional>
#include <map>

// Second base of every window that receives view updates. A handler fires for
// every update that carries all names of its key, whatever their values.
class GitlView : public GitlModule
{
public:
    explicit GitlView(GitlEventBus* bus = nullptr);
    virtual ~GitlView();

    bool listen(const QString& paramName, const std::function<void(GitlUpdateUIEvt&)>& handler);
    bool unlisten(const QString& paramName);
    bool onUpdateUIRequestArrive(GitlEvent& evt);

private:
    // Fewer names first, then name by name.
    struct KeyLess
    {
        bool operator()(const QStringList& a, const QStringList& b) const;
    };

    std::map<QStringList, std::function<void(GitlUpdateUIEvt&)>, KeyLess> m_listeners;
};

#endif // GITLVIEW_H
