#pragma once

// Reading a file whose path comes from outside the reader's control: a path held in a kit
// or a sound project, a remembered or a chosen file. Such a path can lead to a FIFO (opening
// it waits for a writer that may never come), to a device ("/dev/zero" never ends), to a
// folder, or to a file far larger than any the reader means to take; and what it leads to
// can change between a look at it and an open. Every such reader opens the path once here,
// without waiting, judges what it opened on the open handle, and takes its bytes from that
// same handle, at most what it can hold.

#include "app/RegularFileStream.h"
#include "app/platform/ReadOnlyFile.h"

#include <cstdint>
#include <filesystem>
#include <juce_core/juce_core.h>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

namespace kalvor::studio
{
    /** The largest JSON document the studio reads: settings, sound projects, kits, drafts,
        presets and the other files of its own formats. A sound project holds a few
        kilobytes, a kit of hundreds of instruments well under a megabyte; a text larger
        than this is no document of the studio, and reading it would only fill the memory. */
    inline constexpr std::uintmax_t largestJsonFile = 64 * 1024 * 1024;

    /** No limit on a file's size. */
    inline constexpr std::uintmax_t anySize = std::numeric_limits<std::uintmax_t>::max();

    using platform::FinalLink;

    /** What a path leads to, as a reader that opens it sees it. */
    enum class FileAccess
    {
        /** A regular file within the reader's size limit. */
        readable,
        /** Nothing, a folder, a FIFO, a device, a socket, a link that was to be refused, or
            a path that cannot be inspected. */
        notARegularFile,
        /** A regular file larger than the reader's size limit. */
        tooLarge,
        /** A regular file that could not be opened or read to its end. */
        unreadable
    };

    /** True when the path leads to a regular file of any size; with FinalLink::refuse, a
        path whose last component is a symbolic link (or another reparse point) gives false.
        A question about the path only: nothing is opened, and a reader must not take the
        answer for what it opens later (openRegularFile judges the open file itself). Never
        throws; an error gives false. */
    bool isRegularFile (const std::filesystem::path& path, FinalLink finalLink = FinalLink::follow) noexcept;

    /** The same for a juce::File (its full path taken as UTF-8). */
    bool isRegularFile (const juce::File& file, FinalLink finalLink = FinalLink::follow) noexcept;

    /** A file opened for reading, or why it was not. */
    struct OpenedFile
    {
        FileAccess access = FileAccess::notARegularFile;
        /** The system's error when the open failed (nothing there, no permission). */
        std::error_code error;
        /** The open file when `access` is FileAccess::readable, else null. */
        std::unique_ptr<RegularFileStream> stream;
    };

    /** Opens the path when it leads to a regular file of at most `sizeLimit` bytes, judged
        on the open handle. Never waits, never throws for what the path leads to. */
    OpenedFile openRegularFile (const std::filesystem::path& path, std::uintmax_t sizeLimit, FinalLink finalLink = FinalLink::follow);

    /** The same for a juce::File (its full path taken as UTF-8). */
    OpenedFile openRegularFile (const juce::File& file, std::uintmax_t sizeLimit, FinalLink finalLink = FinalLink::follow);

    /** A file read whole, or why it was not. */
    struct FileContent
    {
        FileAccess access = FileAccess::notARegularFile;
        /** The file's bytes when `access` is FileAccess::readable, else empty. */
        std::string bytes;
    };

    /** Reads a whole file that openRegularFile opens. A file that grows past the limit
        while it is read counts as too large: no more than `sizeLimit` + 1 bytes are read.
        Never throws for what the file is; std::bad_alloc passes through. */
    FileContent readRegularFile (const std::filesystem::path& path, std::uintmax_t sizeLimit, FinalLink finalLink = FinalLink::follow);

    /** The same for a juce::File (its full path taken as UTF-8). */
    FileContent readRegularFile (const juce::File& file, std::uintmax_t sizeLimit, FinalLink finalLink = FinalLink::follow);

    /** The rest of an opened file, from its position on, read the same way: at most
        `sizeLimit` bytes, else FileAccess::tooLarge. */
    FileContent readRest (RegularFileStream& file, std::uintmax_t sizeLimit);
} // namespace kalvor::studio
