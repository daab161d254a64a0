#ifndef CHILDPROCESS_H
#define CHILDPROCESS_H

#include <QProcess>

#include <csignal>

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

protected:
    void setupChildProcess() override
    {
        // In the child, between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have gone before the line above took effect.
        if (getppid() != m_parent)
            _exit(1);
    }

private:
    const pid_t m_parent = getpid();
};

#endif // CHILDPROCESS_H
