#include "app/platform/CrashHandlerStack.h"

#include <windows.h>

namespace kalvor::studio::platform
{
    CrashHandlerStack::~CrashHandlerStack() { remove(); }

    int CrashHandlerStack::install (std::size_t size) noexcept
    {
        // The system keeps this much of the thread's stack for its exception handling, so
        // that the unhandled-exception filter still runs after a stack overflow.
        auto guarantee = static_cast<ULONG> (size);

        if (! ::SetThreadStackGuarantee (&guarantee))
            return static_cast<int> (::GetLastError());

        stackSize = size;
        return 0;
    }

    void CrashHandlerStack::remove() noexcept
    {
        // A thread's stack guarantee can only grow; what was kept stays kept.
        stackSize = 0;
    }
} // namespace kalvor::studio::platform
