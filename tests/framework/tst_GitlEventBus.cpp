/*
 * Exercises the event bus by dispatching GitlEvent objects to GitlModule listeners, both from the
 * test thread and from a short-lived worker thread. RecordingModule appends tag:n to a shared
 * journal and notes the thread of each delivery. That lets the tests check several things:
 * delivery order across modules; that posts from the worker are queued to the test's thread; that
 * a module deleted before a queued delivery is skipped; that a second listener for one name
 * replaces the first; and that receivers share one copy rather than the sender's object.
 */
#include "framework/GitlEvent.h"
#include "framework/GitlEventBus.h"
#include "framework/GitlModule.h"

#include <QtTest>

#include <memory>

namespace {

// Records, per module, the events it heard and the thread it heard them in.
class RecordingModule : public GitlModule
{
public:
    // The journal is not owned and must outlive the module, since the listener writes to it on
    // every delivery.
    explicit RecordingModule(const QString& tag, QStringList* journal)
        : m_tag(tag)
        , m_journal(journal)
    {
        listenToEvent("evt", [this](GitlEvent& e) {
            m_journal->append(m_tag + ":" + e.getParameter("n").toString());
            threads.append(QThread::currentThread());
            return true;
        });
    }
    QList<QThread*> threads;

private:
    QString m_tag;
    QStringList* m_journal;
};

// Dispatches one evt per number from a new thread and joins it before returning. Every post has
// then been made, but queued deliveries have not yet been handled by the caller's event loop.
void postFromWorker(const QList<int>& numbers)
{
    std::unique_ptr<QThread> worker(QThread::create([numbers] {
        for (int n : numbers) {
            GitlEvent e("evt");
            e.setParameter("n", n);
            e.dispatch();
        }
    }));
    worker->start();
    worker->wait();
}

} // namespace

class tst_GitlEventBus : public QObject
{
    Q_OBJECT
private slots:
    void guiThreadDispatchIsSynchronousInModuleOrder();
    void workerPostIsQueuedInOrderToGuiThread();
    void destroyedModuleMissesQueuedDelivery();
    void laterListenerReplacesEarlier();
    void unlistenedEventIsIgnored();
    void receiversShareOneClone();
};

void tst_GitlEventBus::guiThreadDispatchIsSynchronousInModuleOrder()
{
    QStringList journal;
    RecordingModule a("a", &journal), b("b", &journal);
    GitlEvent e("evt");
    e.setParameter("n", 1);
    e.dispatch();
    QCOMPARE(journal, QStringList({"a:1", "b:1"}));
    QCOMPARE(a.threads, QList<QThread*>{QThread::currentThread()});
}

void tst_GitlEventBus::workerPostIsQueuedInOrderToGuiThread()
{
    QStringList journal;
    RecordingModule a("a", &journal), b("b", &journal);
    postFromWorker({1, 2, 3});
    QVERIFY(journal.isEmpty()); // nothing runs until the GUI loop does
    // QTRY_COMPARE spins the event loop until both modules have seen all three events.
    QTRY_COMPARE(journal.size(), 6);
    QCOMPARE(journal, QStringList({"a:1", "b:1", "a:2", "b:2", "a:3", "b:3"}));
    for (QThread* t : a.threads + b.threads)
        QCOMPARE(t, QThread::currentThread());
}

void tst_GitlEventBus::destroyedModuleMissesQueuedDelivery()
{
    QStringList journal;
    RecordingModule keep("keep", &journal);
    auto* gone = new RecordingModule("gone", &journal);
    postFromWorker({7});
    // Deleted after the worker posted but before the loop runs, so the queued delivery must not
    // reach it.
    delete gone;
    QTRY_COMPARE(journal, QStringList({"keep:7"}));
    // One more pass of the loop shows that no late delivery to the deleted module turns up.
    QCoreApplication::processEvents();
    QCOMPARE(journal, QStringList({"keep:7"}));
}

void tst_GitlEventBus::laterListenerReplacesEarlier()
{
    int first = 0, second = 0;
    GitlModule m;
    m.listenToEvent("evt", [&](GitlEvent&) {
        ++first;
        return true;
    });
    m.listenToEvent("evt", [&](GitlEvent&) {
        ++second;
        return true;
    });
    GitlEvent("evt").dispatch();
    QCOMPARE(first, 0);
    QCOMPARE(second, 1);
}

void tst_GitlEventBus::unlistenedEventIsIgnored()
{
    QStringList journal;
    RecordingModule a("a", &journal);
    GitlEvent("nobody_listens").dispatch();
    QVERIFY(journal.isEmpty());
}

void tst_GitlEventBus::receiversShareOneClone()
{
    GitlModule writer, reader;
    QVariant seen;
    writer.listenToEvent("evt", [](GitlEvent& e) {
        e.setParameter("mark", 42);
        return true;
    });
    reader.listenToEvent("evt", [&](GitlEvent& e) {
        seen = e.getParameter("mark");
        return true;
    });
    GitlEvent original("evt");
    // writer is registered first, so its change to the shared copy is already visible when reader
    // runs.
    original.dispatch();
    QCOMPARE(seen.toInt(), 42);
    QVERIFY(!original.hasParameter("mark")); // the sender's event is untouched
}

QTEST_GUILESS_MAIN(tst_GitlEventBus)
#include "tst_GitlEventBus.moc"
