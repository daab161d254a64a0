#ifndef THREADSIGNALSTACK_H
#define THREADSIGNALSTACK_H

#include <cstddef>

// An alternate signal stack for the thread that creates it, for as long as
// the object lives. The crash handler runs on the alternate stack, so a
// thread that overflows its own stack still leaves a dump; the alternate
// stack is per thread, so every thread the program starts makes one first
// thing in its body, on its own stack, and lets it go as the body ends.
class ThreadSignalStack
{
public:
    ThreadSignalStack();
    ~ThreadSignalStack();
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

    // False when no stack could be mapped or installed; the thread then runs
    // without one, as before.
    bool isInstalled() const { return m_installed; }

    static constexpr std::size_t StackBytes = 256 * 1024;

private:
    void* m_mapping = nullptr;
    std::size_t m_mappingBytes = 0;
    void* m_stack = nullptr;
    bool m_installed = false;
};

#endif // THREADSIGNALSTACK_H
