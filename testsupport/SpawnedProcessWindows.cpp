// The Windows side of SpawnedProcess: CreateProcessW with the output going to a file, and
// the run's exit code as its wait status.

#include "testsupport/SpawnedProcess.h"

#include "app/platform/windows/CommandLine.h"
#include "app/platform/windows/WindowsText.h"

#include <cstdio>
#include <stdexcept>
#include <thread>
#include <windows.h> // before the tool-help header, which needs its types

#include <tlhelp32.h>

namespace kalvor::testsupport
{
    namespace
    {
        using kalvor::studio::platform::windows::wideFromUtf8;

        std::wstring upperCase (std::wstring text)
        {
            // The invariant locale's mapping, the same on every machine.
            if (! text.empty())
                ::LCMapStringEx (LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int> (text.size()), text.data(), static_cast<int> (text.size()), nullptr, nullptr, 0);

            return text;
        }

        /** This process's environment with the changes, as the block CreateProcessW takes:
            "name=value" entries each ending in a NUL, and one more NUL. Names are compared
            without case, as Windows does. */
        std::wstring environmentWith (const SpawnedProcess::EnvironmentChanges& changes)
        {
            std::map<std::wstring, std::wstring> environment; // by upper-case name: "name=value"

            if (auto* block = ::GetEnvironmentStringsW(); block != nullptr)
            {
                for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen (entry) + 1)
                {
                    const std::wstring text (entry);

                    // Entries such as "=C:=C:\..." name the drives' current folders.
                    if (const auto equals = text.find (L'=', 1); equals != std::wstring::npos)
                        environment[upperCase (text.substr (0, equals))] = text;
                }

                ::FreeEnvironmentStringsW (block);
            }

            for (const auto& [name, value] : changes)
            {
                const auto wideName = wideFromUtf8 (name);

                if (value.has_value())
                    environment[upperCase (wideName)] = wideName + L"=" + wideFromUtf8 (*value);
                else
                    environment.erase (upperCase (wideName));
            }

            std::wstring result;
            for (const auto& [name, entry] : environment)
                result += entry + L'\0';

            return result + L'\0';
        }

        /** Starts a thread in the process at that address; returns its id, or 0. */
        int startThreadIn (HANDLE process, bool ended, std::uintptr_t start)
        {
            DWORD threadId = 0;

            if (! ended)
                if (const auto thread = ::CreateRemoteThread (process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE> (start), nullptr, 0, &threadId); thread != nullptr)
                    ::CloseHandle (thread);

            return static_cast<int> (threadId);
        }

        /** Where a function of the C runtime library (the one this program and the run both
            call) lies in another process: at the same offset from the library's start as
            here, wherever the library was loaded there. 0 when it cannot be found. */
        std::uintptr_t runtimeFunctionInProcess (int processId, const char* name)
        {
#ifdef _UCRT
            const wchar_t* const libraryName = L"ucrtbase.dll";
#else
            const wchar_t* const libraryName = L"msvcrt.dll";
#endif
            const auto library = ::GetModuleHandleW (libraryName);
            const auto function = library != nullptr ? reinterpret_cast<std::uintptr_t> (::GetProcAddress (library, name)) : 0;

            if (function == 0)
                return 0;

            const auto snapshot = ::CreateToolhelp32Snapshot (TH32CS_SNAPMODULE, static_cast<DWORD> (processId));

            if (snapshot == INVALID_HANDLE_VALUE)
                return 0;

            std::uintptr_t found = 0;
            MODULEENTRY32W entry {};
            entry.dwSize = sizeof (entry);

            for (auto more = ::Module32FirstW (snapshot, &entry); more && found == 0; more = ::Module32NextW (snapshot, &entry))
                if (::lstrcmpiW (entry.szModule, libraryName) == 0)
                    found = reinterpret_cast<std::uintptr_t> (entry.modBaseAddr) + (function - reinterpret_cast<std::uintptr_t> (library));

            ::CloseHandle (snapshot);
            return found;
        }

        HANDLE inheritable (HANDLE handle)
        {
            if (handle != INVALID_HANDLE_VALUE)
                ::SetHandleInformation (handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

            return handle;
        }
    } // namespace

    SpawnedProcess::SpawnedProcess (const std::vector<std::string>& arguments,
                                    const EnvironmentChanges& environmentChanges,
                                    const std::filesystem::path& outputFile)
    {
        if (arguments.empty())
            throw std::invalid_argument ("no program to start");

        if (outputFile.empty())
            throw std::invalid_argument ("on Windows a run's output goes to a file");

        constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        const auto nothing = inheritable (::CreateFileW (L"NUL", GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, 0, nullptr));
        const auto outputHandle = inheritable (::CreateFileW (outputFile.c_str(), FILE_APPEND_DATA, shareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));

        auto commandLine = kalvor::studio::platform::windows::commandLineOf (arguments);

        auto environment = environmentWith (environmentChanges);

        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nothing;
        startup.hStdOutput = outputHandle;
        startup.hStdError = outputHandle;

        PROCESS_INFORMATION created {};
        const bool started = nothing != INVALID_HANDLE_VALUE && outputHandle != INVALID_HANDLE_VALUE
                             && ::CreateProcessW (wideFromUtf8 (arguments.front()).c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &created);
        const auto error = ::GetLastError();

        for (const auto handle : { nothing, outputHandle })
            if (handle != INVALID_HANDLE_VALUE)
                ::CloseHandle (handle);

        if (! started)
            throw std::runtime_error ("cannot start " + arguments.front() + ": Windows error " + std::to_string (error));

        ::CloseHandle (created.hThread);
        processHandle = created.hProcess;
        pid = static_cast<int> (created.dwProcessId);
    }

    SpawnedProcess::~SpawnedProcess()
    {
        if (! exitStatus.has_value())
        {
            ::TerminateProcess (processHandle, 1);
            ::WaitForSingleObject (processHandle, INFINITE);
        }

        ::CloseHandle (processHandle);
    }

    int SpawnedProcess::crash()
    {
        // The first 64 KiB of an address space are never mapped: the thread faults on its
        // first instruction, and its fault goes the way of any unhandled one.
        return startThreadIn (processHandle, exitStatus.has_value(), static_cast<std::uintptr_t> (0x10));
    }

    int SpawnedProcess::abortRun()
    {
        // The thread's start routine is abort() itself, which ignores the argument it gets.
        const auto abortInRun = runtimeFunctionInProcess (pid, "abort");
        return abortInRun != 0 ? startThreadIn (processHandle, exitStatus.has_value(), abortInRun) : 0;
    }

    void SpawnedProcess::killAbruptly()
    {
        if (! exitStatus.has_value())
            ::TerminateProcess (processHandle, ERROR_PROCESS_ABORTED);
    }

    bool SpawnedProcess::isRunning()
    {
        DWORD code = 0;

        if (! exitStatus.has_value() && ::WaitForSingleObject (processHandle, 0) == WAIT_OBJECT_0 && ::GetExitCodeProcess (processHandle, &code))
            exitStatus = static_cast<int> (code);

        return ! exitStatus.has_value();
    }

    std::optional<int> SpawnedProcess::waitForExit (std::chrono::milliseconds timeout)
    {
        const auto deadline = deadlineAfter (timeout);

        while (isRunning())
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());

            if (left.count() <= 0)
                return std::nullopt;

            ::WaitForSingleObject (processHandle, static_cast<DWORD> (left.count()));
        }

        return exitStatus;
    }

    // The output goes to a file: nothing is read from the run here.
    bool SpawnedProcess::readSome (std::chrono::milliseconds) { return false; }
    void SpawnedProcess::readAvailableOutput() {}
    std::optional<std::string> SpawnedProcess::waitForLine (const std::string&, std::chrono::milliseconds) { return std::nullopt; }
    std::vector<std::string> SpawnedProcess::linesStartingWith (const std::string&) const { return {}; }
    void SpawnedProcess::send (const std::string&) {}
    std::string SpawnedProcess::transcript() const { return {}; }

    bool exitedWith (const std::optional<int>& status, int code)
    {
        return status.has_value() && *status == code;
    }

    bool endedByCrash (const std::optional<int>& status)
    {
        return status.has_value() && static_cast<DWORD> (*status) == EXCEPTION_ACCESS_VIOLATION;
    }

    bool endedByAbort (const std::optional<int>& status)
    {
        return status.has_value() && *status == 3;
    }

    bool endedByKill (const std::optional<int>& status)
    {
        return status.has_value() && static_cast<DWORD> (*status) == ERROR_PROCESS_ABORTED;
    }

    std::vector<int> childProcessIds (int processId)
    {
        std::vector<int> children;
        const auto snapshot = ::CreateToolhelp32Snapshot (TH32CS_SNAPPROCESS, 0);

        if (snapshot == INVALID_HANDLE_VALUE)
            return children;

        PROCESSENTRY32W entry {};
        entry.dwSize = sizeof (entry);

        // Wine starts its desktop process (explorer.exe) as a child of the first program of
        // a session that opens a window: that one is the system's, not the program's.
        for (auto more = ::Process32FirstW (snapshot, &entry); more; more = ::Process32NextW (snapshot, &entry))
            if (entry.th32ParentProcessID == static_cast<DWORD> (processId) && entry.th32ProcessID != static_cast<DWORD> (processId)
                && ::lstrcmpiW (entry.szExeFile, L"explorer.exe") != 0)
                children.push_back (static_cast<int> (entry.th32ProcessID));

        ::CloseHandle (snapshot);

        // Ids are reused: a listed process must still be running.
        std::erase_if (children, [] (int child)
                       {
                           const auto handle = ::OpenProcess (SYNCHRONIZE, FALSE, static_cast<DWORD> (child));
                           const bool running = handle != nullptr && ::WaitForSingleObject (handle, 0) == WAIT_TIMEOUT;
                           if (handle != nullptr)
                               ::CloseHandle (handle);
                           return ! running; });
        return children;
    }

    bool killProcess (int processId)
    {
        const auto handle = ::OpenProcess (PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD> (processId));

        if (handle == nullptr)
            return false;

        const bool ended = ::TerminateProcess (handle, ERROR_PROCESS_ABORTED)
                           && ::WaitForSingleObject (handle, static_cast<DWORD> (scaledTimeout().count())) == WAIT_OBJECT_0;
        ::CloseHandle (handle);
        return ended;
    }

    std::string runCommand (const std::string& command)
    {
        std::string result;
        FILE* pipe = ::_wpopen (wideFromUtf8 (command).c_str(), L"r");

        if (pipe == nullptr)
            return result;

        char buffer[4096];
        while (const auto count = std::fread (buffer, 1, sizeof (buffer), pipe))
            result.append (buffer, count);

        ::_pclose (pipe);
        return result;
    }
} // namespace kalvor::testsupport
