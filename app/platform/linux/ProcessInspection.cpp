/*
 * Gathers what a core dump needs from another process. It parses /proc/<pid>/smaps into Mapping
 * records, reads target memory by address through /proc/<pid>/mem, and collects a thread's
 * register sets. StoppedThreads attaches to every thread with ptrace, keeping any signal that
 * stopped a thread so the destructor can hand it back on detach. Registers can be read only from
 * threads that stopAll has stopped.
 */
#include "app/platform/linux/ProcessInspection.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/procfs.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

namespace kalvor::studio::platform::inspection
{
    namespace
    {
        // For example procPath (42, "smaps") gives "/proc/42/smaps".
        std::string procPath (int processId, const char* name)
        {
            return "/proc/" + std::to_string (processId) + "/" + name;
        }

        // "%n" records where the path starts, after the device and inode fields and the spaces
        // that follow. For "7f00-7f10 r-xp 00001000 08:01 123 /lib/x.so" this gives start 0x7f00,
        // end 0x7f10, offset 0x1000, readable and executable, and path "/lib/x.so". Fewer than
        // four fields returns false. When nothing follows the inode, the path stays empty.
        bool parseMappingHeader (const std::string& line, Mapping& mapping)
        {
            unsigned long long start = 0, end = 0, offset = 0;
            char permissions[8] {};
            int pathStart = 0;

            if (std::sscanf (line.c_str(), "%llx-%llx %7s %llx %*s %*s %n", &start, &end, permissions, &offset, &pathStart) < 4)
                return false;

            // Clears fields left from a previous use, such as excludedFromDumps and path.
            mapping = {};
            mapping.start = start;
            mapping.end = end;
            mapping.offset = offset;
            mapping.readable = permissions[0] == 'r';
            mapping.writable = permissions[1] == 'w';
            mapping.executable = permissions[2] == 'x';

            if (pathStart > 0 && static_cast<std::size_t> (pathStart) < line.size())
                mapping.path = line.substr (static_cast<std::size_t> (pathStart));

            return true;
        }

        void pauseBriefly()
        {
            // One millisecond, the polling interval of waitForStop.
            timespec pause { 0, 1000000 };
            ::nanosleep (&pause, nullptr);
        }
    } // namespace

    // Returns an empty vector when the file cannot be opened, for example when the process is
    // gone.
    std::vector<Mapping> readMappings (int processId)
    {
        std::ifstream in (procPath (processId, "smaps"));
        std::vector<Mapping> mappings;
        std::string line;

        while (std::getline (in, line))
        {
            // A VmFlags line belongs to the last header read; its "dd" flag marks memory excluded
            // from dumps.
            if (line.rfind ("VmFlags:", 0) == 0)
            {
                if (! mappings.empty() && line.find (" dd") != std::string::npos)
                    mappings.back().excludedFromDumps = true;

                continue;
            }

            // Header lines start with the address range; field lines with a capital name.
            if (line.empty() || ! std::isxdigit (static_cast<unsigned char> (line.front())) || line.find ('-') == std::string::npos)
                continue;

            // Field names such as "AnonHugePages:" start with a hex letter, so the colon test
            // tells them apart. In a field line the colon comes before the first space, while in a
            // header it lies in the device field, after the first space.
            if (Mapping mapping; line.find (':') > line.find (' ') && parseMappingHeader (line, mapping))
                mappings.push_back (std::move (mapping));
        }

        return mappings;
    }

    // The search is linear, the end is exclusive, and the first match is returned. The pointer
    // stays valid only while the vector is unchanged.
    const Mapping* findMapping (const std::vector<Mapping>& mappings, std::uint64_t address)
    {
        for (const auto& mapping : mappings)
            if (mapping.contains (address))
                return &mapping;

        return nullptr;
    }

    //==============================================================================
    ProcessMemory::ProcessMemory (int processId)
    {
        // errno is kept for openError; reads on the failed descriptor then fail.
        fd = ::open (procPath (processId, "mem").c_str(), O_RDONLY | O_CLOEXEC);
        error = fd < 0 ? errno : 0;
    }

    ProcessMemory::~ProcessMemory()
    {
        if (fd >= 0)
            ::close (fd);
    }

    // Partial reads are continued. A zero return at an unmapped address or any error other than
    // EINTR gives false, and the buffer may then be partly filled.
    bool ProcessMemory::read (std::uint64_t address, void* buffer, std::size_t size) const
    {
        auto* bytes = static_cast<unsigned char*> (buffer);

        while (size > 0)
        {
            // The file offset in /proc/<pid>/mem is the virtual address.
            const auto count = ::pread64 (fd, bytes, size, static_cast<off64_t> (address));

            if (count < 0 && errno == EINTR)
                continue;

            if (count <= 0)
                return false;

            bytes += count;
            address += static_cast<std::uint64_t> (count);
            size -= static_cast<std::size_t> (count);
        }

        return true;
    }

    void ProcessMemory::readTolerantly (std::uint64_t address, void* buffer, std::size_t size) const
    {
        if (read (address, buffer, size))
            return;

        // Fall back to page by page, leaving zeros where memory cannot be read.
        const auto page = static_cast<std::uint64_t> (::sysconf (_SC_PAGESIZE));
        auto* bytes = static_cast<unsigned char*> (buffer);
        std::uint64_t done = 0;

        while (done < size)
        {
            const auto here = address + done;
            // Chunks end at page boundaries. With 4096-byte pages, address 0x1ff0 and size 0x30,
            // the first chunk is 0x10 bytes up to 0x2000 and the second is 0x20.
            const auto chunk = std::min<std::uint64_t> (size - done, page - here % page);

            if (! read (here, bytes + done, static_cast<std::size_t> (chunk)))
                std::memset (bytes + done, 0, static_cast<std::size_t> (chunk));

            done += chunk;
        }
    }

    std::string ProcessMemory::readString (std::uint64_t address, std::size_t maximum) const
    {
        std::string text;
        char chunk[256];

        while (text.size() < maximum)
        {
            // Never read across a page boundary in one go: the next page may be unmapped.
            const auto page = static_cast<std::uint64_t> (::sysconf (_SC_PAGESIZE));
            const auto here = address + text.size();
            // Starting at 0x1f80 with 4096-byte pages, the first read is 0x80 bytes and later
            // reads are 256, never more than what remains of maximum.
            const auto size = std::min<std::uint64_t> ({ sizeof (chunk), page - here % page, maximum - text.size() });

            if (! read (here, chunk, static_cast<std::size_t> (size)))
                return {};

            if (const auto* end = static_cast<const char*> (std::memchr (chunk, '\0', static_cast<std::size_t> (size))))
                return text.append (chunk, static_cast<std::size_t> (end - chunk));

            text.append (chunk, static_cast<std::size_t> (size));
        }

        // Maximum bytes were read without a NUL.
        return {};
    }

    //==============================================================================
    StoppedThreads::StoppedThreads (int pid) : processId (pid) {}

    StoppedThreads::~StoppedThreads()
    {
        // stopped[i] pairs with pendingSignals[i]; detaching with a non-zero signal delivers it to
        // the thread.
        for (std::size_t i = 0; i < stopped.size(); ++i)
            ::ptrace (PTRACE_DETACH, stopped[i], nullptr, reinterpret_cast<void*> (static_cast<long> (pendingSignals[i])));
    }

    // Each pass lists /proc/<pid>/task and seizes, interrupts and waits for every thread not yet
    // stopped. It returns 0 once a pass adds nobody and at least one thread is stopped, ESRCH when
    // none could be stopped, and EAGAIN after 1000 passes. It also returns ECANCELED on cancel or
    // the ptrace error. On any error, threads already stopped stay stopped until the destructor.
    int StoppedThreads::stopAll (const std::function<bool()>& shouldCancel)
    {
        // Threads may start while others are being stopped: list again until a pass
        // finds nobody new.
        for (int pass = 0; pass < 1000; ++pass)
        {
            DIR* tasks = ::opendir (procPath (processId, "task").c_str());
            if (tasks == nullptr)
                return errno;

            std::vector<int> found;
            // "." and ".." give 0 from atoi and are skipped.
            while (const auto* entry = ::readdir (tasks))
                if (const auto id = std::atoi (entry->d_name); id > 0)
                    found.push_back (id);

            ::closedir (tasks);
            bool addedAny = false;

            for (const auto threadId : found)
            {
                if (std::find (stopped.begin(), stopped.end(), threadId) != stopped.end())
                    continue;

                if (shouldCancel != nullptr && shouldCancel())
                    return ECANCELED;

                // SEIZE attaches without stopping the thread or sending it a signal.
                if (::ptrace (PTRACE_SEIZE, threadId, nullptr, nullptr) != 0)
                {
                    if (errno == ESRCH)
                        continue; // ended meanwhile

                    return errno;
                }

                int pendingSignal = 0;
                ::ptrace (PTRACE_INTERRUPT, threadId, nullptr, nullptr);

                if (const auto error = waitForStop (threadId, pendingSignal, shouldCancel); error != 0)
                {
                    if (error == ESRCH)
                        continue;

                    ::ptrace (PTRACE_DETACH, threadId, nullptr, nullptr);
                    return error;
                }

                stopped.push_back (threadId);
                pendingSignals.push_back (pendingSignal);
                addedAny = true;
            }

            if (! addedAny)
                return stopped.empty() ? ESRCH : 0;
        }

        return EAGAIN;
    }

    // Polls with WNOHANG every millisecond so that cancellation is seen. __WALL is needed to wait
    // for threads other than the leader. An exited thread or ECHILD becomes ESRCH.
    int StoppedThreads::waitForStop (int threadId, int& pendingSignal, const std::function<bool()>& shouldCancel)
    {
        for (;;)
        {
            int status = 0;
            const auto result = ::waitpid (threadId, &status, __WALL | WNOHANG);

            if (result < 0)
            {
                if (errno == EINTR)
                    continue;

                return errno == ECHILD ? ESRCH : errno;
            }

            if (result == threadId)
            {
                if (WIFEXITED (status) || WIFSIGNALED (status))
                    return ESRCH;

                if (WIFSTOPPED (status))
                {
                    // A signal that arrived first must be delivered when we let go.
                    if ((status >> 16) == 0)
                        pendingSignal = WSTOPSIG (status);

                    return 0;
                }
            }

            if (shouldCancel != nullptr && shouldCancel())
                return ECANCELED;

            pauseBriefly();
        }
    }

    //==============================================================================
    int readRegisters (int threadId, ThreadRegisters& registers)
    {
        // Buffers are sized to the core-file layouts. The general set must be read, while a
        // failing floating-point read only leaves that buffer empty.
        registers.threadId = threadId;
        registers.general.assign (sizeof (elf_gregset_t), 0);

        iovec vector { registers.general.data(), registers.general.size() };
        if (::ptrace (PTRACE_GETREGSET, threadId, reinterpret_cast<void*> (NT_PRSTATUS), &vector) != 0)
            return errno;

        registers.floatingPoint.assign (sizeof (elf_fpregset_t), 0);
        iovec fpVector { registers.floatingPoint.data(), registers.floatingPoint.size() };

        if (::ptrace (PTRACE_GETREGSET, threadId, reinterpret_cast<void*> (NT_PRFPREG), &fpVector) != 0)
            registers.floatingPoint.clear();

#if defined(__x86_64__)
        // On other architectures stackPointer is left unchanged.
        registers.stackPointer = reinterpret_cast<const user_regs_struct*> (registers.general.data())->rsp;
#elif defined(__aarch64__)
        registers.stackPointer = reinterpret_cast<const user_regs_struct*> (registers.general.data())->sp;
#endif

        return 0;
    }

    std::uint64_t interruptedStackPointer (const ProcessMemory& memory, std::uint64_t contextAddress)
    {
        ucontext_t context {};

        // An address of 0 or an unreadable context gives 0.
        if (contextAddress == 0 || ! memory.read (contextAddress, &context, sizeof (context)))
            return 0;

#if defined(__x86_64__)
        return static_cast<std::uint64_t> (context.uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
        return context.uc_mcontext.sp;
#else
        return 0;
#endif
    }

    // A file that cannot be opened yields an empty string, because nothing is copied from the
    // unopened buffer.
    std::string readProcFile (int processId, const char* name)
    {
        std::ifstream in (procPath (processId, name), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
} // namespace kalvor::studio::platform::inspection
