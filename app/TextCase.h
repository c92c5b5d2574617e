#pragma once

// Letter case of user texts (names of kits, sounds, pads, files), the same for every
// language and whatever the process's locale. The framework's own case functions go
// through the C library's wide-character mappings, which the "C" locale the studio runs in
// limits to ASCII: "batería" would show as "BATERíA", and "Räde" and "RÄDE" would not
// match. These use Unicode's simple case mappings (one character to one character, as
// file systems compare names) through the platform layer's tables (app/platform/TextCase.h).

#include <juce_core/juce_core.h>
#include <string_view>

namespace textcase
{
    /** Every character upper-cased. */
    juce::String upperCase (const juce::String& text);

    /** Every character lower-cased. */
    juce::String lowerCase (const juce::String& text);

    /** True when the texts differ at most in letter case (Unicode simple case folding). */
    bool equalIgnoringCase (const juce::String& a, const juce::String& b);

    /** As equalIgnoringCase, for UTF-8 texts. */
    bool equalIgnoringCaseUtf8 (std::string_view a, std::string_view b);

    /** An order that ignores letter case: the upper-cased characters compared one by one,
        a text before every longer text it starts. Negative, zero or positive, as
        juce::String::compare. */
    int compareIgnoringCase (const juce::String& a, const juce::String& b);
} // namespace textcase
