#pragma once

#include <windows.h> // before dbghelp's header, which needs its types

#include <dbghelp.h>

namespace kalvor::studio::platform::windows
{
    using MiniDumpWriteDumpFunction = BOOL (WINAPI*) (HANDLE,
                                                      DWORD,
                                                      HANDLE,
                                                      MINIDUMP_TYPE,
                                                      PMINIDUMP_EXCEPTION_INFORMATION,
                                                      PMINIDUMP_USER_STREAM_INFORMATION,
                                                      PMINIDUMP_CALLBACK_INFORMATION);

    using SymInitializeWFunction = BOOL (WINAPI*) (HANDLE, PCWSTR, BOOL);
    using SymCleanupFunction = BOOL (WINAPI*) (HANDLE);

    /** The functions of the system's own dbghelp (only from the system folder, never one
        beside the executable) that the crash helper calls, loaded on the first call and kept
        for the process's life. */
    struct DumpFunctions
    {
        /** Null, with the system's error code in `error`, when it cannot be had. */
        MiniDumpWriteDumpFunction writeDump = nullptr;
        DWORD error = 0;

        /** The symbol handler's start and end for a process; both or neither. */
        SymInitializeWFunction initialiseSymbols = nullptr;
        SymCleanupFunction cleanUpSymbols = nullptr;
    };

    const DumpFunctions& dumpFunctions() noexcept;

    /** MiniDumpWriteDump of dumpFunctions(); null, with the system's error code in `error`,
        when it cannot be had. */
    MiniDumpWriteDumpFunction dumpFunction (DWORD& error) noexcept;
} // namespace kalvor::studio::platform::windows
