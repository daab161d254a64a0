/*
 * Checks the parameter store behind events. GitlEventParams keeps one value per name, ordered by
 * name, and asking for a missing name gives an invalid QVariant plus one warning that LogCapture
 * records. It also checks that GitlIvkCmdEvt carries its command name as its only parameter under
 * a fixed event name. Finally, clone on GitlIvkCmdEvt and on GitlUpdateUIEvt must keep the dynamic
 * type and give a copy whose parameters change independently of the source.
 */
#include "common/LogCapture.h"
#include "framework/GitlEvent.h"
#include "framework/GitlIvkCmdEvt.h"
#include "framework/GitlUpdateUIEvt.h"

#include <QtTest>

#include <memory>

class tst_GitlEventParams : public QObject
{
    Q_OBJECT
private slots:
    void absentParameterWarnsOnceAndIsInvalid();
    void setTwiceKeepsLaterValue();
    void commandRequestCarriesName_data();
    void commandRequestCarriesName();
    void cloneKeepsTypeAndIsIndependent();
    void parametersOrderedByName();
};

void tst_GitlEventParams::absentParameterWarnsOnceAndIsInvalid()
{
    LogCapture log;
    GitlEvent evt("some_event");
    QVERIFY(!evt.hasParameter("param_missing"));
    QCOMPARE(log.entries().size(), 0); // hasParameter is silent

    // Only getParameter logs, and the warning text is compared in full below.
    const QVariant v = evt.getParameter("param_missing");
    QVERIFY(!v.isValid());
    QCOMPARE(v.toInt(), 0);
    QCOMPARE(v.toBool(), false);
    QCOMPARE(v.toString(), QString());
    QCOMPARE(log.entries().size(), 1);
    QCOMPARE(log.entries().at(0).type, QtWarningMsg);
    // Stream style: the QString item is quoted.
    QCOMPARE(log.entries().at(0).text, QString("\"Parameter param_missing NOT found.\""));
}

void tst_GitlEventParams::setTwiceKeepsLaterValue()
{
    GitlEventParams params;
    QVERIFY(params.setParameter("param_a", 1));
    QVERIFY(params.setParameter("param_a", QString("two")));
    // Setting a name twice replaces the value in place, so the count stays at 1 even though the
    // type changed.
    QCOMPARE(params.values().size(), 1);
    QCOMPARE(params.getParameter("param_a").toString(), QString("two"));
}

void tst_GitlEventParams::commandRequestCarriesName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "command_load_setting_info";
    // An empty command name must still be stored as a parameter.
    QTest::newRow("empty") << "";
}

void tst_GitlEventParams::commandRequestCarriesName()
{
    QFETCH(QString, name);
    GitlIvkCmdEvt req(name);
    QCOMPARE(req.getEventName(), QString("__GITL_EXE_COMMAND_REQUEST__"));
    QVERIFY(req.hasParameter("command_name"));
    // The name is stored as a QString even when empty, so the type is checked, not just presence.
    QCOMPARE(req.getParameter("command_name").userType(), int(QMetaType::QString));
    QCOMPARE(req.getCommandName(), name);
    QCOMPARE(req.getParameters().values().size(), 1);
}

void tst_GitlEventParams::cloneKeepsTypeAndIsIndependent()
{
    GitlIvkCmdEvt req("command_x");
    req.setParameter("param_v", 5);
    std::unique_ptr<GitlEvent> copy(req.clone());
    auto* asCmd = dynamic_cast<GitlIvkCmdEvt*>(copy.get());
    QVERIFY(asCmd);
    QCOMPARE(asCmd->getCommandName(), QString("command_x"));
    QCOMPARE(asCmd->getParameter("param_v").toInt(), 5);

    // Changes made in each direction after cloning must not show up in the other object.
    copy->setParameter("param_v", 6);
    req.setParameter("param_w", 1);
    QCOMPARE(req.getParameter("param_v").toInt(), 5);
    QVERIFY(!copy->hasParameter("param_w"));

    GitlUpdateUIEvt upd;
    QCOMPARE(upd.getEventName(), QString("__GITL_UPDATE_UI_REQUEST__"));
    std::unique_ptr<GitlEvent> updCopy(upd.clone());
    QVERIFY(dynamic_cast<GitlUpdateUIEvt*>(updCopy.get()));
}

void tst_GitlEventParams::parametersOrderedByName()
{
    GitlEventParams params;
    params.setParameter("view_b", 1);
    params.setParameter("Z", 1);
    params.setParameter("view_a", 1);
    // The test expects keys ordered by QString comparison, which puts the uppercase Z before
    // view_a and view_b, whatever order they were set in.
    QCOMPARE(params.values().keys(), QStringList({"Z", "view_a", "view_b"}));
}

QTEST_APPLESS_MAIN(tst_GitlEventParams)
#include "tst_GitlEventParams.moc"
