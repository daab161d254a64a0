#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// SIGHUP: the terminal the program was started from has closed.
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end, read by the handler; -1 while no object exists.
volatile sig_atomic_t g_writeFd = -1;

// The signals whose action is ours, so that only those are given back.
sigset_t g_handled;

void onSignal(int sig)
{
    // Only async-signal-safe calls: a byte into the pipe. A full pipe means a
    // byte is already waiting, which is enough.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    if (g_writeFd >= 0) {
        ssize_t n;
        do
            n = write(g_writeFd, &byte, 1);
        while (n < 0 && errno == EINTR);
    }
    errno = savedErrno;
}

bool isIgnored(int sig)
{
    struct sigaction current;
    return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void setAction(int sig, void (*handler)(int))
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls elsewhere carry on as if nothing happened.
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

// Only the actions this object set go back to the default.
void giveBackActions()
{
    for (int sig : kSignals)
        if (sigismember(&g_handled, sig) == 1)
            setAction(sig, SIG_DFL);
    sigemptyset(&g_handled);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    int fds[2];
    if (g_writeFd >= 0 || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("%s: termination signals are not handled\n", "TerminationSignals");
        return;
    }
    m_readFd = fds[0];
    m_writeFd = fds[1];
    g_writeFd = m_writeFd;
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::onReadable);
    sigemptyset(&g_handled);
    for (int sig : kSignals) {
        // Started with SIGHUP ignored (nohup): the program is meant to outlive its terminal.
        if (sig == SIGHUP && isIgnored(sig))
            continue;
        sigaddset(&g_handled, sig);
        setAction(sig, &onSignal);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    giveBackActions();
    g_writeFd = -1;
    close(m_writeFd);
    close(m_readFd);
}

void TerminationSignals::onReadable()
{
    unsigned char bytes[16];
    const ssize_t n = read(m_readFd, bytes, sizeof(bytes));
    if (n <= 0)
        return;
    // Several signals before the loop got here: the first one counts.
    emit terminationRequested(bytes[0]);
}

void endOnTerminationSignal(int signalNumber)
{
    // From now on a further signal ends the program at once, should the
    // orderly end hang.
    giveBackActions();
    qWarning("%s: signal %d (%s): the program ends\n", "endOnTerminationSignal", signalNumber,
             signalNumber == SIGTERM  ? "SIGTERM"
             : signalNumber == SIGINT ? "SIGINT"
             : signalNumber == SIGHUP ? "SIGHUP"
                                      : "?");
    QCoreApplication::exit(128 + signalNumber);
}
