/*
 * Records each Qt message, from any thread, into the list of the instance that was made last,
 * under one static mutex, until that instance is destroyed, when the handler it replaced comes
 * back. Readers copy the list under the lock, and the counting helpers work on that copy.
 */
#ifndef LOGCAPTURE_H
#define LOGCAPTURE_H

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every Qt message while alive (from any thread), so tests can assert
// on exact log lines; the previous handler is restored afterwards.
class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString text;
    };

    LogCapture()
    {
        QMutexLocker locker(&mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        // Clearing current under the lock waits out a handler already appending, so none writes
        // into a destroyed object.
        QMutexLocker locker(&mutex());
        current() = nullptr;
    }

    QList<Entry> entries() const
    {
        QMutexLocker locker(&mutex());
        return m_entries;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Entry& e : entries())
            out << e.text;
        return out;
    }
    // Type and text must both match: two warnings "x" and one debug "x" give 2 for QtWarningMsg.
    int count(const QString& text, QtMsgType type) const
    {
        int n = 0;
        for (const Entry& e : entries())
            n += (e.type == type && e.text == text) ? 1 : 0;
        return n;
    }
    int countContaining(const QString& part) const
    {
        int n = 0;
        for (const Entry& e : entries())
            n += e.text.contains(part) ? 1 : 0;
        return n;
    }
    void clear()
    {
        QMutexLocker locker(&mutex());
        m_entries.clear();
    }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static LogCapture*& current()
    {
        static LogCapture* c = nullptr;
        return c;
    }
    // The previous handler is not called, so captured messages are not printed.
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& msg)
    {
        QMutexLocker locker(&mutex());
        if (current())
            current()->m_entries.append({type, msg});
    }

    QtMessageHandler m_previous = nullptr;
    QList<Entry> m_entries;
};

#endif // LOGCAPTURE_H
