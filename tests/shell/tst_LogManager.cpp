#include "app/LogManager.h"
#include "common/LogCapture.h"
#include "common/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>

using namespace TestFiles;

namespace {

// A folder whose opening by a logger's thread the test holds: the writer is
// then inside a pruning pass, about to list it, until it is asked to stop.
std::atomic<const char*> g_heldFolder{nullptr};
std::atomic<bool> g_held{false};

} // namespace

// Qt lists folders through opendir(); this one comes first.
extern "C" DIR* opendir(const char* name)
{
    using OpendirFn = DIR* (*)(const char*);
    static const OpendirFn real = reinterpret_cast<OpendirFn>(dlsym(RTLD_NEXT, "opendir"));
    const char* held = g_heldFolder.load();
    auto* logger = held ? qobject_cast<LogManager*>(QThread::currentThread()) : nullptr;
    if (logger && qstrcmp(name, held) == 0) {
        g_held = true;
        QDeadlineTimer bound(60000);
        while (!logger->isInterruptionRequested() && !bound.hasExpired())
            QThread::msleep(1);
    }
    return real(name);
}

namespace {

// The writer thread runs when the machine lets it: under a full parallel test
// run a line can take seconds to reach the file. Waits end as soon as it is there.
const int kWaitMs = 30000;

QStringList logFilesIn(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QStringList() << "*.log", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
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
    void prunesOldestFirst();
    void stopEndsAPruningPass_data();
    void stopEndsAPruningPass();
    void everythingPendingIsWrittenAtStop_data();
    void everythingPendingIsWrittenAtStop();
    void loggingWhileTheLoggerIsDestroyed();
    void unopenableFileDropsLinesAndRecovers();
    void defaultOutputAfterDestruction_data();
    void defaultOutputAfterDestruction();
};

void tst_LogManager::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected"); // after the time
    QTest::newRow("debug") << int(QtDebugMsg) << "hello"
                           << "[Debug]|hello\n";
    QTest::newRow("ends in newline") << int(QtDebugMsg) << "hello\n"
                                     << "[Debug]|hello\n";
    QTest::newRow("two newlines kept") << int(QtDebugMsg) << "a\n\n"
                                       << "[Debug]|a\n\n";
    QTest::newRow("empty") << int(QtDebugMsg) << ""
                           << "[Debug]|\n";
    QTest::newRow("info") << int(QtInfoMsg) << "i"
                          << "[Info]|i\n";
    QTest::newRow("warning") << int(QtWarningMsg) << "w"
                             << "[Warning]|w\n";
    QTest::newRow("critical") << int(QtCriticalMsg) << "c"
                              << "[Critical]|c\n";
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
    case QtDebugMsg:
        qDebug("%s", text.constData());
        break;
    case QtInfoMsg:
        qInfo("%s", text.constData());
        break;
    case QtWarningMsg:
        qWarning("%s", text.constData());
        break;
    default:
        qCritical("%s", text.constData());
        break;
    }
    qDebug("end");
    QTRY_VERIFY_WITH_TIMEOUT(
        !logger->currentFilePath().isEmpty() && readAll(logger->currentFilePath()).contains("end\n"), kWaitMs);
    const QString content = QString::fromUtf8(readAll(logger->currentFilePath()));
    const QStringList parts = expected.split('|');
    const QRegularExpression re("^" + QRegularExpression::escape(parts[0])
                                + "\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]"
                                + QRegularExpression::escape(parts[1]) + "\\[Debug\\]\\[[^]]+\\]end\\n$");
    QVERIFY2(re.match(content).hasMatch(), qPrintable(content));
    QCOMPARE(QFileInfo(logger->currentFilePath()).absolutePath(), tmp.path() + "/log");
    QVERIFY(QRegularExpression("^log_\\d{8}_\\d{6}\\.log$")
                .match(QFileInfo(logger->currentFilePath()).fileName())
                .hasMatch());
}

void tst_LogManager::streamMessagesQuoteStrings()
{
    QTemporaryDir tmp;
    auto logger = std::make_unique<LogManager>(tmp.path());
    qDebug() << "GitlFrontController::onCommandRequestArrive" << QString("X Execution Failed!");
    QTRY_VERIFY_WITH_TIMEOUT(!readAll(logger->currentFilePath()).isEmpty(), kWaitMs);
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
        QTRY_VERIFY_WITH_TIMEOUT(readAll(logger->currentFilePath()).contains("]i\n"), kWaitMs);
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
    QTRY_VERIFY_WITH_TIMEOUT(readAll(logger->currentFilePath()).contains(text.toUtf8() + "\n"), kWaitMs);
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
    QTRY_VERIFY_WITH_TIMEOUT(readAll(logger->currentFilePath()).contains("]all done\n"), kWaitMs);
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
    QTRY_VERIFY_WITH_TIMEOUT(readAll(logger->currentFilePath()).contains("]first\n"), kWaitMs);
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
    QTRY_VERIFY_WITH_TIMEOUT(readAll(first).endsWith("]at limit\n"), kWaitMs);

    // Now above it: the next line opens a file named after the current second.
    const QString firstStamp = QFileInfo(first).fileName().mid(4, 15);
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss") != firstStamp, kWaitMs);
    qDebug("second");
    QTRY_VERIFY_WITH_TIMEOUT(
        logger->currentFilePath() != first && readAll(logger->currentFilePath()).contains("]second\n"), kWaitMs);
    QVERIFY(!readAll(first).contains("second"));
    QCOMPARE(logFilesIn(tmp.path()).size(), 2);
}

void tst_LogManager::prunesOldestFirst()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    // Thirteen older log files, the oldest ones in sub-folders and created
    // last, so that neither the folder nor the creation order decides.
    QStringList others;
    for (int i = 0; i < 10; ++i)
        others << dir + QString("/log_2021010%1_120000.log").arg(i);
    others << dir + "/sub/log_20200101_000000.log" << dir + "/sub/deeper/log_20200102_000000.log"
           << dir + "/log_20200103_000000.log";
    for (const QString& p : others)
        QVERIFY(writeFile(p, "x"));
    const QStringList oldest = others.mid(10);
    const QStringList untouched = {dir + "/.hidden.log", dir + "/notes.txt", dir + "/log.log.bak",
                                   dir + "/.hiddendir/x.log"};
    for (const QString& p : untouched)
        QVERIFY(writeFile(p, "x"));
    // A link back up the tree must not make the search run forever.
    QVERIFY(QFile::link(dir, dir + "/sub/loop"));

    auto logger = std::make_unique<LogManager>(dir, 200);
    qDebug("start");
    QTRY_VERIFY_WITH_TIMEOUT(!logger->currentFilePath().isEmpty(), kWaitMs);
    const QString current = logger->currentFilePath();

    auto existing = [](const QStringList& paths) {
        QStringList out;
        for (const QString& p : paths)
            if (QFileInfo::exists(p))
                out << p;
        return out;
    };
    QTRY_COMPARE_WITH_TIMEOUT(existing(oldest), QStringList(), kWaitMs);
    QCOMPARE(existing(others), others.mid(0, 10));
    QTRY_COMPARE_WITH_TIMEOUT(readAll(current).count("LogManager::run: remove file="), 3, kWaitMs);
    for (const QString& p : oldest)
        QCOMPARE(readAll(current).count(("remove file=" + p + "\n").toUtf8()), 1);
    for (const QString& p : untouched)
        QVERIFY2(QFileInfo::exists(p), qPrintable(p));
    QVERIFY(QFileInfo::exists(current));

    // A later pass removes only what is in excess again: one more file, the
    // oldest of the eleven now.
    const QString newest = dir + "/log_20221231_235959.log";
    QVERIFY(writeFile(newest, "x"));
    QTRY_COMPARE_WITH_TIMEOUT(readAll(current).count("LogManager::run: remove file="), 4, kWaitMs);
    QCOMPARE(existing(others), others.mid(1, 9));
    QVERIFY(QFileInfo::exists(newest));
    QVERIFY(QFileInfo::exists(current));
}

void tst_LogManager::stopEndsAPruningPass_data()
{
    QTest::addColumn<bool>("whileRemoving");
    QTest::newRow("listing") << false;
    QTest::newRow("removing") << true;
}

// A stop asked for while a pruning pass is under way ends the pass where it
// is, so that the program's end does not wait for a large log folder (nor
// does the thread run on past it): the thread is joined, the files not yet
// reached stay, and what was logged before the stop is in the file.
void tst_LogManager::stopEndsAPruningPass()
{
    QFETCH(bool, whileRemoving);
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const QString many = dir + "/many";
    const int files = 2000;
    QVERIFY(QDir().mkpath(many));
    for (int i = 0; i < files; ++i)
        QVERIFY(writeFile(many + QString("/log_2020%1.log").arg(i, 4, 10, QLatin1Char('0')), QByteArray()));

    // Removing: the pass is held at its first removal (logged to the handler
    // before the logger's, in the writer thread) until the stop is asked for.
    static std::atomic<LogManager*> s_logger{nullptr};
    static std::atomic<int> s_removals{0};
    s_removals = 0;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) {
        LogManager* logger = s_logger.load();
        if (!logger || !msg.contains("LogManager::run: remove file=") || QThread::currentThread() != logger)
            return;
        if (++s_removals == 1)
            logger->requestInterruption();
    });
    const QByteArray manyPath = QFile::encodeName(many);
    if (!whileRemoving)
        g_heldFolder = manyPath.constData();
    auto logger = std::make_unique<LogManager>(dir, 0);
    s_logger = logger.get();
    qDebug("before the pass");
    if (whileRemoving) {
        QTRY_VERIFY_WITH_TIMEOUT(logger->isFinished(), kWaitMs);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(g_held.load(), kWaitMs);
        qDebug("during the pass");
    }
    logger->stop();
    QVERIFY(logger->isFinished());
    const QString current = logger->currentFilePath();
    g_heldFolder = nullptr;
    g_held = false;
    s_logger = nullptr;

    const int left = QDir(many).entryList({"*.log"}, QDir::Files).size();
    QCOMPARE(left, whileRemoving ? files - 1 : files);
    QCOMPARE(s_removals.load(), whileRemoving ? 1 : 0);
    const QByteArray text = readAll(current);
    QVERIFY2(text.contains("]before the pass\n"), text.constData());
    if (!whileRemoving)
        QVERIFY2(text.endsWith("]during the pass\n"), text.constData());
}

void tst_LogManager::everythingPendingIsWrittenAtStop_data()
{
    QTest::addColumn<bool>("fromWorker");
    QTest::addColumn<bool>("byStop");
    QTest::newRow("logging thread, destroyed") << false << false;
    QTest::newRow("worker thread, destroyed") << true << false;
    QTest::newRow("logging thread, stopped") << false << true;
    QTest::newRow("worker thread, stopped") << true << true;
}

void tst_LogManager::everythingPendingIsWrittenAtStop()
{
    QFETCH(bool, fromWorker);
    QFETCH(bool, byStop);
    QTemporaryDir tmp;
    const int lines = 20;
    auto logger = std::make_unique<LogManager>(tmp.path());
    auto logAll = [] {
        for (int i = 0; i < lines; ++i)
            qDebug("line %d", i);
    };
    if (fromWorker) {
        std::unique_ptr<QThread> worker(QThread::create(logAll));
        worker->start();
        QVERIFY(worker->wait(20000));
    } else {
        logAll();
    }
    if (byStop) {
        logger->stop();
        // The thread has ended: nothing is written any more.
        QVERIFY(logger->isFinished());
    } else {
        logger.reset();
    }

    const QStringList files = logFilesIn(tmp.path());
    QCOMPARE(files.size(), 1);
    const QByteArray text = readAll(files.first());
    for (int i = 0; i < lines; ++i)
        QVERIFY2(text.contains(QString("]line %1\n").arg(i).toUtf8()), text.constData());
}

// Threads keep logging while the logger is destroyed: a message either
// reaches the logger it saw or goes to the default output, never to a logger
// that is gone (the sanitizer build turns a touch of freed memory into a
// failure).
void tst_LogManager::loggingWhileTheLoggerIsDestroyed()
{
    QTemporaryDir tmp;
    std::atomic<bool> active{false};
    std::atomic<bool> stop{false};
    std::atomic<int> logged{0};
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back(QThread::create([&, t] {
            while (!stop.load()) {
                if (!active.load()) {
                    QThread::yieldCurrentThread();
                    continue;
                }
                qDebug("worker %d", t);
                ++logged;
            }
        }));
        workers.back()->start();
    }
    for (int round = 0; round < 20; ++round) {
        const QString dir = tmp.path() + QString("/r%1").arg(round);
        // The logger passes every line on to the handler before it; keep that
        // one quiet.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        auto logger = std::make_unique<LogManager>(dir);
        const int before = logged.load();
        active = true;
        QTRY_VERIFY_WITH_TIMEOUT(logged.load() > before + 200, kWaitMs);
        logger.reset();
        active = false;
        const QStringList files = logFilesIn(dir);
        QCOMPARE(files.size(), 1);
        QVERIFY(readAll(files.first()).count("]worker ") >= 200);
    }
    stop = true;
    for (auto& w : workers)
        QVERIFY(w->wait(20000));
}

void tst_LogManager::unopenableFileDropsLinesAndRecovers()
{
    QTemporaryDir tmp;
    const QString blocker = tmp.path() + "/blocker";
    QVERIFY(writeFile(blocker, "x"));
    auto logger = std::make_unique<LogManager>(blocker + "/log");
    QSignalSpy spy(logger.get(), &LogManager::newLog);
    qDebug("lost");
    // The writer may report before the test gets here: wait for a count, not a new signal.
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() > 0, kWaitMs);
    QCOMPARE(spy.first().at(0).toInt(), 1);
    QVERIFY(spy.first().at(1).toString().startsWith("Open log file error:"));
    QVERIFY(spy.first().at(1).toString().endsWith(logger->currentFilePath()));

    QVERIFY(QFile::remove(blocker));
    QVERIFY(QDir().mkpath(blocker + "/log"));
    qDebug("kept");
    QTRY_VERIFY_WITH_TIMEOUT(readAll(logger->currentFilePath()).contains("]kept\n"), kWaitMs);
    QVERIFY(!readAll(logger->currentFilePath()).contains("lost"));
}

void tst_LogManager::defaultOutputAfterDestruction_data()
{
    QTest::addColumn<bool>("byStop");
    QTest::newRow("destroyed") << false;
    QTest::newRow("stopped") << true;
}

void tst_LogManager::defaultOutputAfterDestruction()
{
    QFETCH(bool, byStop);
    QTemporaryDir tmp;
    auto logger = std::make_unique<LogManager>(tmp.path());
    qDebug("inside");
    QTRY_VERIFY_WITH_TIMEOUT(readAll(logger->currentFilePath()).contains("]inside\n"), kWaitMs);
    const QString path = logger->currentFilePath();
    if (byStop)
        logger->stop();
    else
        logger.reset();
    LogCapture after;
    qDebug("outside");
    QCOMPARE(after.texts(), QStringList{"outside"});
    QVERIFY(!readAll(path).contains("outside"));
    // The stopped logger's destruction leaves the handler installed since alone.
    logger.reset();
    qDebug("later");
    QCOMPARE(after.texts(), QStringList({"outside", "later"}));
}

QTEST_GUILESS_MAIN(tst_LogManager)
#include "tst_LogManager.moc"
