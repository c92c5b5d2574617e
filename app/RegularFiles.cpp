#include "app/RegularFiles.h"

#include "app/Utf8Text.h"

#include <algorithm>
#include <fstream>
#include <utility>

namespace kalvor::studio
{
    namespace
    {
        /** The verdict and, for a regular file, its size. */
        std::pair<FileAccess, std::uintmax_t> inspect (const std::filesystem::path& path, std::uintmax_t sizeLimit) noexcept
        {
            if (path.empty())
                return { FileAccess::notARegularFile, 0 };

            // The status, not an open: opening a FIFO waits for its writer.
            std::error_code error;
            const auto status = std::filesystem::status (path, error);
            if (error || ! std::filesystem::is_regular_file (status))
                return { FileAccess::notARegularFile, 0 };

            const auto size = std::filesystem::file_size (path, error);
            if (error)
                return { FileAccess::notARegularFile, 0 };

            return { size > sizeLimit ? FileAccess::tooLarge : FileAccess::readable, size };
        }
    } // namespace

    FileAccess checkRegularFile (const std::filesystem::path& path, std::uintmax_t sizeLimit) noexcept
    {
        return inspect (path, sizeLimit).first;
    }

    FileAccess checkRegularFile (const juce::File& file, std::uintmax_t sizeLimit) noexcept
    {
        try
        {
            return checkRegularFile (pathOf (file), sizeLimit);
        }
        catch (...)
        {
            return FileAccess::notARegularFile;
        }
    }

    bool isRegularFile (const std::filesystem::path& path) noexcept
    {
        return checkRegularFile (path) == FileAccess::readable;
    }

    FileContent readRegularFile (const std::filesystem::path& path, std::uintmax_t sizeLimit)
    {
        FileContent content;
        const auto [access, size] = inspect (path, sizeLimit);
        content.access = access;

        if (content.access != FileAccess::readable)
            return content;

        content.bytes.reserve (static_cast<std::size_t> (size));

        std::ifstream in (path, std::ios::binary);
        if (! in.is_open())
        {
            content.access = FileAccess::unreadable;
            return content;
        }

        // Read in pieces up to one byte past the limit: the size looked at a moment ago
        // is no promise, and a file that grew meanwhile must not be taken whole.
        constexpr std::size_t pieceSize = 65536;
        const auto mostToRead = sizeLimit == std::numeric_limits<std::uintmax_t>::max() ? sizeLimit : sizeLimit + 1;
        std::uintmax_t readSoFar = 0;

        while (readSoFar < mostToRead)
        {
            const auto piece = static_cast<std::size_t> (std::min<std::uintmax_t> (pieceSize, mostToRead - readSoFar));
            const auto oldSize = content.bytes.size();
            content.bytes.resize (oldSize + piece);
            in.read (content.bytes.data() + oldSize, static_cast<std::streamsize> (piece));
            const auto got = static_cast<std::size_t> (std::max<std::streamsize> (in.gcount(), 0));
            content.bytes.resize (oldSize + got);
            readSoFar += got;

            if (got < piece)
                break;
        }

        if (in.bad())
            content.access = FileAccess::unreadable;
        else if (readSoFar > sizeLimit)
            content.access = FileAccess::tooLarge;

        if (content.access != FileAccess::readable)
            content.bytes.clear();

        return content;
    }

    FileContent readRegularFile (const juce::File& file, std::uintmax_t sizeLimit)
    {
        return readRegularFile (pathOf (file), sizeLimit);
    }
} // namespace kalvor::studio
