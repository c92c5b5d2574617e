#pragma once

#include "app/platform/SystemHandle.h"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace kalvor::studio::platform
{
    /** What to dump: a crashed process that has allowed the caller to dump it
        (allowDumpingBy). */
    struct CrashDumpRequest
    {
        int processId = 0;

        /** Windows: a handle of the crashed process through which the system's dump
            function reads it (rights to query it and read its memory). */
        SystemHandle process = noSystemHandle;

        /** The thread that crashed; its notes come first, so debuggers select it. */
        int crashingThreadId = 0;

        /** The crash's code (CrashEvent::code): on Linux recorded as the current signal of
            the crashing thread. */
        std::uint32_t code = 0;

        /** CrashEvent::recordAddress of the crash, or 0. Through it the writer finds the
            system's description of the crash and the stack that was interrupted. */
        std::uint64_t recordAddress = 0;

        /** Asked between steps; returning true abandons the dump (ECANCELED). */
        std::function<bool()> shouldCancel;
    };

    /** Writes a dump of another, crashed process from which a debugger shows the threads'
        backtraces.

        On Linux it is an ELF core file (`gdb <executable> <core>`): every thread is
        stopped with ptrace while the file is written and resumed afterwards. The file holds, besides the process and memory-map notes (NT_PRPSINFO, NT_AUXV,
        NT_FILE, NT_SIGINFO), every thread's registers (NT_PRSTATUS, NT_FPREGSET) and only
        the memory a backtrace needs: each thread's stack from its stack pointer up, the
        stack the crash interrupted, the vDSO, ELF header pages, and the dynamic linker's
        list of loaded libraries. The heap and other data are left out; code is read from
        the binaries by the debugger.

        On Windows it is a minidump written by the system's MiniDumpWriteDump (dbghelp,
        loaded at run time): every thread's stack and registers, the modules loaded and
        unloaded, the threads' times, and the exception record of the crash.
    */
    class CrashDumpWriter
    {
    public:
        explicit CrashDumpWriter (CrashDumpRequest request);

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

        /** Writes the dump under a temporary name, flushes it to disk and renames it to its
            final name (replacing an older file). A failed dump leaves neither file. */
        Outcome writeFile (const std::filesystem::path& partial, const std::filesystem::path& finished);

        /** The largest piece of one thread's stack that is copied, from its stack pointer up
            (Linux). */
        static constexpr std::uint64_t maximumStackBytes = 8 * 1024 * 1024;

    private:
        CrashDumpRequest request;
    };
} // namespace kalvor::studio::platform
