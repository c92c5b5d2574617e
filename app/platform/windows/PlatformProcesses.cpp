#include "app/platform/PlatformProcesses.h"
#include "app/platform/windows/DumpFunction.h"
#include "app/platform/windows/WindowsText.h"

#include <string>
#include <system_error>

#include <windows.h> // before the shell's headers, which need its types

#include <objbase.h>
#include <shlobj.h>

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

    void revealInFileManager (const std::filesystem::path& path)
    {
        // The shell's calls need COM on the calling thread. The framework's message thread
        // has it already (the call then only counts one more user); another thread gets it
        // for this call.
        const auto com = ::CoInitializeEx (nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

        PIDLIST_ABSOLUTE item = nullptr;
        auto result = ::SHParseDisplayName (path.c_str(), nullptr, &item, 0, nullptr);
        const char* call = "SHParseDisplayName";

        // With no items named apart, the one item is selected in the folder that holds it.
        if (SUCCEEDED (result))
        {
            result = ::SHOpenFolderAndSelectItems (item, 0, nullptr, 0);
            call = "SHOpenFolderAndSelectItems";
            ::CoTaskMemFree (item);
        }

        if (SUCCEEDED (com))
            ::CoUninitialize();

        if (FAILED (result))
        {
            // A system error wrapped in the result is named by its own number.
            const auto error = HRESULT_FACILITY (result) == FACILITY_WIN32 ? static_cast<unsigned long> (HRESULT_CODE (result))
                                                                           : static_cast<unsigned long> (result);
            throw windows::systemErrorOf (error, call);
        }
    }

    void closeHandle (SystemHandle handle) noexcept
    {
        if (handle != noSystemHandle && handle != 0)
            ::CloseHandle (reinterpret_cast<HANDLE> (handle));
    }
} // namespace kalvor::studio::platform
