#pragma once

#include "app/platform/SystemHandle.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <system_error>

namespace kalvor::studio::platform
{
    /** Whether opening a path goes on through a symbolic link (or another reparse point)
        that its last component names, or refuses it. */
    enum class FinalLink
    {
        follow,
        refuse
    };

    /** Which file an open handle reads, whatever name it has now: two handles with equal
        identities read the same file. */
    struct FileIdentity
    {
        std::uint64_t volume = 0;
        std::uint64_t index = 0;

        bool operator== (const FileIdentity&) const = default;
    };

    /** A regular file opened for reading, judged on the open handle itself rather than on
        its name: what a path leads to can change between a look at it and an open, and a
        reader that opens a name it has checked may then wait for ever (a FIFO) or read
        another file (a link put in its place). The open never waits, whatever the path
        leads to; only a regular file within the size limit stays open, and every byte read
        afterwards comes from that file.

        On Linux it is open() with O_NONBLOCK (and O_NOFOLLOW when refusing a final link)
        followed by fstat() of the descriptor. On Windows it is CreateFileW, sharing reading,
        writing and deleting with everyone else, followed by GetFileType and
        GetFileInformationByHandle.

        Moving is allowed; the destructor closes the handle. Reads may come from any one
        thread at a time.
    */
    class ReadOnlyFile
    {
    public:
        /** Why a path was not opened. */
        enum class Refusal
        {
            /** Opened: a regular file within the limit. */
            none,
            /** Nothing there, a folder, a FIFO, a device, a socket, or a link that was to
                be refused. */
            notARegularFile,
            /** A regular file larger than the limit. */
            tooLarge,
            /** A regular file, or something the system would not say, that could not be
                opened (no permission, say). */
            cannotOpen
        };

        ReadOnlyFile() = default;
        ~ReadOnlyFile();

        ReadOnlyFile (ReadOnlyFile&& other) noexcept;
        ReadOnlyFile& operator= (ReadOnlyFile&& other) noexcept;
        ReadOnlyFile (const ReadOnlyFile&) = delete;
        ReadOnlyFile& operator= (const ReadOnlyFile&) = delete;

        /** Opens the path for reading when it leads to a regular file of at most
            `sizeLimit` bytes; otherwise the result holds no handle, only the refusal and
            the system's error, when there was one. Never throws, never waits. */
        static ReadOnlyFile open (const std::filesystem::path& path,
                                  FinalLink finalLink,
                                  std::uint64_t sizeLimit = std::numeric_limits<std::uint64_t>::max()) noexcept;

        bool isOpen() const noexcept { return systemHandle != noSystemHandle; }
        Refusal refusal() const noexcept { return why; }

        /** The system's error when the open failed (a missing file, no permission); empty
            when it opened or was refused for what it is. */
        std::error_code error() const noexcept { return systemError; }

        /** The file's size when it was opened. */
        std::uint64_t size() const noexcept { return length; }

        FileIdentity identity() const noexcept { return fileIdentity; }

        /** Reads up to `count` bytes starting `offset` bytes into the file: the number read,
            0 at the end of the file, -1 when the system reports an error. */
        std::int64_t readAt (std::uint64_t offset, void* destination, std::size_t count) noexcept;

        void close() noexcept;

    private:
        SystemHandle systemHandle = noSystemHandle;
        Refusal why = Refusal::cannotOpen;
        std::error_code systemError;
        std::uint64_t length = 0;
        FileIdentity fileIdentity;
    };

    /** For tests only: a function that every ReadOnlyFile::open calls with its path just
        before the system opens it, so that a test can change what the path leads to at the
        moment a reader that looked at it earlier opens it. An empty function removes it.
        Set it only while no other thread opens files. */
    void setBeforeOpenHookForTesting (std::function<void (const std::filesystem::path&)> hook);

    namespace detail
    {
        /** Calls the tests' hook, when one is set. */
        void runBeforeOpenHook (const std::filesystem::path& path);
    } // namespace detail
} // namespace kalvor::studio::platform
