#ifndef CHILDPROCESS_H
#define CHILDPROCESS_H

#include <QProcess>

#include <csignal>
#include <initializer_list>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>

// A QProcess whose program ends with the test that started it: the kernel
// sends it SIGKILL when the starting thread ends, however the test ends (a
// failed check, CTest's time-out, a crash). A program it starts in turn
// that should end with it needs the same (the test program's local cloud).
class ChildProcess : public QProcess
{
public:
    using QProcess::QProcess;

    ~ChildProcess() override
    {
        // Not QProcess's warning and wait: a child still running goes now.
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(5000);
        }
    }

    // The program starts with these signals at their default action, as
    // from a terminal, whatever this test process ignores (an ignored signal
    // stays ignored across exec). Call before start().
    void setDefaultSignals(std::initializer_list<int> numbers) { m_defaultSignals.assign(numbers); }

protected:
    void setupChildProcess() override
    {
        // In the child, between fork and exec: async-signal-safe calls only.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have gone before the line above took effect.
        if (getppid() != m_parent)
            _exit(1);
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        for (int sig : m_defaultSignals)
            sigaction(sig, &byDefault, nullptr);
    }

private:
    const pid_t m_parent = getpid();
    std::vector<int> m_defaultSignals;
};

#endif // CHILDPROCESS_H
