#include "app/platform/windows/DumpFunction.h"

namespace kalvor::studio::platform::windows
{
    namespace
    {
        template <typename Function>
        Function functionNamed (HMODULE library, const char* name) noexcept
        {
            return reinterpret_cast<Function> (reinterpret_cast<void (*)()> (::GetProcAddress (library, name)));
        }
    } // namespace

    const DumpFunctions& dumpFunctions() noexcept
    {
        // Loaded at run time, so that a system without the library still starts the studio
        // (it then only goes without dumps). The one process that asks is the crash helper,
        // from one thread, before it waits: no other thread races the first call.
        static const DumpFunctions functions = []
        {
            DumpFunctions found;
            const auto library = ::LoadLibraryExW (L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);

            if (library == nullptr)
            {
                found.error = ::GetLastError();
                return found;
            }

            found.writeDump = functionNamed<MiniDumpWriteDumpFunction> (library, "MiniDumpWriteDump");

            if (found.writeDump == nullptr)
            {
                found.error = ::GetLastError();
                ::FreeLibrary (library);
                return found;
            }

            found.initialiseSymbols = functionNamed<SymInitializeWFunction> (library, "SymInitializeW");
            found.cleanUpSymbols = functionNamed<SymCleanupFunction> (library, "SymCleanup");

            if (found.initialiseSymbols == nullptr || found.cleanUpSymbols == nullptr)
            {
                found.initialiseSymbols = nullptr;
                found.cleanUpSymbols = nullptr;
            }

            return found;
        }();

        return functions;
    }

    MiniDumpWriteDumpFunction dumpFunction (DWORD& error) noexcept
    {
        const auto& functions = dumpFunctions();
        error = functions.error;
        return functions.writeDump;
    }
} // namespace kalvor::studio::platform::windows
