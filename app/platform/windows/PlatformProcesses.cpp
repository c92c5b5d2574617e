#include "app/platform/PlatformProcesses.h"
#include "app/platform/windows/DumpFunction.h"
#include "app/platform/windows/WindowsText.h"

#include <string>
#include <system_error>

#include <windows.h> // before the shell's header, which needs its types

#include <shellapi.h>

namespace kalvor::studio::platform
{
    int currentProcessId() noexcept
    {
        return static_cast<int> (::GetCurrentProcessId());
    }

    int currentThreadId() noexcept
    {
        return static_cast<int> (::GetCurrentThreadId());
    }

    std::filesystem::path currentExecutablePath()
    {
        std::wstring buffer (MAX_PATH, L'\0');

        for (;;)
        {
            const auto length = ::GetModuleFileNameW (nullptr, buffer.data(), static_cast<DWORD> (buffer.size()));

            if (length == 0)
                return {};

            if (length < buffer.size())
                return std::filesystem::path (buffer.substr (0, length));

            buffer.resize (buffer.size() * 2);
        }
    }

    std::filesystem::path selfExecutableLink()
    {
        return currentExecutablePath();
    }

    int allowDumpingBy (int) noexcept
    {
        // A process handle with the rights to read memory is all a dump writer needs on
        // Windows; the studio hands one to its helper.
        return 0;
    }

    int dumpingAvailability() noexcept
    {
        // The dump is written by the system's dbghelp, which the process must be able to load.
        DWORD error = 0;
        windows::dumpFunction (error);
        return static_cast<int> (error);
    }

    void openInFileManager (const std::filesystem::path& path)
    {
        std::error_code ignored;
        const auto folder = std::filesystem::is_directory (path, ignored) ? path : path.parent_path();

        // ShellExecute answers a number above 32 when the folder was handed to Explorer.
        const auto result = reinterpret_cast<INT_PTR> (::ShellExecuteW (nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));

        if (result <= 32)
            throw std::system_error (windows::errorCodeOf (static_cast<unsigned long> (result)), "the file manager could not be started");
    }

    void closeHandle (SystemHandle handle) noexcept
    {
        if (handle != noSystemHandle && handle != 0)
            ::CloseHandle (reinterpret_cast<HANDLE> (handle));
    }
} // namespace kalvor::studio::platform
