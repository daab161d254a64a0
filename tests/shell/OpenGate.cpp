// Test shim, preloaded (LD_PRELOAD) into a host program: holds the first
// opening of a file or folder whose path contains a given part until the
// test lets it go, so that a test can act while a worker is at a known point
// of its work instead of hoping to catch it there in time.
//   OPEN_GATE_MATCH  part of the path to hold; several gates: parts
//                    separated by '|'
//   OPEN_GATE_DIR    for each gate, a folder holding the FIFO "release" (made
//                    by the test), separated by '|' in the same order; the
//                    shim creates the file "reached" there when it holds, and
//                    goes on once the test has opened and closed the FIFO for
//                    writing.
// Every other opening goes straight to the C library.
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using OpenFn = int (*)(const char*, int, ...);
using OpendirFn = DIR* (*)(const char*);

const int kMaxGates = 4;
std::atomic_flag g_held[kMaxGates] = {ATOMIC_FLAG_INIT, ATOMIC_FLAG_INIT, ATOMIC_FLAG_INIT, ATOMIC_FLAG_INIT};

OpenFn next(const char* name)
{
    return reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, name));
}

// The index-th '|'-separated part of the variable's value.
std::string part(const char* variable, int index)
{
    const char* value = std::getenv(variable);
    if (!value)
        return std::string();
    const std::string all(value);
    size_t begin = 0;
    for (int i = 0; i < index; ++i) {
        begin = all.find('|', begin);
        if (begin == std::string::npos)
            return std::string();
        ++begin;
    }
    return all.substr(begin, all.find('|', begin) - begin);
}

void hold(const std::string& folder)
{
    static const OpenFn realOpen = next("open64");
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

void holdIfMatched(const char* path)
{
    if (!path)
        return;
    for (int i = 0; i < kMaxGates; ++i) {
        const std::string match = part("OPEN_GATE_MATCH", i);
        const std::string dir = part("OPEN_GATE_DIR", i);
        if (match.empty() || dir.empty())
            return;
        if (std::strstr(path, match.c_str()) && !g_held[i].test_and_set()) {
            hold(dir);
            return;
        }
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

// Folders are listed through opendir(), whose own opening the C library
// makes inside itself.
extern "C" DIR* opendir(const char* path)
{
    holdIfMatched(path);
    static const OpendirFn real = reinterpret_cast<OpendirFn>(dlsym(RTLD_NEXT, "opendir"));
    return real(path);
}
