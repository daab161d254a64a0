#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// The program, copied into a temporary folder, started from another working
// directory.
class tst_Startup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void firstStartCreatesFoldersAndStores();
    void secondStartKeepsStores();

private:
    struct Run
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    Run runProgram();
    QStringList tablesOf(const QString& file);

    QTemporaryDir m_root;
    QString m_appDir;
    QString m_cwd;
};

void tst_Startup::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_appDir = m_root.path() + "/app";
    m_cwd = m_root.path() + "/elsewhere";
    QVERIFY(QDir().mkpath(m_appDir) && QDir().mkpath(m_cwd) && QDir().mkpath(m_root.path() + "/runtime"));
    QFile::setPermissions(m_root.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString bin = qEnvironmentVariable("APP_BIN_DIR");
    for (const QString& name : QDir(bin).entryList(QStringList() << "LumeviaExport" << "*.so*", QDir::Files))
        QVERIFY(QFile::copy(bin + "/" + name, m_appDir + "/" + name));
    QFile::setPermissions(m_appDir + "/LumeviaExport", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

tst_Startup::Run tst_Startup::runProgram()
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", m_root.path() + "/runtime");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(m_cwd);
    p.start(m_appDir + "/LumeviaExport", QStringList());
    Run run;
    // Start-up ends with the account store; a program that then shows a window
    // and waits for the user is ended here.
    QElapsedTimer timer;
    timer.start();
    while (p.state() != QProcess::NotRunning && !run.err.contains("AccountSqlOpenDBController Execution")
           && timer.elapsed() < 60000) {
        p.waitForReadyRead(100);
        run.err += p.readAllStandardError();
    }
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(3000)) {
        p.terminate();
        if (!p.waitForFinished(10000))
            p.kill();
        p.waitForFinished(5000);
        run.exitCode = 0; // it was still running normally
    } else {
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    run.out = p.readAllStandardOutput();
    run.err += p.readAllStandardError();
    return run;
}

QStringList tst_Startup::tablesOf(const QString& file)
{
    QStringList tables;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
        db.setDatabaseName(file);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (db.open()) {
            QSqlQuery q("select name from sqlite_master where type='table' and name not like 'sqlite_%'", db);
            while (q.next())
                tables << q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("inspect");
    return tables;
}

void tst_Startup::firstStartCreatesFoldersAndStores()
{
    const Run run = runProgram();
    QCOMPARE(run.exitCode, 0);

    for (const char* folder : {"log", "crash", "configs/alarm", "configs/serverPush", "configs/account",
                               "configs/videoImg", "configs/sqlData"})
        QVERIFY2(QFileInfo(m_appDir + "/" + folder).isDir(), folder);
    QCOMPARE(tablesOf(m_appDir + "/configs/sqlData/commSql.db"), QStringList{"LanDeviceTable"});
    QCOMPARE(tablesOf(m_appDir + "/configs/account/accountSql.db"), QStringList{"userAccountPasswrdTable"});
    QCOMPARE(tablesOf(m_appDir + "/configs/alarm/alarmSql.db"), QStringList{"alarmTable"});
    QCOMPARE(QDir(m_cwd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

    // The logger's handler saw the start-up: registrations first, then the stores.
    const QString err = QString::fromUtf8(run.err);
    const int registered = err.indexOf("]GetMainVideoViewConfController Register Success!\n");
    const int alarm = err.indexOf("]AlarmSqlModel::openDb: dbFile=" + m_appDir + "/configs/alarm/alarmSql.db success\n");
    const int comm = err.indexOf("]CommSqlModel::OpenDataBase " + m_appDir + "/configs/sqlData/commSql.db open success!\n");
    const int account = err.indexOf("]AccountSqlModel::openDb: dbFile=" + m_appDir + "/configs/account/accountSql.db success\n");
    QVERIFY2(registered > 0 && registered < alarm && alarm < comm && comm < account, run.err.constData());
    QCOMPARE(err.count(" Register Success!\n"), 14);
}

void tst_Startup::secondStartKeepsStores()
{
    const QByteArray before = [&] {
        QFile f(m_appDir + "/configs/account/accountSql.db");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!before.isEmpty());
    const Run run = runProgram();
    QCOMPARE(run.exitCode, 0);
    QFile f(m_appDir + "/configs/account/accountSql.db");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QVERIFY(run.err.contains("AccountSqlModel::openDb: dbFile="));
    QCOMPARE(QDir(m_cwd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_Startup.moc"
