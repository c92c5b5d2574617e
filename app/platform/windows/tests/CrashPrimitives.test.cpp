// The Windows side of the crash primitives: the process launcher's inherited handles, the
// shared block, events and process handles, the crash handlers, and the Windows error codes
// their failures carry.

#include "app/platform/CrashHandlers.h"
#include "app/platform/InterProcessEvent.h"
#include "app/platform/ProcessHandle.h"
#include "app/platform/ProcessLauncher.h"
#include "app/platform/SharedMemoryBlock.h"
#include "app/platform/windows/SystemHandles.h"

#include "testsupport/TestTimeouts.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <system_error>
#include <windows.h>

using namespace kalvor::studio;
using platform::windows::handleOf;

namespace
{
    // Narrows the scaled timeout's count to the int that waitForEnd takes.
    int scaledTimeoutMs()
    {
        return static_cast<int> (kalvor::testsupport::scaledTimeout().count());
    }

    /** Whether the child holds, under that value, the same object as this process's handle. */
    bool childHoldsTheSameObject (const platform::ProcessHandle& child, platform::SystemHandle handle)
    {
        using CompareObjectHandles = BOOL (WINAPI*) (HANDLE, HANDLE);
        // CompareObjectHandles is looked up at run time in kernelbase.dll, not linked. If the
        // lookup fails, the check answers false. The cast goes through a plain function pointer so
        // the conversion between function pointer types stays explicit.
        const auto compare = reinterpret_cast<CompareObjectHandles> (reinterpret_cast<void (*)()> (::GetProcAddress (::GetModuleHandleW (L"kernelbase.dll"), "CompareObjectHandles")));

        HANDLE copy = nullptr;

        // The child's process is the source, so the value is looked up in the child's handle table
        // and copied into this one. If the child holds nothing under that value, duplication fails
        // and the answer is false.
        if (compare == nullptr || ! ::DuplicateHandle (handleOf (child.handle()), handleOf (handle), ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
            return false;

        // True only when the child's object and this process's handle refer to one kernel object.
        // The copy is closed before returning, so each call leaves no handle behind.
        const bool same = compare (copy, handleOf (handle));
        ::CloseHandle (copy);
        return same;
    }

    bool isInheritable (platform::SystemHandle handle)
    {
        DWORD flags = 0;
        // A failed query also counts as not inheritable.
        return ::GetHandleInformation (handleOf (handle), &flags) && (flags & HANDLE_FLAG_INHERIT) != 0;
    }

    /** A second handle of the same object, as a child would inherit it. */
    platform::SystemHandle duplicateOf (platform::SystemHandle handle, DWORD access = 0, DWORD options = DUPLICATE_SAME_ACCESS)
    {
        // The copy stays in this process and is not inheritable. With options 0, the access
        // argument applies, so passing FILE_MAP_READ gives a handle that may only read; the
        // default keeps the original's access.
        HANDLE copy = nullptr;
        ::DuplicateHandle (::GetCurrentProcess(), handleOf (handle), ::GetCurrentProcess(), &copy, access, FALSE, options);
        return platform::windows::systemHandleOf (copy);
    }
} // namespace

TEST (ProcessLauncher, ChildInheritsExactlyThePassedHandlesUnderTheirValues)
{
    auto first = platform::InterProcessEvent::create();
    auto second = platform::InterProcessEvent::create();

    // An inheritable handle that is not passed must still stay behind.
    auto stray = platform::InterProcessEvent::create();
    ::SetHandleInformation (handleOf (stray.handle()), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

    platform::ProcessLauncher launcher;
    // The handles are passed in reverse order of creation, to show that passHandles returns them
    // in the order given and not sorted.
    const auto passed = launcher.passHandles ({ second.handle(), first.handle() });
    EXPECT_EQ (passed, (std::vector<platform::SystemHandle> { second.handle(), first.handle() }));

    char value[32];
    // A 64-bit value needs at most 16 hex digits plus the terminator, well within 32 chars.
    std::snprintf (value, sizeof (value), "%llx", static_cast<unsigned long long> (first.handle()));
    auto child = launcher.launch (KALVOR_CRASH_FIXTURE_CHILD, { KALVOR_CRASH_FIXTURE_CHILD, "hold", value });

    EXPECT_TRUE (childHoldsTheSameObject (child, first.handle()));
    EXPECT_TRUE (childHoldsTheSameObject (child, second.handle()));
    // The stray handle was inheritable but not in the list, so the launcher limits inheritance to
    // the passed handles and not to every inheritable one.
    EXPECT_FALSE (childHoldsTheSameObject (child, stray.handle()));

    // Inheritable only while the child was made: later children of this process get none.
    EXPECT_FALSE (isInheritable (first.handle()));
    EXPECT_FALSE (isInheritable (second.handle()));

    // The child finds the event under the value it was given, and leaves when it is signalled.
    first.signal();
    // Asserted, because a child still running would report STILL_ACTIVE as its exit code.
    ASSERT_TRUE (child.waitForEnd (scaledTimeoutMs()));
    DWORD exitCode = 0;
    ::GetExitCodeProcess (handleOf (child.handle()), &exitCode);
    EXPECT_EQ (exitCode, 0u);
}

TEST (ProcessLauncher, ProgramThatCannotStartThrowsItsWindowsError)
{
    platform::ProcessLauncher launcher;

    try
    {
        // Only returns normally if launching succeeds, which the next line reports as a failure.
        launcher.launch ("C:\\nonexistent\\program.exe", { "program" });
        ADD_FAILURE() << "no exception";
    }
    catch (const std::system_error& error)
    {
        EXPECT_EQ (error.code().category(), std::system_category());
        // Either code is accepted, whichever the system reports for a path under a folder that
        // does not exist.
        EXPECT_TRUE (error.code().value() == ERROR_FILE_NOT_FOUND || error.code().value() == ERROR_PATH_NOT_FOUND) << error.code().value();
        // The message must contain the decimal code as "(Windows error N)".
        EXPECT_NE (std::string (error.what()).find ("(Windows error " + std::to_string (error.code().value()) + ")"), std::string::npos) << error.what();
    }
}

TEST (CrashPrimitives, FailuresCarryTheWindowsErrorCodeAndNameIt)
{
    struct Case
    {
        const char* what;
        std::function<void()> call;
        DWORD windowsError;
    };

    // Each call must throw std::system_error in the system category, carrying exactly the listed
    // Windows code and naming it in its message.
    const Case cases[] = {
        { "mapping a block for writing through a handle that may only read it",
          []
          {
              auto block = platform::SharedMemoryBlock::create (65568);
              // Options 0 makes the FILE_MAP_READ access take effect, so the adopted block's
              // handle may only read. Its map() is then refused with ERROR_ACCESS_DENIED.
              auto readOnly = platform::SharedMemoryBlock::adopt (duplicateOf (block.handle(), FILE_MAP_READ, 0), 65568);
              readOnly.map();
          },
          ERROR_ACCESS_DENIED },
        { "creating an empty block", []
          { platform::SharedMemoryBlock::create (0); },
          ERROR_INVALID_PARAMETER },
        { "opening a process that does not exist", []
          { platform::ProcessHandle::forChild (0x7ffffff0); },
          ERROR_INVALID_PARAMETER },
    };

    for (const auto& c : cases)
    {
        // Labels any failure inside the loop with the case's description.
        SCOPED_TRACE (c.what);

        try
        {
            c.call();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::system_error& error)
        {
            EXPECT_EQ (error.code().category(), std::system_category());
            // The DWORD code is cast to int to compare with std::error_code's value.
            EXPECT_EQ (error.code().value(), static_cast<int> (c.windowsError));
            EXPECT_NE (std::string (error.what()).find ("(Windows error " + std::to_string (c.windowsError) + ")"), std::string::npos) << error.what();
        }
    }
}

namespace
{
    void ourHandler (const platform::CrashEvent&) {}
    // Passes every exception on, and laterTerminate aborts, because a terminate handler must not
    // return.
    LONG WINAPI laterFilter (EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }
    void laterTerminate() { std::abort(); }

    LPTOP_LEVEL_EXCEPTION_FILTER currentFilter()
    {
        // No getter exists, so the filter is read by swapping in null and putting the returned one
        // straight back.
        const auto filter = ::SetUnhandledExceptionFilter (nullptr);
        ::SetUnhandledExceptionFilter (filter);
        return filter;
    }

    using SignalHandler = void (__cdecl*) (int);

    SignalHandler currentAbortSignal()
    {
        // Same swap-and-restore read as for the filter, for the SIGABRT handler.
        const auto handler = std::signal (SIGABRT, SIG_DFL);
        std::signal (SIGABRT, handler);
        return handler;
    }
} // namespace

TEST (CrashHandlers, RestoringPutsBackThePreviousHandlersButKeepsOneInstalledLater)
{
    const auto filterBefore = currentFilter();
    const auto terminateBefore = std::get_terminate();
    const auto abortBefore = currentAbortSignal();
    // _REPORT_ERRMODE only reads the error mode and leaves it unchanged.
    const auto errorModeBefore = _set_error_mode (_REPORT_ERRMODE);

    // installCrashHandler returns 0 on success. All four values must then differ from before.
    ASSERT_EQ (platform::installCrashHandler (ourHandler), 0);
    EXPECT_NE (currentFilter(), filterBefore);
    EXPECT_NE (std::get_terminate(), terminateBefore);
    EXPECT_NE (currentAbortSignal(), abortBefore);
    EXPECT_EQ (_set_error_mode (_REPORT_ERRMODE), _OUT_TO_STDERR) << "abort() would hold the crash back behind a message box";

    // Another component takes the filter and std::terminate after us: it keeps them.
    ::SetUnhandledExceptionFilter (laterFilter);
    std::set_terminate (laterTerminate);

    // The filter and std::terminate now belong to the later component, so they stay; only the
    // abort signal and the error mode go back to their first values.
    platform::restoreCrashHandler();
    EXPECT_EQ (currentFilter(), laterFilter);
    EXPECT_EQ (std::get_terminate(), laterTerminate);
    EXPECT_EQ (currentAbortSignal(), abortBefore);
    EXPECT_EQ (_set_error_mode (_REPORT_ERRMODE), errorModeBefore);

    ::SetUnhandledExceptionFilter (filterBefore);
    // Puts back the process's original filter and terminate handler so later tests start as this
    // one did.
    std::set_terminate (terminateBefore);
}
