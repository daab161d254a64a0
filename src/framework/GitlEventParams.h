#ifndef GITLEVENTPARAMS_H
#define GITLEVENTPARAMS_H

#include <QMap>
#include <QString>
#include <QVariant>

// The parameters of one event, ordered by name.
class GitlEventParams
{
public:
    QVariant getParameter(const QString& name) const;
    bool hasParameter(QString name) const;
    bool setParameter(const QString& name, const QVariant& value);

    const QMap<QString, QVariant>& values() const { return m_params; }

private:
    QMap<QString, QVariant> m_params;
};

#endif // GITLEVENTPARAMS_H
