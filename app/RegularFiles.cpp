/*
 * Opens a path once through platform::ReadOnlyFile and turns the file's refusal into a FileAccess.
 * A readable file is wrapped in a RegularFileStream, and readRegularFile then drains that same
 * stream with readRest under a size limit. The juce::File overloads convert with pathOf and
 * forward to the path versions. isRegularFile only queries the path's status and opens nothing.
 */
#include "app/RegularFiles.h"

#include "app/Utf8Text.h"
#include "app/platform/PlatformFiles.h"

#include <algorithm>

namespace kalvor::studio
{
    namespace
    {
        // Refusal::notARegularFile, and any value outside the listed cases, falls out of the
        // switch to the final return.
        FileAccess accessOf (platform::ReadOnlyFile::Refusal refusal) noexcept
        {
            switch (refusal)
            {
                case platform::ReadOnlyFile::Refusal::none:
                    return FileAccess::readable;
                case platform::ReadOnlyFile::Refusal::tooLarge:
                    return FileAccess::tooLarge;
                case platform::ReadOnlyFile::Refusal::cannotOpen:
                    return FileAccess::unreadable;
                case platform::ReadOnlyFile::Refusal::notARegularFile:
                    break;
            }

            return FileAccess::notARegularFile;
        }

        // isRegularFile is noexcept, so a throw from pathOf becomes an empty path, which gives
        // false.
        std::filesystem::path pathOrNothing (const juce::File& file) noexcept
        {
            try
            {
                return pathOf (file);
            }
            catch (...)
            {
                return {};
            }
        }
    } // namespace

    bool isRegularFile (const std::filesystem::path& path, FinalLink finalLink) noexcept
    {
        // The link check comes before status, because std::filesystem::status follows links and
        // would judge the target.
        if (path.empty() || (finalLink == FinalLink::refuse && platform::isSymbolicLink (path)))
            return false;

        std::error_code error;
        // The error_code overload is used so that a path that cannot be inspected gives false
        // instead of throwing.
        const auto status = std::filesystem::status (path, error);
        return ! error && std::filesystem::is_regular_file (status);
    }

    bool isRegularFile (const juce::File& file, FinalLink finalLink) noexcept
    {
        return isRegularFile (pathOrNothing (file), finalLink);
    }

    OpenedFile openRegularFile (const std::filesystem::path& path, std::uintmax_t sizeLimit, FinalLink finalLink)
    {
        auto file = platform::ReadOnlyFile::open (path, finalLink, sizeLimit);

        OpenedFile opened;
        opened.access = accessOf (file.refusal());
        opened.error = file.error();

        if (opened.access == FileAccess::readable)
            opened.stream = std::make_unique<RegularFileStream> (std::move (file));

        return opened;
    }

    OpenedFile openRegularFile (const juce::File& file, std::uintmax_t sizeLimit, FinalLink finalLink)
    {
        return openRegularFile (pathOf (file), sizeLimit, finalLink);
    }

    FileContent readRest (RegularFileStream& file, std::uintmax_t sizeLimit)
    {
        FileContent content;
        content.access = FileAccess::readable;

        const auto size = file.getTotalLength();
        const auto start = file.getPosition();
        // Only what lies after the current position is reserved, and never more than the limit, so
        // a large reported size cannot force a large allocation.
        if (size > start)
            content.bytes.reserve (static_cast<std::size_t> (std::min<std::uintmax_t> (static_cast<std::uintmax_t> (size - start), sizeLimit)));

        // Read in pieces up to one byte past the limit: the size seen at the open is no
        // promise, and a file that grew meanwhile must not be taken whole.
        constexpr std::size_t pieceSize = 65536;
        // With anySize, adding one would wrap to 0 and read nothing. Example: a limit of 10 reads
        // at most 11 bytes, and getting all 11 marks the file as too large.
        const auto mostToRead = sizeLimit == anySize ? sizeLimit : sizeLimit + 1;
        std::uintmax_t readSoFar = 0;

        while (readSoFar < mostToRead)
        {
            const auto piece = static_cast<int> (std::min<std::uintmax_t> (pieceSize, mostToRead - readSoFar));
            const auto oldSize = content.bytes.size();
            content.bytes.resize (oldSize + static_cast<std::size_t> (piece));
            const auto got = file.read (content.bytes.data() + oldSize, piece);
            // The string is cut back to what was actually read; a 0 from read (end or failure)
            // ends the loop.
            content.bytes.resize (oldSize + static_cast<std::size_t> (got));
            readSoFar += static_cast<std::uintmax_t> (got);

            if (got == 0)
                break;
        }

        // A read failure outranks size. In either case the partial bytes are dropped, so bytes is
        // empty unless access is readable.
        if (file.failed())
            content.access = FileAccess::unreadable;
        else if (readSoFar > sizeLimit)
            content.access = FileAccess::tooLarge;

        if (content.access != FileAccess::readable)
            content.bytes.clear();

        return content;
    }

    FileContent readRegularFile (const std::filesystem::path& path, std::uintmax_t sizeLimit, FinalLink finalLink)
    {
        auto opened = openRegularFile (path, sizeLimit, finalLink);

        if (opened.access != FileAccess::readable)
            return { opened.access, {} };

        return readRest (*opened.stream, sizeLimit);
    }

    FileContent readRegularFile (const juce::File& file, std::uintmax_t sizeLimit, FinalLink finalLink)
    {
        return readRegularFile (pathOf (file), sizeLimit, finalLink);
    }
} // namespace kalvor::studio
