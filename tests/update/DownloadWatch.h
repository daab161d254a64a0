/*
 * Keeps, for as long as the object lives, each download-percent update as a (percent, code) pair
 * through its own GitlView listener. A test can then read the sequence, check whether an end code
 * has come, and print it all on failure.
 */
#ifndef DOWNLOADWATCH_H
#define DOWNLOADWATCH_H

#include "Models/UpdateModel.h"
#include "framework/GitlUpdateUIEvt.h"
#include "framework/GitlView.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Every "view_download_percent" update while alive, as (percent, code).
class DownloadWatch
{
public:
    DownloadWatch()
    {
        m_view.listen("view_download_percent", [this](GitlUpdateUIEvt& e) {
            // Both parameters are read with toInt().
            m_seen.append({e.getParameter("view_download_percent").toInt(), e.getParameter("param_errCode").toInt()});
        });
    }
    QList<QPair<int, int>> seen() const { return m_seen; }
    // The end code has arrived.
    bool ended() const { return !m_seen.isEmpty() && m_seen.last().second != UpdateModel::CodeProgress; }
    // With nothing seen yet, returns (-99,-99) so callers need no emptiness check.
    QPair<int, int> last() const { return m_seen.isEmpty() ? QPair<int, int>(-99, -99) : m_seen.last(); }

    // What was seen, for a failure message: "(percent,code)" each.
    QString text() const
    {
        QStringList answers;
        for (const auto& answer : m_seen)
            answers << text(answer);
        // Gives pairs joined by single spaces, e.g. "(10,1) (100,0)", or an empty string when
        // nothing was seen.
        return answers.join(QLatin1Char(' '));
    }
    static QString text(const QPair<int, int>& answer)
    {
        return QStringLiteral("(%1,%2)").arg(answer.first).arg(answer.second);
    }

private:
    GitlView m_view;
    QList<QPair<int, int>> m_seen;
};

#endif // DOWNLOADWATCH_H
