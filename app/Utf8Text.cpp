#include "app/Utf8Text.h"

#include "app/RegularFiles.h"

#include <climits>
#include <cstring>

namespace kalvor::studio
{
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
