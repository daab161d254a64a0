#ifndef CRASHHANDLER_H
#define CRASHHANDLER_H

#include <QString>
#include <QStringList>

// Writes a crash dump when the process receives a fatal signal (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT), starts a notice program, then ends the
// process with the signal's default action so its exit status shows the crash.
//
// The handler runs on an alternate stack (so a stack overflow of the installing
// thread is caught too) and uses only async-signal-safe calls. The dump is text:
// the signal, the fault address, the process and thread ids, a backtrace and
// the memory map (/proc/self/maps). An earlier dump at the same path is replaced.
class CrashHandler
{
public:
    // dumpPath may be relative: it is resolved against the working directory at
    // the time of the crash; empty writes no dump. noticeCommand (program, then its arguments) is
    // started in a process of its own and not waited for; empty starts nothing.
    static bool install(const QString& dumpPath, const QStringList& noticeCommand);

    // The folder of the running executable, known before any QCoreApplication
    // exists; empty when it cannot be read.
    static QString programDirPath();

private:
    CrashHandler() = delete;
};

#endif // CRASHHANDLER_H
