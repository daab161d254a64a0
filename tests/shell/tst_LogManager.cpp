#include "app/LogManager.h"
#include "common/LogCapture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
QByteArray readAll(const QString& path)
{
    if (path.isEmpty()) // no file yet; QFile would log about it
        return QByteArray();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList logFilesIn(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QStringList() << "*.log", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

void writeFile(const QString& path, const QByteArray& data = QByteArray("x"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}
} // namespace

class tst_LogManager : public QObject
{
    Q_OBJECT
private slots:
    void lineFormat_data();
    void lineFormat();
    void streamMessagesQuoteStrings();
    void colourOnlyToPreviousHandler();
    void utf8WithoutByteOrderMark();
    void linesFromThreadsAllArrive();
    void rotatesPastTenMiB();
    void prunesToTenOtherFiles();
    void unopenableFileDropsLinesAndRecovers();
    void defaultOutputAfterDestruction();
};

void tst_LogManager::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected"); // after the time
    QTest::newRow("debug") << int(QtDebugMsg) << "hello" << "[Debug]|hello\n";
    QTest::newRow("ends in newline") << int(QtDebugMsg) << "hello\n" << "[Debug]|hello\n";
    QTest::newRow("two newlines kept") << int(QtDebugMsg) << "a\n\n" << "[Debug]|a\n\n";
    QTest::newRow("empty") << int(QtDebugMsg) << "" << "[Debug]|\n";
    QTest::newRow("info") << int(QtInfoMsg) << "i" << "[Info]|i\n";
    QTest::newRow("warning") << int(QtWarningMsg) << "w" << "[Warning]|w\n";
    QTest::newRow("critical") << int(QtCriticalMsg) << "c" << "[Critical]|c\n";
}

void tst_LogManager::lineFormat()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    auto logger = std::make_unique<LogManager>(tmp.path() + "/log");
    const QByteArray text = message.toUtf8();
    switch (type) {
    case QtDebugMsg: qDebug("%s", text.constData()); break;
    case QtInfoMsg: qInfo("%s", text.constData()); break;
    case QtWarningMsg: qWarning("%s", text.constData()); break;
    default: qCritical("%s", text.constData()); break;
    }
    qDebug("end");
    QTRY_VERIFY(!logger->currentFilePath().isEmpty() && readAll(logger->currentFilePath()).contains("end\n"));
    const QString content = QString::fromUtf8(readAll(logger->currentFilePath()));
    const QStringList parts = expected.split('|');
    const QRegularExpression re("^" + QRegularExpression::escape(parts[0])
                                + "\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]"
                                + QRegularExpression::escape(parts[1])
                                + "\\[Debug\\]\\[[^]]+\\]end\\n$");
    QVERIFY2(re.match(content).hasMatch(), qPrintable(content));
    QCOMPARE(QFileInfo(logger->currentFilePath()).absolutePath(), tmp.path() + "/log");
    QVERIFY(QRegularExpression("^log_\\d{8}_\\d{6}\\.log$").match(QFileInfo(logger->currentFilePath()).fileName()).hasMatch());
}

void tst_LogManager::streamMessagesQuoteStrings()
{
    QTemporaryDir tmp;
    auto logger = std::make_unique<LogManager>(tmp.path());
    qDebug() << "GitlFrontController::onCommandRequestArrive" << QString("X Execution Failed!");
    QTRY_VERIFY(!readAll(logger->currentFilePath()).isEmpty());
    QCOMPARE(readAll(logger->currentFilePath()).mid(28),
             QByteArray("GitlFrontController::onCommandRequestArrive \"X Execution Failed!\"\n"));
}

void tst_LogManager::colourOnlyToPreviousHandler()
{
    QTemporaryDir tmp;
    LogCapture previous; // becomes the logger's previous handler
    {
        auto logger = std::make_unique<LogManager>(tmp.path());
        qDebug("d");
        qWarning("w");
        qInfo("i");
        QTRY_VERIFY(readAll(logger->currentFilePath()).contains("]i\n"));
        QVERIFY(!readAll(logger->currentFilePath()).contains('\x1b'));
    }
    const QStringList seen = previous.texts();
    QVERIFY2(seen.size() == 3, qPrintable(seen.join("|")));
    QVERIFY(seen[0].startsWith("[Debug]"));
    QVERIFY(seen[0].endsWith("]d\n\x1b[32m"));
    QVERIFY(seen[1].endsWith("]w\n\x1b[33m"));
    QVERIFY(seen[2].endsWith("]i\n\x1b[34m"));
}

void tst_LogManager::utf8WithoutByteOrderMark()
{
    QTemporaryDir tmp;
    auto logger = std::make_unique<LogManager>(tmp.path());
    const QString text = QString::fromUtf8("账号 Überprüfung");
    qDebug("%s", text.toUtf8().constData());
    QTRY_VERIFY(readAll(logger->currentFilePath()).contains(text.toUtf8() + "\n"));
    QVERIFY(readAll(logger->currentFilePath()).startsWith("[Debug]"));
}

void tst_LogManager::linesFromThreadsAllArrive()
{
    QTemporaryDir tmp;
    auto logger = std::make_unique<LogManager>(tmp.path());
    const int threads = 4;
    const int perThread = 2000;
    QList<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
        workers << QThread::create([t]() {
            for (int i = 0; i < perThread; ++i)
                qDebug("t%d n%d", t, i);
        });
        workers.last()->start();
    }
    for (QThread* w : workers) {
        QVERIFY(w->wait(60000));
        delete w;
    }
    qDebug("all done");
    QTRY_VERIFY(readAll(logger->currentFilePath()).contains("]all done\n"));
    const QList<QByteArray> lines = readAll(logger->currentFilePath()).split('\n');
    QCOMPARE(lines.size(), threads * perThread + 2); // + "all done" + the empty piece after the last newline
    // Each thread's lines keep their order.
    QVector<int> next(threads, 0);
    const QRegularExpression re("\\]t(\\d+) n(\\d+)$");
    for (const QByteArray& line : lines) {
        const auto m = re.match(QString::fromUtf8(line));
        if (!m.hasMatch())
            continue;
        const int t = m.captured(1).toInt();
        QCOMPARE(m.captured(2).toInt(), next[t]);
        ++next[t];
    }
    QCOMPARE(next, QVector<int>(threads, perThread));
}

void tst_LogManager::rotatesPastTenMiB()
{
    QTemporaryDir tmp;
    auto logger = std::make_unique<LogManager>(tmp.path());
    qDebug("first");
    QTRY_VERIFY(readAll(logger->currentFilePath()).contains("]first\n"));
    const QString first = logger->currentFilePath();

    // Grow the file to exactly the limit: the next line still goes into it.
    {
        QFile f(first);
        QVERIFY(f.open(QIODevice::Append));
        const qint64 missing = LogManager::MaxFileBytes - f.size();
        QVERIFY(missing > 0);
        f.write(QByteArray(int(missing), 'x'));
    }
    QCOMPARE(QFileInfo(first).size(), LogManager::MaxFileBytes);
    qDebug("at limit");
    QTRY_VERIFY(readAll(first).endsWith("]at limit\n"));

    // Now above it: the next line opens a file named after the current second.
    const QString firstStamp = QFileInfo(first).fileName().mid(4, 15);
    QTRY_VERIFY(QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss") != firstStamp);
    qDebug("second");
    QTRY_VERIFY(logger->currentFilePath() != first && readAll(logger->currentFilePath()).contains("]second\n"));
    QVERIFY(!readAll(first).contains("second"));
    QCOMPARE(logFilesIn(tmp.path()).size(), 2);
}

void tst_LogManager::prunesToTenOtherFiles()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    QStringList others;
    for (int i = 0; i < 10; ++i)
        others << dir + QString("/log_2020010%1_000000.log").arg(i % 10);
    others << dir + "/sub/a.log" << dir + "/sub/deeper/b.log" << dir + "/sub/c.log";
    for (const QString& p : others)
        writeFile(p);
    const QStringList untouched = {dir + "/.hidden.log", dir + "/notes.txt", dir + "/log.log.bak",
                                   dir + "/.hiddendir/x.log"};
    for (const QString& p : untouched)
        writeFile(p);
    // A link back up the tree must not make the search run forever.
    QVERIFY(QFile::link(dir, dir + "/sub/loop"));

    auto logger = std::make_unique<LogManager>(dir, 200);
    qDebug("start");
    QTRY_VERIFY(!logger->currentFilePath().isEmpty());
    const QString current = logger->currentFilePath();

    auto remaining = [&]() {
        int n = 0;
        for (const QString& p : others)
            n += QFileInfo::exists(p) ? 1 : 0;
        return n;
    };
    QTRY_COMPARE(remaining(), 10);
    QTRY_COMPARE(readAll(current).count("LogManager::run: remove file="), 3);
    for (const QString& p : untouched)
        QVERIFY2(QFileInfo::exists(p), qPrintable(p));
    QVERIFY(QFileInfo::exists(current));

    // Later passes find nothing more to remove.
    qDebug("again");
    QTest::qWait(600);
    QCOMPARE(remaining(), 10);
    QVERIFY(QFileInfo::exists(current));
    for (const QString& p : others) {
        if (!QFileInfo::exists(p))
            QCOMPARE(readAll(current).count(("remove file=" + p + "\n").toUtf8()), 1);
    }
}

void tst_LogManager::unopenableFileDropsLinesAndRecovers()
{
    QTemporaryDir tmp;
    const QString blocker = tmp.path() + "/blocker";
    writeFile(blocker);
    auto logger = std::make_unique<LogManager>(blocker + "/log");
    QSignalSpy spy(logger.get(), &LogManager::newLog);
    qDebug("lost");
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.first().at(0).toInt(), 1);
    QVERIFY(spy.first().at(1).toString().startsWith("Open log file error:"));
    QVERIFY(spy.first().at(1).toString().endsWith(logger->currentFilePath()));

    QVERIFY(QFile::remove(blocker));
    QVERIFY(QDir().mkpath(blocker + "/log"));
    qDebug("kept");
    QTRY_VERIFY(readAll(logger->currentFilePath()).contains("]kept\n"));
    QVERIFY(!readAll(logger->currentFilePath()).contains("lost"));
}

void tst_LogManager::defaultOutputAfterDestruction()
{
    QTemporaryDir tmp;
    QString path;
    {
        auto logger = std::make_unique<LogManager>(tmp.path());
        qDebug("inside");
        QTRY_VERIFY(readAll(logger->currentFilePath()).contains("]inside\n"));
        path = logger->currentFilePath();
    }
    LogCapture after;
    qDebug("outside");
    QCOMPARE(after.texts(), QStringList{"outside"});
    QVERIFY(!readAll(path).contains("outside"));
}

QTEST_GUILESS_MAIN(tst_LogManager)
#include "tst_LogManager.moc"
