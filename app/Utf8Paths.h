#pragma once

// The studio's one way between paths and their text. A path's text is UTF-8 wherever it
// is stored, shown, logged or compared: the narrow and wide conversions of
// std::filesystem::path (string(), wstring(), a path made from std::string or
// std::wstring) go through the system's code page or the process's locale instead, and
// the studio runs in the "C" locale, where they refuse or mangle every character outside
// ASCII. Header-only and free of the framework, so the tools outside the studio use it too.

#include <filesystem>
#include <string>
#include <string_view>

namespace kalvor::studio
{
    /** The path whose text is the UTF-8 text, every character kept. */
    inline std::filesystem::path pathFromUtf8 (std::string_view utf8)
    {
        return std::filesystem::path (std::u8string (utf8.begin(), utf8.end()));
    }

    /** The path's text as UTF-8, every character kept. */
    inline std::string utf8Of (const std::filesystem::path& path)
    {
        const auto text = path.u8string();
        return { text.begin(), text.end() };
    }

    /** As utf8Of, with '/' between the parts on every system. */
    inline std::string genericUtf8Of (const std::filesystem::path& path)
    {
        const auto text = path.generic_u8string();
        return { text.begin(), text.end() };
    }
} // namespace kalvor::studio
