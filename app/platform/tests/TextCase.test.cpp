#include "app/platform/TextCase.h"

#include <clocale>
#include <gtest/gtest.h>

using kalvor::studio::platform::lowerCase;

// Case folding must not follow the process's locale: a kit that exports on one machine
// exports the same on another.
TEST (TextCase, FoldsUnicodeLettersWhateverTheLocale)
{
    std::setlocale (LC_ALL, "C");

    EXPECT_EQ (lowerCase (U'A'), U'a');
    EXPECT_EQ (lowerCase (U'\u00c9'), U'\u00e9'); // É
    EXPECT_EQ (lowerCase (U'\u0394'), U'\u03b4'); // Δ
    EXPECT_EQ (lowerCase (U'\u0416'), U'\u0436'); // Ж
    EXPECT_EQ (lowerCase (U'\U00010400'), U'\U00010428'); // Deseret, beyond the basic plane
    EXPECT_EQ (lowerCase (U'7'), U'7');
    EXPECT_EQ (lowerCase (U'\u9f13'), U'\u9f13');
}
