/*
 * Views register handlers under lists of parameter names; each update event is checked against
 * every list, and a handler runs when the update carries all of its names. listen and unlisten use
 * one-name lists, and KeyLess orders the map.
 */
#include "framework/GitlView.h"

#include <QVector>

// Shorter lists come first, then case-sensitive comparison name by name; equal lists compare false
// both ways and so form one key. Example: {"b"} sorts before {"a","a"}.
bool GitlView::KeyLess::operator()(const QStringList& a, const QStringList& b) const
{
    if (a.size() != b.size())
        return a.size() < b.size();
    for (int i = 0; i < a.size(); ++i) {
        const int c = QString::compare(a.at(i), b.at(i), Qt::CaseSensitive);
        if (c != 0)
            return c < 0;
    }
    return false;
}

GitlView::GitlView(GitlEventBus* bus)
    : GitlModule(bus)
{
    listenToEvent(QString::fromLatin1(GitlUpdateUIEvt::EventName),
                  [this](GitlEvent& evt) { return onUpdateUIRequestArrive(evt); });
}

GitlView::~GitlView() = default;

bool GitlView::listen(const QString& paramName, const std::function<void(GitlUpdateUIEvt&)>& handler)
{
    // Listening to the same name again replaces the earlier handler.
    m_listeners[QStringList{paramName}] = handler;
    return true;
}

bool GitlView::unlisten(const QString& paramName)
{
    return m_listeners.erase(QStringList{paramName}) > 0;
}

bool GitlView::onUpdateUIRequestArrive(GitlEvent& evt)
{
    auto* update = dynamic_cast<GitlUpdateUIEvt*>(&evt);
    if (!update)
        return true;

    // Handlers may listen or unlisten while we walk, so walk a snapshot of the
    // keys and look each one up again before calling it.
    QVector<QStringList> keys;
    keys.reserve(int(m_listeners.size()));
    for (const auto& entry : m_listeners)
        keys.append(entry.first);

    for (const QStringList& key : keys) {
        bool carriesAll = true;
        for (const QString& name : key) {
            if (!update->hasParameter(name)) {
                carriesAll = false;
                break;
            }
        }
        if (!carriesAll)
            continue;
        const auto it = m_listeners.find(key);
        if (it == m_listeners.end())
            continue;
        // A copy, so a handler that unlistens itself keeps running on its own function object.
        const auto handler = it->second;
        handler(*update);
    }
    return true;
}
