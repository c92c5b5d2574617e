#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

namespace kalvor::studio::platform
{
    /** What to dump: a crashed process that has named the caller as its tracer. */
    struct CoreDumpRequest
    {
        int processId = 0;

        /** The thread that crashed; its notes come first, so debuggers select it. */
        int crashingThreadId = 0;

        /** The crash signal, recorded as the current signal of the crashing thread. */
        int signal = 0;

        /** Address, in the crashed process, of its CrashSignalRecord (see PlatformSignals.h),
            or 0. Through it the writer finds the siginfo and the stack that was interrupted. */
        std::uint64_t signalRecordAddress = 0;

        /** Asked between steps; returning true abandons the dump (ECANCELED). */
        std::function<bool()> shouldCancel;
    };

    /** Writes an ELF core file of another process, so that `gdb <executable> <core>` shows
        the threads' backtraces: every thread is stopped with ptrace while the file is
        written and resumed afterwards.

        The file holds, besides the process and memory-map notes (NT_PRPSINFO, NT_AUXV,
        NT_FILE, NT_SIGINFO), every thread's registers (NT_PRSTATUS, NT_FPREGSET) and only
        the memory a backtrace needs: each thread's stack from its stack pointer up, the
        stack the crash interrupted, the vDSO, ELF header pages, and the dynamic linker's
        list of loaded libraries. The heap and other data are left out; code is read from
        the binaries by the debugger.
    */
    class CoreDumpWriter
    {
    public:
        explicit CoreDumpWriter (CoreDumpRequest request);

        /** Writes the core file to the descriptor (from its current position). Returns 0
            or an error number. */
        int write (int outputDescriptor);

        /** Which step of writeFile() failed. */
        enum class Stage
        {
            none,
            creating,
            writing,
            finishing
        };

        struct Outcome
        {
            Stage failedStage = Stage::none;
            int error = 0;
        };

        /** Writes the core file under a temporary name, flushes it to disk and renames it to
            its final name (replacing an older file). A failed dump leaves neither file. */
        Outcome writeFile (const std::filesystem::path& partial, const std::filesystem::path& finished);

        /** The largest piece of one thread's stack that is copied, from its stack pointer up. */
        static constexpr std::uint64_t maximumStackBytes = 8 * 1024 * 1024;

    private:
        CoreDumpRequest request;
    };
} // namespace kalvor::studio::platform
