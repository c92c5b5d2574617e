#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

/** How long a path the studio may write. Windows refuses a path of 260 UTF-16 units or more
    (MAX_PATH, its closing NUL included) unless long paths are switched on for the whole
    system (the LongPathsEnabled policy), which the studio cannot switch on nor count on.
    So every save measures the paths it is about to write before it writes any, on every
    system, and refuses in its own words what would fail on such a Windows: what the studio
    writes then opens on any Windows. */
namespace kalvor::studio::windowspaths
{
    /** The first length, in UTF-16 units, that Windows refuses. */
    inline constexpr std::size_t limit = 260;

    /** What a file's path grows by while it is written under a temporary name beside it
        (TargetTemporaryFile: "_temp" and up to eight hexadecimal digits before the
        extension), and with the leading "." of a hidden one. */
    inline constexpr std::size_t temporaryFileReserve = 13;
    inline constexpr std::size_t hiddenTemporaryFileReserve = 14;

    /** Windows creates a folder only where a file name of twelve units (an 8.3 name) still
        fits inside it below the limit. */
    inline constexpr std::size_t folderReserve = 12;

    /** The path's full text in UTF-16 units, as Windows counts it (a character above U+FFFF
        counts two). */
    std::size_t unitsOf (const std::filesystem::path& path);

    /** Throws std::runtime_error with `tooLongSentence` followed by the path when the path,
        plus the reserve, reaches the limit. */
    void requireWithinLimit (const std::filesystem::path& path, std::size_t reserve, const std::string& tooLongSentence);
} // namespace kalvor::studio::windowspaths
