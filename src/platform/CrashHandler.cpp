/*
 * Installs one handler for five fatal signals that writes a text dump with raw system calls, using
 * buffers filled at install time, optionally starts a notice program, then re-raises the signal
 * with its default action. An atomic thread id lets only the first faulting thread write; a second
 * fault in that thread ends the process at once, and other threads stall.
 */
#include "platform/CrashHandler.h"

#include <QByteArray>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

namespace {

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the handler needs is prepared at installation: no allocation,
// no locks and no Qt in the handler itself.
const size_t kPathMax = 4096;
const size_t kMaxNoticeArgs = 8;
const size_t kArgMax = 1024;

char g_dumpPath[kPathMax];
char g_noticeArgs[kMaxNoticeArgs][kArgMax];
// One extra slot holds the null that ends the argument list for execve.
char* g_noticeArgv[kMaxNoticeArgs + 1];
bool g_hasNotice = false;

// 256 KiB: the backtrace and the handler's own frames fit with room to spare.
alignas(16) char g_altStack[256 * 1024];

// Zero means no thread is handling a crash; otherwise it holds the kernel thread id of the one
// that is.
std::atomic<long> g_handlingThread{0};

long currentThreadId()
{
    return static_cast<long>(syscall(SYS_gettid));
}

void writeAll(int fd, const char* data, size_t size)
{
    // Loops over short writes and retries on EINTR; any other error drops the rest silently.
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, strlen(text));
}

void writeUnsigned(int fd, unsigned long long value, unsigned base)
{
    char buffer[32];
    size_t pos = sizeof(buffer);
    // Digits fill the buffer from its end backwards, so 255 in base 16 becomes "ff"; zero still
    // gives "0" because the loop runs once.
    do {
        const unsigned digit = static_cast<unsigned>(value % base);
        buffer[--pos] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value != 0 && pos > 0);
    writeAll(fd, buffer + pos, sizeof(buffer) - pos);
}

void writeSigned(int fd, long long value)
{
    if (value < 0) {
        writeText(fd, "-");
        // Negating value + 1 cannot overflow, so the minimum long long still prints its full
        // magnitude after the unsigned add.
        writeUnsigned(fd, static_cast<unsigned long long>(-(value + 1)) + 1, 10);
    } else {
        writeUnsigned(fd, static_cast<unsigned long long>(value), 10);
    }
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    }
    return "?";
}

void copyFile(int out, const char* path)
{
    const int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof(buffer));
        // Reads interrupted by a signal are retried; end of file or any other error ends the copy.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        writeAll(out, buffer, static_cast<size_t>(n));
    }
    close(in);
}

void writeDump(int sig, siginfo_t* info)
{
    if (g_dumpPath[0] == '\0')
        return;
    const int fd = open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    writeText(fd, "crash dump\nsignal: ");
    writeSigned(fd, sig);
    writeText(fd, " (");
    writeText(fd, signalName(sig));
    writeText(fd, ")\ncode: ");
    writeSigned(fd, info ? info->si_code : 0);
    writeText(fd, "\nfault address: 0x");
    writeUnsigned(fd, info ? reinterpret_cast<unsigned long long>(info->si_addr) : 0ULL, 16);
    writeText(fd, "\npid: ");
    writeSigned(fd, getpid());
    writeText(fd, "\nthread: ");
    writeSigned(fd, currentThreadId());
    writeText(fd, "\n\nbacktrace:\n");
    void* frames[128];
    // Up to 128 frames; backtrace_symbols_fd writes the symbols straight to the file without
    // allocating.
    const int depth = backtrace(frames, 128);
    backtrace_symbols_fd(frames, depth, fd);
    writeText(fd, "\nmemory map:\n");
    copyFile(fd, "/proc/self/maps");
    close(fd);
}

void startNotice()
{
    if (!g_hasNotice)
        return;
    // _Fork runs no fork handlers, so a lock held by the crashed code (malloc,
    // stdio) cannot block the child.
    const pid_t child = _Fork();
    if (child != 0)
        return; // parent (or fork failure): the notice is not waited for
    // Only stdin, stdout and stderr pass to the notice program.
    for (int fd = 3; fd < 4096; ++fd)
        close(fd);
    // The handler blocks the crashing signal; the notice starts with none blocked.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(g_noticeArgv[0], g_noticeArgv, environ);
    // Reached only when execve fails; 127 is the shell's status for a command that could not run,
    // and _exit skips atexit handlers.
    _exit(127);
}

void endWithDefaultAction(int sig)
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    // With SIG_DFL restored and the signal unblocked, raise ends the process with that signal's
    // normal status.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

void onFatalSignal(int sig, siginfo_t* info, void*)
{
    const long self = currentThreadId();
    long expected = 0;
    // The first thread to swap in its id owns the dump; on failure expected receives the current
    // owner's id.
    if (!g_handlingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // A fault inside the handler itself: give up at once.
            endWithDefaultAction(sig);
            return;
        }
        // Another thread is writing the dump and will end the process.
        for (;;)
            pause();
    }

    writeDump(sig, info);
    startNotice();
    endWithDefaultAction(sig);
}

bool copyInto(char* target, size_t capacity, const QByteArray& text)
{
    // Text must fit with its terminator and hold no NUL, which would cut the C string short; a
    // 1024-byte buffer takes at most 1023 bytes.
    if (static_cast<size_t>(text.size()) >= capacity || text.contains('\0'))
        return false;
    memcpy(target, text.constData(), static_cast<size_t>(text.size()));
    target[text.size()] = '\0';
    return true;
}

} // namespace

bool CrashHandler::install(const QString& dumpPath, const QStringList& noticeCommand)
{
    // A path that does not fit fails before anything is installed; encodeName gives the
    // file-system encoding.
    if (!copyInto(g_dumpPath, sizeof(g_dumpPath), QFile::encodeName(dumpPath)))
        return false;

    g_hasNotice = false;
    // An empty command, or more than eight parts, leaves the notice off.
    if (!noticeCommand.isEmpty() && static_cast<size_t>(noticeCommand.size()) <= kMaxNoticeArgs) {
        bool ok = true;
        for (int i = 0; i < noticeCommand.size() && ok; ++i) {
            // The program path uses file-name encoding, its arguments UTF-8.
            const QByteArray arg = i == 0 ? QFile::encodeName(noticeCommand.at(i)) : noticeCommand.at(i).toUtf8();
            ok = copyInto(g_noticeArgs[i], kArgMax, arg);
            g_noticeArgv[i] = g_noticeArgs[i];
        }
        // g_hasNotice stays false if any part failed to copy, so a partial argument list is never
        // executed.
        g_noticeArgv[noticeCommand.size()] = nullptr;
        g_hasNotice = ok;
    }

    // backtrace() loads its unwinder on first use; do that now, not in the handler.
    void* warmUp[4];
    backtrace(warmUp, 4);

    stack_t stack;
    memset(&stack, 0, sizeof(stack));
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof(g_altStack);
    if (sigaltstack(&stack, nullptr) != 0)
        return false;

    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = &onFatalSignal;
    // SA_ONSTACK runs the handler on g_altStack; without SA_NODEFER the signal being handled stays
    // blocked while it runs.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    for (int sig : kFatalSignals)
        ok = sigaction(sig, &action, nullptr) == 0 && ok;
    return ok;
}

QString CrashHandler::programDirPath()
{
    char buffer[kPathMax];
    // readlink adds no terminator, so one byte is kept free for it.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return QString();
    buffer[n] = '\0';
    return QFileInfo(QFile::decodeName(buffer)).absolutePath();
}
