#include "app/platform/ProcessHandle.h"
#include "app/platform/windows/SystemHandles.h"
#include "app/platform/windows/WindowsText.h"

#include <system_error>

namespace kalvor::studio::platform
{
    using windows::handleOf;

    ProcessHandle ProcessHandle::forCurrentProcess()
    {
        // GetCurrentProcess() is a pseudo handle that means "the caller" in every process:
        // a real one is needed to hand on. It carries only what a process that watches and
        // dumps this one needs: waiting for its end, querying it and reading its memory.
        HANDLE real = nullptr;
        constexpr DWORD rights = SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

        if (! ::DuplicateHandle (::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(), &real, rights, FALSE, 0))
            throw windows::lastSystemError ("DuplicateHandle");

        ProcessHandle handle;
        handle.systemHandle = windows::systemHandleOf (real);
        handle.pid = static_cast<int> (::GetCurrentProcessId());
        return handle;
    }

    ProcessHandle ProcessHandle::forChild (int processId)
    {
        const auto opened = ::OpenProcess (SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD> (processId));

        if (opened == nullptr)
            throw windows::lastSystemError ("OpenProcess");

        ProcessHandle handle;
        handle.systemHandle = windows::systemHandleOf (opened);
        handle.pid = processId;
        handle.isChild = true;
        return handle;
    }

    ProcessHandle ProcessHandle::adopt (SystemHandle inherited) noexcept
    {
        ProcessHandle handle;

        if (inherited != noSystemHandle && inherited != 0)
        {
            if (const auto processId = ::GetProcessId (handleOf (inherited)); processId != 0)
            {
                handle.systemHandle = inherited;
                handle.pid = static_cast<int> (processId);
            }
        }

        return handle;
    }

    bool ProcessHandle::hasEnded() const noexcept
    {
        return waitForEnd (0);
    }

    bool ProcessHandle::waitForEnd (int timeoutMs) const noexcept
    {
        return isValid() && ::WaitForSingleObject (handleOf (systemHandle), timeoutMs < 0 ? INFINITE : static_cast<DWORD> (timeoutMs)) == WAIT_OBJECT_0;
    }

    void ProcessHandle::terminate() const noexcept
    {
        if (isValid())
            ::TerminateProcess (handleOf (systemHandle), ERROR_TIMEOUT); // a wait for it ran out
    }

    void ProcessHandle::close() noexcept
    {
        // Windows keeps no zombies: closing the last handle lets an ended child go.
        if (isValid())
            ::CloseHandle (handleOf (systemHandle));

        systemHandle = noSystemHandle;
        pid = -1;
        isChild = false;
    }
} // namespace kalvor::studio::platform
