#include "app/platform/ProcessLauncher.h"

#include "app/platform/windows/CommandLine.h"
#include "app/platform/windows/SystemHandles.h"
#include "app/platform/windows/WindowsText.h"

#include <system_error>

namespace kalvor::studio::platform
{
    namespace
    {
        static_assert (sizeof (SystemHandle) == sizeof (HANDLE));

        /** The system's own error number, kept as it is: crash collection writes it into
            its reports as a Windows error. */
        [[noreturn]] void throwError (DWORD error, const char* what)
        {
            throw windows::systemErrorOf (error, what);
        }

        void setInheritable (const std::vector<SystemHandle>& handles, bool inheritable) noexcept
        {
            for (const auto handle : handles)
                ::SetHandleInformation (windows::handleOf (handle), HANDLE_FLAG_INHERIT, inheritable ? HANDLE_FLAG_INHERIT : 0);
        }
    } // namespace

    ProcessLauncher::~ProcessLauncher() { closeDuplicates(); }

    void ProcessLauncher::closeDuplicates() noexcept
    {
        // The handles themselves belong to the caller; only the list that names them goes.
        if (! attributeList.empty())
            ::DeleteProcThreadAttributeList (reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST> (attributeList.data()));

        attributeList.clear();
        duplicates.clear();
    }

    std::vector<SystemHandle> ProcessLauncher::passHandles (const std::vector<SystemHandle>& handles)
    {
        closeDuplicates();

        // The first call only answers the size the list needs.
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList (nullptr, 1, 0, &size);

        if (size == 0)
            throwError (::GetLastError(), "InitializeProcThreadAttributeList");

        std::vector<unsigned char> storage (size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST> (storage.data());

        if (! ::InitializeProcThreadAttributeList (list, 1, 0, &size))
            throwError (::GetLastError(), "InitializeProcThreadAttributeList");

        attributeList = std::move (storage);

        // The list refers to this array, which stays put until the launch.
        duplicates = handles;

        if (! duplicates.empty()
            && ! ::UpdateProcThreadAttribute (list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, duplicates.data(), duplicates.size() * sizeof (HANDLE), nullptr, nullptr))
        {
            const auto error = ::GetLastError();
            closeDuplicates();
            throwError (error, "UpdateProcThreadAttribute");
        }

        // An inherited handle keeps its value in the child.
        return handles;
    }

    ProcessHandle ProcessLauncher::launch (const std::string& path, const std::vector<std::string>& arguments)
    {
        auto commandLine = windows::commandLineOf (arguments);
        const auto program = windows::wideFromUtf8 (path);

        STARTUPINFOEXW startup {};
        startup.StartupInfo.cb = sizeof (startup);
        // No standard input, output or error: null handles, none inherited.
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;

        if (! attributeList.empty())
            startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST> (attributeList.data());

        // The list lets the child inherit only handles that are inheritable, and only those
        // on it; they are so just while the child is created, so later children of this
        // process never get them.
        setInheritable (duplicates, true);

        PROCESS_INFORMATION created {};
        const bool started = ::CreateProcessW (program.c_str(),
                                               commandLine.data(),
                                               nullptr,
                                               nullptr,
                                               ! duplicates.empty(),
                                               CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                                               nullptr,
                                               nullptr,
                                               &startup.StartupInfo,
                                               &created);
        const auto error = ::GetLastError();

        setInheritable (duplicates, false);
        closeDuplicates();

        if (! started)
            throwError (error, "CreateProcessW");

        ::CloseHandle (created.hThread);
        auto child = ProcessHandle::adopt (windows::systemHandleOf (created.hProcess));

        if (! child.isValid())
        {
            ::CloseHandle (created.hProcess);
            throwError (ERROR_INVALID_HANDLE, "CreateProcessW");
        }

        return child;
    }
} // namespace kalvor::studio::platform
