/*
 * A name-to-value map of parameters: looking up an absent name logs a warning and gives an invalid
 * QVariant, and setting a name replaces any earlier value.
 */
#include "framework/GitlEventParams.h"

#include <QDebug>

QVariant GitlEventParams::getParameter(const QString& name) const
{
    const auto it = m_params.constFind(name);
    if (it == m_params.constEnd()) {
        qWarning() << QString("Parameter %1 NOT found.").arg(name);
        return QVariant();
    }
    return it.value();
}

bool GitlEventParams::hasParameter(QString name) const
{
    return m_params.contains(name);
}

bool GitlEventParams::setParameter(const QString& name, const QVariant& value)
{
    m_params.insert(name, value);
    return true;
}
