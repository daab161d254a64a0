// Test host for the crash handler: installs the program's crash-dump filter,
// then faults in the way its first argument names.
#include "app/CrashDumpFilter.h"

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
} // namespace

int main(int argc, char** argv)
{
    // No core files in the test folders.
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);

    installCrashDumpFilter();
    if (argc < 2)
        return 2;
    if (argc > 2 && !std::strcmp(argv[2], "thread")) {
        std::thread worker([&] { fault(argv[1]); });
        worker.join();
    } else {
        fault(argv[1]);
    }
    return 3; // not reached for a known mode
}
