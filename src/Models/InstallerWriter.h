#ifndef INSTALLERWRITER_H
#define INSTALLERWRITER_H

#include <QByteArray>
#include <QDeadlineTimer>

#include <functional>
#include <memory>
#include <thread>

class QFileDevice;

// Writes a download's body into its file on a thread of its own, in the
// order it was pushed, so that a disk that falls behind or stops never holds
// up the thread that reads the reply: that thread can still hold the network
// back while a write waits for the disk, and can still end when it is told to.
class InstallerWriter
{
public:
    // How long discard() waits for a write under way.
    static constexpr int DiscardWaitMs = 1000;

    // On the writer's thread: written(total) after each write, with the
    // bytes that reached the file so far, also when the write failed part
    // way; failed() once, after the first failed write; room() once, when
    // the bytes waiting are down to the limit hasRoom() last refused. None
    // of them runs once discard() has returned. The writer shares file with
    // the caller: a thread left behind by discard() lets it go when done.
    InstallerWriter(std::shared_ptr<QFileDevice> file, std::function<void(qint64 total)> written,
                    std::function<void()> failed, std::function<void()> room);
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
    // when a write failed (the file's error says why), or when giveUp(),
    // asked now and then while the disk takes its time, said so first: what
    // waits is then discarded.
    bool finish(const std::function<bool()>& giveUp);
    // Drops what waits and ends the thread. A write under way is waited for
    // at most DiscardWaitMs: a disk that holds it longer (a frozen file
    // system, a hung network folder) would hold the caller with it, so the
    // thread is then left to end by itself when the write returns.
    void discard();
    // Whether a write has failed.
    bool failed();

    // Waits until no writer's thread runs any more, those left behind by
    // discard() included; false when one still runs at deadline.
    static bool waitForAllThreads(QDeadlineTimer deadline);

private:
    struct Shared;
    static void run(std::shared_ptr<Shared> shared);
    // Ends the thread, waiting for it at most wait; after that it is left
    // to end by itself.
    void stop(bool discard, QDeadlineTimer wait);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

#endif // INSTALLERWRITER_H
