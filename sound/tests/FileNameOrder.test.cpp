/*
 * Tests natural file-name ordering. `splitDigitRuns` breaks a name into alternating digit and
 * non-digit runs. `naturalCompare` orders two file URLs by the numbers in their names.
 * `fileNameDifference` splits each of two neighbouring names into a shared prefix and the number
 * where they differ.
 */
#include "sound/FileNameOrder.h"

#include <gtest/gtest.h>

namespace
{
    juce::URL fileUrl (const char* path)
    {
        return juce::URL (juce::File (path));
    }
} // namespace

TEST (FileNameOrder, SplitsIntoRunsOfDigitsAndOtherText)
{
    EXPECT_EQ (splitDigitRuns ("Kick_01.wav"), (std::vector<std::string> { "Kick_", "01", ".wav" }));
    EXPECT_EQ (splitDigitRuns ("12ab3"), (std::vector<std::string> { "12", "ab", "3" }));
    // An empty name yields no runs at all, not one empty run.
    EXPECT_TRUE (splitDigitRuns ("").empty());
}

TEST (FileNameOrder, NaturalComparisonTable)
{
    struct Case
    {
        const char* first;
        const char* second;
        int expected;
    };

    // Only digit runs are compared, by value and then by length, so "02" sorts after "2". Text
    // runs never decide, and a name with fewer runs comes first when the rest ties.
    const Case cases[] = {
        { "/rec/hit2.wav", "/rec/hit10.wav", -1 },
        { "/rec/hit10.wav", "/rec/hit9.wav", 1 },
        { "/rec/a2.wav", "/rec/b02.wav", -1 }, // equal values: the shorter number first
        { "/rec/take01.wav", "/rec/take001.wav", -1 },
        { "/rec/kick1.wav", "/rec/snare1.wav", 0 }, // text never decides
        { "/rec/1/hit.wav", "/rec/1/hit.wav", 0 },
        { "/rec/hit1.wav", "/rec/hit1b2.wav", -1 }, // fewer tokens first
    };

    for (const auto& c : cases)
        EXPECT_EQ (naturalCompare (fileUrl (c.first), fileUrl (c.second)), c.expected) << c.first << " vs " << c.second;
}

TEST (FileNameOrder, NumbersBeyondSixtyFourBitsAreRefused)
{
    // Twenty nines exceed the largest 64-bit unsigned value (about 1.8·10^19), so parsing throws
    // `std::out_of_range` instead of wrapping.
    EXPECT_THROW (naturalCompare (fileUrl ("/rec/hit99999999999999999999.wav"), fileUrl ("/rec/hit1.wav")), std::out_of_range);
}

TEST (FileNameOrder, NamePartsOfNeighbours)
{
    struct Case
    {
        const char* first;
        const char* second;
        FileNameParts expectedFirst;
        FileNameParts expectedSecond;
    };

    // The prefix is the text before the first number that differs, and the number keeps its
    // leading zeros. When names differ in text rather than in a number, the whole file name is the
    // prefix and the number is empty.
    const Case cases[] = {
        { "/rec/Kick_01.wav", "/rec/Kick_02.wav", { "Kick_", "01" }, { "Kick_", "02" } },
        { "/rec/Snare Top 1.wav", "/rec/Snare Top 2.wav", { "Snare Top ", "1" }, { "Snare Top ", "2" } },
        { "/rec/1.wav", "/rec/2.wav", { "", "1" }, { "", "2" } },
        { "/rec/hit1.wav", "/rec/hit01.wav", { "hit", "1" }, { "hit", "01" } }, // same value, other length
        { "/rec/kick1.wav", "/rec/snare1.wav", { "kick1.wav", "" }, { "snare1.wav", "" } },
#if ! defined(_WIN32) // where a backslash is a separator
        { "/rec/kick\\1.wav", "/rec/kick\\2.wav", { "kick\\", "1" }, { "kick\\", "2" } }, // a backslash is part of a file name here
#endif
    };

    for (const auto& c : cases)
    {
        const auto [first, second] = fileNameDifference (fileUrl (c.first), fileUrl (c.second));
        EXPECT_EQ (first.prefix, c.expectedFirst.prefix) << c.first;
        EXPECT_EQ (first.number, c.expectedFirst.number) << c.first;
        EXPECT_EQ (second.prefix, c.expectedSecond.prefix) << c.second;
        EXPECT_EQ (second.number, c.expectedSecond.number) << c.second;
    }
}
