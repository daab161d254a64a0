/*
 * End-to-end checks of the install step, run in a separate host program whose path comes from
 * INSTALLHOST, against a local test cloud that offers a version and serves an installer. runHost
 * starts the host with the app folder and a mode and waits up to a minute. It returns the exit
 * code along with the merged output, or -100 on time-out and -101 on a crash, so the tests compare
 * codes and search the log text. The served installer is a shell script that writes its working
 * folder into installer-ran.txt, which shows whether it ran and where. The tests share m_appDir
 * and run in declaration order, so each one removes or replaces the files an earlier one left.
 */
#include "cloud/CloudTestServer.h"
#include "common/ChildProcess.h"

#include <QtTest>

#include <cerrno>
#include <cstring>

class tst_UpdateInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void installStartsTheInstallerAndEnds();
    void installWithoutDownloadGoesOn();
    void installerThatCannotStartGoesOn_data();
    void installerThatCannotStartGoesOn();

private:
    int runHost(const QString& mode, QByteArray* output);

    QTemporaryDir m_appDir;
    CloudTestServer m_server;
};

void tst_UpdateInstall::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    QVERIFY(m_server.makeCertificates());
    // The "installer" notes where it ran and then ends.
    QFile script(m_server.file("installer.sh"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\npwd > installer-ran.txt\n");
    script.close();
    QVERIFY(m_server.start({"--version", "1.0.0.7", "--installer", script.fileName()}));
    // Passing true makes the client trust the test server; the untrusted case in tst_UpdateModel
    // passes false instead.
    m_server.configure(m_appDir.path(), true);
}

int tst_UpdateInstall::runHost(const QString& mode, QByteArray* output)
{
    ChildProcess host;
    // Merging the channels puts warnings and debug output in the one stream the tests search.
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(qEnvironmentVariable("INSTALLHOST"), {m_appDir.path(), mode});
    // waitForFinished returns false on time-out. The values -100 and -101 lie outside the exit
    // codes the tests expect, so a hang or a crash fails the comparison.
    if (!host.waitForFinished(60000))
        return -100;
    *output = host.readAll();
    return host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -101;
}

void tst_UpdateInstall::installStartsTheInstallerAndEnds()
{
    QByteArray output;
    // With mode "download" the host fetches, installs and exits with code 0.
    QCOMPARE(runHost("download", &output), 0);
    QVERIFY2(output.contains("UpdateModel::Install()"), output.constData());
    const QString installer = m_appDir.path() + "/install.exe";
    // The mask keeps the owner, group and other bits and drops Qt's current-user bits, which
    // repeat the owner's for files the test itself made.
    QCOMPARE(int(QFile::permissions(installer) & 0x7077),
             int(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Started detached, in the program folder.
    const QString marker = m_appDir.path() + "/installer-ran.txt";
    // The detached installer may still be running after the host exits, so the marker is polled
    // for up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).size() > 0, 10000);
    QFile f(marker);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Canonical paths on both sides let a symlinked temporary folder still match the output of
    // pwd; trimmed drops its newline.
    QCOMPARE(QFileInfo(QString::fromLocal8Bit(f.readAll().trimmed())).canonicalFilePath(),
             QFileInfo(m_appDir.path()).canonicalFilePath());
}

void tst_UpdateInstall::installWithoutDownloadGoesOn()
{
    // The previous test's marker is removed, so its absence at the end shows that nothing ran.
    QFile::remove(m_appDir.path() + "/installer-ran.txt");
    // An installer from elsewhere lies in the folder; it was not downloaded
    // in this run, so it must not be started.
    QFile planted(m_appDir.path() + "/install.exe");
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write("#!/bin/sh\ntouch planted-ran.txt\n");
    planted.close();
    // Executable and owner-only, like a real download, so only the host's own check can keep it
    // from starting.
    QVERIFY(planted.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    QByteArray output;
    // Exit code 3 together with the "update 0 -4" line marks this refused install; the
    // cannot-start cases below end with the same pair.
    QCOMPARE(runHost("nodownload", &output), 3);
    QVERIFY2(output.contains("no installer was completely downloaded in this run; nothing is started"),
             output.constData());
    QVERIFY2(output.contains("update 0 -4\n"), output.constData());
    QVERIFY(!QFile::exists(m_appDir.path() + "/planted-ran.txt"));
    QVERIFY(!QFile::exists(m_appDir.path() + "/installer-ran.txt"));
}

void tst_UpdateInstall::installerThatCannotStartGoesOn_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("error");
    // An HTML page is neither a binary nor a script with an interpreter line, so exec fails with
    // ENOEXEC.
    QTest::newRow("no program") << "<html><body>maintenance</body></html>" << int(ENOEXEC);
    // The interpreter named on the #! line does not exist, so exec fails with ENOENT.
    QTest::newRow("missing interpreter") << "#!/nonexistent/interpreter\n" << int(ENOENT);
}

void tst_UpdateInstall::installerThatCannotStartGoesOn()
{
    QFETCH(QString, body);
    QFETCH(int, error);
    // A complete download of something that cannot run: the start fails,
    // the program stays, the dialog is told and the log says why.
    QFile::remove(m_appDir.path() + "/install.exe");
    // The cloud now serves this body in place of the installer script.
    QVERIFY(m_server.script("/download/install.exe", 200, body));
    QByteArray output;
    QCOMPARE(runHost("download", &output), 3);
    // "update 100 200" shows that the download itself completed; only starting the installer
    // fails.
    QVERIFY2(output.contains("update 100 200\n"), output.constData());
    const QByteArray reason = QByteArray("UpdateModel::Install: cannot start ") + QFile::encodeName(m_appDir.path())
                              + "/install.exe: ";
    const int at = output.indexOf(reason);
    QVERIFY2(at >= 0, output.constData());
    // Cuts the log line from the reason up to the next newline; without a newline, indexOf gives
    // -1, the length goes negative and mid takes the rest of the output.
    const QByteArray line = output.mid(at, output.indexOf('\n', at) - at);
    // The line must end in the errno text of the failed start, not in a generic message.
    QVERIFY2(line.endsWith(std::strerror(error)), line.constData());
    QVERIFY2(!line.contains("Unknown error"), line.constData());
    QVERIFY2(output.contains("update 0 -4\n"), output.constData());
}

QTEST_GUILESS_MAIN(tst_UpdateInstall)
#include "tst_UpdateInstall.moc"
