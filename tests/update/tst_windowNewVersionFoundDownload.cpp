/*
 * Qt Test cases for the download-progress dialog. They are driven by GitlUpdateUIEvt events that
 * each carry a percent and an end code. post() dispatches one such event, and the cases then check
 * the percent label, the bar, the state text, the cancel button text and whether the install
 * button is shown. CommandProbe records the cancel and install commands, so a case can check that
 * closing sends exactly one cancel and that the install button sends install. The last case runs a
 * real download through UpdateController and UpdateModel against a server that breaks it, and
 * checks which values the bar takes.
 */
#include "CommandProbe.h"
#include "Controllers/UpdateController.h"
#include "DownloadWatch.h"
#include "HostileHttpsServer.h"
#include "Models/UpdateModel.h"
#include "Views/windowNewVersionFoundDownload.h"
#include "cloud/CloudTestServer.h"
#include "common/LogCapture.h"
#include "common/ScopedFileSizeLimit.h"
#include "common/WidgetFinders.h"
#include "framework/GitlFrontController.h"
#include "framework/GitlIvkCmdEvt.h"
#include "framework/GitlUpdateUIEvt.h"
#include "platform/AppPaths.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

using namespace WidgetFinders;

class tst_windowNewVersionFoundDownload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void startState();
    void progress_data();
    void progress();
    void everyCloseSendsOneCancel_data();
    void everyCloseSendsOneCancel();
    void escapeDoesNothing();
    void installAfterFinish();
    void updatesAfterCloseReachNoDialog();
    void failedDownloadKeepsTheBar_data();
    void failedDownloadKeepsTheBar();

private:
    static void post(int percent, int code);
    // Looks the bar up by object name. It returns null if the dialog has no child with that name.
    static QProgressBar* bar(QWidget* w) { return w->findChild<QProgressBar*>("downloadProgressBar"); }
};

void tst_windowNewVersionFoundDownload::initTestCase()
{
    setAppDirPathOverride(qEnvironmentVariable("APP_BIN_DIR"));
    // Both commands the dialog can send are registered, so each case can tell a cancel from an
    // install.
    QVERIFY(CommandProbe::registerFor({"command_cancel_install_cms", "command_install_cms"}));
}

void tst_windowNewVersionFoundDownload::init()
{
    CommandProbe::sent().clear();
}

// Sets the two parameter names the dialog reads and dispatches the event. The cases compare right
// after posting, so they rely on the dialog having handled the event when dispatch returns.
void tst_windowNewVersionFoundDownload::post(int percent, int code)
{
    GitlUpdateUIEvt e;
    e.setParameter("view_download_percent", percent);
    e.setParameter("param_errCode", code);
    e.dispatch();
}

void tst_windowNewVersionFoundDownload::startState()
{
    windowNewVersionFoundDownload dialog("1.0.0.9");
    QVERIFY(!dialog.parent());
    QCOMPARE(int(dialog.windowFlags()), 0xC801);
    QCOMPARE(label(&dialog, "titleAssistLabel")->text(), QStringLiteral("V1.0.0.9正在下载"));
    QCOMPARE(label(&dialog, "downloadAssistLabel")->text(), QStringLiteral("下载中，请稍后..."));
    QCOMPARE(label(&dialog, "downloadProgressLabel")->text(), QStringLiteral("0%"));
    QCOMPARE(label(&dialog, "logo")->text(), QString());
    QCOMPARE(button(&dialog, "closeBtn")->text(), QString());
    QCOMPARE(button(&dialog, "cancelButton")->text(), QStringLiteral("取消下载"));
    QCOMPARE(button(&dialog, "installButton")->text(), QStringLiteral("安装"));
    QCOMPARE(bar(&dialog)->minimum(), 0);
    QCOMPARE(bar(&dialog)->maximum(), 100);
    QCOMPARE(bar(&dialog)->value(), 0);
    QVERIFY(!bar(&dialog)->isTextVisible());
    dialog.show();
    // isVisible is only true once the dialog itself is shown. The dialog is shown first, so this
    // false means the button is hidden, not merely sitting in a hidden window.
    QVERIFY(!button(&dialog, "installButton")->isVisible());
    QVERIFY(dialog.findChild<QFrame*>("headerBGColorFrame"));
}

void tst_windowNewVersionFoundDownload::progress_data()
{
    // (percent, code) pairs posted in order.
    QTest::addColumn<QList<int>>("posts");
    QTest::addColumn<QString>("percentText");
    QTest::addColumn<int>("barValue");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("cancelText");
    QTest::addColumn<bool>("installShown");

    // A percent of 37 with code 0 is progress: label and bar both read 37, and the dialog stays in
    // its downloading state.
    QTest::newRow("progress 37") << QList<int>{37, 0} << "37%" << 37 << QStringLiteral("下载中，请稍后...")
                                 << QStringLiteral("取消下载") << false;
    // Percent 100 with code 200 finishes the download. The cancel button gets its shorter text and
    // the install button appears.
    QTest::newRow("then finished") << QList<int>{37, 0, 100, 200} << "100%" << 100 << QStringLiteral("下载完成")
                                   << QStringLiteral("取消") << true;
    // A negative code arrives with percent 0, yet label and bar keep 37. A failure does not
    // overwrite the last percent shown.
    QTest::newRow("cannot write keeps the last percent")
        << QList<int>{37, 0, 0, -3} << "37%" << 37 << QStringLiteral("下载失败，请重试") << QStringLiteral("取消下载")
        << false;
    QTest::newRow("transfer failed") << QList<int>{12, 0, 0, -2} << "12%" << 12 << QStringLiteral("下载失败，请重试")
                                     << QStringLiteral("取消下载") << false;
    // A failure before any progress leaves the bar at its initial 0.
    QTest::newRow("refused at once") << QList<int>{0, -2} << "0%" << 0 << QStringLiteral("下载失败，请重试")
                                     << QStringLiteral("取消下载") << false;
    // The installer could not be started: nothing left to install.
    QTest::newRow("install failed after finish")
        << QList<int>{100, 200, 0, -4} << "100%" << 100 << QStringLiteral("下载失败，请重试") << QStringLiteral("取消")
        << false;
}

void tst_windowNewVersionFoundDownload::progress()
{
    QFETCH(QList<int>, posts);
    QFETCH(QString, percentText);
    QFETCH(int, barValue);
    QFETCH(QString, state);
    QFETCH(QString, cancelText);
    QFETCH(bool, installShown);

    windowNewVersionFoundDownload dialog("1.0.0.9");
    dialog.show();
    // Values are read in pairs. An odd value left at the end would be skipped by the i + 1 bound.
    for (int i = 0; i + 1 < posts.size(); i += 2)
        post(posts.at(i), posts.at(i + 1));
    QCOMPARE(label(&dialog, "downloadProgressLabel")->text(), percentText);
    QCOMPARE(bar(&dialog)->value(), barValue);
    QCOMPARE(label(&dialog, "downloadAssistLabel")->text(), state);
    QCOMPARE(button(&dialog, "cancelButton")->text(), cancelText);
    QCOMPARE(button(&dialog, "installButton")->isVisible(), installShown);
}

void tst_windowNewVersionFoundDownload::everyCloseSendsOneCancel_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("finishedFirst");
    QTest::newRow("cancel button") << "cancelButton" << false;
    QTest::newRow("close button") << "closeBtn" << false;
    QTest::newRow("window closed") << "close" << false;
    QTest::newRow("cancel after finish") << "cancelButton" << true;
}

void tst_windowNewVersionFoundDownload::everyCloseSendsOneCancel()
{
    QFETCH(QString, how);
    QFETCH(bool, finishedFirst);
    // Allocated on the heap with WA_DeleteOnClose, so the case can wait until the dialog is
    // destroyed. The single-entry list then proves that closing and destruction together sent
    // exactly one cancel.
    auto* dialog = new windowNewVersionFoundDownload("1.0.0.9");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<windowNewVersionFoundDownload> alive(dialog);
    dialog->show();
    // With this row, the cancel button has already switched to its finished text, and clicking it
    // must still send the cancel.
    if (finishedFirst)
        post(100, 200);
    if (how == "close")
        dialog->close();
    else
        QTest::mouseClick(button(dialog, how.toLatin1().constData()), Qt::LeftButton);
    QTRY_VERIFY(alive.isNull());
    QCOMPARE(CommandProbe::sent(), QStringList{"command_cancel_install_cms"});
}

void tst_windowNewVersionFoundDownload::escapeDoesNothing()
{
    windowNewVersionFoundDownload dialog("1.0.0.9");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Esc goes both to the dialog and to the cancel button. Neither press may close the dialog or
    // send a command.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTest::keyClick(button(&dialog, "cancelButton"), Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QCOMPARE(CommandProbe::sent(), QStringList());
}

void tst_windowNewVersionFoundDownload::installAfterFinish()
{
    windowNewVersionFoundDownload dialog("1.0.0.9");
    dialog.show();
    post(100, 200);
    // The capture starts after the posts, so only messages caused by the click are counted.
    LogCapture log;
    QTest::mouseClick(button(&dialog, "installButton"), Qt::LeftButton);
    QCOMPARE(CommandProbe::sent(), QStringList{"command_install_cms"});
    // The message must appear exactly once, with this exact text and its trailing newline.
    QCOMPARE(log.count("install Button clicked!!!!!!!!\n", QtDebugMsg), 1);
}

void tst_windowNewVersionFoundDownload::updatesAfterCloseReachNoDialog()
{
    auto* dialog = new windowNewVersionFoundDownload("1.0.0.9");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<windowNewVersionFoundDownload> alive(dialog);
    dialog->show();
    QTest::mouseClick(button(dialog, "cancelButton"), Qt::LeftButton);
    QTRY_VERIFY(alive.isNull());
    // The end code of the aborted download arrives after the dialog is gone.
    post(0, -2);
    // Still just the single cancel from the click: the late event neither reached a dialog nor
    // caused a second command.
    QCOMPARE(CommandProbe::sent(), QStringList{"command_cancel_install_cms"});
}

void tst_windowNewVersionFoundDownload::failedDownloadKeepsTheBar_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<int>("bodyBytes");
    QTest::addColumn<int>("fileLimit");   // the process's file size limit; 0: none
    QTest::addColumn<int>("lastPercent"); // what the bar keeps
    // 1 MiB is 1048576 bytes.
    const int mib = 1024 * 1024;
    // For the three rows whose answer carries no Content-Length, the bar is expected to stay at 0.
    QTest::newRow("no length, closed") << int(HostileHttpsServer::NoLengthClose) << 300000 << 0 << 0;
    QTest::newRow("no length, reset") << int(HostileHttpsServer::NoLengthReset) << 300000 << 0 << 0;
    QTest::newRow("chunked, cut short") << int(HostileHttpsServer::ChunkedUnfinished) << 300000 << 0 << 0;
    // Half the body came before the cut: the bar keeps that half.
    QTest::newRow("length, cut short") << int(HostileHttpsServer::Cut) << 300000 << 0 << 50;
    // The disk takes 1 MiB: the bar keeps the share that reached the file.
    QTest::newRow("file size limit, 100 bytes over") << int(HostileHttpsServer::Whole) << mib + 100 << mib << 99;
    // 1 MiB of 1 MiB + 100 bytes is 99.99 %, and 1 MiB of 3 MiB is 33.3 %. The expected 99 and 33
    // show that the share is cut down, never rounded up to 100.
    QTest::newRow("file size limit, a third fits") << int(HostileHttpsServer::Whole) << 3 * mib << mib << 33;
}

void tst_windowNewVersionFoundDownload::failedDownloadKeepsTheBar()
{
    QFETCH(int, behaviour);
    QFETCH(int, bodyBytes);
    QFETCH(int, fileLimit);
    QFETCH(int, lastPercent);
    // The real download behind the real dialog, against a server that fails
    // it; every value the bar takes is watched.
    CloudTestServer cloud;
    // Certificates for the TLS server started below, taken from the test cloud.
    QVERIFY(cloud.makeCertificates());
    QTemporaryDir appDir;
    QVERIFY(appDir.isValid());
    // The temporary application directory links to the built resource directory. The program still
    // finds those resources while the cloud is configured into the temporary directory.
    QVERIFY(QFile::link(qEnvironmentVariable("APP_BIN_DIR") + "/resource", appDir.filePath("resource")));
    cloud.configure(appDir.path(), true);
    setAppDirPathOverride(appDir.path());
    // The guard restores the override even when a QVERIFY below returns early from the case.
    const auto restore = qScopeGuard([]() { setAppDirPathOverride(qEnvironmentVariable("APP_BIN_DIR")); });
    // Static, so registration runs on the first row only and every later row reuses its result.
    static const bool registered = GitlFrontController::getInstance()->registerCommand(
        "command_update_cms", &UpdateController::staticMetaObject);
    QVERIFY(registered);
    HostileHttpsServer server(cloud.file("server.pem"), cloud.file("server.key"));
    QVERIFY(server.start());
    // The body starts with MZ and is filled with its own running sizes, for example "MZ2 4 6 8 10
    // 13 ". truncate then cuts the last number so the size is exactly bodyBytes.
    QByteArray body("MZ");
    while (body.size() < bodyBytes)
        body += QByteArray::number(body.size()) + ' ';
    body.truncate(bodyBytes);
    server.setBehaviour(HostileHttpsServer::Behaviour(behaviour), body);
    // A write past the limit then fails with EFBIG, as the program has it.
    ScopedFileSizeLimit fileSizeLimit;
    QVERIFY(fileSizeLimit.isValid());
    // A row with 0 never calls set, so the process keeps whatever limit it already had.
    if (fileLimit > 0)
        QVERIFY(fileSizeLimit.set(rlim_t(fileLimit)));
    // Collects what the download received. Its text is printed below to help diagnose a failing
    // row.
    DownloadWatch answers;
    QVERIFY(UpdateModel::getInstance()->needUpdate(QStringLiteral("2.0.0.%1").arg(behaviour).toStdString(),
                                                   server.url().toStdString()));

    windowNewVersionFoundDownload dialog("2.0.0.0");
    dialog.show();
    QList<int> barValues;
    // Connected before the download starts, so every value the bar ever takes is recorded.
    connect(bar(&dialog), &QProgressBar::valueChanged, &dialog, [&barValues](int v) { barValues << v; });
    // Dispatching the command reaches the UpdateController registered above, which starts the
    // download from the announced URL.
    GitlIvkCmdEvt("command_update_cms").dispatch();
    // Waits up to 20 s for the failure state, since a cut or reset connection may take a while to
    // be noticed.
    QTRY_COMPARE_WITH_TIMEOUT(label(&dialog, "downloadAssistLabel")->text(), QStringLiteral("下载失败，请重试"), 20000);
    QStringList values;
    for (int v : barValues)
        values << QString::number(v);
    qInfo("answers %s; bar values %s", qPrintable(answers.text()), qPrintable(values.join(QLatin1Char(' '))));
    // The bar must never have shown 100, not even briefly before the failure came.
    QVERIFY2(!barValues.contains(100), qPrintable("bar values " + values.join(QLatin1Char(' '))));
    const int shown = bar(&dialog)->value();
    QCOMPARE(label(&dialog, "downloadProgressLabel")->text(), QString::number(shown) + "%");
    QCOMPARE(shown, lastPercent);
    QVERIFY(!button(&dialog, "installButton")->isVisible());
    // Waits until the model stops downloading, so the next row does not start while this one is
    // still running.
    QTRY_VERIFY(!UpdateModel::getInstance()->isDownloading());
}

QTEST_MAIN(tst_windowNewVersionFoundDownload)
#include "tst_windowNewVersionFoundDownload.moc"
