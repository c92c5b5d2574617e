#pragma once

#include <filesystem>

#include "app/platform/SystemHandle.h"

/** Facts about the running process and the few process-level calls that differ between
    platforms: ids, the executable, who may dump this process, and the desktop's file
    manager. */
namespace kalvor::studio::platform
{
    /** This process's id. */
    int currentProcessId() noexcept;

    /** The calling thread's id (the kernel's thread id). Safe in a crash handler. */
    int currentThreadId() noexcept;

    /** The full path of the running executable; empty when it cannot be read. */
    std::filesystem::path currentExecutablePath();

    /** The path that starts the running executable again: on Linux /proc/self/exe, which
        does so even when the file has been replaced or renamed since. */
    std::filesystem::path selfExecutableLink();

    /** Lets exactly this process dump the calling process, or nobody with 0. On Linux,
        where the kernel's Yama module restricts tracing to ancestors, this names the
        tracer. Returns 0 or an error number; a system that needs no permission returns 0. */
    int allowDumpingBy (int processId) noexcept;

    /** 0 when this system lets a process dump a process that named it with
        allowDumpingBy; otherwise an error number (on Linux EPERM when tracing is
        restricted to administrators or switched off; on Windows the system's error when
        the minidump function cannot be loaded from dbghelp). */
    int dumpingAvailability() noexcept;

    /** Shows a file or folder in the desktop's file manager. On Windows the folder that
        holds it opens with it selected (the shell's SHOpenFolderAndSelectItems, with COM
        set up on the calling thread when it is not yet). On Linux, where xdg-open can only
        open folders (started directly without a shell, inheriting no descriptors), a
        folder opens itself and a file opens its folder. Throws std::system_error when the
        file manager cannot be asked. */
    void revealInFileManager (const std::filesystem::path& path);
} // namespace kalvor::studio::platform

namespace kalvor::studio::platform
{
    /** Closes a handle received from a parent process. */
    void closeHandle (SystemHandle handle) noexcept;
} // namespace kalvor::studio::platform
