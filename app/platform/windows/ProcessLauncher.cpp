#include "app/platform/ProcessLauncher.h"
#include "app/platform/windows/WindowsText.h"

#include <system_error>
#include <windows.h>

// Starting the crash helper with exactly its inherited handles (CreateProcessW with a
// handle list) is not built on Windows yet: the launcher refuses, and crash collection
// records that it could not start its helper.

namespace kalvor::studio::platform
{
    ProcessLauncher::~ProcessLauncher() { closeDuplicates(); }

    void ProcessLauncher::closeDuplicates() noexcept
    {
        duplicates.clear();
    }

    std::vector<SystemHandle> ProcessLauncher::passHandles (const std::vector<SystemHandle>& handles)
    {
        duplicates = handles;
        return handles;
    }

    ProcessHandle ProcessLauncher::launch (const std::string&, const std::vector<std::string>&)
    {
        throw std::system_error (windows::errorCodeOf (ERROR_NOT_SUPPORTED), "starting a helper process");
    }
} // namespace kalvor::studio::platform
