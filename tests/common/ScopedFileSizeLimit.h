#ifndef SCOPEDFILESIZELIMIT_H
#define SCOPEDFILESIZELIMIT_H

#include <csignal>
#include <cstring>

#include <sys/resource.h>

// Lets a test lower the process's file size limit, so that a write past it
// fails with EFBIG as the program has it, instead of SIGXFSZ ending the test:
// SIGXFSZ is ignored while alive; the limit and the action come back after.
class ScopedFileSizeLimit
{
public:
    ScopedFileSizeLimit()
        : m_saved(::getrlimit(RLIMIT_FSIZE, &m_before) == 0)
    {
        struct sigaction ignore;
        std::memset(&ignore, 0, sizeof(ignore));
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &m_oldAction);
    }
    ~ScopedFileSizeLimit()
    {
        if (m_saved)
            ::setrlimit(RLIMIT_FSIZE, &m_before);
        sigaction(SIGXFSZ, &m_oldAction, nullptr);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    // False when the limit could not be read, and so would not come back.
    bool isValid() const { return m_saved; }

    // The soft limit in bytes; the hard one stays.
    bool set(rlim_t bytes)
    {
        if (!m_saved)
            return false;
        struct rlimit limited = m_before;
        limited.rlim_cur = bytes;
        return ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }

private:
    struct rlimit m_before = {};
    const bool m_saved;
    struct sigaction m_oldAction;
};

#endif // SCOPEDFILESIZELIMIT_H
