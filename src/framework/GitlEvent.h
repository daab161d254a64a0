#ifndef GITLEVENT_H
#define GITLEVENT_H

#include "framework/GitlEventParams.h"

#include <QString>
#include <QVariant>

class GitlEventBus;

// A named event with its parameters; posted on the bus with dispatch().
class GitlEvent
{
public:
    explicit GitlEvent(const QString& name);
    virtual GitlEvent* clone() const;
    virtual ~GitlEvent();

    QString getEventName() const { return m_name; }
    GitlEventParams& getParameters() { return m_params; }
    const GitlEventParams& getParameters() const { return m_params; }

    QVariant getParameter(const QString& name) const { return m_params.getParameter(name); }
    bool hasParameter(QString name) const { return m_params.hasParameter(name); }
    bool setParameter(const QString& name, const QVariant& value) { return m_params.setParameter(name, value); }

    // Posts a copy on the bus (the process-wide one when bus is null); the
    // caller keeps this object.
    void dispatch(GitlEventBus* bus = nullptr);

private:
    QString m_name;
    GitlEventParams m_params;
};

#endif // GITLEVENT_H
