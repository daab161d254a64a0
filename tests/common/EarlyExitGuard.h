#ifndef EARLYEXITGUARD_H
#define EARLYEXITGUARD_H

#include <cstdio>
#include <cstdlib>

// A command under test may end the process (a started install does). An end
// with code 0 would pass the test program with its later tests skipped; while
// armed, any end of the process is turned into a failure. Arm it in
// initTestCase and disarm it in cleanupTestCase.
class EarlyExitGuard
{
public:
    static void arm()
    {
        static bool registered = false;
        if (!registered)
            std::atexit(&onExit);
        registered = true;
        armed() = true;
    }
    static void disarm() { armed() = false; }

private:
    static bool& armed()
    {
        static bool value = false;
        return value;
    }
    static void onExit()
    {
        if (!armed())
            return;
        std::fputs("the process ended before its last test\n", stderr);
        std::_Exit(1);
    }
};

#endif // EARLYEXITGUARD_H
