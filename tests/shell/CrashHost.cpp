// Test host for the crash handler: installs the program's crash-dump filter,
// then faults in the way its first argument names, in the thread its second
// argument names: none (the main thread), "thread" (a thread of the host's
// own), or one of the threads the program starts: "export", "request",
// "download", "logger", "controller".
#include "Models/UpdateModel.h"
#include "Models/WebapiAsyncHttpRequest.h"
#include "app/CrashDumpFilter.h"
#include "app/LogManager.h"
#include "export/ExportRunner.h"
#include "framework/GitlAbstractCommand.h"
#include "framework/GitlFrontController.h"
#include "framework/GitlIvkCmdEvt.h"
#include "platform/ThreadSignalStack.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/resource.h>

namespace {
volatile int g_zero = 0;
volatile int g_numerator = 7;
volatile bool g_forever = true;
volatile std::uintptr_t g_badAddress = 0x10;

int recurse(int depth)
{
    volatile char pad[4096];
    pad[0] = static_cast<char>(depth);
    if (g_forever)
        return recurse(depth + 1) + pad[0];
    return pad[0];
}

void fault(const char* mode)
{
    if (!std::strcmp(mode, "segv")) {
        volatile int* p = reinterpret_cast<volatile int*>(g_badAddress);
        *p = 1;
    } else if (!std::strcmp(mode, "abort")) {
        std::abort();
    } else if (!std::strcmp(mode, "fpe")) {
        std::printf("%d\n", g_numerator / g_zero);
    } else if (!std::strcmp(mode, "ill")) {
        __builtin_trap();
    } else if (!std::strcmp(mode, "bus")) {
        std::raise(SIGBUS);
    } else if (!std::strcmp(mode, "overflow")) {
        std::printf("%d\n", recurse(0));
    }
}
// Faults on the front controller's thread, where asynchronous commands run.
class FaultCommand : public GitlAbstractCommand
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit FaultCommand(QObject* parent = nullptr)
        : GitlAbstractCommand(parent)
    {
        runAsync = true;
    }
    bool execute(GitlEventParams&, GitlEventParams&) override
    {
        fault(g_mode);
        return true;
    }
    static const char* g_mode;
};
const char* FaultCommand::g_mode = "";

// Makes the named thread of the program fault; false for an unknown name.
// The fault ends the process, so none of these returns in a working handler.
bool faultInProgramThread(const char* mode, const char* where)
{
    if (!std::strcmp(where, "export")) {
        // The worker reports the end of an empty run from its own thread.
        static ExportRunner runner;
        QObject::connect(&runner, &ExportRunner::finishExportProgress, [mode] { fault(mode); });
        runner.start(ExportJob());
        runner.wait();
    } else if (!std::strcmp(where, "request")) {
        // Callbacks run on the request worker; nothing listens on port 9.
        WebapiAsyncHttpRequest::getInstance()->postReq("http://127.0.0.1:9/", "{}",
                                                       [mode](int, std::string) { fault(mode); }, {});
    } else if (!std::strcmp(where, "download")) {
        // The download's answers reach the GUI thread; the download thread
        // itself logs the refused connection, and a message handler runs in
        // the thread that logs.
        static const char* s_mode = mode;
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.startsWith(QLatin1String("UpdateModel::transfer")))
                fault(s_mode);
        });
        UpdateModel* model = UpdateModel::getInstance();
        model->needUpdate("9.9.9.9", "https://127.0.0.1:9/install.exe");
        model->startDownload([](int, int) {});
    } else if (!std::strcmp(where, "logger")) {
        // The writer tells of a log file it cannot open from its own thread.
        static LogManager logger(QStringLiteral("/proc/self/no-log-here"));
        QObject::connect(&logger, &LogManager::newLog, [mode](int, QString) { fault(mode); });
        qDebug("a line for the writer");
    } else if (!std::strcmp(where, "controller")) {
        FaultCommand::g_mode = mode;
        GitlFrontController::getInstance()->registerCommand("command_fault", &FaultCommand::staticMetaObject);
        GitlIvkCmdEvt("command_fault").dispatch();
    } else {
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // No core files in the test folders.
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);

    installCrashDumpFilter();
    if (argc < 2)
        return 2;
    if (argc > 2 && std::strcmp(argv[2], "thread") != 0 && std::strcmp(argv[2], "") != 0) {
        QCoreApplication app(argc, argv);
        if (!faultInProgramThread(argv[1], argv[2]))
            return 2;
        // Waits for the fault; a host still alive after this has lost it.
        QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(4); });
        return app.exec();
    }
    if (argc > 2 && !std::strcmp(argv[2], "thread")) {
        // Made as every thread of the program makes it.
        std::thread worker([&] {
            ThreadSignalStack signalStack;
            fault(argv[1]);
        });
        worker.join();
    } else {
        fault(argv[1]);
    }
    return 3; // not reached for a known mode
}

#include "CrashHost.moc"
