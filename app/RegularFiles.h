#pragma once

// Reading a file whose path comes from outside the reader's control: a path held in a kit
// or a sound project, a remembered or a chosen file. Such a path can lead to a FIFO (opening
// it waits for a writer that may never come), to a device ("/dev/zero" never ends), to a
// folder, or to a file far larger than any the reader means to take. Every such reader asks
// here what the path leads to before it opens it, and reads at most what it can hold.

#include <cstdint>
#include <filesystem>
#include <juce_core/juce_core.h>
#include <limits>
#include <string>

namespace kalvor::studio
{
    /** The largest JSON document the studio reads: settings, sound projects, kits, drafts,
        presets and the other files of its own formats. A sound project holds a few
        kilobytes, a kit of hundreds of instruments well under a megabyte; a text larger
        than this is no document of the studio, and reading it would only fill the memory. */
    inline constexpr std::uintmax_t largestJsonFile = 64 * 1024 * 1024;

    /** What a path leads to, as a reader that is about to open it sees it. */
    enum class FileAccess
    {
        /** A regular file (symbolic links followed) within the reader's size limit. */
        readable,
        /** Nothing, a folder, a FIFO, a device, a socket, or a path that cannot be inspected. */
        notARegularFile,
        /** A regular file larger than the reader's size limit. */
        tooLarge,
        /** A regular file that could not be opened or read to its end. */
        unreadable
    };

    /** Looks at what the path leads to (following symbolic links) without opening it, so
        it never blocks. Never throws. */
    FileAccess checkRegularFile (const std::filesystem::path& path,
                                 std::uintmax_t sizeLimit = std::numeric_limits<std::uintmax_t>::max()) noexcept;

    /** The same for a juce::File (its full path taken as UTF-8). */
    FileAccess checkRegularFile (const juce::File& file,
                                 std::uintmax_t sizeLimit = std::numeric_limits<std::uintmax_t>::max()) noexcept;

    /** True when the path leads (through symbolic links) to a regular file of any size. */
    bool isRegularFile (const std::filesystem::path& path) noexcept;

    /** A file read whole, or why it was not. */
    struct FileContent
    {
        FileAccess access = FileAccess::notARegularFile;
        /** The file's bytes when `access` is FileAccess::readable, else empty. */
        std::string bytes;
    };

    /** Reads a whole file that checkRegularFile accepts. A file that grows past the limit
        while it is read counts as too large: no more than `sizeLimit` + 1 bytes are read.
        Never throws for what the file is; std::bad_alloc passes through. */
    FileContent readRegularFile (const std::filesystem::path& path, std::uintmax_t sizeLimit);

    /** The same for a juce::File (its full path taken as UTF-8). */
    FileContent readRegularFile (const juce::File& file, std::uintmax_t sizeLimit);
} // namespace kalvor::studio
