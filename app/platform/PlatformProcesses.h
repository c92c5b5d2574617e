#pragma once

#include <filesystem>

/** Facts about the running process and the few process-level calls that differ between
    platforms: ids, the executable, who may trace this process, and the desktop's file
    manager. */
namespace kalvor::studio::platform
{
    /** This process's id. */
    int currentProcessId() noexcept;

    /** The calling thread's id (the kernel's thread id). Async-signal-safe. */
    int currentThreadId() noexcept;

    /** The full path of the running executable (/proc/self/exe resolved); empty when
        it cannot be read. */
    std::filesystem::path currentExecutablePath();

    /** The path that always starts the running executable again, even when its file has
        been replaced or renamed since: /proc/self/exe. */
    std::filesystem::path selfExecutableLink();

    /** Lets exactly this process trace (and so dump) the calling process, or nobody with 0,
        where the kernel's Yama module restricts tracing to ancestors. Returns 0 or the
        error number; a kernel without Yama needs no permission and returns 0. */
    int allowTracingBy (int processId) noexcept;

    /** 0 when this system lets a process trace a process that named it with
        allowTracingBy; otherwise an error number (EPERM when tracing is restricted to
        administrators or switched off). */
    int tracingAvailability() noexcept;

    /** Opens a folder in the desktop's file manager (xdg-open, started directly without a
        shell, inheriting no descriptors). For a file, its folder is opened. Throws
        std::system_error when the opener cannot be started. */
    void openInFileManager (const std::filesystem::path& path);
} // namespace kalvor::studio::platform

namespace kalvor::studio::platform
{
    /** Closes a descriptor number received from a parent process. */
    void closeDescriptor (int descriptor) noexcept;
} // namespace kalvor::studio::platform
