#pragma once

// The studio's one way between paths and their text. A path's text is UTF-8 wherever it
// is stored, shown, logged or compared: the narrow and wide conversions of
// std::filesystem::path (string(), wstring(), a path made from std::string or
// std::wstring) go through the ANSI code page on Windows and the process's locale on
// Linux, and the studio runs in the "C" locale, where they refuse or mangle every
// character outside ASCII. Header-only and free of the framework, so the tools outside
// the studio use it too; app/Utf8Text.h adds the framework's strings and files.

#include <filesystem>
#include <string>
#include <string_view>

namespace kalvor::studio
{
    namespace utf8detail
    {
        inline bool isContinuation (unsigned char c) { return (c & 0xc0) == 0x80; }

        /** The length of the well-formed sequence at the start of `rest`, 0 when there is none. */
        inline std::size_t sequenceLength (std::string_view rest)
        {
            const auto lead = static_cast<unsigned char> (rest[0]);

            if (lead < 0x80)
                return 1;

            std::size_t length = 0;
            unsigned char secondLow = 0x80, secondHigh = 0xbf; // the range of the second byte

            if (lead >= 0xc2 && lead <= 0xdf)
            {
                length = 2;
            }
            else if (lead >= 0xe0 && lead <= 0xef)
            {
                length = 3;
                secondLow = lead == 0xe0 ? 0xa0 : 0x80; // no overlong forms
                secondHigh = lead == 0xed ? 0x9f : 0xbf; // no surrogates
            }
            else if (lead >= 0xf0 && lead <= 0xf4)
            {
                length = 4;
                secondLow = lead == 0xf0 ? 0x90 : 0x80; // no overlong forms
                secondHigh = lead == 0xf4 ? 0x8f : 0xbf; // nothing above U+10FFFF
            }
            else
            {
                return 0;
            }

            if (rest.size() < length)
                return 0;

            const auto second = static_cast<unsigned char> (rest[1]);
            if (second < secondLow || second > secondHigh)
                return 0;

            for (std::size_t i = 2; i < length; ++i)
                if (! isContinuation (static_cast<unsigned char> (rest[i])))
                    return 0;

            return length;
        }
    } // namespace utf8detail

    /** The text with every byte that is not part of a well-formed UTF-8 sequence (a stray
        continuation byte, a lead byte without its continuation, an overlong form, a
        surrogate, a code point above U+10FFFF) replaced by U+FFFD. Well-formed text comes
        back unchanged. */
    inline std::string validUtf8 (std::string_view bytes)
    {
        constexpr std::string_view replacement = "\xef\xbf\xbd";
        std::string text;
        text.reserve (bytes.size());

        while (! bytes.empty())
        {
            const auto length = utf8detail::sequenceLength (bytes);
            text += length == 0 ? replacement : bytes.substr (0, length);
            bytes.remove_prefix (length == 0 ? 1 : length);
        }

        return text;
    }

    /** The path whose text is the UTF-8 text, every character kept. On Windows damaged
        sequences become U+FFFD (the conversion to the system's UTF-16 would refuse them);
        on Linux, where names are bytes, they stay as they are and still name their file. */
    inline std::filesystem::path pathFromUtf8 (std::string_view utf8)
    {
#if defined(_WIN32)
        const auto text = validUtf8 (utf8);
#else
        const auto& text = utf8;
#endif
        return std::filesystem::path (std::u8string (text.begin(), text.end()));
    }

    /** The path's text as UTF-8, every character kept, in the system's own form
        (backslashes on Windows). */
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
