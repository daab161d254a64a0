/*
 * Checks the controller registered for the user-info command: dispatching the command makes it
 * post a view update whose parameters carry the access id, terminal id, user id and nickname read
 * from the shared WebApiModel. ask() is the path both tests share: it listens on a temporary view,
 * dispatches the command and returns the parameters it caught. The command must be registered with
 * the front controller before any dispatch, which initTestCase does. accountIdIsNormalised fills
 * the model under its lock, then checks the id both as reported and as logged.
 */
#include "Controllers/GetWebUserInfoCtl.h"
#include "Models/WebApiModel.h"
#include "common/LogCapture.h"
#include "framework/GitlFrontController.h"
#include "framework/GitlIvkCmdEvt.h"
#include "framework/GitlView.h"

#include <QtTest>

class tst_GetWebUserInfoCtl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void beforeLogIn();
    void accountIdIsNormalised_data();
    void accountIdIsNormalised();

private:
    QVariantMap ask();
};

void tst_GetWebUserInfoCtl::initTestCase()
{
    QVERIFY(GitlFrontController::getInstance()->registerCommand("command_person_center_get_user",
                                                                &GetWebUserInfoCtl::staticMetaObject));
}

QVariantMap tst_GetWebUserInfoCtl::ask()
{
    QVariantMap got;
    GitlView view;
    // The map is returned right after dispatch(), so the update must arrive during dispatch()
    // while this view still exists, or got stays empty.
    view.listen("view_person_center_user", [&](GitlUpdateUIEvt& e) { got = QVariantMap(e.getParameters().values()); });
    GitlIvkCmdEvt("command_person_center_get_user").dispatch();
    return got;
}

void tst_GetWebUserInfoCtl::beforeLogIn()
{
    const QVariantMap got = ask();
    QCOMPARE(got.value("view_person_center_user"), QVariant(QString()));
    // With nothing stored yet the access id is reported as "0", not as empty text, while the other
    // fields stay empty.
    QCOMPARE(got.value("param_access_id"), QVariant(QString("0")));
    QCOMPARE(got.value("param_terminal_id"), QVariant(QString()));
    QCOMPARE(got.value("param_user_id"), QVariant(QString()));
    QCOMPARE(got.value("param_user_nick_name"), QVariant(QString()));
    QCOMPARE(got.value("command_name"), QVariant(QString("command_person_center_get_user")));
}

void tst_GetWebUserInfoCtl::accountIdIsNormalised_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("reported");
    // The stored text is read as an unsigned 64-bit number from its leading digits: "000042" gives
    // 42 and "77abc" gives 77, while text with no leading digit, a sign, or a value past
    // 18446744073709551615 (2^64 - 1) reports "0".
    QTest::newRow("plain") << "100000123"
                           << "100000123";
    QTest::newRow("leading zeros") << "000042"
                                   << "42";
    QTest::newRow("zero") << "0000"
                          << "0";
    QTest::newRow("empty") << ""
                           << "0";
    QTest::newRow("not a number") << "abc123"
                                  << "0";
    QTest::newRow("trailing text") << "77abc"
                                   << "77";
    QTest::newRow("largest") << "18446744073709551615"
                             << "18446744073709551615";
    QTest::newRow("too large") << "18446744073709551616"
                               << "0";
    QTest::newRow("negative") << "-5"
                              << "0";
}

void tst_GetWebUserInfoCtl::accountIdIsNormalised()
{
    QFETCH(QString, stored);
    QFETCH(QString, reported);
    WebApiModel* model = WebApiModel::getInstance();
    {
        // The controller reads these same fields, so they are written under the model's recursive
        // mutex.
        std::lock_guard<std::recursive_mutex> guard(model->lock);
        model->accessId = stored;
        model->terminalId = "term";
        model->userId = "user";
        model->nick = QString::fromUtf8("小明");
    }
    LogCapture log;
    const QVariantMap got = ask();
    QCOMPARE(got.value("param_access_id").toString(), reported);
    QCOMPARE(got.value("param_terminal_id").toString(), QString("term"));
    QCOMPARE(got.value("param_user_id").toString(), QString("user"));
    QCOMPARE(got.value("param_user_nick_name").toString(), QString::fromUtf8("小明"));
    // Both placeholders are %1, so the debug line must show the normalised number twice and appear
    // exactly once per dispatch.
    QCOMPARE(log.count(QString("GetWebUserInfoCtl::execute: u64AccessId=%1 accessId=%1\n").arg(reported), QtDebugMsg),
             1);
}

QTEST_GUILESS_MAIN(tst_GetWebUserInfoCtl)
#include "tst_GetWebUserInfoCtl.moc"
