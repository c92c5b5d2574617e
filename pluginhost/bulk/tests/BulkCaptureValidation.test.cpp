/*
 * Tests for the bulk capture checks: which instrument names can serve as file names, which
 * problems the instrument table reports and in what order, how a whole configuration is checked
 * for saving and for capture, and the defaults made for a fresh plug-in and for one row. Table
 * problems are compared whole, so message, field, row and range flag must all match, and PrintTo
 * lets gtest show them when they differ. Rows come from the fixture helpers row and sharedRows and
 * the local disabled and everyRow, and each configuration case starts from validConfiguration and
 * changes one thing.
 */
#include "pluginhost/bulk/BulkCaptureValidation.h"
#include "pluginhost/bulk/tests/BulkFixtures.h"

#include <functional>
#include <gtest/gtest.h>

using namespace kalvor::pluginhost;
using kalvor::pluginhost::bulkfixtures::row;
using kalvor::pluginhost::bulkfixtures::sharedRows;
using kalvor::pluginhost::bulkfixtures::validConfiguration;

namespace kalvor::pluginhost
{
    // gtest finds this overload by argument-dependent lookup, so it must sit in the problem type's
    // namespace; the field prints as its number and range problems are marked.
    void PrintTo (const BulkCaptureTableProblem& problem, std::ostream* out)
    {
        *out << "{ \"" << problem.message << "\", field " << static_cast<int> (problem.field) << ", row " << problem.row
             << (problem.rangeProblem ? ", range }" : " }");
    }
} // namespace kalvor::pluginhost

namespace
{
    using Field = BulkCaptureField;

    // Takes the row by value and returns the changed copy, so a row can be built and disabled in
    // one expression.
    BulkCaptureInstrument disabled (BulkCaptureInstrument instrument)
    {
        instrument.enabled = false;
        return instrument;
    }

    // Builds the problem a range check gives for rows 0 to rows - 1 in order, all with one message
    // and the range flag set; everyRow (m, f, 2) yields rows 0 and 1.
    std::vector<BulkCaptureTableProblem> everyRow (const juce::String& message, Field field, int rows)
    {
        std::vector<BulkCaptureTableProblem> problems;
        for (int index = 0; index < rows; ++index)
            problems.push_back ({ message, field, index, true });
        return problems;
    }

    const juce::String selectNone = "Select at least one instrument to capture.";
    const juce::String badName = "Every selected instrument needs a valid name without path separators or reserved filename characters.";
} // namespace

TEST (BulkCaptureValidation, NamesMustServeAsFileNamesEverywhere)
{
    // Reserved device names are refused in any letter case and with an extension, yet COM0, COM10
    // and LPT10 pass; the length edge is pinned by 90 two-byte characters (180 bytes) passing, one
    // added byte failing, and 129 single-byte letters failing.
    const std::pair<juce::String, bool> cases[] = {
        { "Kick 2", true },
        { "COM0", true },
        { "COM10", true },
        { "LPT10", true },
        { juce::String::fromUTF8 ("Caj\xc3\xb3n"), true },
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xb3"), 90), true }, // 180 bytes
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xb3"), 90) + "x", false },
        { "con", false },
        { "CON.json", false },
        { "LPT9", false },
        { "Snare.", false },
        { "Snare #2", false },
        { " Snare", false },
        { "Snare ", false },
        { "", false },
        { ".", false },
        { "..", false },
        { "Kick/Snare", false },
        { "Kick:1", false },
        { "Kick@home", false },
        { "Kick\tDrum", false },
        { juce::String ("Kick") + juce::String::charToString (127), false },
        { juce::String::repeatedString ("a", 129), false },
    };

    for (const auto& [name, valid] : cases)
        EXPECT_EQ (isValidCaptureFileName (name), valid) << name;
}

TEST (BulkCaptureValidation, TableProblemsNameTheirRowAndField)
{
    // expected is the whole problem list, in the order validateBulkCaptureInstruments must return
    // it.
    struct Case
    {
        const char* what;
        std::vector<BulkCaptureInstrument> rows;
        std::vector<BulkCaptureTableProblem> expected;
    };

    // 0 and 1 are a single step apart, too close for two ranges of that width, while 0 and 127
    // pass.
    const juce::String tooClose = "Shared articulation 'hihat bow' in 'Hat' has CC values too close together to create ranges at least 2% wide. Spread the CC values farther apart.";

    // Reading the expected lists: a disabled row's note and CC are still checked but its name is
    // not, and with no enabled row the selection problem, with row -1, follows; pad names in one
    // group must match in letter case while articulations match after trimming spaces, and the
    // group check covers disabled rows; repeated values are reported by value, lowest first, then
    // by row; a value out of range stops the range trial, so 0 and 1 are not also called too
    // close; unvalued shared rows do not clash.
    const Case cases[] = {
        { "an empty table", {}, { { selectNone, Field::selection, -1, false } } },
        { "a fine row", { row ("Kick") }, {} },
        { "a disabled row's values count, its name does not",
          { disabled (row ("Kick/", 130, 128)) },
          { { "Every instrument MIDI note must be between 0 and 127.", Field::midiNote, 0, false },
            { "Every instrument controller value must be between 0 and 127.", Field::controllerValue, 0, false },
            { selectNone, Field::selection, -1, false } } },
        { "an enabled row's name and pad name",
          { row ("Kick/"), row ("Ride", 51, {}, {}, "g1", "CON") },
          { { badName, Field::name, 0, false },
            { "Every shared mapping group needs a valid destination pad name.", Field::padName, 1, false } } },
        { "an explicit group whose articulations differ only by spaces is consistent",
          { row ("Hat", 42, 0, "hihat bow", "g1", "Hat"), row ("Hat open", 46, 127, " hihat bow ", "g1", "Hat") },
          {} },
        { "an explicit group whose pad names differ in case, and whose articulations differ",
          { row ("Hat", 42, 0, "hihat bow", "g1", "Hat"), disabled (row ("Hat open", 46, 127, "hihat edge", "g1", "hat")) },
          { { "Rows in a shared mapping group must use the same articulation mapping.", Field::articulation, 1, false },
            { "Rows in a shared mapping group must use the same destination pad name.", Field::padName, 1, false } } },
        { "a repeated CC value", sharedRows ("Hat", "hihat bow", { 64, 64 }), everyRow ("Shared articulation 'hihat bow' in 'Hat' needs different CC values; 64 is repeated.", Field::controllerValue, 2) },
        { "CC values too close for 2 % ranges", sharedRows ("Hat", "hihat bow", { 0, 1 }), everyRow (tooClose, Field::controllerValue, 2) },
        { "CC values far enough apart", sharedRows ("Hat", "hihat bow", { 0, 127 }), {} },
        { "two repeated values, each named, in ascending order",
          sharedRows ("Hat", "hihat bow", { 9, 3, 9, 3 }),
          { { "Shared articulation 'hihat bow' in 'Hat' needs different CC values; 3 is repeated.", Field::controllerValue, 1, true },
            { "Shared articulation 'hihat bow' in 'Hat' needs different CC values; 3 is repeated.", Field::controllerValue, 3, true },
            { "Shared articulation 'hihat bow' in 'Hat' needs different CC values; 9 is repeated.", Field::controllerValue, 0, true },
            { "Shared articulation 'hihat bow' in 'Hat' needs different CC values; 9 is repeated.", Field::controllerValue, 2, true } } },
        { "an out-of-range value is left to the row check and blocks the trial",
          sharedRows ("Hat", "hihat bow", { 0, 1, 300 }),
          { { "Every instrument controller value must be between 0 and 127.", Field::controllerValue, 2, false } } },
        { "an unmapped explicit group",
          { row ("A", 36, 5, {}, "g1", "Pad"), row ("B", 36, 5, {}, "g1", "Pad") },
          everyRow ("Unmapped group in 'Pad' needs different CC values; 5 is repeated.", Field::controllerValue, 2) },
        { "disabled rows share nothing", { row ("Hat", 42, 64, "hihat bow"), disabled (row ("Hat", 42, 64, "hihat bow")) }, {} },
        { "shared rows without CC values are fine up to 50", sharedRows ("Hat", "hihat bow", { std::nullopt, std::nullopt }), {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (validateBulkCaptureInstruments (c.rows), c.expected) << c.what;
}

TEST (BulkCaptureValidation, MoreThanFiftyUnvaluedSoundsCannotShareOneMapping)
{
    // Fifty rows share one articulation with no CC value, which is allowed: at 2% per range, 100 /
    // 2 leaves room for 50.
    std::vector<BulkCaptureInstrument> rows (50, row ("Hat", 42, std::nullopt, "hihat bow"));
    EXPECT_TRUE (validateBulkCaptureInstruments (rows).empty());

    // A 51st row whose name differs in case, whose articulation has extra spaces and which carries
    // a value still joins the same share, so all 51 rows get the problem on the articulation
    // field, and the message quotes the first row's spelling 'Hat'.
    rows.push_back (row ("hat", 44, 3, " hihat bow "));
    EXPECT_EQ (validateBulkCaptureInstruments (rows),
               everyRow ("Shared articulation 'hihat bow' in 'Hat' supports at most 50 sounds with CTRL ranges at least 2% wide.", Field::articulation, 51));
}

TEST (BulkCaptureValidation, ConfigurationCheckRunsInOrderAndStrictOnlyForCapture)
{
    struct Case
    {
        const char* what;
        // Edits a fresh copy of validConfiguration to bring out one problem.
        std::function<void (BulkCaptureConfiguration&)> change;
        // The message expected when strict is false; an empty message means the configuration
        // passes.
        juce::String forSaving;
        // The message expected when strict is true.
        juce::String forCapture;
    };

    const juce::String fine;
    const juce::String durations = "Sampling durations exceed the supported audio-buffer length.";
    const juce::String noReference = "Mark at least one assigned output as an RR reference for round robin grouping.";

    // Only one message is returned, so early cases break two things and expect the earlier check's
    // message: the name before a step size of 0, the step size before an emptied table, a row
    // problem before a bad MIDI channel. The selection, CC ranges and the mapping table's RR
    // reference are checked only for capture. The casts to 2 and 3 make enum values outside the
    // named ones; a mixer input differing only in case is unknown; in the long-note case 10 s of
    // note plus 1 s of tail exceed the 10.5 s maximum at a rate of 2e8.
    const Case cases[] = {
        { "a valid configuration", [] (auto&) {}, fine, fine },
        { "a blank name comes first", [] (auto& c)
          { c.name = "  "; c.controllerStepSize = 0; },
          "The bulk capture configuration needs a name.",
          "The bulk capture configuration needs a name." },
        { "the step size comes before the table", [] (auto& c)
          { c.controllerStepSize = 128; c.instruments.clear(); },
          "The controller step size must be between 1 and 127.",
          "The controller step size must be between 1 and 127." },
        { "a step size of 0", [] (auto& c)
          { c.controllerStepSize = 0; },
          "The controller step size must be between 1 and 127.",
          "The controller step size must be between 1 and 127." },
        { "no row selected", [] (auto& c)
          { c.instruments = { disabled (row ("Kick")) }; },
          fine,
          selectNone },
        { "controller ranges", [] (auto& c)
          { c.instruments = sharedRows ("Hat", "hihat bow", { 64, 64 }); },
          fine,
          "Shared articulation 'hihat bow' in 'Hat' needs different CC values; 64 is repeated." },
        { "a row problem stops both, before the settings", [] (auto& c)
          { c.instruments = { disabled (row ("Kick", 130)) }; c.settings.midiChannel = 0; },
          "Every instrument MIDI note must be between 0 and 127.",
          "Every instrument MIDI note must be between 0 and 127." },
        { "the MIDI channel", [] (auto& c)
          { c.settings.midiChannel = 17; },
          "The sampling MIDI channel must be between 1 and 16.",
          "The sampling MIDI channel must be between 1 and 16." },
        { "the controller", [] (auto& c)
          { c.settings.controllerNumber = 120; },
          "The sampling MIDI controller must be between 0 and 119.",
          "The sampling MIDI controller must be between 0 and 119." },
        { "the velocity range", [] (auto& c)
          { c.settings.lowestVelocity = 100; c.settings.highestVelocity = 99; },
          "The sampling velocity range must be within 1 to 127.",
          "The sampling velocity range must be within 1 to 127." },
        { "the passes", [] (auto& c)
          { c.settings.passes = 33; },
          "The sampling pass count must be between 1 and 32.",
          "The sampling pass count must be between 1 and 32." },
        { "the processing mode", [] (auto& c)
          { c.settings.processingMode = static_cast<CaptureProcessingMode> (2); },
          "The sampling processing mode is invalid.",
          "The sampling processing mode is invalid." },
        { "a capture too long", [] (auto& c)
          { c.settings.sampleRate = 1.0e9; },
          durations,
          durations },
        { "note and tail together too long", [] (auto& c)
          { c.settings.sampleRate = 2.0e8; c.settings.maximumCaptureSeconds = 10.5; c.settings.noteLengthSeconds = 10.0; c.settings.minimumTailCaptureSeconds = 1.0; },
          durations,
          durations },
        { "the mapping's version", [] (auto& c)
          { c.mapping.schemaVersion = 2; },
          "The output mapping version is not supported.",
          "The output mapping version is not supported." },
        { "the plug-in identity", [] (auto& c)
          { c.mapping.plugin.format = " "; },
          "The output mapping needs a name and complete plug-in identity.",
          "The output mapping needs a name and complete plug-in identity." },
        { "manufacturer and version may be blank", [] (auto& c)
          { c.mapping.plugin.manufacturer = c.mapping.plugin.version = ""; },
          fine,
          fine },
        { "a repeated bus", [] (auto& c)
          { c.mapping.outputs.push_back (c.mapping.outputs.front()); },
          "Plug-in output bus indices must be unique and non-negative.",
          "Plug-in output bus indices must be unique and non-negative." },
        { "a negative channel count", [] (auto& c)
          { c.mapping.outputs[0].sourceChannelCount = -1; },
          "Plug-in output channel counts must not be negative.",
          "Plug-in output channel counts must not be negative." },
        { "a channel mode", [] (auto& c)
          { c.mapping.outputs[0].channelMode = static_cast<OutputChannelMode> (3); },
          "An output bus has an invalid channel mode.",
          "An output bus has an invalid channel mode." },
        { "a mixer input in the wrong case", [] (auto& c)
          { c.mapping.outputs[0].mixerInput = "Kick-In"; },
          "A plug-in output has an unknown Kalvor mixer input.",
          "A plug-in output has an unknown Kalvor mixer input." },
        { "an unused bus still enabled", [] (auto& c)
          { c.mapping.outputs[0].explicitlyUnused = true; c.mapping.outputs[0].mixerInput = ""; },
          "An unused plug-in output must be disabled and have no mixer assignment.",
          "An unused plug-in output must be disabled and have no mixer assignment." },
        { "the mapping table's own problems", [] (auto& c)
          { c.mapping.outputs[0].roundRobinReference = false; },
          fine,
          noReference },
        { "a timeline the requests cannot hold", [] (auto& c)
          { c.settings.noteLengthSeconds = 1.0e-6; },
          "Invalid automatic sampling settings: note-off must fall inside the capture",
          "Invalid automatic sampling settings: note-off must fall inside the capture" },
        { "settings the sweep refuses", [] (auto& c)
          { c.settings.blockSize = 0; },
          "Invalid automatic sampling settings: block size must be positive",
          "Invalid automatic sampling settings: block size must be positive" },
        { "the trial ignores the velocity span, passes and controller value", [] (auto& c)
          { c.settings.passes = 32; c.settings.controllerValue = 500; },
          fine,
          fine },
    };

    // Each case starts again from validConfiguration, so no change leaks into the next; the last
    // case shows a controller value of 500 is checked in neither mode.
    for (const auto& c : cases)
    {
        auto configuration = validConfiguration();
        c.change (configuration);
        EXPECT_EQ (validateBulkCaptureConfiguration (configuration, false), c.forSaving) << c.what;
        EXPECT_EQ (validateBulkCaptureConfiguration (configuration, true), c.forCapture) << c.what;
    }
}

// withDefaultTrackNames trims a given track name, otherwise falls back to the trimmed plug-in bus
// name, otherwise names the output by busIndex + 1, so bus 3 becomes Output 4.
TEST (BulkCaptureValidation, DefaultsOfAFreshPluginAndOfOneRow)
{
    PluginOutputMapping mapping;
    mapping.outputs.resize (3);
    mapping.outputs[0].trackName = "  Kick  ";
    mapping.outputs[1].pluginBusName = " Overheads ";
    mapping.outputs[2].busIndex = 3;

    const auto named = withDefaultTrackNames (mapping);
    EXPECT_EQ (named.outputs[0].trackName, "Kick");
    EXPECT_EQ (named.outputs[1].trackName, "Overheads");
    EXPECT_EQ (named.outputs[2].trackName, "Output 4");

    // One enabled stereo bus at index 0 yields one mapped output named Output 1, a name made of
    // the plug-in's name plus " bulk capture", step size 10 and no rows; it passes the saving
    // check, while capture would still need a selected row.
    juce::PluginDescription description;
    description.name = "Drums";
    description.manufacturerName = "Kalvor Test";
    description.pluginFormatName = "VST3";
    OutputBusInfo bus;
    bus.index = 0;
    bus.enabled = true;
    bus.channelCount = 2;

    const auto fresh = makeDefaultBulkCaptureConfiguration (description, { bus });
    EXPECT_EQ (fresh.name, "Drums bulk capture");
    EXPECT_EQ (fresh.controllerStepSize, 10);
    EXPECT_TRUE (fresh.instruments.empty());
    ASSERT_EQ (fresh.mapping.outputs.size(), 1u);
    EXPECT_EQ (fresh.mapping.outputs[0].trackName, "Output 1");
    EXPECT_EQ (validateBulkCaptureConfiguration (fresh, false), "");

    // The note comes from the row, and the row's CC value, or its absence, replaces the
    // configuration's controller value 5: a row without a value leaves none rather than falling
    // back to 5.
    auto configuration = validConfiguration();
    configuration.settings.controllerValue = 5;
    const auto settings = samplingSettingsForInstrument (configuration, row ("Hat", 44, std::nullopt));
    EXPECT_EQ (settings.noteNumber, 44);
    EXPECT_FALSE (settings.controllerValue.has_value());
    EXPECT_EQ (samplingSettingsForInstrument (configuration, row ("Hat", 44, 90)).controllerValue, 90);
}
