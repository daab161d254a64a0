#ifndef GITLMODULEDELEGATE_H
#define GITLMODULEDELEGATE_H

#include "framework/GitlEventBus.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <map>

class GitlModule;

// The QObject through which a module receives events; it lives in the thread
// that built it, which decides whether delivery is direct or queued.
class GitlModuleDelegate : public QObject
{
    Q_OBJECT
public:
    explicit GitlModuleDelegate(GitlModule* owner, GitlEventBus* bus = nullptr);

    void listenToEvent(const QString& eventName, std::function<bool(GitlEvent&)> listener);

public slots:
    bool detonate(QSharedPointer<GitlEvent> pcEvt);

private:
    QString m_name;
    std::map<QString, std::function<bool(GitlEvent&)>> m_listeners;
    GitlEventBus* m_bus;
    GitlModule* m_owner;
};

#endif // GITLMODULEDELEGATE_H
