/*
 * Maps an alternate signal stack with an inaccessible guard page on each side and registers it
 * with sigaltstack for the calling thread, so handlers installed with SA_ONSTACK still run when
 * the thread's own stack is exhausted. Both install and the destructor call remove first, so one
 * object holds at most one mapping.
 */
#include "app/platform/CrashHandlerStack.h"

#include <cerrno>
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

namespace kalvor::studio::platform
{
    CrashHandlerStack::~CrashHandlerStack() { remove(); }

    int CrashHandlerStack::install (std::size_t size) noexcept
    {
        remove();

        const auto page = static_cast<std::size_t> (::sysconf (_SC_PAGESIZE));
        const auto minimum = static_cast<std::size_t> (SIGSTKSZ);
        // Rounds the larger of the request and SIGSTKSZ up to whole pages, e.g. with 4096-byte
        // pages a request of 10000 becomes 12288.
        stackSize = ((size < minimum ? minimum : size) + page - 1) / page * page;
        // One PROT_NONE page below and one above the stack, so running off either end faults.
        mappingSize = stackSize + 2 * page;

        mapping = ::mmap (nullptr, mappingSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

        if (mapping == MAP_FAILED)
        {
            // Reset so that remove treats the object as empty.
            mapping = nullptr;
            return errno;
        }

        stackBase = static_cast<char*> (mapping) + page;

        if (::mprotect (stackBase, stackSize, PROT_READ | PROT_WRITE) != 0)
        {
            // Saved before remove, whose calls may overwrite errno.
            const int error = errno;
            remove();
            return error;
        }

        stack_t stack {};
        stack.ss_sp = stackBase;
        stack.ss_size = stackSize;

        if (::sigaltstack (&stack, nullptr) != 0)
        {
            const int error = errno;
            remove();
            return error;
        }

        return 0;
    }

    void CrashHandlerStack::remove() noexcept
    {
        if (mapping == nullptr)
            return;

        stack_t current {};

        // Disables registration only when the registered stack is this one and the thread is not
        // running on it, so another object's stack stays registered.
        if (::sigaltstack (nullptr, &current) == 0 && current.ss_sp == stackBase && (current.ss_flags & SS_ONSTACK) == 0)
        {
            stack_t off {};
            off.ss_flags = SS_DISABLE;
            ::sigaltstack (&off, nullptr);
        }

        ::munmap (mapping, mappingSize);
        mapping = nullptr;
        stackBase = nullptr;
    }
} // namespace kalvor::studio::platform
