#include "platform/ThreadSignalStack.h"

#include <csignal>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

ThreadSignalStack::ThreadSignalStack()
{
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t guard = page > 0 ? std::size_t(page) : 4096;
    // A guard page below the stack: a handler that runs out of room faults
    // instead of writing over whatever lies beneath.
    m_mappingBytes = StackBytes + guard;
    void* mapping = mmap(nullptr, m_mappingBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                         -1, 0);
    if (mapping == MAP_FAILED)
        return;
    m_mapping = mapping;
    if (mprotect(m_mapping, guard, PROT_NONE) != 0)
        return;
    m_stack = static_cast<char*>(m_mapping) + guard;

    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = m_stack;
    stack.ss_size = StackBytes;
    m_installed = sigaltstack(&stack, nullptr) == 0;
}

ThreadSignalStack::~ThreadSignalStack()
{
    if (m_installed) {
        // Withdrawn before it is unmapped, and only while it is still this
        // thread's: a signal must never find a stack that is gone.
        stack_t current;
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == m_stack && !(current.ss_flags & SS_ONSTACK)) {
            stack_t off;
            std::memset(&off, 0, sizeof(off));
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        } else {
            // Still in use or replaced by someone else: leave the memory mapped.
            return;
        }
    }
    if (m_mapping)
        munmap(m_mapping, m_mappingBytes);
}
