// Test host: a test that mounts, as the tests do it, in a mount namespace of
// its own.
//   MountHost mount <image> <point>  mounts the image read-only through a loop
//       device, prints "mounted", and aborts (as QtTest's time limit ends a
//       test) when its standard input ends.
//   MountHost sees <point>  prints "sees" or "does not see": whether a
//       mount on point is in its table.
#include "common/PrivateMounts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

namespace {

PrivateMounts privateMounts;

bool mountImage(const char* image, const char* point)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::execlp("mount", "mount", "-o", "loop,ro", image, point, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool hasMount(const char* point)
{
    std::FILE* table = std::fopen("/proc/self/mounts", "re");
    if (!table)
        return false;
    char device[4096];
    char target[4096];
    bool found = false;
    while (!found && std::fscanf(table, "%4095s %4095s %*[^\n]\n", device, target) == 2)
        found = std::strcmp(target, point) == 0;
    std::fclose(table);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (PrivateMounts::error() != 0) {
        std::printf("no namespace: %s\n", std::strerror(PrivateMounts::error()));
        return 2;
    }
    if (argc == 4 && !std::strcmp(argv[1], "mount")) {
        if (!mountImage(argv[2], argv[3]))
            return 3;
        std::printf("mounted\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) {}
        std::abort();
    }
    if (argc == 3 && !std::strcmp(argv[1], "sees")) {
        std::printf(hasMount(argv[2]) ? "sees\n" : "does not see\n");
        return 0;
    }
    return 1;
}
