#include "Models/InstallerWriter.h"

#include "platform/ThreadSignalStack.h"

#include <QFileDevice>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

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

// The writers' threads that still run, those left behind included. Never
// destroyed: a thread left behind may end while static objects go.
struct RunningThreads
{
    std::mutex lock;
    std::condition_variable ended;
    int count = 0;
};

RunningThreads& runningThreads()
{
    static RunningThreads* const threads = new RunningThreads();
    return *threads;
}

// How often finish() asks whether to give up while the disk takes its time.
constexpr std::chrono::milliseconds kGiveUpPoll(100);

} // namespace

struct InstallerWriter::Shared
{
    std::shared_ptr<QFileDevice> file;
    std::function<void(qint64)> written;
    std::function<void()> failedCallback;
    std::function<void()> room;

    // Held while a callback runs: once discard() has set discarded under it,
    // none runs any more, and none is half way.
    std::mutex callbackLock;
    std::atomic<bool> discarded{false};

    // Guards everything below.
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<QByteArray> queue;
    qint64 queuedBytes = 0;
    // Down to this room() is due; -1: none is.
    qint64 roomBelow = -1;
    bool closing = false;
    bool failed = false;
    bool done = false;

    template <typename Call>
    void callBack(Call call)
    {
        std::lock_guard<std::mutex> guard(callbackLock);
        if (!discarded)
            call();
    }
};

InstallerWriter::InstallerWriter(std::shared_ptr<QFileDevice> file, std::function<void(qint64)> written,
                                 std::function<void()> failed, std::function<void()> room)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->file = std::move(file);
    m_shared->written = std::move(written);
    m_shared->failedCallback = std::move(failed);
    m_shared->room = std::move(room);
    RunningThreads& threads = runningThreads();
    {
        std::lock_guard<std::mutex> guard(threads.lock);
        ++threads.count;
    }
    m_thread = std::thread(&InstallerWriter::run, m_shared);
}

InstallerWriter::~InstallerWriter()
{
    discard();
}

bool InstallerWriter::push(const QByteArray& data)
{
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        if (m_shared->failed || m_shared->closing)
            return false;
        m_shared->queue.push_back(data);
        m_shared->queuedBytes += data.size();
    }
    m_shared->wake.notify_one();
    return true;
}

bool InstallerWriter::hasRoom(qint64 limit)
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    if (m_shared->queuedBytes <= limit)
        return true;
    m_shared->roomBelow = limit;
    return false;
}

bool InstallerWriter::finish(const std::function<bool()>& giveUp)
{
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->closing = true;
    }
    m_shared->wake.notify_one();
    if (m_thread.joinable()) {
        std::unique_lock<std::mutex> guard(m_shared->lock);
        while (!m_shared->ended.wait_for(guard, kGiveUpPoll, [this]() { return m_shared->done; })) {
            guard.unlock();
            if (giveUp()) {
                discard();
                return false;
            }
            guard.lock();
        }
    }
    stop(false, QDeadlineTimer(QDeadlineTimer::Forever));
    return !failed();
}

void InstallerWriter::discard()
{
    stop(true, QDeadlineTimer(DiscardWaitMs));
}

bool InstallerWriter::failed()
{
    std::lock_guard<std::mutex> guard(m_shared->lock);
    return m_shared->failed;
}

void InstallerWriter::stop(bool discard, QDeadlineTimer wait)
{
    if (discard) {
        std::lock_guard<std::mutex> calls(m_shared->callbackLock);
        m_shared->discarded = true;
    }
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        if (discard) {
            m_shared->queue.clear();
            m_shared->queuedBytes = 0;
        }
        m_shared->closing = true;
    }
    m_shared->wake.notify_one();
    if (!m_thread.joinable())
        return;
    {
        std::unique_lock<std::mutex> guard(m_shared->lock);
        const auto isDone = [this]() { return m_shared->done; };
        if (wait.isForever()) {
            m_shared->ended.wait(guard, isDone);
        } else if (!m_shared->ended.wait_for(guard, std::chrono::milliseconds(wait.remainingTime()), isDone)) {
            // The write under way holds the thread; it lets the file go
            // once it returns.
            guard.unlock();
            qWarning("%s: a write waits for the disk; the writer is left to end by itself\n", "InstallerWriter");
            m_thread.detach();
            return;
        }
    }
    m_thread.join();
}

bool InstallerWriter::waitForAllThreads(QDeadlineTimer deadline)
{
    RunningThreads& threads = runningThreads();
    std::unique_lock<std::mutex> guard(threads.lock);
    const auto none = [&threads]() { return threads.count == 0; };
    if (deadline.isForever()) {
        threads.ended.wait(guard, none);
        return true;
    }
    return threads.ended.wait_for(guard, std::chrono::milliseconds(deadline.remainingTime()), none);
}

void InstallerWriter::run(std::shared_ptr<Shared> shared)
{
    {
        ThreadSignalStack signalStack;
        qint64 total = 0;
        for (;;) {
            QByteArray data;
            {
                std::unique_lock<std::mutex> guard(shared->lock);
                shared->wake.wait(guard, [&shared]() { return !shared->queue.empty() || shared->closing; });
                if (shared->queue.empty())
                    break;
                // Stays queued while it is written: it is still memory held.
                data = shared->queue.front();
            }
            const qint64 taken = writeWhole(*shared->file, data);
            total += taken;
            shared->callBack([&shared, total]() { shared->written(total); });
            const bool failed = taken < data.size();
            bool room = false;
            {
                std::lock_guard<std::mutex> guard(shared->lock);
                // A discard may have emptied the queue meanwhile.
                if (!shared->queue.empty()) {
                    shared->queue.pop_front();
                    shared->queuedBytes -= data.size();
                }
                if (failed) {
                    shared->failed = true;
                    shared->queue.clear();
                    shared->queuedBytes = 0;
                } else if (shared->roomBelow >= 0 && shared->queuedBytes <= shared->roomBelow) {
                    shared->roomBelow = -1;
                    room = true;
                }
            }
            if (failed) {
                shared->callBack([&shared]() { shared->failedCallback(); });
                break;
            }
            if (room)
                shared->callBack([&shared]() { shared->room(); });
        }
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->done = true;
        }
        shared->ended.notify_all();
        // Left behind, this thread may hold the last reference: the file
        // goes here, before the thread counts as ended.
        shared.reset();
    }
    RunningThreads& threads = runningThreads();
    std::lock_guard<std::mutex> guard(threads.lock);
    --threads.count;
    threads.ended.notify_all();
}
