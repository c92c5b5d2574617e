/*
 * Maps text through the platform layer's simple case tables one code point at a time, never by
 * locale: upper and lower wrap those tables for juce_wchar, mapped rebuilds a whole string with
 * either, and the comparisons walk two texts side by side. Equality folds both characters to lower
 * case, while ordering subtracts upper-cased code points, so the two can disagree only where those
 * mappings do.
 */
#include "app/TextCase.h"

#include "app/Utf8Text.h"
#include "app/platform/TextCase.h"

namespace textcase
{
    namespace
    {
        juce::juce_wchar upper (juce::juce_wchar c)
        {
            return static_cast<juce::juce_wchar> (kalvor::studio::platform::upperCase (static_cast<char32_t> (c)));
        }

        juce::juce_wchar lower (juce::juce_wchar c)
        {
            return static_cast<juce::juce_wchar> (kalvor::studio::platform::lowerCase (static_cast<char32_t> (c)));
        }

        template <typename Mapping>
        juce::String mapped (const juce::String& text, Mapping&& mapping)
        {
            juce::String result;
            // The source's byte count is only a first size: a mapped character may take more UTF-8
            // bytes, and the string then grows.
            result.preallocateBytes (text.getNumBytesAsUTF8());

            for (auto c = text.getCharPointer(); ! c.isEmpty();)
                result += juce::String::charToString (mapping (c.getAndAdvance()));

            return result;
        }
    } // namespace

    juce::String upperCase (const juce::String& text)
    {
        return mapped (text, upper);
    }

    juce::String lowerCase (const juce::String& text)
    {
        return mapped (text, lower);
    }

    bool equalIgnoringCase (const juce::String& a, const juce::String& b)
    {
        for (auto x = a.getCharPointer(), y = b.getCharPointer();;)
        {
            // Both pointers advance together, and the loop ends only at a terminating zero reached
            // once the characters have matched, so equal texts end at the same point.
            const auto charA = x.getAndAdvance();
            const auto charB = y.getAndAdvance();

            // Identical characters skip the case lookups.
            if (charA != charB && lower (charA) != lower (charB))
                return false;

            if (charA == 0)
                return true;
        }
    }

    bool equalIgnoringCaseUtf8 (std::string_view a, std::string_view b)
    {
        // Identical bytes are equal without conversion; otherwise juceText turns damaged sequences
        // into U+FFFD, so texts that differ only in those bytes compare equal.
        return a == b || equalIgnoringCase (kalvor::studio::juceText (a), kalvor::studio::juceText (b));
    }

    int compareIgnoringCase (const juce::String& a, const juce::String& b)
    {
        for (auto x = a.getCharPointer(), y = b.getCharPointer();;)
        {
            const auto charA = x.getAndAdvance();
            const auto charB = y.getAndAdvance();
            // "ab" against "a": the second step gives 'B' (66) minus the terminating zero,
            // positive, so the shorter text sorts first and the result is 1.
            const auto difference = static_cast<int> (upper (charA)) - static_cast<int> (upper (charB));

            if (difference != 0)
                return difference < 0 ? -1 : 1;

            if (charA == 0)
                return 0;
        }
    }
} // namespace textcase
