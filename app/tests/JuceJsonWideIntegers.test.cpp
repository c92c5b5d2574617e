/*
 * Checks that findWideIntegerEnds finds integers too wide for 64 bits, and that
 * parseJsonReadingWideIntegersAsReals turns only those into doubles.
 */
#include "app/JuceJsonParsing.h"

#include <gtest/gtest.h>

using kalvor::studio::findWideIntegerEnds;
using kalvor::studio::parseJsonReadingWideIntegersAsReals;

TEST (JuceJsonWideIntegers, FindsTheEndOfEveryIntegerTooWideForSixtyFourBits)
{
    EXPECT_EQ (findWideIntegerEnds ("[1, 9223372036854775807, \"99999999999999999999\", 1e400]"), std::vector<std::size_t> {});
    // Offsets are one past the last digit. The first number fills indices 1 to 20, giving 21. The
    // last fills 50 to 69, giving 70. The number with a fraction in between is not counted.
    EXPECT_EQ (findWideIntegerEnds ("[18446744073709551676, - 99999999999999999999.5, -99999999999999999999]"),
               (std::vector<std::size_t> { 21, 70 }));
}

// A wide integer becomes a double even with a blank after its minus sign. In-range integers,
// strings of digits and small values keep their types. A text deeper than the limit of 8 fails and
// leaves parsed void.
TEST (JuceJsonWideIntegers, WideIntegersBecomeRealsAndNothingElseChanges)
{
    juce::var parsed;
    ASSERT_TRUE (parseJsonReadingWideIntegersAsReals ("{\"a\": 18446744073709551676, \"b\": [- 18446744073709551617], \"c\": -2147483648, \"d\": \"18446744073709551676\", \"e\": 60}", parsed, 8).wasOk());

    EXPECT_TRUE (parsed["a"].isDouble());
    EXPECT_EQ (static_cast<double> (parsed["a"]), 18446744073709551676.0);
    EXPECT_EQ (static_cast<double> (parsed["b"][0]), -18446744073709551617.0);
    EXPECT_TRUE (parsed["c"].isInt64());
    EXPECT_EQ (static_cast<juce::int64> (parsed["c"]), -2147483648LL);
    EXPECT_EQ (parsed["d"], juce::var ("18446744073709551676"));
    EXPECT_TRUE (parsed["e"].isInt());

    const auto deep = parseJsonReadingWideIntegersAsReals (juce::String::repeatedString ("[", 9) + juce::String::repeatedString ("]", 9), parsed, 8);
    EXPECT_EQ (deep.getErrorMessage(), "The JSON text is nested deeper than 8 levels");
    EXPECT_TRUE (parsed.isVoid());
}

// parseJsonFromOutside refuses a wide integer outright instead of reading it as a real.
TEST (JuceJsonWideIntegers, OutsideTextWithAWideIntegerIsRefusedInAPlainSentence)
{
    juce::var parsed;
    const auto wide = kalvor::studio::parseJsonFromOutside ("{\"version\": 18446744073709551676}", parsed);

    EXPECT_EQ (wide.getErrorMessage(), "The JSON text holds an integer that does not fit 64 bits");
    EXPECT_TRUE (parsed.isVoid());
}
