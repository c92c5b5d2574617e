/*
 * Checks the bulk capture preset JSON format in both directions. writeBulkCapturePresetJson turns
 * a BulkCaptureConfiguration into pretty-printed text with a fixed key order.
 * readBulkCapturePresetJson reads a file back and refuses or defaults each key.
 * prepareBulkCapturePreset validates a configuration and sets its sample rate to 44100. Most tests
 * start from fullConfiguration, write it, and then either read it back or alter it before reading.
 * An alteration is made either by editing the parsed JSON tree (changedPreset) or by a literal
 * replacement in the text. Errors are compared as whole messages through messageOf, which yields
 * noException when the call returns normally.
 */
#include "pluginhost/bulk/BulkCapturePresetJson.h"
#include "app/RegularFiles.h"
#include "app/Utf8Text.h"
#include "pluginhost/bulk/PresetJsonText.h"
#include "pluginhost/bulk/PresetSectionsJson.h"
#include "pluginhost/bulk/tests/BulkFixtures.h"
#include "testsupport/Exceptions.h"
#include "testsupport/TestFolder.h"

#include <functional>
#include <gtest/gtest.h>

using namespace kalvor::pluginhost;
using kalvor::pluginhost::bulkfixtures::row;
using kalvor::pluginhost::bulkfixtures::validConfiguration;
using kalvor::testsupport::messageOf;
using kalvor::testsupport::noException;
using kalvor::testsupport::TestFolder;

namespace
{
    // Every expected reader and writer error in this file is this text followed by the reason;
    // file-level errors put the full path and a colon before the reason.
    const std::string prefix = "Invalid bulk capture preset: ";

    /** A configuration that uses every part of the format: two buses, an explicit
        group, controller values, a mode other than the default. */
    BulkCaptureConfiguration fullConfiguration()
    {
        auto configuration = validConfiguration();
        // 5 differs from the step size of 10 that the reader falls back to when the key is absent,
        // so a round trip proves the value is really stored.
        configuration.controllerStepSize = 5;

        // The second output starts as a copy of the first so every field is already valid, then
        // changes each field the writer emits.
        auto second = configuration.mapping.outputs.front();
        second.busIndex = 1;
        second.busIdentifier = "output-bus:1";
        second.pluginBusName = "Room";
        second.sourceChannelCount = 1;
        // A blank track name is not kept: the writer emits the bus name "Room" in its place, which
        // is what the read-back test expects.
        second.trackName = " ";
        second.mixerInput = "";
        second.enabled = false;
        second.explicitlyUnused = true;
        second.roundRobinReference = false;
        second.channelMode = OutputChannelMode::mono;
        second.stereoVerdict = OutputChannelMode::mono;
        configuration.mapping.outputs.push_back (second);
        // stereoVerdict and largestStereoDifference are not written to the preset, so setting them
        // here shows that they read back as automatic and empty.
        configuration.mapping.outputs[0].channelMode = OutputChannelMode::stereo;
        configuration.mapping.outputs[0].stereoVerdict = OutputChannelMode::stereo;
        configuration.mapping.outputs[0].largestStereoDifference = 0.5;

        auto& s = configuration.settings;
        s.midiChannel = 10;
        s.controllerNumber = 11;
        // The settings-level controller value is not written and reads back as nullopt.
        s.controllerValue = 64;
        s.highestVelocity = 120;
        s.lowestVelocity = 20;
        s.passes = 2;
        // The writer always stores 44100, so 48000 here is deliberately lost; both the key-order
        // test and the round-trip test expect 44100.
        s.sampleRate = 48000.0;
        s.activityThresholdDb = -72.5f;
        s.processingMode = CaptureProcessingMode::pacedRealtime;
        s.transportIsPlaying = true;
        s.removeDuplicates = false;
        s.similaritySettings.comparisonMode = SimilarityComparisonMode::allChannels;

        // Row 0 has no controller value and no group, so its written keys stop at midiNote and its
        // group name "Stale" reads back empty. Rows 1 and 2 share one group value and carry
        // controller values 0 and 127, the two ends of the MIDI range.
        configuration.instruments = {
            row ("Kick", 36, std::nullopt, "kick", {}, "Stale"),
            row ("Hat", 42, 0, "hihat bow", "5f0c", "Hi-hat"),
            row ("Hat open", 46, 127, "hihat bow", "5f0c", "Hi-hat"),
        };
        // A disabled row is still written, so enabled=false shows that the flag survives the round
        // trip.
        configuration.instruments[0].enabled = false;
        return configuration;
    }

    juce::File writePresetFile (const TestFolder& folder, const juce::String& text, const char* name = "preset.json")
    {
        // replaceWithText overwrites an existing file of the same name, so the case loop below
        // reuses a single preset.json.
        const juce::File file (kalvor::studio::fileOf (folder / name));
        file.replaceWithText (text);
        return file;
    }

    juce::DynamicObject& member (juce::DynamicObject& object, const char* key)
    {
        // The key must exist and hold an object; callers pass only keys that the writer always
        // emits for fullConfiguration.
        return *object.getProperty (key).getDynamicObject();
    }

    juce::DynamicObject& element (juce::DynamicObject& object, const char* key, int index)
    {
        // The same precondition holds for the array key, and index must lie within that array.
        return *(*object.getProperty (key).getArray())[index].getDynamicObject();
    }

    /** The written text of the full configuration after a change to its JSON. */
    juce::String changedPreset (const std::function<void (juce::DynamicObject&)>& change)
    {
        // Parsing the writer's own text lets a test change one key while every other key stays
        // exactly as written; presetJsonText re-serialises the changed tree.
        const auto parsed = juce::JSON::parse (writeBulkCapturePresetJson (fullConfiguration()));
        change (*parsed.getDynamicObject());
        return presetJsonText (parsed);
    }

    std::vector<juce::String> keysOf (const juce::var& object)
    {
        std::vector<juce::String> keys;
        // Properties come out in the order the DynamicObject holds them. After juce::JSON::parse
        // that is the order in the text, so comparing vectors checks the written key order.
        for (const auto& property : object.getDynamicObject()->getProperties())
            keys.push_back (property.name.toString());
        return keys;
    }
} // namespace

TEST (BulkCapturePresetJson, WritesEveryObjectInItsKeyOrder)
{
    const auto text = writeBulkCapturePresetJson (fullConfiguration());

    // Pins the exact opening: two-space indentation, schemaVersion first with value 2, then
    // format. The next check rules out any '\r', so lines end in LF only.
    EXPECT_TRUE (text.startsWith ("{\n  \"schemaVersion\": 2,\n  \"format\": \"kalvor-bulk-capture\",\n"));
    EXPECT_FALSE (text.containsChar ('\r'));

    const auto root = juce::JSON::parse (text);
    using Keys = std::vector<juce::String>;

    // Only stored keys appear: settings has no controllerValue, and output 0 has neither
    // stereoVerdict nor largestStereoDifference.
    EXPECT_EQ (keysOf (root), (Keys { "schemaVersion", "format", "name", "controllerStepSize", "mapping", "settings", "instruments" }));
    EXPECT_EQ (keysOf (root["mapping"]), (Keys { "schemaVersion", "presetName", "plugin", "outputs" }));
    EXPECT_EQ (keysOf (root["mapping"]["plugin"]), (Keys { "identifier", "name", "manufacturer", "format", "version", "uniqueId" }));
    EXPECT_EQ (keysOf (root["mapping"]["outputs"][0]),
               (Keys { "busIndex", "busIdentifier", "pluginBusName", "sourceChannelCount", "trackName", "mixerInput", "enabled", "explicitlyUnused", "roundRobinReference", "channelMode" }));
    EXPECT_EQ (keysOf (root["settings"]),
               (Keys { "midiChannel", "noteNumber", "controllerNumber", "highestVelocity", "lowestVelocity", "passes", "maxRoundRobins", "sampleRate", "blockSize", "noteLengthSeconds", "maximumCaptureSeconds", "minimumTailCaptureSeconds", "tailReleaseSeconds", "tailHoldSeconds", "activityThresholdDb", "tailSilenceThresholdDb", "monoDifferenceThreshold", "monoDetectionSignalFloorDb", "processingMode", "transportIsPlaying", "removeDuplicates", "similaritySettings" }));
    EXPECT_EQ (keysOf (root["settings"]["similaritySettings"]),
               (Keys { "comparisonMode", "windowSeconds", "maxLagSeconds", "minimumCorrelation", "silenceFloorDb", "minimumWindowSeconds", "durationToleranceSeconds", "durationToleranceFraction" }));
    // Row 0 has neither a group nor a controller value, so mappingGroup, mappingGroupName and
    // controllerValue are left out rather than written as null. Row 1 places the group keys before
    // midiNote and controllerValue after it.
    EXPECT_EQ (keysOf (root["instruments"][0]), (Keys { "enabled", "name", "articulation", "midiNote" }));
    EXPECT_EQ (keysOf (root["instruments"][1]), (Keys { "enabled", "name", "articulation", "mappingGroup", "mappingGroupName", "midiNote", "controllerValue" }));

    EXPECT_EQ (root["settings"]["sampleRate"], juce::var (44100.0));
    // Enum values are stored as lower-case, hyphenated words.
    EXPECT_EQ (root["settings"]["processingMode"], juce::var ("paced-realtime"));
    EXPECT_EQ (root["settings"]["similaritySettings"]["comparisonMode"], juce::var ("all-channels"));
    EXPECT_EQ (root["mapping"]["outputs"][0]["channelMode"], juce::var ("stereo"));
    // The blank trackName " " of the second output is written as its pluginBusName.
    EXPECT_EQ (root["mapping"]["outputs"][1]["trackName"], juce::var ("Room"));
    // midiChannel must be written as a JSON integer and activityThresholdDb as a real, because the
    // reader refuses a real such as 60.0 where an integer is expected.
    EXPECT_TRUE (root["settings"]["midiChannel"].isInt());
    EXPECT_TRUE (root["settings"]["activityThresholdDb"].isDouble());
}

TEST (BulkCapturePresetJson, ReadingBackChangesOnlyWhatIsNotStored)
{
    TestFolder folder ("bulk-preset");
    const auto original = fullConfiguration();
    // The reader takes only a juce::File, so the text goes through a real file.
    const auto read = readBulkCapturePresetJson (writePresetFile (folder, writeBulkCapturePresetJson (original)));

    // expected is original with exactly the fields a round trip loses; every other field must
    // match.
    auto expected = original;
    expected.settings.sampleRate = 44100.0;
    expected.settings.controllerValue.reset();
    expected.mapping.outputs[1].trackName = "Room";
    expected.mapping.outputs[0].stereoVerdict = OutputChannelMode::automatic;
    expected.mapping.outputs[0].largestStereoDifference.reset();
    // Row 0 has no group, so no group name is written for it.
    expected.instruments[0].mappingGroupName = "";

    EXPECT_EQ (read.name, expected.name);
    EXPECT_EQ (read.controllerStepSize, expected.controllerStepSize);
    EXPECT_EQ (read.instruments, expected.instruments);
    // Settings and mapping are compared as the text their writers produce, so any stored field
    // that differs shows up as a text difference.
    EXPECT_EQ (presetJsonText (writeSamplingSettingsJson (read.settings)), presetJsonText (writeSamplingSettingsJson (expected.settings)));
    EXPECT_EQ (read.settings.controllerValue, std::nullopt);
    // -72.5 is exactly representable as a float, so equality survives the trip through a JSON
    // double.
    EXPECT_EQ (read.settings.activityThresholdDb, -72.5f);
    EXPECT_EQ (presetJsonText (writeOutputMappingJson (read.mapping)), presetJsonText (writeOutputMappingJson (expected.mapping)));

    // stereoVerdict and largestStereoDifference never appear in the written text, so they are
    // checked field by field here.
    ASSERT_EQ (read.mapping.outputs.size(), 2u);
    for (size_t index = 0; index < 2; ++index)
    {
        EXPECT_EQ (read.mapping.outputs[index].trackName, expected.mapping.outputs[index].trackName);
        EXPECT_EQ (read.mapping.outputs[index].stereoVerdict, expected.mapping.outputs[index].stereoVerdict);
        EXPECT_EQ (read.mapping.outputs[index].largestStereoDifference, expected.mapping.outputs[index].largestStereoDifference);
    }

    // Written again, the preset is the same text.
    EXPECT_EQ (writeBulkCapturePresetJson (read), writeBulkCapturePresetJson (original));
}

TEST (BulkCapturePresetJson, ReaderRefusesOrDefaultsKeyByKey)
{
    // what labels the case in failure output. check inspects the configuration only for cases
    // expected to succeed.
    struct Case
    {
        const char* what;
        juce::String text;
        std::string expected;
        std::function<void (const BulkCaptureConfiguration&)> check = {};
    };

    // Every literal fragment that replaced looks for comes from this text; "\"midiNote\": 42" and
    // "\"controllerValue\": 0" occur only in row 1.
    const auto base = writeBulkCapturePresetJson (fullConfiguration());
    // Fails the case if from is no longer in the writer's text, since replace would otherwise
    // return base unchanged and the case would test nothing.
    const auto replaced = [&] (const char* from, const char* to)
    {
        EXPECT_TRUE (base.contains (from)) << from;
        return base.replace (from, to);
    };

    // Some numbers are chosen by what they would wrap to. 18446744073709551676 is 2^64 + 60, a
    // valid note if wrapped. 18446744073709551618 would wrap to schemaVersion 2. -2147483648 is
    // the lowest int, so it passes the range check and fails only the 0..127 note check. Where a
    // real is expected, a number past 64 bits is read as a real, so noteLengthSeconds fails the
    // duration limit instead. Channel modes ignore case, while processingMode does not.
    const Case cases[] = {
        { "schema 3 is refused before its format is looked at",
          changedPreset ([] (auto& root)
                         { root.setProperty ("schemaVersion", 3); root.removeProperty ("format"); }),
          prefix + "unsupported preset format or schemaVersion" },
        { "schema 2 needs its format",
          changedPreset ([] (auto& root)
                         { root.removeProperty ("format"); }),
          prefix + "missing property 'format'" },
        { "another format",
          changedPreset ([] (auto& root)
                         { root.setProperty ("format", "kalvor-bulk-capture-2"); }),
          prefix + "unsupported preset format or schemaVersion" },
        { "no controller step",
          changedPreset ([] (auto& root)
                         { root.removeProperty ("controllerStepSize"); }),
          noException,
          [] (auto& c)
          { EXPECT_EQ (c.controllerStepSize, 10); } },
        { "schema 1 without a controller number",
          changedPreset ([] (auto& root)
                         { root.setProperty ("schemaVersion", 1); member (root, "settings").removeProperty ("controllerNumber"); }),
          noException,
          [] (auto& c)
          { EXPECT_EQ (c.settings.controllerNumber, 4); } },
        { "schema 2 without a controller number",
          changedPreset ([] (auto& root)
                         { member (root, "settings").removeProperty ("controllerNumber"); }),
          prefix + "missing property 'controllerNumber'" },
        { "a note written as a real", replaced ("\"midiNote\": 42", "\"midiNote\": 60.0"), prefix + "'midiNote' must be an integer" },
        { "a null controller value", replaced ("\"controllerValue\": 0", "\"controllerValue\": null"), prefix + "'controllerValue' must be an integer" },
        { "no controller value",
          changedPreset ([] (auto& root)
                         { element (root, "instruments", 1).removeProperty ("controllerValue"); }),
          noException,
          [] (auto& c)
          { EXPECT_EQ (c.instruments[1].controllerValue, std::nullopt); } },
        { "a note beyond 64 bits is never wrapped", replaced ("\"midiNote\": 42", "\"midiNote\": 18446744073709551676"), prefix + "'midiNote' is outside the integer range" },
        { "a negative one", replaced ("\"midiNote\": 42", "\"midiNote\": -18446744073709551676"), prefix + "'midiNote' is outside the integer range" },
        { "a note beyond 32 bits", replaced ("\"midiNote\": 42", "\"midiNote\": 2147483648"), prefix + "'midiNote' is outside the integer range" },
        { "the lowest 32-bit integer is one", replaced ("\"midiNote\": 42", "\"midiNote\": -2147483648"), prefix + "Every instrument MIDI note must be between 0 and 127." },
        { "a version that wraps to 2", replaced ("\"schemaVersion\": 2", "\"schemaVersion\": 18446744073709551618"), prefix + "'schemaVersion' is outside the integer range" },
        { "a duration beyond 64 bits is read as the real it is", replaced ("\"noteLengthSeconds\": 0.5", "\"noteLengthSeconds\": 18446744073709551617"), prefix + "Sampling durations exceed the supported audio-buffer length." },
        { "a threshold beyond a float", replaced ("\"activityThresholdDb\": -72.5", "\"activityThresholdDb\": -1e39"), prefix + "'activityThresholdDb' exceeds the floating-point range" },
        { "an infinite number", replaced ("\"maxLagSeconds\": 0.005", "\"maxLagSeconds\": 1e400"), prefix + "'maxLagSeconds' must be finite" },
        { "a text for a number", replaced ("\"tailHoldSeconds\": 0.1", "\"tailHoldSeconds\": \"0.1\""), prefix + "'tailHoldSeconds' must be a number" },
        { "a number for a flag", replaced ("\"transportIsPlaying\": true", "\"transportIsPlaying\": 1"), prefix + "'transportIsPlaying' must be a boolean" },
        { "a channel mode in capitals",
          replaced ("\"channelMode\": \"stereo\"", "\"channelMode\": \"Stereo\""),
          noException,
          [] (auto& c)
          { EXPECT_EQ (c.mapping.outputs[0].channelMode, OutputChannelMode::stereo); } },
        { "the long name of automatic", replaced ("\"channelMode\": \"stereo\"", "\"channelMode\": \"AUTOMATIC\""), noException },
        { "an unknown channel mode", replaced ("\"channelMode\": \"stereo\"", "\"channelMode\": \"quad\""), prefix + "output channelMode must be auto, mono, or stereo" },
        { "a processing mode in capitals", replaced ("\"processingMode\": \"paced-realtime\"", "\"processingMode\": \"Offline\""), prefix + "processingMode must be offline or paced-realtime" },
        { "an unknown comparison mode", replaced ("\"comparisonMode\": \"all-channels\"", "\"comparisonMode\": \"both\""), prefix + "comparisonMode must be single-channel or all-channels" },
        { "a group without its pad name takes the row's name",
          changedPreset ([] (auto& root)
                         {
                             // Row 1 loses its group name and row 2 now carries "Hat"; the read
                             // fills row 1's group name with "Hat".
                             element (root, "instruments", 1).removeProperty ("mappingGroupName");
                             element (root, "instruments", 2).setProperty ("mappingGroupName", "Hat"); }),
          noException,
          [] (auto& c)
          { EXPECT_EQ (c.instruments[1].mappingGroupName, "Hat"); } },
        { "a note the table refuses", replaced ("\"midiNote\": 42", "\"midiNote\": 200"), prefix + "Every instrument MIDI note must be between 0 and 127." },
        { "no row selected, two rows on one CC value",
          changedPreset ([] (auto& root)
                         {
                             // All three rows are disabled, and row 2 gets the same controller
                             // value 0 as row 1; reading still succeeds.
                             for (int index = 0; index < 3; ++index)
                                 element (root, "instruments", index).setProperty ("enabled", false);
                             element (root, "instruments", 2).setProperty ("controllerValue", 0); }),
          noException },
        { "a sample rate of 48 kHz",
          replaced ("\"sampleRate\": 44100.0", "\"sampleRate\": 48000"),
          noException,
          [] (auto& c)
          { EXPECT_EQ (c.settings.sampleRate, 44100.0); } },
        { "the first bad key in reading order wins",
          changedPreset ([] (auto& root)
                         {
                             // Both instruments and mapping.outputs are missing, and the error
                             // names outputs, so the mapping is read before the instruments.
                             root.removeProperty ("instruments");
                             member (root, "mapping").removeProperty ("outputs"); }),
          prefix + "missing property 'outputs'" },
        { "a row that is no object", replaced ("\"instruments\": [", "\"instruments\": [ 5,"), prefix + "expected a JSON object" },
        { "instruments that are no array",
          changedPreset ([] (auto& root)
                         { root.setProperty ("instruments", "none"); }),
          prefix + "'instruments' must be an array" },
        { "a root that is no object", "[1, 2]", prefix + "expected a JSON object" },
    };

    // One folder serves all cases; writePresetFile overwrites preset.json for each case.
    TestFolder folder ("bulk-preset-read");

    for (const auto& c : cases)
    {
        const auto file = writePresetFile (folder, c.text);
        // Default-constructed so that check has an object; it holds the read result only when the
        // read returned.
        BulkCaptureConfiguration read;
        EXPECT_EQ (messageOf ([&]
                              { read = readBulkCapturePresetJson (file); }),
                   c.expected)
            << c.what;

        // check runs only after a successful read, because otherwise read still holds its default
        // value.
        if (c.check && c.expected == noException)
            c.check (read);
    }
}

TEST (BulkCapturePresetJson, TextsTheParserMustNotSeeAndFilesThatAreNone)
{
    TestFolder folder ("bulk-preset-files");

    // 40000 opening brackets exceed the 32-level limit many times over; the refusal names the file
    // rather than reporting a parse error.
    const auto deep = writePresetFile (folder, juce::String::repeatedString ("[", 40000), "deep.json");
    EXPECT_EQ (messageOf ([&]
                          { readBulkCapturePresetJson (deep); }),
               prefix + deep.getFullPathName().toStdString() + ": The JSON text is nested deeper than 32 levels");

    // Deep nesting under a key a preset does not know is refused the same way.
    const auto extra = writePresetFile (folder,
                                        writeBulkCapturePresetJson (fullConfiguration()).replace ("\"format\"", "\"notes\": " + juce::String::repeatedString ("[", 33) + juce::String::repeatedString ("]", 33) + ", \"format\""),
                                        "extra.json");
    // The 33 nested arrays sit inside the root object, so the depth passes 32 even though the rest
    // is a valid preset and the key is unknown.
    EXPECT_EQ (messageOf ([&]
                          { readBulkCapturePresetJson (extra); }),
               prefix + extra.getFullPathName().toStdString() + ": The JSON text is nested deeper than 32 levels");

    // rfind (..., 0) == 0 is a starts-with check: the prefix, path and ": 1:" are pinned, and the
    // rest of the parse error's wording is not.
    const auto broken = writePresetFile (folder, "{\"schemaVersion\": 2,", "broken.json");
    EXPECT_EQ (messageOf ([&]
                          { readBulkCapturePresetJson (broken); })
                   .rfind (prefix + broken.getFullPathName().toStdString() + ": 1:", 0),
               0u);

    const juce::File missing (kalvor::studio::fileOf (folder / "missing.json"));
    EXPECT_EQ (messageOf ([&]
                          { readBulkCapturePresetJson (missing); }),
               prefix + "file does not exist: " + missing.getFullPathName().toStdString());

    // A directory with a preset-like name gets the same message as a missing file.
    const juce::File directory (kalvor::studio::fileOf (folder / "folder.json"));
    ASSERT_TRUE (directory.createDirectory());
    EXPECT_EQ (messageOf ([&]
                          { readBulkCapturePresetJson (directory); }),
               prefix + "file does not exist: " + directory.getFullPathName().toStdString());

    // An empty juce::File has an empty full path, so the message ends right after "file does not
    // exist: ".
    EXPECT_EQ (messageOf ([&]
                          { readBulkCapturePresetJson (juce::File()); }),
               prefix + "file does not exist: ");

    // A file larger than any document is not read. (FIFOs and devices: in
    // BulkCapturePresetJsonLinux.test.cpp.)
    const juce::File huge (kalvor::studio::fileOf (folder / "huge.json"));
    ASSERT_TRUE (huge.create());
    // Grows the empty file to one byte past largestJsonFile without writing any data; the reader
    // refuses it by size alone.
    std::filesystem::resize_file (folder / "huge.json", kalvor::studio::largestJsonFile + 1);

    EXPECT_EQ (messageOf ([&]
                          { readBulkCapturePresetJson (huge); }),
               prefix + huge.getFullPathName().toStdString() + ": the file is too large for a preset");
}

TEST (BulkCapturePresetJson, WritingRefusesWhatCannotBeStored)
{
    auto configuration = fullConfiguration();
    // A name of only a space counts as no name.
    configuration.name = " ";
    EXPECT_EQ (messageOf ([&]
                          { writeBulkCapturePresetJson (configuration); }),
               prefix + "The bulk capture configuration needs a name.");

    // Durations are judged at the configuration's own rate before it becomes 44.1 kHz.
    configuration = fullConfiguration();
    // At 1e9 samples per second the durations exceed the buffer limit. fullConfiguration's own
    // 48000 passes, so this proves that durations are judged before the rate becomes 44100.
    configuration.settings.sampleRate = 1.0e9;
    EXPECT_EQ (messageOf ([&]
                          { prepareBulkCapturePreset (configuration); }),
               prefix + "Sampling durations exceed the supported audio-buffer length.");

    // A preset may hold an empty selection; it only cannot be captured.
    configuration = fullConfiguration();
    configuration.instruments.clear();
    // An empty instrument list is still accepted, and the returned configuration has its rate set
    // to 44100.
    EXPECT_EQ (prepareBulkCapturePreset (configuration).settings.sampleRate, 44100.0);
}
