#ifndef INSTALLERWRITER_H
#define INSTALLERWRITER_H

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QFileDevice;

// Writes a download's body into its file on a thread of its own, in the
// order it was pushed, so that a disk that falls behind or stops never holds
// up the thread that reads the reply: that thread can still hold the network
// back while a write waits for the disk.
class InstallerWriter
{
public:
    // On the writer's thread: written(total) after each write, with the
    // bytes that reached the file so far, also when the write failed part
    // way; failed() once, after the first failed write; room() once, when
    // the bytes waiting are down to the limit hasRoom() last refused.
    InstallerWriter(QFileDevice& file, std::function<void(qint64 total)> written, std::function<void()> failed,
                    std::function<void()> room);
    // Discards what waits and ends the thread.
    ~InstallerWriter();
    InstallerWriter(const InstallerWriter&) = delete;
    InstallerWriter& operator=(const InstallerWriter&) = delete;

    // Queues data behind what waits; false once a write has failed (data is
    // dropped then).
    bool push(const QByteArray& data);
    // Whether at most limit bytes wait to be written. When not, room() is
    // called as soon as no more wait.
    bool hasRoom(qint64 limit);
    // Waits until everything pushed is written and ends the thread; false
    // when a write failed (the file's error says why).
    bool finish();
    // Drops what waits and ends the thread; a write under way completes.
    void discard();
    // Whether a write has failed.
    bool failed();

private:
    void run();
    void stop(bool discard);

    QFileDevice& m_file;
    std::function<void(qint64)> m_written;
    std::function<void()> m_failedCallback;
    std::function<void()> m_room;

    // Guards everything below but the thread.
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_queue;
    qint64 m_queuedBytes = 0;
    // Down to this room() is due; -1: none is.
    qint64 m_roomBelow = -1;
    bool m_closing = false;
    bool m_failed = false;
    std::thread m_thread;
};

#endif // INSTALLERWRITER_H
