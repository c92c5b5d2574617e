/*
 * Checks that textcase maps case for letters beyond ASCII, leaves text in a script without case
 * unchanged, compares equal ignoring case for juce::String and raw UTF-8 input, and orders texts
 * with compareIgnoringCase.
 */
#include "app/TextCase.h"

#include <gtest/gtest.h>

namespace
{
    // Reads the bytes as UTF-8, so each escaped multi-byte sequence becomes one character of the
    // juce::String.
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }
} // namespace

// The process runs in the "C" locale, as the studio does: the framework's own case
// functions leave every letter outside ASCII alone there.
TEST (TextCase, MapsLettersOfEveryScriptWhateverTheLocale)
{
    // The literals are split after escapes because a hex escape keeps taking hex digits: a
    // following a, d or e would join the escape instead of staying a letter.
    EXPECT_EQ (textcase::upperCase (utf8 ("bater\xc3\xad"
                                          "a r\xc3\xa4"
                                          "de \xd0\xb1\xd0\xb0\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd0\xbd")),
               utf8 ("BATER\xc3\x8d"
                     "A R\xc3\x84"
                     "DE \xd0\x91\xd0\x90\xd0\xa0\xd0\x90\xd0\x91\xd0\x90\xd0\x9d"));
    EXPECT_EQ (textcase::lowerCase (utf8 ("R\xc3\x84"
                                          "DE Kick")),
               utf8 ("r\xc3\xa4"
                     "de kick"));
    EXPECT_EQ (textcase::upperCase (utf8 ("\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0")), utf8 ("\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0")); // no case: unchanged

    EXPECT_TRUE (textcase::equalIgnoringCase (utf8 ("R\xc3\xa4"
                                                    "de"),
                                              utf8 ("R\xc3\x84"
                                                    "DE")));
    EXPECT_TRUE (textcase::equalIgnoringCaseUtf8 ("\xc3\x84rger", "\xc3\xa4rger"));
    EXPECT_FALSE (textcase::equalIgnoringCase (utf8 ("R\xc3\xa4"
                                                     "de"),
                                               utf8 ("Rade")));
    EXPECT_FALSE (textcase::equalIgnoringCase ("Snare", "Snare Top"));

    EXPECT_EQ (textcase::compareIgnoringCase ("snare", "SNARE"), 0);
    EXPECT_LT (textcase::compareIgnoringCase ("Kick", "snare"), 0);
    // A text orders before a longer text it begins, ignoring case.
    EXPECT_LT (textcase::compareIgnoringCase ("Snare", "snare top"), 0);
    // Expects this letter outside ASCII to order after Z.
    EXPECT_GT (textcase::compareIgnoringCase (utf8 ("\xc3\xa4"), "Z"), 0);
}
