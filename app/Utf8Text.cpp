#include "app/Utf8Text.h"

#include "app/RegularFiles.h"

#include <climits>
#include <cstring>

namespace kalvor::studio
{
    namespace
    {
        constexpr std::string_view replacement = "\xef\xbf\xbd";

        bool isContinuation (unsigned char c) { return (c & 0xc0) == 0x80; }

        /** The length of the well-formed sequence at the start of `rest`, 0 when there is none. */
        std::size_t sequenceLength (std::string_view rest)
        {
            const auto lead = static_cast<unsigned char> (rest[0]);

            if (lead < 0x80)
                return 1;

            std::size_t length = 0;
            unsigned char secondLow = 0x80, secondHigh = 0xbf; // the range of the second byte

            if (lead >= 0xc2 && lead <= 0xdf)
                length = 2;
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
                return 0;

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
    } // namespace

    std::string validUtf8 (std::string_view bytes)
    {
        std::string text;
        text.reserve (bytes.size());

        while (! bytes.empty())
        {
            const auto length = sequenceLength (bytes);

            if (length == 0)
            {
                text += replacement;
                bytes.remove_prefix (1);
            }
            else
            {
                text += bytes.substr (0, length);
                bytes.remove_prefix (length);
            }
        }

        return text;
    }

    juce::String juceText (std::string_view utf8)
    {
        const auto text = validUtf8 (utf8);
        return juce::String::fromUTF8 (text.data(), static_cast<int> (std::min<std::size_t> (text.size(), INT_MAX)));
    }

    juce::String juceText (const char* utf8)
    {
        return utf8 == nullptr ? juce::String() : juceText (std::string_view (utf8, std::strlen (utf8)));
    }

    juce::String juceTextOf (const std::filesystem::path& path)
    {
        return juceText (utf8Of (path));
    }

    juce::File fileOf (const std::filesystem::path& path)
    {
        return path.empty() ? juce::File() : juce::File (juceTextOf (path));
    }

    std::filesystem::path pathOf (const juce::File& file)
    {
        return pathFromUtf8 (file.getFullPathName().toStdString());
    }

    juce::String textOfFileData (const void* data, std::size_t size)
    {
        // A copy with a terminating zero after the bytes: the framework's conversion looks
        // one byte further than it was given (a file holding only a byte-order mark, say).
        const std::string bytes (static_cast<const char*> (data), std::min<std::size_t> (size, INT_MAX));
        return juce::String::createStringFromData (bytes.c_str(), static_cast<int> (bytes.size()));
    }

    juce::String readTextFile (const juce::File& file)
    {
        const auto content = readRegularFile (file, largestJsonFile);
        return content.access == FileAccess::readable ? textOfFileData (content.bytes.data(), content.bytes.size()) : juce::String();
    }
} // namespace kalvor::studio
