// Test shim, preloaded (LD_PRELOAD) into a host program: holds the first
// opening of a file whose path contains OPEN_GATE_MATCH until the test lets
// it go, so that a test can act while a worker is at a known point of its
// work instead of hoping to catch it there in time.
//   OPEN_GATE_MATCH  part of the path to hold
//   OPEN_GATE_DIR    a folder holding the FIFO "release" (made by the test);
//                    the shim creates the file "reached" there when it holds,
//                    and goes on once the test has opened and closed the FIFO
//                    for writing.
// Every other opening goes straight to the C library.
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using OpenFn = int (*)(const char*, int, ...);

std::atomic_flag g_held = ATOMIC_FLAG_INIT;

OpenFn next(const char* name)
{
    return reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, name));
}

void holdIfMatched(const char* path)
{
    const char* match = std::getenv("OPEN_GATE_MATCH");
    const char* dir = std::getenv("OPEN_GATE_DIR");
    if (!path || !match || !dir || !*match || !std::strstr(path, match) || g_held.test_and_set())
        return;
    static const OpenFn realOpen = next("open64");
    const std::string folder(dir);
    const int reached = realOpen((folder + "/reached").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (reached >= 0)
        close(reached);
    // Blocks until the test opens the FIFO for writing; the read ends when it closes it.
    const int release = realOpen((folder + "/release").c_str(), O_RDONLY | O_CLOEXEC);
    if (release >= 0) {
        char byte;
        while (read(release, &byte, 1) > 0) {}
        close(release);
    }
}

int modeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}

} // namespace

extern "C" int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = modeOf(flags, args);
    va_end(args);
    holdIfMatched(path);
    static const OpenFn real = next("open64");
    return real(path, flags, mode);
}

extern "C" int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = modeOf(flags, args);
    va_end(args);
    holdIfMatched(path);
    static const OpenFn real = next("open");
    return real(path, flags, mode);
}
