/*
 * Drives the update model through its check, download, install and cancel commands, each
 * dispatched as a GitlIvkCmdEvt, and records what the views are told. CheckWatch collects check
 * answers and DownloadWatch collects (percent, code) pairs. Two servers feed the model: the local
 * test cloud, whose answers can be scripted per path, and a HostileHttpsServer that sends
 * malformed, stalled, endless or very fast bodies. The model is a singleton shared by every test,
 * so init restores its time-outs, size cap, app folder, cloud setup and request log, and cleanup
 * cancels any download and waits until none runs. Most download tests offer a version number not
 * offered before, and they expect a failed transfer to keep the old installer, leave no stray file
 * and report a single end code.
 */
#include "Controllers/CancelInsatllController.h"
#include "Controllers/CheckNeedUpdateController.h"
#include "Controllers/InsatllController.h"
#include "Controllers/UpdateController.h"
#include "DownloadWatch.h"
#include "HostileHttpsServer.h"
#include "Models/UpdateModel.h"
#include "Models/WebApiModel.h"
#include "Models/WebapiAsyncHttpRequest.h"
#include "cloud/CloudTestServer.h"
#include "common/EarlyExitGuard.h"
#include "common/LogCapture.h"
#include "common/PrivateMounts.h"
#include "common/ScopedFileSizeLimit.h"
#include "common/TestFiles.h"
#include "framework/GitlFrontController.h"
#include "framework/GitlIvkCmdEvt.h"
#include "framework/GitlView.h"
#include "platform/AppPaths.h"

#include <QScopeGuard>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

// What this test mounts (a small tmpfs, a loop image) no other process sees,
// and it goes with the test however it ends.
PrivateMounts privateMounts;

// Every "view_check_update_return" answer while alive.
class CheckWatch
{
public:
    // The watch listens through its own GitlView, so answers are recorded only while it lives;
    // each answer's parameters are copied into a map.
    CheckWatch()
    {
        m_view.listen("view_check_update_return",
                      [this](GitlUpdateUIEvt& e) { m_answers.append(QVariantMap(e.getParameters().values())); });
    }
    QList<QVariantMap> answers() const { return m_answers; }

private:
    GitlView m_view;
    QList<QVariantMap> m_answers;
};

} // namespace

class tst_UpdateModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void check_data();
    void check();
    void checkWhileAnotherWaits();
    void percentOf_data();
    void percentOf();
    void downloadInChunks();
    void redirectOnHttpsIsFollowed();
    void cancelBeforeFirstByte_data();
    void cancelBeforeFirstByte();
    void secondDownloadWhileRunningIsRefused();
    void failedTransferKeepsOldInstaller_data();
    void failedTransferKeepsOldInstaller();
    void unwritableTarget_data();
    void unwritableTarget();
    void installWithoutDownloadStartsNothing();
    void wholeBodyIsCommitted_data();
    void wholeBodyIsCommitted();
    void refusedBodyKeepsOldInstaller_data();
    void refusedBodyKeepsOldInstaller();
    void readAheadIsBounded_data();
    void readAheadIsBounded();
    void headMustComeSoon_data();
    void headMustComeSoon();
    void writeFailureIsLogged_data();
    void writeFailureIsLogged();
    void stalledDownloadEnds_data();
    void stalledDownloadEnds();
    void endlessBodyEnds_data();
    void endlessBodyEnds();
    void calcPercentCountsOnlyTheFile_data();
    void calcPercentCountsOnlyTheFile();
    void cancelUnderFastBody();
    void installerLinkIsReplacedNotFollowed();
    void refusedDownloadIsAnswered();
    void cleanupTestCase();

private:
    QVariantMap check(bool onlyTip, bool isAuto);
    void offer(const QString& version, const QString& downUrl);
    QString downloadUrl() const { return QStringLiteral("https://%1/download/install.exe").arg(m_server.host()); }
    QStringList strayFiles() const;

    QTemporaryDir m_appDir;
    CloudTestServer m_server;
    // The cloud's installer body, at least 3 MiB and starting with MZ; whole downloads from the
    // cloud must equal it byte for byte.
    QByteArray m_installer;
    // Incremented before each offer, so every test offers a version that has never been downloaded
    // and a real transfer has to take place.
    int m_versionSeq = 0;
    // Created in initTestCase with the cloud's certificate and key, so the client trusts it just
    // as it trusts the cloud.
    std::unique_ptr<HostileHttpsServer> m_hostile;
    // What the hostile server sends as the installer.
    QByteArray m_hostileBody;
};

void tst_UpdateModel::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    // The installer path follows the app folder, so every download lands in the temporary folder.
    setAppDirPathOverride(m_appDir.path());
    QVERIFY(m_server.makeCertificates());
    // Large enough to arrive in many pieces.
    m_installer = QByteArray("MZ");
    // Appends decimal counters until the size reaches 3 MiB, so the content is never uniform and a
    // misplaced piece would show in a byte comparison.
    for (int i = 0; m_installer.size() < 3 * 1024 * 1024; ++i)
        m_installer += QByteArray::number(i) + ' ';
    QVERIFY(writeFile(m_server.file("setup.bin"), m_installer));
    QVERIFY(m_server.start({"--version", "1.0.0.9", "--installer", m_server.file("setup.bin")}));

    GitlFrontController* controller = GitlFrontController::getInstance();
    // The command names are bound to controller classes here; every command dispatched below goes
    // through these bindings.
    QVERIFY(controller->registerCommand("command_check_need_update", &CheckNeedUpdateController::staticMetaObject));
    QVERIFY(controller->registerCommand("command_update_cms", &UpdateController::staticMetaObject));
    QVERIFY(controller->registerCommand("command_install_cms", &InsatllController::staticMetaObject));
    QVERIFY(controller->registerCommand("command_cancel_install_cms", &CancelInsatllController::staticMetaObject));

    m_hostile.reset(new HostileHttpsServer(m_server.file("server.pem"), m_server.file("server.key")));
    QVERIFY(m_hostile->start());
    m_hostileBody = QByteArray("MZ");
    // truncate makes the body exactly 300000 bytes, the length the framing tests compare the file
    // against.
    for (int i = 0; m_hostileBody.size() < 300000; ++i)
        m_hostileBody += QByteArray::number(i * 7919 % 100003) + ' ';
    m_hostileBody.truncate(300000);
    // Install() runs in this process.
    EarlyExitGuard::arm();
}

void tst_UpdateModel::cleanupTestCase()
{
    EarlyExitGuard::disarm();
}

void tst_UpdateModel::init()
{
    // Time-outs and the size cap are static and outlive the test that changed them, so the
    // defaults are restored before every test.
    WebapiAsyncHttpRequest::setTimeoutMs(WebapiAsyncHttpRequest::DefaultTimeoutMs);
    UpdateModel::setIdleTimeoutMs(UpdateModel::DefaultIdleTimeoutMs);
    UpdateModel::setMaxInstallerBytes(UpdateModel::DefaultMaxInstallerBytes);
    UpdateModel::setHeadTimeoutMs(UpdateModel::DefaultHeadTimeoutMs);
    // Also repairs the app folder after a test that redirected it and then failed before restoring
    // it.
    setAppDirPathOverride(m_appDir.path());
    // Trust is switched back on after the untrusted case.
    m_server.configure(m_appDir.path(), true);
    // Drops the answers earlier tests scripted; a reset that is not answered with 200 fails the
    // test before it starts.
    QVERIFY(m_server.control("/control/reset") == 200);
    m_server.clearRequests();
}

void tst_UpdateModel::cleanup()
{
    // No test leaves a download behind for the next one.
    UpdateModel::getInstance()->CancelDownload();
    // The cancel may take effect later; QTRY waits until no download runs, so the next test's
    // download is not refused as a second one.
    QTRY_VERIFY(!UpdateModel::getInstance()->isDownloading());
}

// Dispatches a check with the two flags and returns its single answer, or an empty map when none
// or several came. The watch is local, so only answers given during the dispatch count.
QVariantMap tst_UpdateModel::check(bool onlyTip, bool isAuto)
{
    CheckWatch watch;
    GitlIvkCmdEvt request("command_check_need_update");
    request.setParameter("param_is_only_check_upate_app_fortip", onlyTip);
    request.setParameter("param_is_auto_check_upate_app", isAuto);
    request.dispatch();
    // The check runs inside the dispatch.
    return watch.answers().size() == 1 ? watch.answers().first() : QVariantMap();
}

// Makes the next check offer version at downUrl, and runs it.
void tst_UpdateModel::offer(const QString& version, const QString& downUrl)
{
    // The cloud answer in the shape the check parses: code 0, plus data holding downUrl, version
    // and upgDescs.
    const QJsonObject answer{{"code", 0},
                             {"data", QJsonObject{{"downUrl", downUrl}, {"version", version}, {"upgDescs", "notes"}}}};
    QVERIFY(m_server.script(WebApiModel::QueryVersionPath, 200, QJsonDocument(answer).toJson(QJsonDocument::Compact)));
    QCOMPARE(check(false, false).value("param_need_update"), QVariant(version != "1.0.0.3"));
}

// Why the answers of a failed download are not what the dialog may show:
// progress (code 0) never at 100, never going back, then one end code.
static QString failedAnswersFault(const QList<QPair<int, int>>& seen)
{
    // A missing or wrong last pair is reported first; the earlier pairs are then checked in order
    // and the first fault is returned, with an empty string meaning none. Example: (0,0), (37,0),
    // (12,0), (0,CodeTransferFailed) gives "answer 2 goes back".
    if (seen.isEmpty() || seen.last() != qMakePair(0, int(UpdateModel::CodeTransferFailed)))
        return QStringLiteral("no end code -2");
    for (int i = 0; i + 1 < seen.size(); ++i) {
        if (seen.at(i).second != UpdateModel::CodeProgress)
            return QStringLiteral("answer %1 has code %2").arg(i).arg(seen.at(i).second);
        if (seen.at(i).first >= 100)
            return QStringLiteral("answer %1 shows %2 %").arg(i).arg(seen.at(i).first);
        if (i > 0 && seen.at(i).first < seen.at(i - 1).first)
            return QStringLiteral("answer %1 goes back").arg(i);
    }
    return QString();
}

QStringList tst_UpdateModel::strayFiles() const
{
    // Hidden files are listed too, so a leftover dot file also counts; only install.exe itself may
    // be there.
    QStringList names = QDir(m_appDir.path()).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("install.exe"));
    return names;
}

void tst_UpdateModel::check_data()
{
    QTest::addColumn<QString>("answer"); // empty: the server's own answer (1.0.0.9)
    QTest::addColumn<bool>("onlyTip");
    QTest::addColumn<bool>("isAuto");
    QTest::addColumn<bool>("needUpdate");
    QTest::addColumn<QString>("version");

    QTest::newRow("newer version") << QString() << true << false << true << "1.0.0.9";
    QTest::newRow("flags echoed") << QString() << false << true << true << "1.0.0.9";
    QTest::newRow("same version") << R"({"code":0,"data":{"downUrl":"https://h/i","version":"1.0.0.3","upgDescs":""}})"
                                  << false << false << false << QString();
    QTest::newRow("version with a blank counts as other")
        << R"({"code":0,"data":{"downUrl":"https://h/i","version":"1.0.0.3 ","upgDescs":"d"}})" << false << false
        << true << "1.0.0.3 ";
    // An empty download address means no update, even though the version is newer.
    QTest::newRow("empty address") << R"({"code":0,"data":{"downUrl":"","version":"2.0.0.0","upgDescs":"d"}})" << false
                                   << false << false << QString();
    // A non-zero code is a refusal: no update is offered, but both flags still come back.
    QTest::newRow("cloud refuses") << R"({"code":3005,"msg":"no"})" << true << true << false << QString();
}

void tst_UpdateModel::check()
{
    QFETCH(QString, answer);
    QFETCH(bool, onlyTip);
    QFETCH(bool, isAuto);
    QFETCH(bool, needUpdate);
    QFETCH(QString, version);

    // Scripts only when the row gives an answer; the previous test's script was cleared by init.
    if (!answer.isEmpty())
        QVERIFY(m_server.script(WebApiModel::QueryVersionPath, 200, answer));
    LogCapture log;
    const QVariantMap got = check(onlyTip, isAuto);
    // The answer carries the view's own key with an empty value.
    QCOMPARE(got.value("view_check_update_return"), QVariant(QString()));
    QCOMPARE(got.value("param_need_update"), QVariant(needUpdate));
    QCOMPARE(got.value("param_is_only_check_upate_app_fortip"), QVariant(onlyTip));
    QCOMPARE(got.value("param_is_auto_check_upate_app"), QVariant(isAuto));
    // Version and description are sent only when an update is offered.
    QCOMPARE(got.contains("param_newest_version"), needUpdate);
    QCOMPARE(got.contains("param_update_desc"), needUpdate);
    if (needUpdate)
        QCOMPARE(got.value("param_newest_version").toString(), version);
    // Success is logged exactly once even when no update is offered: the controller ran to its end
    // whatever the cloud said.
    QCOMPARE(log.count("CheckNeedUpdateController Execution Success!", QtDebugMsg), 1);
}

void tst_UpdateModel::checkWhileAnotherWaits()
{
    // The first check waits for an answer that never comes; a second one sent
    // meanwhile (from the nested event loop) is turned away.
    WebapiAsyncHttpRequest::setTimeoutMs(3000);
    QVERIFY(m_server.script(WebApiModel::QueryVersionPath, 200, QString(), "hang"));
    CheckWatch watch;
    LogCapture log;
    bool secondSent = false;
    // The timer fires inside the first dispatch's nested event loop, after 300 ms and well before
    // the 3 s time-out.
    QTimer::singleShot(300, [&secondSent]() {
        GitlIvkCmdEvt second("command_check_need_update");
        second.setParameter("param_is_only_check_upate_app_fortip", false);
        second.setParameter("param_is_auto_check_upate_app", true);
        second.dispatch();
        secondSent = true;
    });
    GitlIvkCmdEvt first("command_check_need_update");
    first.setParameter("param_is_only_check_upate_app_fortip", true);
    first.setParameter("param_is_auto_check_upate_app", false);
    first.dispatch();

    // Proves that the second dispatch ran and returned while the first one was still waiting.
    QVERIFY(secondSent);
    // The single answer is the first check's (onlyTip true) and reports no update after the
    // time-out; the refused second check produced none.
    QCOMPARE(watch.answers().size(), 1);
    QCOMPARE(watch.answers().first().value("param_is_only_check_upate_app_fortip"), QVariant(true));
    QCOMPARE(watch.answers().first().value("param_need_update"), QVariant(false));
    QCOMPARE(log.countContaining("CheckNeedUpdateController Execution Failed!"), 1);
    QCOMPARE(log.countContaining("CheckNeedUpdateController Execution Success!"), 1);
    // Only one request reached the cloud: the refused check sent nothing.
    QCOMPARE(m_server.requestsTo(WebApiModel::QueryVersionPath).size(), 1);

    // The flag is cleared: the next check is answered.
    QCOMPARE(check(false, false).value("param_need_update"), QVariant(true));
}

void tst_UpdateModel::percentOf_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");
    QTest::newRow("start") << qint64(0) << qint64(1000) << 0;
    // The share is truncated: 379 × 100 / 1000 = 37.9, which shows as 37.
    QTest::newRow("truncated") << qint64(379) << qint64(1000) << 37;
    QTest::newRow("done") << qint64(1000) << qint64(1000) << 100;
    // A negative (unknown) or zero total gives 0 instead of a share.
    QTest::newRow("total unknown") << qint64(5000) << qint64(-1) << 0;
    QTest::newRow("total zero") << qint64(0) << qint64(0) << 0;
    // Capped at 100 when more arrives than was announced.
    QTest::newRow("more than announced") << qint64(1500) << qint64(1000) << 100;
    // 3 GiB × 100 is beyond the 32-bit range; 3 GiB of 4 GiB must still give 75.
    QTest::newRow("large file") << qint64(3) * 1024 * 1024 * 1024 << qint64(4) * 1024 * 1024 * 1024 << 75;
}

void tst_UpdateModel::percentOf()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QCOMPARE(UpdateModel::percentOf(received, total), percent);
}

void tst_UpdateModel::downloadInChunks()
{
    // Removed first, so the finished file can only be this download's.
    const QString target = UpdateModel::installerPath();
    QFile::remove(target);
    offer("1.0.0.9", downloadUrl());
    const QByteArray body = m_installer.left(1024 * 1024);
    // "slow" sends the 1 MiB body in pieces, so several progress answers come before the end.
    QVERIFY(m_server.script("/download/install.exe", 200, QString::fromLatin1(body), "slow"));

    DownloadWatch watch;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    QTRY_VERIFY_WITH_TIMEOUT(watch.ended(), 30000);

    const QList<QPair<int, int>> seen = watch.seen();
    // (100, 200) is the finished answer; a full bar appears only together with that end code.
    QCOMPARE(seen.last(), qMakePair(100, 200));
    QVERIFY2(seen.size() >= 3, "several progress reports before the end");
    // Every answer before the last must be progress (code 0) and never smaller than the one before
    // it.
    for (int i = 0; i + 1 < seen.size(); ++i) {
        QCOMPARE(seen.at(i).second, 0);
        if (i > 0)
            QVERIFY(seen.at(i).first >= seen.at(i - 1).first);
    }
    // The last progress must exceed the first, which shows the bar actually moved.
    QVERIFY(seen.at(seen.size() - 2).first > seen.first().first);
    QCOMPARE(readAll(target), body);
    // Owner only: no group or other bits.
    QCOMPARE(int(QFile::permissions(target) & 0x7077),
             int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QCOMPARE(strayFiles(), QStringList());
    // Exactly one request: no retry and no second fetch.
    QCOMPARE(m_server.requestsTo("/download/install.exe").size(), 1);

    // The same version again: finished at once, without traffic. There is
    // no transfer, so a cancel finds nothing to abort and logs nothing.
    m_server.clearRequests();
    DownloadWatch again;
    LogCapture log;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    GitlIvkCmdEvt("command_cancel_install_cms").dispatch();
    QTRY_VERIFY(again.ended());
    // A version already downloaded answers (100, 200) alone, with no progress before it.
    QCOMPARE(again.seen(), (QList<QPair<int, int>>{{100, 200}}));
    QCOMPARE(log.count("UpdateModel::CancelDownload\n", QtDebugMsg), 0);
    QCOMPARE(m_server.requestsTo("/download/install.exe").size(), 0);
}

void tst_UpdateModel::redirectOnHttpsIsFollowed()
{
    const QString target = UpdateModel::installerPath();
    QVERIFY(writeFile(target, "old installer"));
    offer(QStringLiteral("1.9.0.%1").arg(++m_versionSeq), downloadUrl());
    // A single 302 to another HTTPS address on the same host; the cloud serves the full installer
    // at the moved path.
    QVERIFY(m_server.script("/download/install.exe", 302, QString(), "normal", 0, 1,
                            QStringLiteral("https://%1/download/moved.exe").arg(m_server.host())));

    DownloadWatch watch;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    QTRY_VERIFY_WITH_TIMEOUT(watch.ended(), 20000);
    QCOMPARE(watch.last(), qMakePair(100, 200));
    QCOMPARE(readAll(target), m_installer);
    // The redirect target was fetched exactly once.
    QCOMPARE(m_server.requestsTo("/download/moved.exe").size(), 1);
    QCOMPARE(strayFiles(), QStringList());
}

void tst_UpdateModel::cancelBeforeFirstByte_data()
{
    QTest::addColumn<bool>("afterRequestArrived");
    QTest::newRow("before the request is sent") << false;
    QTest::newRow("while waiting for the answer") << true;
}

void tst_UpdateModel::cancelBeforeFirstByte()
{
    QFETCH(bool, afterRequestArrived);
    const QString target = UpdateModel::installerPath();
    QVERIFY(writeFile(target, "old installer"));
    offer(QStringLiteral("2.0.0.%1").arg(++m_versionSeq), downloadUrl());
    QVERIFY(m_server.script("/download/install.exe", 200, QString(), "hang"));

    DownloadWatch watch;
    LogCapture log;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    // Waits until the server has the request, so this row's cancel meets a request in flight
    // rather than one not yet sent.
    if (afterRequestArrived)
        QTRY_COMPARE(m_server.requestsTo("/download/install.exe").size(), 1);
    GitlIvkCmdEvt("command_cancel_install_cms").dispatch();
    QTRY_VERIFY(watch.ended());
    // A cancel ends with (0, -2), the same pair as a failed transfer.
    QCOMPARE(watch.last(), qMakePair(0, -2));
    // CancelDownload logs once when there is a transfer to abort.
    QCOMPARE(log.count("UpdateModel::CancelDownload\n", QtDebugMsg), 1);
    // The old installer is untouched and no temporary file is left beside it.
    QCOMPARE(readAll(target), QByteArray("old installer"));
    QCOMPARE(strayFiles(), QStringList());

    // A cancel with nothing running does nothing.
    log.clear();
    GitlIvkCmdEvt("command_cancel_install_cms").dispatch();
    QCOMPARE(log.count("UpdateModel::CancelDownload\n", QtDebugMsg), 0);
}

void tst_UpdateModel::secondDownloadWhileRunningIsRefused()
{
    offer(QStringLiteral("2.1.0.%1").arg(++m_versionSeq), downloadUrl());
    QVERIFY(m_server.script("/download/install.exe", 200, QString(), "hang"));
    DownloadWatch watch;
    LogCapture log;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    // The first download is in flight before the second command is sent.
    QTRY_COMPARE(m_server.requestsTo("/download/install.exe").size(), 1);
    GitlIvkCmdEvt("command_update_cms").dispatch();
    QCOMPARE(
        log.count("UpdateModel::startDownload: a download is already running; this one is refused\n", QtWarningMsg), 1);
    GitlIvkCmdEvt("command_cancel_install_cms").dispatch();
    QTRY_VERIFY(watch.ended());
    QCOMPARE(watch.last(), qMakePair(0, -2));
    // The refused one ends at once; the end of the first, which it
    // replaced, reaches no view: one end code.
    int ends = 0;
    // Counts the answers whose code is not 0; progress answers all have code 0.
    for (const auto& p : watch.seen())
        ends += p.second != 0 ? 1 : 0;
    QCOMPARE(ends, 1);
    // The refused download never sent a request.
    QCOMPARE(m_server.requestsTo("/download/install.exe").size(), 1);
}

void tst_UpdateModel::failedTransferKeepsOldInstaller_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("why"); // the reason logged; a network error's beside its number
    // Builds the text logged for a Qt network error from its number and the start of its message.
    // The closing parenthesis is left out, so any further detail still matches the part that
    // countContaining searches for.
    auto error = [](QNetworkReply::NetworkError number, const char* text) {
        return QStringLiteral("transfer failed: error %1 (%2").arg(int(number)).arg(QLatin1String(text));
    };
    // A plain http address is refused before any request is sent (checked below).
    QTest::newRow("plain http address") << "http"
                                        << "refused download address";
    // The HTTPS-to-HTTP redirect ends as Qt's InsecureRedirectError.
    QTest::newRow("redirect to http") << "redirect" << error(QNetworkReply::InsecureRedirectError, "Insecure redirect");
    QTest::newRow("error status") << "404"
                                  << "transfer failed: HTTP status 404";
    QTest::newRow("connection closed") << "close" << error(QNetworkReply::RemoteHostClosedError, "Connection closed");
    // configure(false) below makes the client distrust the server, so the handshake fails before
    // any request.
    QTest::newRow("untrusted server") << "untrusted"
                                      << error(QNetworkReply::SslHandshakeFailedError, "SSL handshake failed");
}

void tst_UpdateModel::failedTransferKeepsOldInstaller()
{
    QFETCH(QString, how);
    QFETCH(QString, why);
    const QString target = UpdateModel::installerPath();
    QVERIFY(writeFile(target, "old installer"));
    QString url = downloadUrl();
    if (how == "http")
        url.replace("https://", "http://");
    offer(QStringLiteral("3.0.0.%1").arg(++m_versionSeq), url);
    // Each case sets the server up its own way; the http case needs nothing here because no
    // request is made.
    if (how == "redirect")
        QVERIFY(m_server.script("/download/install.exe", 302, QString(), "normal", 0, 1,
                                QStringLiteral("http://%1/download/install.exe").arg(m_server.host())));
    else if (how == "404")
        QVERIFY(m_server.script("/download/install.exe", 404, "missing"));
    else if (how == "close")
        // The network layer retries a GET whose connection closed unanswered.
        QVERIFY(m_server.script("/download/install.exe", 200, QString(), "close", 0, 5));
    else if (how == "untrusted")
        m_server.configure(m_appDir.path(), false);

    DownloadWatch watch;
    LogCapture failure;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    QTRY_VERIFY_WITH_TIMEOUT(watch.ended(), 20000);
    QCOMPARE(watch.last(), qMakePair(0, -2));
    QCOMPARE(readAll(target), QByteArray("old installer"));
    QCOMPARE(strayFiles(), QStringList());
    // On failure every captured log text is printed, joined by '|'.
    QVERIFY2(failure.countContaining("UpdateModel::transfer: " + why) == 1,
             qPrintable(failure.texts().join(QLatin1Char('|'))));
    // No request reached the server: http was refused locally, and the untrusted case failed in
    // the handshake.
    if (how == "http")
        QCOMPARE(m_server.requestsTo("/download/install.exe").size(), 0);
    if (how == "untrusted")
        QCOMPARE(m_server.requestsTo("/download/install.exe").size(), 0);
    // Nothing was downloaded: the install button would start nothing.
    LogCapture log;
    QVERIFY(!UpdateModel::getInstance()->Install());
}

void tst_UpdateModel::unwritableTarget_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("target is a folder") << "folder";
    QTest::newRow("program folder missing") << "missing";
}

void tst_UpdateModel::unwritableTarget()
{
    QFETCH(QString, how);
    QTemporaryDir other;
    QVERIFY(other.isValid());
    offer(QStringLiteral("4.0.0.%1").arg(++m_versionSeq), downloadUrl());
    if (how == "folder") {
        // A folder named install.exe takes the target's place, with something inside so it is no
        // empty folder.
        QVERIFY(QDir().mkpath(other.path() + "/install.exe/inside"));
        // Set after offer: the check ran with the usual folder, and only the download sees the new
        // one.
        setAppDirPathOverride(other.path());
    } else {
        // A folder that does not exist.
        setAppDirPathOverride(other.path() + "/gone");
    }

    DownloadWatch watch;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    QTRY_VERIFY_WITH_TIMEOUT(watch.ended(), 20000);
    // These cases end with -3, the same pair as the write failures below, rather than the -2 of
    // failed transfers.
    QCOMPARE(watch.last(), qMakePair(0, -3));
    if (how == "folder")
        QCOMPARE(QDir(other.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Restored here so the rest of this test's lifetime, and the next test, use the usual folder.
    setAppDirPathOverride(m_appDir.path());
}

void tst_UpdateModel::installWithoutDownloadStartsNothing()
{
    // Every earlier download here failed or was of another version; the last
    // offered version has not been downloaded.
    offer(QStringLiteral("5.0.0.%1").arg(++m_versionSeq), downloadUrl());
    LogCapture log;
    DownloadWatch watch;
    // Install goes through the command here, not through a direct call.
    GitlIvkCmdEvt("command_install_cms").dispatch();
    // Still running: the command returned, and the dialog learns of it.
    QTRY_COMPARE(watch.seen(), (QList<QPair<int, int>>{{0, UpdateModel::CodeInstallFailed}}));
    // Install logs its entry once, followed by one warning saying why nothing starts.
    QCOMPARE(log.count("UpdateModel::Install()", QtDebugMsg), 1);
    QCOMPARE(log.count("UpdateModel::Install: no installer was completely downloaded in this run; nothing is "
                       "started\n",
                       QtWarningMsg),
             1);
}

void tst_UpdateModel::wholeBodyIsCommitted_data()
{
    QTest::addColumn<int>("behaviour");
    // The body is sent whole with its Content-Length.
    QTest::newRow("announced length") << int(HostileHttpsServer::Whole);
    QTest::newRow("chunked with its last chunk") << int(HostileHttpsServer::Chunked);
    // The announced length frames the body: what follows it is never written.
    QTest::newRow("more than announced") << int(HostileHttpsServer::Larger);
}

void tst_UpdateModel::wholeBodyIsCommitted()
{
    QFETCH(int, behaviour);
    const QString target = UpdateModel::installerPath();
    QVERIFY(writeFile(target, "old installer"));
    m_hostile->setBehaviour(HostileHttpsServer::Behaviour(behaviour), m_hostileBody);
    // The hostile server's address is offered, so the download goes there instead of to the cloud.
    offer(QStringLiteral("6.0.0.%1").arg(++m_versionSeq), m_hostile->url());

    DownloadWatch watch;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    QTRY_VERIFY_WITH_TIMEOUT(watch.ended(), 20000);
    QCOMPARE(watch.last(), qMakePair(100, 200));
    // The file holds exactly the 300000-byte body; in the Larger case the surplus after the
    // announced length is dropped.
    QCOMPARE(readAll(target), m_hostileBody);
    QCOMPARE(strayFiles(), QStringList());
    // Asked for the bytes as they are, so nothing is unpacked on the way.
    QCOMPARE(m_hostile->requests().size(), 1);
    QVERIFY2(m_hostile->requests().first().toLower().contains("\r\naccept-encoding: identity\r\n"),
             m_hostile->requests().first().constData());
}

void tst_UpdateModel::refusedBodyKeepsOldInstaller_data()
{
    QTest::addColumn<int>("behaviour");
    // Every row is a body that is cut, unframed, of the wrong status or still encoded; none of
    // them may become the installer.
    QTest::newRow("body cut, TLS close") << int(HostileHttpsServer::Cut);
    QTest::newRow("gzip stream cut at half") << int(HostileHttpsServer::GzipHalf);
    QTest::newRow("no length, TLS close") << int(HostileHttpsServer::NoLengthClose);
    QTest::newRow("no length, close without TLS close") << int(HostileHttpsServer::NoLengthNoNotify);
    QTest::newRow("no length, reset") << int(HostileHttpsServer::NoLengthReset);
    QTest::newRow("length, reset") << int(HostileHttpsServer::LengthReset);
    QTest::newRow("204 without body") << int(HostileHttpsServer::NoContent);
    QTest::newRow("206 with a page") << int(HostileHttpsServer::Partial);
    QTest::newRow("chunked without the last chunk") << int(HostileHttpsServer::ChunkedUnfinished);
    // Whole and well framed, but Qt hands over the compressed bytes.
    QTest::newRow("gzip transfer coding, chunked") << int(HostileHttpsServer::GzipChunked);
    QTest::newRow("gzip transfer coding with a length") << int(HostileHttpsServer::GzipLength);
}

void tst_UpdateModel::refusedBodyKeepsOldInstaller()
{
    QFETCH(int, behaviour);
    const QString target = UpdateModel::installerPath();
    QVERIFY(writeFile(target, "old installer"));
    m_hostile->setBehaviour(HostileHttpsServer::Behaviour(behaviour), m_hostileBody);
    offer(QStringLiteral("7.0.0.%1").arg(++m_versionSeq), m_hostile->url());

    DownloadWatch watch;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    QTRY_VERIFY_WITH_TIMEOUT(watch.ended(), 20000);
    // Every answer: a failure of unknown length must not show a full bar.
    const QString fault = failedAnswersFault(watch.seen());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // The client did reach the server, so the rejection came from the answer, not from a failed
    // connection.
    QVERIFY(!m_hostile->requests().isEmpty());
    QCOMPARE(readAll(target), QByteArray("old installer"));
    QCOMPARE(strayFiles(), QStringList());
    LogCapture log;
    // Install still has nothing to start afterwards.
    QVERIFY(!UpdateModel::getInstance()->Install());
}

void tst_UpdateModel::stalledDownloadEnds_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::newRow("never answers") << int(HostileHttpsServer::Stall);
    QTest::newRow("never starts TLS") << int(HostileHttpsServer::Silent);
    QTest::newRow("drips its head") << int(HostileHttpsServer::HeadDrip);
    QTest::newRow("drips its body") << int(HostileHttpsServer::BodyDrip);
}

void tst_UpdateModel::stalledDownloadEnds()
{
    QFETCH(int, behaviour);
    const QString target = UpdateModel::installerPath();
    QVERIFY(writeFile(target, "old installer"));
    // Half a second without data ends the download, so each stall is caught quickly.
    UpdateModel::setIdleTimeoutMs(500);
    m_hostile->setBehaviour(HostileHttpsServer::Behaviour(behaviour), m_hostileBody);
    offer(QStringLiteral("8.0.0.%1").arg(++m_versionSeq), m_hostile->url());

    DownloadWatch watch;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    QTRY_VERIFY_WITH_TIMEOUT(watch.ended(), 15000);
    // A stalled download ends as a failed transfer and keeps the old installer.
    QCOMPARE(watch.last(), qMakePair(0, -2));
    QCOMPARE(readAll(target), QByteArray("old installer"));
    QCOMPARE(strayFiles(), QStringList());
}

void tst_UpdateModel::endlessBodyEnds_data()
{
    QTest::addColumn<int>("behaviour"); // -1: the local cloud's body without length or end
    QTest::addColumn<qint64>("maxBytes");
    // A 4 MiB cap stops the endless chunked body long before the 15 s wait runs out.
    QTest::newRow("chunked without end") << int(HostileHttpsServer::EndlessChunked) << qint64(4 * 1024 * 1024);
    // The announced length is above the default cap.
    QTest::newRow("announced beyond any installer")
        << int(HostileHttpsServer::HugeLength) << UpdateModel::DefaultMaxInstallerBytes;
    // The -1 row uses the cloud's "endless" script rather than the hostile server.
    QTest::newRow("no length, without end") << -1 << UpdateModel::DefaultMaxInstallerBytes;
}

void tst_UpdateModel::endlessBodyEnds()
{
    QFETCH(int, behaviour);
    QFETCH(qint64, maxBytes);
    const QString target = UpdateModel::installerPath();
    QVERIFY(writeFile(target, "old installer"));
    UpdateModel::setMaxInstallerBytes(maxBytes);
    // qMax keeps the -1 row from casting a negative value to a behaviour; that row never contacts
    // the hostile server anyway.
    m_hostile->setBehaviour(HostileHttpsServer::Behaviour(qMax(0, behaviour)), m_hostileBody);
    if (behaviour < 0) {
        offer(QStringLiteral("9.0.0.%1").arg(++m_versionSeq), downloadUrl());
        QVERIFY(m_server.script("/download/install.exe", 200, "MZ", "endless"));
    } else {
        offer(QStringLiteral("9.0.0.%1").arg(++m_versionSeq), m_hostile->url());
    }

    DownloadWatch watch;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    QTRY_VERIFY_WITH_TIMEOUT(watch.ended(), 15000);
    const QString fault = failedAnswersFault(watch.seen());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(readAll(target), QByteArray("old installer"));
    QCOMPARE(strayFiles(), QStringList());
}

void tst_UpdateModel::readAheadIsBounded_data()
{
    QTest::addColumn<int>("totalMiB");
    QTest::addColumn<int>("idleMs");     // the idle time-out; 0: the default
    QTest::addColumn<int>("freezeMs");   // the disk stays frozen at least this long
    QTest::addColumn<int>("cancel");     // 0 none, 1 while frozen, 2 after the thaw
    QTest::addColumn<int>("stallAtMiB"); // the server sends no more from here; 0: it sends all
    QTest::addColumn<int>("endCode");
    // Each row gives size, idle time-out, minimum freeze, cancel moment, stall point and end code;
    // a freeze of 0 thaws as soon as the read-ahead check has passed.
    QTest::newRow("cancelled after the thaw") << 256 << 0 << 0 << 2 << 0 << -2;
    // The write under way waits for the thaw; the download does not.
    QTest::newRow("cancelled while frozen") << 256 << 0 << 0 << 1 << 0 << -2;
    // What waited for the disk reaches it, in order, and nothing else.
    QTest::newRow("finished after the thaw") << 96 << 0 << 0 << 0 << 0 << 200;
    // The idle time measures the server, not the disk.
    QTest::newRow("frozen longer than the idle time") << 96 << 1000 << 4000 << 0 << 0 << 200;
    // ... and runs again once the disk has caught up.
    QTest::newRow("server stalls after the thaw") << 96 << 1000 << 4000 << 0 << 48 << -2;
}

void tst_UpdateModel::readAheadIsBounded()
{
    QFETCH(int, totalMiB);
    QFETCH(int, idleMs);
    QFETCH(int, freezeMs);
    QFETCH(int, cancel);
    QFETCH(int, stallAtMiB);
    QFETCH(int, endCode);
    // The disk stops taking the body (a frozen file system blocks every
    // write) while the server sends as fast as it can. What it has sent beyond
    // the file is then held in the kernel's socket buffers (a few MiB, until
    // the client's window closes) and in Qt's, which must not grow with it.
    if (::geteuid() != 0)
        QSKIP("freezing a file system needs root");
    // The mount must go into the test's own namespace; without one the test skips and says why.
    if (PrivateMounts::error() != 0)
        QSKIP(qPrintable(QStringLiteral("no mount namespace of the test's own here: %1")
                             .arg(std::strerror(PrivateMounts::error()))));
    // The allowed lead of bytes sent over bytes in the file; a larger lead means Qt's buffer grew
    // while the disk was frozen.
    const qint64 inFlightBound = 48 * 1024 * 1024;
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString image = work.filePath("disk.img");
    const QString mountPoint = work.filePath("mnt");
    QVERIFY(QDir().mkpath(mountPoint));
    {
        QFile file(image);
        // A 128 MiB image leaves room for the 96 MiB rows; the 256 MiB rows are cancelled rather
        // than finished.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(128 * 1024 * 1024));
    }
    QCOMPARE(QProcess::execute("mkfs.ext4", {"-q", "-F", image}), 0);
    if (QProcess::execute("mount", {"-o", "loop", image, mountPoint}) != 0)
        QSKIP("cannot mount a loop image");
    // FIFREEZE and FITHAW act on an open handle to the mounted file system's root.
    const int folder = ::open(QFile::encodeName(mountPoint).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool frozen = false;
    // Runs however the test ends: thaws if still frozen, closes the handle, detaches the mount and
    // restores the app folder.
    const auto restore = qScopeGuard([&]() {
        if (frozen)
            ::ioctl(folder, FITHAW, 0);
        ::close(folder);
        QProcess::execute("umount", {"-l", mountPoint});
        setAppDirPathOverride(m_appDir.path());
    });
    // Checked only after the guard exists, so a failed open still gets the image unmounted.
    QVERIFY(folder >= 0);
    m_server.configure(mountPoint, true);
    // The installer path now lies on the image, so its writes stop during the freeze.
    setAppDirPathOverride(mountPoint);
    if (idleMs > 0)
        UpdateModel::setIdleTimeoutMs(idleMs);
    const qint64 total = qint64(totalMiB) * 1024 * 1024;
    m_hostile->setBehaviour(HostileHttpsServer::Fast, m_hostileBody);
    // The server sends this many bytes in all.
    m_hostile->setCap(total);
    if (stallAtMiB > 0)
        m_hostile->setStallAt(qint64(stallAtMiB) * 1024 * 1024);
    m_hostile->hold();
    offer(QStringLiteral("13.0.0.%1").arg(++m_versionSeq), m_hostile->url());

    DownloadWatch watch;
    // The temporary file has no name yet; the percent tells what reached it.
    auto written = [&watch, total]() { return watch.seen().isEmpty() ? 0 : watch.last().first * total / 100; };
    // The files beside the installer.
    auto stray = [&mountPoint]() {
        QStringList names = QDir(mountPoint).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("install.exe"));
        return names;
    };
    GitlIvkCmdEvt("command_update_cms").dispatch();
    // The file is open once the request is out; the server holds back all
    // but a first MiB until the disk is frozen.
    QTRY_COMPARE_WITH_TIMEOUT(m_hostile->requests().size(), 1, 20000);
    // The freeze comes before release, so all but the first MiB arrive while the disk takes
    // nothing.
    QVERIFY(::ioctl(folder, FIFREEZE, 0) == 0);
    frozen = true;
    QElapsedTimer frozenFor;
    frozenFor.start();
    m_hostile->release();
    // Either the server runs far ahead, or the client stops reading and its
    // window stays closed.
    int closedPolls = 0;
    // Ten polls in a row with the client's receive window closed count as the client having
    // stopped reading; one open poll resets the count.
    auto windowStaysClosed = [&]() {
        closedPolls = m_hostile->peerWindowClosed() ? closedPolls + 1 : 0;
        return closedPolls >= 10;
    };
    // The wait stops at whichever happens first; the check below then fails if the stop came from
    // the lead exceeding the bound.
    QTRY_VERIFY_WITH_TIMEOUT(m_hostile->bytesSent() - written() > inFlightBound || windowStaysClosed(), 30000);
    const qint64 ahead = m_hostile->bytesSent() - written();
    QVERIFY2(ahead <= inFlightBound, qPrintable(QStringLiteral("%1 bytes ahead of the file").arg(ahead)));
    // A disk that stays frozen for this long: the download waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(watch.ended() || frozenFor.elapsed() >= freezeMs, freezeMs + 30000);
    // Nothing may end the download while the disk is frozen, not even the 1000 ms idle time-out of
    // the last two rows.
    QVERIFY2(!watch.ended(), qPrintable(QStringLiteral("ended while the disk was frozen: %1").arg(watch.text())));
    // Cancels while the disk is still frozen; the end answer has to come before the thaw.
    if (cancel == 1) {
        GitlIvkCmdEvt("command_cancel_install_cms").dispatch();
        // Still frozen: the end does not wait for the disk.
        QTRY_VERIFY_WITH_TIMEOUT(watch.ended(), 30000);
    }
    QVERIFY(::ioctl(folder, FITHAW, 0) == 0);
    frozen = false;
    // Cancels right after the thaw, while the buffered bytes are being written.
    if (cancel == 2)
        GitlIvkCmdEvt("command_cancel_install_cms").dispatch();
    QTRY_VERIFY_WITH_TIMEOUT(watch.ended(), 60000);
    // On a failed end there is no install.exe at all, because this folder never held an old one.
    if (endCode != UpdateModel::CodeFinished) {
        QCOMPARE(watch.last(), qMakePair(0, endCode));
        QVERIFY(!QFile::exists(UpdateModel::installerPath()));
        // A write left waiting for the thaw lets its file go once it returns.
        QTRY_COMPARE(stray(), QStringList());
        return;
    }
    QCOMPARE(watch.last(), qMakePair(100, 200));
    QCOMPARE(stray(), QStringList());
    QFile installer(UpdateModel::installerPath());
    QVERIFY(installer.open(QIODevice::ReadOnly));
    // The served body is all 'x'; it is read back 1 MiB at a time, and a failure message gives the
    // offset of the bad block.
    QCOMPARE(installer.size(), total);
    const QByteArray expected(1024 * 1024, 'x');
    for (qint64 at = 0; at < total; at += expected.size())
        QVERIFY2(installer.read(expected.size()) == expected, qPrintable(QString::number(at)));
}

void tst_UpdateModel::headMustComeSoon_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::newRow("head without end") << int(HostileHttpsServer::EndlessHead);
    QTest::newRow("no head at all") << int(HostileHttpsServer::Stall);
}

void tst_UpdateModel::headMustComeSoon()
{
    QFETCH(int, behaviour);
    const QString target = UpdateModel::installerPath();
    QVERIFY(writeFile(target, "old installer"));
    // The stall check alone would wait its 30 s, while the head grows.
    UpdateModel::setHeadTimeoutMs(500);
    m_hostile->setBehaviour(HostileHttpsServer::Behaviour(behaviour), m_hostileBody);
    // Caps how much the server sends in all, including a head that never ends.
    m_hostile->setCap(64 * 1024 * 1024);
    offer(QStringLiteral("14.0.0.%1").arg(++m_versionSeq), m_hostile->url());

    DownloadWatch watch;
    LogCapture log;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    QTRY_VERIFY_WITH_TIMEOUT(watch.ended(), 15000);
    // A single answer: the failure arrives with no progress before it.
    QCOMPARE(watch.seen(), (QList<QPair<int, int>>{{0, -2}}));
    // The logged reason names the 500 ms head time-out set above.
    QCOMPARE(log.countContaining("transfer failed: no complete head in 500 ms"), 1);
    QCOMPARE(readAll(target), QByteArray("old installer"));
    QCOMPARE(strayFiles(), QStringList());

    // A head that comes within the time passes.
    m_hostile->setBehaviour(HostileHttpsServer::Whole, m_hostileBody);
    DownloadWatch again;
    // There is no new offer: the failed download did not count as done, so the same version is
    // fetched again.
    GitlIvkCmdEvt("command_update_cms").dispatch();
    QTRY_VERIFY_WITH_TIMEOUT(again.ended(), 20000);
    QCOMPARE(again.last(), qMakePair(100, 200));
}

void tst_UpdateModel::writeFailureIsLogged_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("installerBytes"); // 0: the cloud's installer of 3 MiB
    // The share of the 1 MiB that reached the file; -1: at most that.
    QTest::addColumn<int>("lastPercent");
    // The expected reasons are the C library's error texts.
    const QString enospc = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const QString efbig = QString::fromLocal8Bit(std::strerror(EFBIG));
    // A 1 MiB tmpfs fills up; how far the bar gets is only bounded from above.
    QTest::newRow("full file system") << "tmpfs" << enospc << 0 << -1;
    // A 1 MiB file size limit on a body just over 3 MiB: 1048576 × 100 / about 3145730 gives 33.
    QTest::newRow("file size limit") << "rlimit" << efbig << 0 << 33;
    // Only the last bytes fail: the bar must not show them as written.
    QTest::newRow("file size limit, 100 bytes over") << "rlimit" << efbig << 1024 * 1024 + 100 << 99;
}

void tst_UpdateModel::writeFailureIsLogged()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    QFETCH(int, installerBytes);
    QFETCH(int, lastPercent);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The installer (3 MiB) does not fit in 1 MiB.
    ScopedFileSizeLimit fileSizeLimit;
    QVERIFY(fileSizeLimit.isValid());
    bool mounted = false;
    const QByteArray mountPoint = QFile::encodeName(folder.path());
    // Runs however the test ends: unmounts lazily if mounted and points the app folder back.
    const auto restore = qScopeGuard([&]() {
        if (mounted)
            ::umount2(mountPoint.constData(), MNT_DETACH);
        setAppDirPathOverride(m_appDir.path());
    });
    if (how == "tmpfs") {
        // Outside a namespace of its own the mount would land in the machine's table.
        if (PrivateMounts::error() != 0)
            QSKIP(qPrintable(QStringLiteral("no mount namespace of the test's own here: %1")
                                 .arg(std::strerror(PrivateMounts::error()))));
        // size=1m limits the tmpfs to 1 MiB.
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs: %1").arg(std::strerror(errno))));
        mounted = true;
    } else {
        // Only the rlimit rows set the limit; the tmpfs row leaves it unset.
        QVERIFY(fileSizeLimit.set(1024 * 1024));
    }
    m_server.configure(folder.path(), true);
    setAppDirPathOverride(folder.path());
    offer(QStringLiteral("15.0.0.%1").arg(++m_versionSeq), downloadUrl());
    // The total the bar is measured against: the scripted size, or else the cloud's installer.
    const qint64 total = installerBytes > 0 ? installerBytes : m_installer.size();
    if (installerBytes > 0)
        QVERIFY(m_server.script("/download/install.exe", 200, QString::fromLatin1(m_installer.left(installerBytes))));

    DownloadWatch watch;
    LogCapture log;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    QTRY_VERIFY_WITH_TIMEOUT(watch.ended(), 20000);
    QCOMPARE(watch.last(), qMakePair(0, -3));
    // Exactly one warning names the target path together with the C library's reason.
    const QString expected =
        QStringLiteral("UpdateModel::transfer: cannot write %1: %2\n").arg(folder.filePath("install.exe"), reason);
    QVERIFY2(log.count(expected, QtWarningMsg) == 1, qPrintable(log.texts().join(QLatin1Char('|'))));
    // The folder ends empty: no partial installer and no temporary file.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // The bar went as far as the file, no further, and stays there: nothing
    // follows the failed write but the end code.
    const QList<QPair<int, int>> seen = watch.seen();
    const QByteArray shown = watch.text().toLatin1();
    QVERIFY2(seen.size() >= 2, shown.constData());
    for (int i = 0; i + 1 < seen.size(); ++i)
        QVERIFY2(seen.at(i).second == UpdateModel::CodeProgress, shown.constData());
    // The last progress answer before the end code.
    const int percent = seen.at(seen.size() - 2).first;
    // The tmpfs row checks only that the bar never went past what 1 MiB amounts to.
    if (lastPercent >= 0)
        QVERIFY2(percent == lastPercent, shown.constData());
    else
        QVERIFY2(percent <= UpdateModel::percentOf(1024 * 1024, total), shown.constData());
}

void tst_UpdateModel::calcPercentCountsOnlyTheFile_data()
{
    QTest::addColumn<int>("behaviour"); // -1: a download that has finished
    // What the reply's downloadProgress would give.
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    // After a finished download, a late call claiming half the size must not move the bar.
    QTest::newRow("after the end") << -1 << qint64(50) << qint64(100);
    // Qt's total as a body of unknown length ends.
    QTest::newRow("unknown length") << int(HostileHttpsServer::EndlessChunked) << qint64(5000) << qint64(5000);
    // Qt's count of what arrived, ahead of the file.
    QTest::newRow("received, not written")
        << int(HostileHttpsServer::Fast) << qint64(256) * 1024 * 1024 << qint64(256) * 1024 * 1024;
}

void tst_UpdateModel::calcPercentCountsOnlyTheFile()
{
    QFETCH(int, behaviour);
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    const QString target = UpdateModel::installerPath();
    QVERIFY(writeFile(target, "old installer"));
    // What reaches the file shows 0 % (the server holds back all but a
    // first MiB of 256): a bigger share could only come from the call.
    m_hostile->setBehaviour(behaviour < 0 ? HostileHttpsServer::Whole : HostileHttpsServer::Behaviour(behaviour),
                            m_hostileBody);
    // The cap equals the total the call reports, so the "received" row claims the whole body while
    // the file holds at most the first MiB.
    m_hostile->setCap(total);
    m_hostile->hold();
    offer(QStringLiteral("16.0.0.%1").arg(++m_versionSeq), m_hostile->url());

    DownloadWatch watch;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    if (behaviour < 0) {
        QTRY_VERIFY_WITH_TIMEOUT(watch.ended(), 20000);
        QCOMPARE(watch.last(), qMakePair(100, 200));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!watch.seen().isEmpty(), 20000);
    }
    // Only answers given after the call are judged.
    const int answersBefore = watch.seen().size();
    UpdateModel* model = UpdateModel::getInstance();
    // A direct call with counts of the kind Qt reports; the model must take its percent from what
    // reached the file, not from these numbers.
    model->calcPercent(received, total);
    // Answers go through the model's queue: this one comes after any the
    // call posted.
    bool queuePassed = false;
    QMetaObject::invokeMethod(
        model, [&queuePassed]() { queuePassed = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(queuePassed);
    const QList<QPair<int, int>> seen = watch.seen();
    // Any progress answer after the call must show 0; end codes are allowed.
    for (int i = answersBefore; i < seen.size(); ++i)
        QVERIFY2(seen.at(i).second != UpdateModel::CodeProgress || seen.at(i).first == 0,
                 qPrintable(DownloadWatch::text(seen.at(i))));
    // Downloads still running are cancelled, must end as a proper failure and keep the old
    // installer.
    if (behaviour >= 0) {
        GitlIvkCmdEvt("command_cancel_install_cms").dispatch();
        QTRY_VERIFY_WITH_TIMEOUT(watch.ended(), 20000);
        const QString fault = failedAnswersFault(watch.seen());
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(readAll(target), QByteArray("old installer"));
    }
    QCOMPARE(strayFiles(), QStringList());
}

void tst_UpdateModel::cancelUnderFastBody()
{
    const QString target = UpdateModel::installerPath();
    QVERIFY(writeFile(target, "old installer"));
    m_hostile->setBehaviour(HostileHttpsServer::Fast, m_hostileBody);
    offer(QStringLiteral("10.0.0.%1").arg(++m_versionSeq), m_hostile->url());

    DownloadWatch watch;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    // Waits until at least 2 % has reached the file, so the cancel meets a body in full flow.
    QTRY_VERIFY_WITH_TIMEOUT(!watch.seen().isEmpty() && watch.last().first >= 2, 20000);
    QElapsedTimer sinceCancel;
    sinceCancel.start();
    GitlIvkCmdEvt("command_cancel_install_cms").dispatch();
    QTRY_VERIFY_WITH_TIMEOUT(watch.ended(), 20000);
    // Well within a second on an idle machine; the bound leaves room for load.
    QVERIFY2(sinceCancel.elapsed() < 3000, qPrintable(QString::number(sinceCancel.elapsed())));
    QCOMPARE(watch.last(), qMakePair(0, -2));
    // One report per percent at most: the GUI is never flooded.
    const QList<QPair<int, int>> seen = watch.seen();
    // Starts at the second answer and stops before the end code, checking strict increase pair by
    // pair.
    for (int i = 1; i + 1 < seen.size(); ++i)
        QVERIFY2(seen.at(i).first > seen.at(i - 1).first, qPrintable(QString::number(i)));
    QCOMPARE(readAll(target), QByteArray("old installer"));
    QCOMPARE(strayFiles(), QStringList());

    // The next download is not refused.
    m_hostile->setBehaviour(HostileHttpsServer::Whole, m_hostileBody);
    DownloadWatch again;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    QTRY_VERIFY_WITH_TIMEOUT(again.ended(), 20000);
    QCOMPARE(again.last(), qMakePair(100, 200));
    QCOMPARE(readAll(target), m_hostileBody);
}

void tst_UpdateModel::installerLinkIsReplacedNotFollowed()
{
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString elsewhere = outside.filePath("kept.bin");
    QVERIFY(writeFile(elsewhere, "not ours"));
    const QFileDevice::Permissions before = QFile::permissions(elsewhere);
    const QString target = UpdateModel::installerPath();
    QFile::remove(target);
    // install.exe becomes a symlink to a file outside the app folder.
    QVERIFY(QFile::link(elsewhere, target));
    m_hostile->setBehaviour(HostileHttpsServer::Whole, m_hostileBody);
    offer(QStringLiteral("11.0.0.%1").arg(++m_versionSeq), m_hostile->url());

    DownloadWatch watch;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    QTRY_VERIFY_WITH_TIMEOUT(watch.ended(), 20000);
    QCOMPARE(watch.last(), qMakePair(100, 200));
    // The link was replaced by a regular file holding the new body.
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(readAll(target), m_hostileBody);
    // The mask keeps the owner, group and other bits and drops Qt's current-user bits.
    QCOMPARE(int(QFile::permissions(target) & 0x7077),
             int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The link's target keeps its content and permissions, and no file appears beside it.
    QCOMPARE(readAll(elsewhere), QByteArray("not ours"));
    QCOMPARE(QFile::permissions(elsewhere), before);
    QCOMPARE(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.bin"});
    QCOMPARE(strayFiles(), QStringList());
}

void tst_UpdateModel::refusedDownloadIsAnswered()
{
    offer(QStringLiteral("12.0.0.%1").arg(++m_versionSeq), downloadUrl());
    QVERIFY(m_server.script("/download/install.exe", 200, QString(), "hang"));
    GitlIvkCmdEvt("command_update_cms").dispatch();
    // The first download is in flight before the second dialog asks.
    QTRY_COMPARE(m_server.requestsTo("/download/install.exe").size(), 1);

    // A second dialog asks while the first download still runs: it is told
    // at once, and the end of the first download never reaches it.
    DownloadWatch second;
    LogCapture log;
    GitlIvkCmdEvt("command_update_cms").dispatch();
    // The second dialog's answer comes at once, as (0, -2), and alone.
    QTRY_VERIFY(second.ended());
    QCOMPARE(second.seen(), (QList<QPair<int, int>>{{0, -2}}));
    // The cancel ends the first download; its end answer is logged as dropped instead of reaching
    // the second watch.
    GitlIvkCmdEvt("command_cancel_install_cms").dispatch();
    QTRY_COMPARE(log.countContaining("of an earlier download is dropped"), 1);
    QCOMPARE(second.seen(), (QList<QPair<int, int>>{{0, -2}}));
    // After the drop no download runs, so cleanup has nothing to wait for.
    QVERIFY(!UpdateModel::getInstance()->isDownloading());
}

QTEST_GUILESS_MAIN(tst_UpdateModel)
#include "tst_UpdateModel.moc"
