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

    /** MiniDumpWriteDump of the system's own dbghelp (only from the system folder, never one
        beside the executable), loaded on the first call and kept for the process's life.
        Null, with the system's error code in `error`, when it cannot be had. */
    MiniDumpWriteDumpFunction dumpFunction (DWORD& error) noexcept;
} // namespace kalvor::studio::platform::windows
