/*
 * Tests how GitlView delivers a dispatched GitlUpdateUIEvt. A view's handler for a key runs when
 * the event holds that key, whatever its value. The tests fix the order of calls across keys and
 * across views, that a second listen replaces the first, that unlisten removes a handler, and that
 * a running handler may unlisten another. JournalView appends each call to a shared journal as
 * tag:key=value, so the order can be compared as a list. send builds one event from a map and
 * dispatches it.
 */
#include "framework/GitlUpdateUIEvt.h"
#include "framework/GitlView.h"

#include <QtTest>

namespace {

class JournalView : public GitlView
{
public:
    JournalView(const QString& tag, QStringList* journal)
        : m_tag(tag)
        , m_journal(journal)
    {
    }
    void on(const QString& key)
    {
        // key is captured by value because the argument may be a temporary that is gone by the
        // time the event is dispatched.
        listen(key, [this, key](GitlUpdateUIEvt& e) {
            m_journal->append(m_tag + ":" + key + "=" + e.getParameter(key).toString());
        });
    }

private:
    QString m_tag;
    // Not owned: each test declares the journal before its views, so the journal outlives them.
    QStringList* m_journal;
};

void send(const QVariantMap& params)
{
    GitlUpdateUIEvt upd;
    for (auto it = params.begin(); it != params.end(); ++it)
        upd.setParameter(it.key(), it.value());
    upd.dispatch();
}

} // namespace

class tst_GitlView : public QObject
{
    Q_OBJECT
private slots:
    void handlersFireInKeyOrderOnPresenceOnly();
    void viewsFireInConstructionOrder();
    void listenTwiceKeepsSecond();
    void unlistenUnknownReturnsFalse();
    void replyWithoutViewKeyFiresNothing();
    void handlerMayUnlistenDuringDelivery();
};

void tst_GitlView::handlersFireInKeyOrderOnPresenceOnly()
{
    QStringList journal;
    JournalView v("v", &journal);
    v.on("view_b");
    v.on("view_a");
    v.on("view_c");
    // Handlers were registered as b, a, c, yet the journal shows a before b, so delivery follows
    // sorted key order. The empty string still fires, param_x has no handler, and view_c is absent
    // from the event.
    send({{"view_b", ""}, {"view_a", 0}, {"param_x", 1}});
    QCOMPARE(journal, QStringList({"v:view_a=0", "v:view_b="}));
    journal.clear();
    send({{"param_only", 1}});
    QVERIFY(journal.isEmpty());
    journal.clear();
    send({{"view_c", QVariant()}}); // invalid value still fires
    QCOMPARE(journal, QStringList({"v:view_c="}));
}

void tst_GitlView::viewsFireInConstructionOrder()
{
    QStringList journal;
    JournalView first("first", &journal), second("second", &journal);
    second.on("view_k");
    first.on("view_k");
    send({{"view_k", 3}});
    // second registered first, yet first's entry comes first: views fire in construction order,
    // not listen order.
    QCOMPARE(journal, QStringList({"first:view_k=3", "second:view_k=3"}));
}

void tst_GitlView::listenTwiceKeepsSecond()
{
    int a = 0, b = 0;
    GitlView v;
    QVERIFY(v.listen("view_x", [&](GitlUpdateUIEvt&) { ++a; }));
    QVERIFY(v.listen("view_x", [&](GitlUpdateUIEvt&) { ++b; }));
    send({{"view_x", 1}});
    QCOMPARE(a, 0);
    QCOMPARE(b, 1);
}

void tst_GitlView::unlistenUnknownReturnsFalse()
{
    int hits = 0;
    GitlView v;
    v.listen("view_x", [&](GitlUpdateUIEvt&) { ++hits; });
    // Unlistening a never-registered key returns false and leaves the view_x handler working, as
    // the next send shows.
    QVERIFY(!v.unlisten("view_never"));
    send({{"view_x", 1}});
    QCOMPARE(hits, 1);
    QVERIFY(v.unlisten("view_x"));
    send({{"view_x", 1}});
    QCOMPARE(hits, 1);
}

void tst_GitlView::replyWithoutViewKeyFiresNothing()
{
    int hits = 0;
    GitlView v;
    v.listen("view_y", [&](GitlUpdateUIEvt&) { ++hits; });
    send({{"command_name", "command_y"}, {"param_data", 1}});
    QCOMPARE(hits, 0);
}

void tst_GitlView::handlerMayUnlistenDuringDelivery()
{
    int a = 0, b = 0;
    GitlView v;
    v.listen("view_a", [&](GitlUpdateUIEvt&) {
        ++a;
        v.unlisten("view_b");
    });
    v.listen("view_b", [&](GitlUpdateUIEvt&) { ++b; });
    // view_a's handler runs first by key order and removes view_b before view_b's turn, so b stays
    // 0 within the same dispatch.
    send({{"view_a", 1}, {"view_b", 1}});
    QCOMPARE(a, 1);
    QCOMPARE(b, 0);
}

QTEST_GUILESS_MAIN(tst_GitlView)
#include "tst_GitlView.moc"
