#include "Models/InstallerWriter.h"

#include "platform/ThreadSignalStack.h"

#include <QFileDevice>

namespace {

// How many bytes of data reached the file: all of them unless the write
// failed. A write that stops short (a full disk, the file size limit) leaves
// Qt's error unset, "Unknown error"; one more attempt at the rest fails with
// the system's reason.
qint64 writeWhole(QFileDevice& file, const QByteArray& data)
{
    qint64 at = 0;
    bool retried = false;
    while (at < data.size()) {
        const qint64 written = file.write(data.constData() + at, data.size() - at);
        if (written > 0) {
            at += written;
            retried = false;
        } else if (retried) {
            break;
        } else {
            retried = true;
        }
    }
    return at;
}

} // namespace

InstallerWriter::InstallerWriter(QFileDevice& file, std::function<void(qint64)> written, std::function<void()> failed,
                                 std::function<void()> room)
    : m_file(file)
    , m_written(std::move(written))
    , m_failedCallback(std::move(failed))
    , m_room(std::move(room))
{
    m_thread = std::thread(&InstallerWriter::run, this);
}

InstallerWriter::~InstallerWriter()
{
    stop(true);
}

bool InstallerWriter::push(const QByteArray& data)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_failed || m_closing)
            return false;
        m_queue.push_back(data);
        m_queuedBytes += data.size();
    }
    m_wake.notify_one();
    return true;
}

bool InstallerWriter::hasRoom(qint64 limit)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_queuedBytes <= limit)
        return true;
    m_roomBelow = limit;
    return false;
}

bool InstallerWriter::finish()
{
    stop(false);
    return !failed();
}

void InstallerWriter::discard()
{
    stop(true);
}

bool InstallerWriter::failed()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failed;
}

void InstallerWriter::stop(bool discard)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (discard) {
            m_queue.clear();
            m_queuedBytes = 0;
        }
        m_closing = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void InstallerWriter::run()
{
    ThreadSignalStack signalStack;
    qint64 total = 0;
    for (;;) {
        QByteArray data;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_wake.wait(guard, [this]() { return !m_queue.empty() || m_closing; });
            if (m_queue.empty())
                return;
            // Stays queued while it is written: it is still memory held.
            data = m_queue.front();
        }
        const qint64 taken = writeWhole(m_file, data);
        total += taken;
        m_written(total);
        const bool failed = taken < data.size();
        bool room = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // A discard may have emptied the queue meanwhile.
            if (!m_queue.empty()) {
                m_queue.pop_front();
                m_queuedBytes -= data.size();
            }
            if (failed) {
                m_failed = true;
                m_queue.clear();
                m_queuedBytes = 0;
            } else if (m_roomBelow >= 0 && m_queuedBytes <= m_roomBelow) {
                m_roomBelow = -1;
                room = true;
            }
        }
        if (failed) {
            m_failedCallback();
            return;
        }
        if (room)
            m_room();
    }
}
