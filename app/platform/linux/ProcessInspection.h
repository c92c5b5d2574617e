#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/** Reading another process for a core dump: its memory map, its memory, its threads.
    Used by CrashDumpWriter only. */
namespace kalvor::studio::platform::inspection
{
    /** One line of /proc/<pid>/smaps. */
    struct Mapping
    {
        std::uint64_t start = 0, end = 0, offset = 0;
        bool readable = false, writable = false, executable = false;
        bool excludedFromDumps = false; // madvise(MADV_DONTDUMP)
        std::string path;

        bool isFile() const { return ! path.empty() && path.front() == '/'; }
        bool contains (std::uint64_t address) const { return address >= start && address < end; }
    };

    std::vector<Mapping> readMappings (int processId);

    const Mapping* findMapping (const std::vector<Mapping>& mappings, std::uint64_t address);

    /** Reads the process's memory through /proc/<pid>/mem (needs tracing permission). */
    class ProcessMemory
    {
    public:
        explicit ProcessMemory (int processId);
        ~ProcessMemory();

        ProcessMemory (const ProcessMemory&) = delete;
        ProcessMemory& operator= (const ProcessMemory&) = delete;

        int openError() const noexcept { return error; }

        /** True when every byte could be read. */
        bool read (std::uint64_t address, void* buffer, std::size_t size) const;

        /** Reads what can be read; unreadable pages come back as zeros. */
        void readTolerantly (std::uint64_t address, void* buffer, std::size_t size) const;

        /** A NUL-terminated string of at most maximum bytes, without its NUL; empty when
            it cannot be read or is not terminated in time. */
        std::string readString (std::uint64_t address, std::size_t maximum) const;

    private:
        int fd = -1;
        int error = 0;
    };

    /** Stops every thread of a process with ptrace (seize and interrupt, so no signal is
        sent) and lets them go again when destroyed. */
    class StoppedThreads
    {
    public:
        explicit StoppedThreads (int processId);
        ~StoppedThreads();

        StoppedThreads (const StoppedThreads&) = delete;
        StoppedThreads& operator= (const StoppedThreads&) = delete;

        /** Stops all threads, also those started meanwhile. Returns 0 or an error number. */
        int stopAll (const std::function<bool()>& shouldCancel);

        const std::vector<int>& threadIds() const noexcept { return stopped; }

    private:
        int processId;
        std::vector<int> stopped;
        std::vector<int> pendingSignals;

        int waitForStop (int threadId, int& pendingSignal, const std::function<bool()>& shouldCancel);
    };

    /** A thread's register sets in the layout core files use. */
    struct ThreadRegisters
    {
        int threadId = 0;
        std::vector<unsigned char> general; // elf_gregset_t
        std::vector<unsigned char> floatingPoint; // elf_fpregset_t, empty when unavailable
        std::uint64_t stackPointer = 0;
    };

    /** Reads a stopped thread's registers. Returns 0 or an error number. */
    int readRegisters (int threadId, ThreadRegisters& registers);

    /** The stack pointer saved in a ucontext_t that is in the target's memory; 0 when unreadable. */
    std::uint64_t interruptedStackPointer (const ProcessMemory& memory, std::uint64_t contextAddress);

    /** The whole content of a /proc/<pid>/ file; empty when unreadable. */
    std::string readProcFile (int processId, const char* name);
} // namespace kalvor::studio::platform::inspection
