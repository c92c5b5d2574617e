#include "app/platform/windows/DumpFunction.h"

namespace kalvor::studio::platform::windows
{
    MiniDumpWriteDumpFunction dumpFunction (DWORD& error) noexcept
    {
        // Loaded at run time, so that a system without the library still starts the studio
        // (it then only goes without dumps). The one process that asks is the crash helper,
        // from one thread, before it waits: no other thread races the first call.
        static DWORD loadError = 0;
        static MiniDumpWriteDumpFunction function = []() -> MiniDumpWriteDumpFunction
        {
            const auto library = ::LoadLibraryExW (L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);

            if (library == nullptr)
            {
                loadError = ::GetLastError();
                return nullptr;
            }

            const auto found = ::GetProcAddress (library, "MiniDumpWriteDump");

            if (found == nullptr)
            {
                loadError = ::GetLastError();
                ::FreeLibrary (library);
                return nullptr;
            }

            return reinterpret_cast<MiniDumpWriteDumpFunction> (reinterpret_cast<void (*)()> (found));
        }();

        error = function != nullptr ? 0 : loadError;
        return function;
    }
} // namespace kalvor::studio::platform::windows
