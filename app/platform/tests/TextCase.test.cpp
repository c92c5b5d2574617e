#include "app/platform/TextCase.h"

#include <clocale>
#include <gtest/gtest.h>

using kalvor::studio::platform::lowerCase;
using kalvor::studio::platform::upperCase;

// Case folding must not follow the process's locale: a kit that exports on one machine
// exports the same on another.
TEST (TextCase, FoldsUnicodeLettersWhateverTheLocale)
{
    // The test programs run in the "C" locale, as the studio does.
    ASSERT_STREQ (std::setlocale (LC_ALL, nullptr), "C");

    EXPECT_EQ (lowerCase (U'A'), U'a');
    EXPECT_EQ (lowerCase (U'\u00c9'), U'\u00e9'); // É
    EXPECT_EQ (lowerCase (U'\u0394'), U'\u03b4'); // Δ
    EXPECT_EQ (lowerCase (U'\u0416'), U'\u0436'); // Ж
    EXPECT_EQ (lowerCase (U'\U00010400'), U'\U00010428'); // Deseret, beyond the basic plane
    EXPECT_EQ (lowerCase (U'7'), U'7');
    EXPECT_EQ (lowerCase (U'\u9f13'), U'\u9f13');

    EXPECT_EQ (upperCase (U'a'), U'A');
    EXPECT_EQ (upperCase (U'\u00e4'), U'\u00c4'); // ä
    EXPECT_EQ (upperCase (U'\u0436'), U'\u0416'); // ж
    EXPECT_EQ (upperCase (U'\U00010428'), U'\U00010400');
    EXPECT_EQ (upperCase (U'\u30c9'), U'\u30c9'); // ド: no case
}
