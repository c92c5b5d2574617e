/*
 * Tests the two static naming helpers of BulkPluginCaptureRunner against tables of cases.
 * sanitiseSoundName turns a name plus a suffix into a file-safe name of at most 180 UTF-8 bytes.
 * planSoundNames gives each capture row a name that is unique, ignoring case, among the other rows
 * and a reserved list of names the kit already uses. Each check streams its input or description,
 * so a failure names the table row that caused it.
 */
#include "pluginhost/bulk/BulkPluginCaptureRunner.h"
#include "pluginhost/bulk/tests/BulkFixtures.h"

#include <gtest/gtest.h>

namespace
{
    using namespace kalvor::pluginhost;
    using bulkfixtures::row;
    using Names = std::vector<juce::String>;

} // namespace

TEST (BulkSoundNames, SanitisedNamesAreSafeOnEveryPlatform)
{
    // Device names get a leading underscore whether bare or with an extension, but COM0 stays as
    // it is. Reserved path characters and tabs each become a hyphen. Outer spaces and trailing
    // dots are stripped, and a name left empty becomes Sound.
    const std::pair<const char*, const char*> cases[] = {
        { "Con", "_Con" },
        { "com1.wav", "_com1.wav" },
        { "LPT9", "_LPT9" },
        { "COM0", "COM0" },
        { "a/b?", "a-b-" },
        { "x<y>z:\"|*\\", "x-y-z-----" },
        { "tab\there", "tab-here" },
        { "  Kick. . ", "Kick" },
        { "", "Sound" },
        { "...", "Sound" },
        { "Snare", "Snare" },
    };

    for (const auto& [name, expected] : cases)
        EXPECT_EQ (BulkPluginCaptureRunner::sanitiseSoundName (name, {}), expected) << name;

    // The suffix counts for the device-name rule too.
    EXPECT_EQ (BulkPluginCaptureRunner::sanitiseSoundName ("nul", ".x"), "_nul.x");
}

TEST (BulkSoundNames, LongNamesAreCutAtCharacterBoundariesWithinTheBudget)
{
    struct Case
    {
        juce::String name;
        juce::String suffix;
        juce::String expected;
    };

    const juce::String twoByte = juce::String::fromUTF8 ("\xc3\xa9"); // é
    const juce::String threeByte = juce::String::fromUTF8 ("\xe2\x82\xac"); // €
    const juce::String fourByte = juce::String::fromUTF8 ("\xf0\x9f\xa5\x81"); // drum

    // The 180-byte budget includes the suffix, and the cut never splits a character. 86 two-byte
    // characters plus the 8-byte suffix make 180, and 60 three-byte characters make 180. The third
    // case gives 1 + 44*4 + 2 = 179, because a 45th four-byte character would reach 183.
    const Case cases[] = {
        { juce::String::repeatedString (twoByte, 100), "-note-45", juce::String::repeatedString (twoByte, 86) + "-note-45" },
        { juce::String::repeatedString (threeByte, 100), {}, juce::String::repeatedString (threeByte, 60) },
        { "a" + juce::String::repeatedString (fourByte, 50), "-2", "a" + juce::String::repeatedString (fourByte, 44) + "-2" },
        { juce::String::repeatedString ("k", 200), "-2", juce::String::repeatedString ("k", 178) + "-2" },
    };

    for (const auto& c : cases)
    {
        const auto sanitised = BulkPluginCaptureRunner::sanitiseSoundName (c.name, c.suffix);
        EXPECT_EQ (sanitised, c.expected);
        EXPECT_LE (sanitised.getNumBytesAsUTF8(), 180u);
    }
}

TEST (BulkSoundNames, PlannedNamesAreUniqueIgnoringCase)
{
    struct Case
    {
        const char* what;
        std::vector<BulkCaptureInstrument> rows;
        juce::StringArray reserved;
        Names expected;
    };

    // Only bases that collide ignoring case get a -note-N suffix, then -cc-N when the note
    // repeats, then a counter from -2 upward past any reserved name. An unmapped row with an
    // articulation is named by the trimmed articulation. Rows of a shared group keep their base
    // with note and CC.
    const Case cases[] = {
        { "one base on three rows", { row ("Tom", 45), row ("Tom", 47), row ("Tom", 45, 10) }, {}, { "Tom-note-45", "Tom-note-47", "Tom-note-45-cc-10" } },
        { "the same base and note", { row ("Ride", 51), row ("Ride", 51) }, {}, { "Ride-note-51", "Ride-note-51-2" } },
        { "distinct bases", { row ("Kick", 36), row ("Snare", 38) }, {}, { "Kick", "Snare" } },
        { "bases differing only in case", { row ("Kick", 36), row ("KICK", 35) }, {}, { "Kick-note-36", "KICK-note-35" } },
        { "a name the kit uses", { row ("Kick", 36), row ("Snare", 38) }, { "kick" }, { "Kick-note-36", "Snare" } },
        { "the suffixed name taken too", { row ("Kick", 36) }, { "KICK", "kick-note-36", "Kick-note-36-2" }, { "Kick-note-36-3" } },
        { "an unmapped row's articulation", { row ("Crash", 49, std::nullopt, " crash-1-bow "), row ("Crash", 57, std::nullopt, "crash-1-edge") }, {}, { "crash-1-bow", "crash-1-edge" } },
        { "a shared group's rows by name", { row ("Hat", 42, 0, "hihat bow", "g1", "Hi-hat"), row ("Hat", 42, 90, "hihat bow", "g1", "Hi-hat") }, {}, { "Hat-note-42-cc-0", "Hat-note-42-cc-90" } },
        { "unsafe names", { row ("a/b", 36), row ("CON", 38) }, {}, { "a-b", "_CON" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (BulkPluginCaptureRunner::planSoundNames (c.rows, c.reserved), c.expected) << c.what;
}
