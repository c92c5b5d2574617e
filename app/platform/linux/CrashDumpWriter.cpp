/*
 * Writes an ELF core file of another process on Linux, read from outside that process through
 * /proc and its stopped threads. writeFile opens a partial file, has writeCore fill it, syncs and
 * closes it, then renames it to the finished name, removing the partial file on any failure.
 * writeCore stops the threads, reads their registers, the mappings, the auxiliary vector and
 * process details, and lets RangeSet collect which memory to keep: thread stacks, the vDSO, the
 * first page of each mapped ELF file and the dynamic linker's library list. It then writes the ELF
 * header, program headers, notes and memory segments in that order, checking for cancellation
 * before the notes and before each memory chunk.
 */
#include "app/platform/CrashDumpWriter.h"

#include "app/platform/linux/ProcessInspection.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sstream>
#include <sys/procfs.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kalvor::studio::platform
{
    namespace
    {
        using namespace inspection;

        // Every page rounding below uses this: stack starts, the data offset and the page units of
        // NT_FILE.
        std::uint64_t pageSize()
        {
            return static_cast<std::uint64_t> (::sysconf (_SC_PAGESIZE));
        }

        /** The memory ranges that go into the core file, clipped to readable mappings. */
        class RangeSet
        {
        public:
            // A half-open range [start, end) with the PF_R, PF_W and PF_X bits of the mapping it
            // came from.
            struct Range
            {
                std::uint64_t start, end;
                std::uint32_t flags;
            };

            // Holds a reference, so the mappings vector must outlive the RangeSet; in writeCore
            // both live in the same scope.
            explicit RangeSet (const std::vector<Mapping>& m) : mappings (m) {}

            // Clips the range to the mapping findMapping gives for start: the end is cut at that
            // mapping's end, and a start with no mapping, an unreadable one or one excluded from
            // dumps adds nothing. A range that runs on into a second mapping keeps only the part
            // in the first.
            void add (std::uint64_t start, std::uint64_t end)
            {
                const auto* mapping = findMapping (mappings, start);

                if (mapping == nullptr || ! mapping->readable || mapping->excludedFromDumps)
                    return;

                end = std::min (end, mapping->end);

                // A range that clipping left empty is dropped.
                if (start < end)
                    ranges.push_back ({ start, end, flagsOf (*mapping) });
            }

            void addWholeMapping (std::uint64_t address)
            {
                if (const auto* mapping = findMapping (mappings, address))
                    add (mapping->start, mapping->end);
            }

            /** From just below the stack pointer (the red zone) to the top of its stack. */
            void addStack (std::uint64_t stackPointer)
            {
                // A zero stack pointer adds nothing.
                if (stackPointer == 0)
                    return;

                // Backs off the 128-byte red zone and rounds down to a page. With 4096-byte pages,
                // 0x7ffd1234 minus 0x80 is 0x7ffd11b4, which rounds to 0x7ffd1000; a pointer of
                // 128 or less floors at 0 instead of wrapping.
                const auto start = (stackPointer > 128 ? stackPointer - 128 : 0) / pageSize() * pageSize();
                // Looked up by the stack pointer itself, since the rounded start can lie below its
                // mapping.
                const auto* mapping = findMapping (mappings, stackPointer);

                // std::max keeps the start inside the mapping so that add finds the same mapping;
                // the end stops at the mapping's end or maximumStackBytes above the start,
                // whichever comes first.
                if (mapping != nullptr)
                    add (std::max (start, mapping->start), std::min (mapping->end, start + CrashDumpWriter::maximumStackBytes));
            }

            // Sorts by start and joins ranges that overlap or touch, with the union of their
            // flags: [0x1000,0x3000) R and [0x3000,0x4000) RW become [0x1000,0x4000) RW. Each
            // result becomes one PT_LOAD segment, so this runs after every add.
            std::vector<Range> merged()
            {
                std::sort (ranges.begin(), ranges.end(), [] (const Range& a, const Range& b)
                           { return a.start < b.start; });

                std::vector<Range> result;

                for (const auto& range : ranges)
                {
                    if (! result.empty() && range.start <= result.back().end)
                    {
                        result.back().end = std::max (result.back().end, range.end);
                        result.back().flags |= range.flags;
                    }
                    else
                    {
                        result.push_back (range);
                    }
                }

                return result;
            }

        private:
            const std::vector<Mapping>& mappings;
            std::vector<Range> ranges;

            static std::uint32_t flagsOf (const Mapping& mapping)
            {
                // Turns the mapping's permissions into the p_flags bits of a program header.
                return (mapping.readable ? PF_R : 0u) | (mapping.writable ? PF_W : 0u) | (mapping.executable ? PF_X : 0u);
            }
        };

        // Reads the raw auxv bytes as pairs of 64-bit words, type then value, and returns the
        // value of the first pair of the wanted type; 0 when no pair matches, and a trailing
        // partial pair is ignored.
        std::uint64_t auxvValue (const std::string& auxv, std::uint64_t type)
        {
            for (std::size_t offset = 0; offset + 2 * sizeof (std::uint64_t) <= auxv.size(); offset += 2 * sizeof (std::uint64_t))
            {
                std::uint64_t entry[2];
                std::memcpy (entry, auxv.data() + offset, sizeof (entry));

                if (entry[0] == type)
                    return entry[1];
            }

            return 0;
        }

        /** The dynamic linker's r_debug and link_map list, through which a debugger finds
            the loaded libraries: found via DT_DEBUG in the executable's dynamic section. */
        void addLoadedLibraryList (const ProcessMemory& memory, const std::string& auxv, RangeSet& ranges)
        {
            const auto phdrAddress = auxvValue (auxv, AT_PHDR);
            const auto phdrCount = auxvValue (auxv, AT_PHNUM);

            // The cap of 256 bounds the vector allocated from a value read out of the process.
            if (phdrAddress == 0 || phdrCount == 0 || phdrCount > 256)
                return;

            std::vector<ElfW (Phdr)> headers (phdrCount);
            if (! memory.read (phdrAddress, headers.data(), headers.size() * sizeof (ElfW (Phdr))))
                return;

            // The executable's program headers go into the dump so a debugger can find its dynamic
            // section from them.
            ranges.add (phdrAddress, phdrAddress + headers.size() * sizeof (ElfW (Phdr)));

            std::uint64_t bias = 0, dynamicAddress = 0, dynamicSize = 0;

            // Load bias from PT_PHDR: its p_vaddr is the headers' link-time address. With headers
            // at 0x555555554040 and p_vaddr 0x40, bias is 0x555555554000 and is added to
            // PT_DYNAMIC's p_vaddr; without PT_PHDR the bias stays 0.
            for (const auto& header : headers)
                if (header.p_type == PT_PHDR)
                    bias = phdrAddress - header.p_vaddr;

            for (const auto& header : headers)
            {
                if (header.p_type == PT_DYNAMIC)
                {
                    dynamicAddress = bias + header.p_vaddr;
                    dynamicSize = header.p_memsz;
                }
            }

            // The 1 MiB cap bounds the entries vector sized from the header.
            if (dynamicAddress == 0 || dynamicSize == 0 || dynamicSize > 1024 * 1024)
                return;

            ranges.add (dynamicAddress, dynamicAddress + dynamicSize);

            // Integer division drops a trailing partial entry.
            std::vector<ElfW (Dyn)> entries (dynamicSize / sizeof (ElfW (Dyn)));
            memory.readTolerantly (dynamicAddress, entries.data(), entries.size() * sizeof (ElfW (Dyn)));

            std::uint64_t debugAddress = 0;
            // The dynamic linker stores the address of its r_debug in DT_DEBUG's value; if several
            // entries match, the last one is used.
            for (const auto& entry : entries)
                if (entry.d_tag == DT_DEBUG)
                    debugAddress = entry.d_un.d_ptr;

            // One r_debug per link-map namespace; newer C libraries chain them by r_next.
            for (int namespaces = 0; debugAddress != 0 && namespaces < 64; ++namespaces)
            {
                // r_debug followed by one more word, taken as the next namespace's r_debug when
                // r_version is 2 or more; for lower versions only the plain r_debug goes into the
                // dump.
                struct
                {
                    r_debug base;
                    std::uint64_t next;
                } debug {};

                memory.readTolerantly (debugAddress, &debug, sizeof (debug));
                ranges.add (debugAddress, debugAddress + (debug.base.r_version >= 2 ? sizeof (debug) : sizeof (r_debug)));

                // r_map is the head of this namespace's link_map list.
                auto node = reinterpret_cast<std::uint64_t> (debug.base.r_map);

                // Follows next pointers, stopping at a null, an unreadable node or 10000 nodes, so
                // a cycle cannot loop for ever.
                for (int count = 0; node != 0 && count < 10000; ++count)
                {
                    // The leading fields of link_map as 64-bit words: load address, name, dynamic
                    // section, next and previous.
                    struct
                    {
                        std::uint64_t address, name, dynamic, next, previous;
                    } link {};

                    if (! memory.read (node, &link, sizeof (link)))
                        break;

                    ranges.add (node, node + sizeof (link));

                    if (link.name != 0)
                    {
                        // Names are read up to 4096 bytes; the kept range covers the string and
                        // its terminating NUL.
                        const auto name = memory.readString (link.name, 4096);
                        ranges.add (link.name, link.name + name.size() + 1);
                    }

                    node = link.next;
                }

                // With r_version below 2 there is no next field and the walk ends after one
                // namespace.
                debugAddress = debug.base.r_version >= 2 ? debug.next : 0;
            }
        }

        //==============================================================================
        void addNote (std::vector<unsigned char>& notes, const char* name, std::uint32_t type, const void* data, std::size_t size)
        {
            // Note names and payloads are padded to 4 bytes: "CORE" with its NUL is 5 bytes and
            // takes 8.
            const auto align4 = [] (std::size_t n)
            { return (n + 3) & ~std::size_t (3); };

            const auto nameSize = std::strlen (name) + 1;
            ElfW (Nhdr) header {};
            header.n_namesz = static_cast<std::uint32_t> (nameSize);
            header.n_descsz = static_cast<std::uint32_t> (size);
            header.n_type = type;

            const auto start = notes.size();
            // resize fills with zeros, so every padding byte is zero.
            notes.resize (start + sizeof (header) + align4 (nameSize) + align4 (size), 0);
            std::memcpy (notes.data() + start, &header, sizeof (header));
            std::memcpy (notes.data() + start + sizeof (header), name, nameSize);

            if (size > 0)
                std::memcpy (notes.data() + start + sizeof (header) + align4 (nameSize), data, size);
        }

        // Fields of /proc/<pid>/stat; the defaults stay when the file cannot be parsed.
        struct ProcessIds
        {
            int parent = 0, group = 0, session = 0;
            char state = 'R';
        };

        ProcessIds readProcessIds (int processId)
        {
            ProcessIds ids;
            const auto stat = readProcFile (processId, "stat");
            // The command name sits in parentheses and may itself contain spaces or ')', so
            // parsing starts after the last ')'. From "42 (a) b) S 1 42 42" it takes state S,
            // parent 1, group 42 and session 42.
            const auto afterName = stat.rfind (')');

            if (afterName != std::string::npos)
            {
                std::istringstream fields (stat.substr (afterName + 1));
                fields >> ids.state >> ids.parent >> ids.group >> ids.session;
            }

            return ids;
        }

        std::vector<unsigned char> makeProcessInfo (int processId, const ProcessIds& ids)
        {
            elf_prpsinfo info {};
            info.pr_sname = ids.state;
            info.pr_pid = processId;
            info.pr_ppid = ids.parent;
            info.pr_pgrp = ids.group;
            info.pr_sid = ids.session;

            struct stat owner
            {
            };
            // The owner of /proc/<pid> gives the user and group; both stay 0 when stat fails.
            if (::stat (("/proc/" + std::to_string (processId)).c_str(), &owner) == 0)
            {
                info.pr_uid = owner.st_uid;
                info.pr_gid = owner.st_gid;
            }

            auto name = readProcFile (processId, "comm");
            if (! name.empty() && name.back() == '\n')
                name.pop_back();

            // The struct is zeroed and at most size - 1 bytes are copied, so the name is cut to
            // fit and stays NUL-terminated; pr_psargs is filled the same way.
            std::strncpy (info.pr_fname, name.c_str(), sizeof (info.pr_fname) - 1);

            auto arguments = readProcFile (processId, "cmdline");
            // cmdline separates arguments with NULs; they become spaces and trailing ones are
            // trimmed, so "app\0-v\0" becomes "app -v".
            std::replace (arguments.begin(), arguments.end(), '\0', ' ');
            while (! arguments.empty() && arguments.back() == ' ')
                arguments.pop_back();

            std::strncpy (info.pr_psargs, arguments.c_str(), sizeof (info.pr_psargs) - 1);

            std::vector<unsigned char> bytes (sizeof (info));
            std::memcpy (bytes.data(), &info, sizeof (info));
            return bytes;
        }

        // The caller passes a nonzero signal only for the crashing thread. General registers are
        // copied up to the smaller of pr_reg and what was read, and pr_fpvalid says whether an
        // NT_FPREGSET note follows.
        std::vector<unsigned char> makeThreadStatus (const ThreadRegisters& registers, const ProcessIds& ids, int signal)
        {
            elf_prstatus status {};
            status.pr_info.si_signo = signal;
            status.pr_cursig = static_cast<short> (signal);
            status.pr_pid = registers.threadId;
            status.pr_ppid = ids.parent;
            status.pr_pgrp = ids.group;
            status.pr_sid = ids.session;
            std::memcpy (&status.pr_reg, registers.general.data(), std::min (sizeof (status.pr_reg), registers.general.size()));
            status.pr_fpvalid = registers.floatingPoint.empty() ? 0 : 1;

            std::vector<unsigned char> bytes (sizeof (status));
            std::memcpy (bytes.data(), &status, sizeof (status));
            return bytes;
        }

        /** NT_FILE: which file every file-backed mapping shows, and from where. */
        std::vector<unsigned char> makeFileNote (const std::vector<Mapping>& mappings)
        {
            // Layout: entry count, page size, then one start, end and page-offset triple per file
            // mapping, then the paths NUL-terminated in the same order; header[0] counts the
            // entries. A mapping at file offset 0x2000 with 4096-byte pages stores 2.
            std::vector<std::uint64_t> header { 0, pageSize() };
            std::string names;

            for (const auto& mapping : mappings)
            {
                if (! mapping.isFile())
                    continue;

                header.push_back (mapping.start);
                header.push_back (mapping.end);
                header.push_back (mapping.offset / pageSize());
                names.append (mapping.path).push_back ('\0');
                ++header[0];
            }

            std::vector<unsigned char> bytes (header.size() * sizeof (std::uint64_t) + names.size());
            std::memcpy (bytes.data(), header.data(), header.size() * sizeof (std::uint64_t));
            std::memcpy (bytes.data() + header.size() * sizeof (std::uint64_t), names.data(), names.size());
            return bytes;
        }

        // write may take fewer bytes than asked, so this loops until all are written, retries on
        // EINTR and returns the errno of any other failure, or 0.
        int writeAll (int fd, const void* data, std::size_t size)
        {
            const auto* bytes = static_cast<const unsigned char*> (data);

            while (size > 0)
            {
                const auto written = ::write (fd, bytes, size);

                if (written < 0)
                {
                    if (errno == EINTR)
                        continue;

                    return errno;
                }

                bytes += written;
                size -= static_cast<std::size_t> (written);
            }

            return 0;
        }
    } // namespace

    namespace
    {
        /** Writes the core file to the descriptor (from its current position). Returns 0
            or an error number. */
        int writeCore (const CrashDumpRequest& request, int out)
        {
#if ! defined(__x86_64__) && ! defined(__aarch64__)
            // Only the x86-64 and AArch64 machine types are written below; any other architecture
            // gets ENOTSUP.
            return ENOTSUP;
#endif

            // shouldCancel is optional; a null one never cancels.
            const auto cancelled = [&request]
            { return request.shouldCancel != nullptr && request.shouldCancel(); };

            // Every thread is stopped before any register or memory is read; stopAll gets the same
            // cancel callback.
            StoppedThreads threads (request.processId);
            if (const auto error = threads.stopAll (request.shouldCancel); error != 0)
                return error;

            ProcessMemory memory (request.processId);
            if (memory.openError() != 0)
                return memory.openError();

            const auto mappings = readMappings (request.processId);
            const auto auxv = readProcFile (request.processId, "auxv");
            const auto ids = readProcessIds (request.processId);

            // An empty mapping list is reported as ESRCH.
            if (mappings.empty())
                return ESRCH;

            // The crashing thread first: debuggers take the first thread as the current one.
            auto threadIds = threads.threadIds();
            // stable_partition moves the crashing thread to the front and keeps the others in
            // their order.
            std::stable_partition (threadIds.begin(), threadIds.end(), [&request] (int id)
                                   { return id == request.crashingThreadId; });

            std::vector<ThreadRegisters> registers;
            for (const auto threadId : threadIds)
            {
                ThreadRegisters thread;
                // A thread whose registers cannot be read is left out of the dump.
                if (readRegisters (threadId, thread) == 0)
                    registers.push_back (std::move (thread));
            }

            if (registers.empty())
                return ESRCH;

            RangeSet ranges (mappings);

            for (const auto& thread : registers)
                ranges.addStack (thread.stackPointer);

            // The request's record is two words: the address of a siginfo_t, and a value passed to
            // interruptedStackPointer whose stack is kept too.
            std::uint64_t record[2] {};
            std::vector<unsigned char> signalInfo;

            if (request.recordAddress != 0 && memory.read (request.recordAddress, record, sizeof (record)))
            {
                ranges.addStack (interruptedStackPointer (memory, record[1]));
                signalInfo.resize (sizeof (siginfo_t));

                // A zero or unreadable siginfo address drops the signal info, so no NT_SIGINFO
                // note is written.
                if (record[0] == 0 || ! memory.read (record[0], signalInfo.data(), signalInfo.size()))
                    signalInfo.clear();
            }

            if (const auto vdso = auxvValue (auxv, AT_SYSINFO_EHDR); vdso != 0)
                ranges.addWholeMapping (vdso);

            // Keeps the first page of each file mapped from offset 0 that begins with the ELF
            // magic, so each loaded ELF file's header is in the dump.
            for (const auto& mapping : mappings)
            {
                char magic[SELFMAG] {};

                if (mapping.isFile() && mapping.offset == 0 && mapping.readable
                    && memory.read (mapping.start, magic, sizeof (magic)) && std::memcmp (magic, ELFMAG, SELFMAG) == 0)
                    ranges.add (mapping.start, mapping.start + pageSize());
            }

            addLoadedLibraryList (memory, auxv, ranges);
            // Merging comes after every add, since the segments and program headers are built from
            // its result.
            const auto segments = ranges.merged();

            if (cancelled())
                return ECANCELED;

            // Notes in the order the kernel writes them.
            std::vector<unsigned char> notes;

            // Notes per thread: NT_PRSTATUS, then for the first thread only NT_PRPSINFO,
            // NT_SIGINFO when present, NT_AUXV and NT_FILE, then NT_FPREGSET when floating-point
            // registers were read.
            for (std::size_t i = 0; i < registers.size(); ++i)
            {
                const bool crashing = registers[i].threadId == request.crashingThreadId;
                // The request's code is the signal reported for the crashing thread.
                const auto status = makeThreadStatus (registers[i], ids, crashing ? static_cast<int> (request.code) : 0);
                addNote (notes, "CORE", NT_PRSTATUS, status.data(), status.size());

                if (i == 0)
                {
                    const auto info = makeProcessInfo (request.processId, ids);
                    addNote (notes, "CORE", NT_PRPSINFO, info.data(), info.size());

                    if (! signalInfo.empty())
                        addNote (notes, "CORE", NT_SIGINFO, signalInfo.data(), signalInfo.size());

                    addNote (notes, "CORE", NT_AUXV, auxv.data(), auxv.size());
                    const auto files = makeFileNote (mappings);
                    addNote (notes, "CORE", NT_FILE, files.data(), files.size());
                }

                if (! registers[i].floatingPoint.empty())
                    addNote (notes, "CORE", NT_FPREGSET, registers[i].floatingPoint.data(), registers[i].floatingPoint.size());
            }

            // Layout: ELF header, program headers, notes, then the memory segments.
            const auto headerCount = segments.size() + 1;
            // Worked layout on 64-bit: 10 segments give 11 headers, so the notes start at 64 + 11
            // × 56 = 680; with 5000 bytes of notes the data starts at 5680 rounded up to 8192 on
            // 4096-byte pages.
            const auto notesOffset = sizeof (ElfW (Ehdr)) + headerCount * sizeof (ElfW (Phdr));
            const auto dataOffset = (notesOffset + notes.size() + pageSize() - 1) / pageSize() * pageSize();

            // e_phnum cannot state PN_XNUM or more headers without extended numbering, so such a
            // dump is refused with E2BIG.
            if (headerCount >= PN_XNUM)
                return E2BIG;

            ElfW (Ehdr) elf {};
            std::memcpy (elf.e_ident, ELFMAG, SELFMAG);
            elf.e_ident[EI_CLASS] = ELFCLASS64;
            elf.e_ident[EI_DATA] = ELFDATA2LSB;
            elf.e_ident[EI_VERSION] = EV_CURRENT;
            elf.e_ident[EI_OSABI] = ELFOSABI_NONE;
            elf.e_type = ET_CORE;
#if defined(__x86_64__)
            elf.e_machine = EM_X86_64;
#elif defined(__aarch64__)
            elf.e_machine = EM_AARCH64;
#endif
            elf.e_version = EV_CURRENT;
            elf.e_phoff = sizeof (ElfW (Ehdr));
            elf.e_ehsize = sizeof (ElfW (Ehdr));
            elf.e_phentsize = sizeof (ElfW (Phdr));
            elf.e_phnum = static_cast<ElfW (Half)> (headerCount);

            std::vector<ElfW (Phdr)> headers (headerCount);
            headers[0].p_type = PT_NOTE;
            headers[0].p_offset = notesOffset;
            headers[0].p_filesz = notes.size();
            headers[0].p_align = 4;

            // Segments follow one another from dataOffset with equal file and memory sizes; after
            // the first, offsets need not be page-aligned, hence p_align 1.
            auto offset = dataOffset;
            for (std::size_t i = 0; i < segments.size(); ++i)
            {
                auto& header = headers[i + 1];
                header.p_type = PT_LOAD;
                header.p_flags = segments[i].flags;
                header.p_offset = offset;
                header.p_vaddr = segments[i].start;
                header.p_filesz = header.p_memsz = segments[i].end - segments[i].start;
                header.p_align = 1;
                offset += header.p_filesz;
            }

            // One zero-filled buffer holds the ELF header, program headers, notes and the padding
            // up to dataOffset, written in a single call.
            std::vector<unsigned char> head (dataOffset, 0);
            std::memcpy (head.data(), &elf, sizeof (elf));
            std::memcpy (head.data() + sizeof (elf), headers.data(), headers.size() * sizeof (ElfW (Phdr)));
            std::memcpy (head.data() + notesOffset, notes.data(), notes.size());

            if (const auto error = writeAll (out, head.data(), head.size()); error != 0)
                return error;

            // Memory is copied in 1 MiB chunks, and cancellation is checked before each chunk.
            std::vector<unsigned char> buffer (1024 * 1024);

            for (const auto& segment : segments)
            {
                for (auto address = segment.start; address < segment.end;)
                {
                    if (cancelled())
                        return ECANCELED;

                    const auto size = static_cast<std::size_t> (std::min<std::uint64_t> (buffer.size(), segment.end - address));
                    memory.readTolerantly (address, buffer.data(), size);

                    // Each chunk is written at its full size, so file offsets stay in step with
                    // the program headers.
                    if (const auto error = writeAll (out, buffer.data(), size); error != 0)
                        return error;

                    address += size;
                }
            }

            return 0;
        }

    } // namespace

    CrashDumpWriter::CrashDumpWriter (CrashDumpRequest r) : request (std::move (r)) {}

    // Writes to `partial` and renames it to `finished` only once it is complete and synced, so the
    // finished name never points at a half-written dump. Outcome names the failing stage and its
    // errno; a default Outcome means success.
    CrashDumpWriter::Outcome CrashDumpWriter::writeFile (const std::filesystem::path& partial, const std::filesystem::path& finished)
    {
        // O_NOFOLLOW refuses a symbolic link at `partial`, O_TRUNC drops an earlier leftover,
        // O_CLOEXEC keeps it out of launched children, and 0600 lets only the owner read it.
        const int fd = ::open (partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);

        if (fd < 0)
            return { Stage::creating, errno };

        auto error = writeCore (request, fd);

        // The data is synced before the rename, so it is on disk before the finished name appears.
        if (error == 0 && ::fsync (fd) != 0)
            error = errno;

        // A close error is kept only when nothing failed earlier, so the first error is the one
        // reported.
        if (::close (fd) != 0 && error == 0)
            error = errno;

        if (error != 0)
        {
            ::unlink (partial.c_str());
            return { Stage::writing, error };
        }

        if (::rename (partial.c_str(), finished.c_str()) != 0)
        {
            error = errno;
            ::unlink (partial.c_str());
            return { Stage::finishing, error };
        }

        return {};
    }
} // namespace kalvor::studio::platform
