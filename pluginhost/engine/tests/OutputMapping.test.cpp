// The output-bus mapping model: the default mapping of the test instrument, validation,
// carry-over, stereo measurement and the output probe.

#include "pluginhost/engine/OutputProbe.h"
#include "pluginhost/engine/PluginOutputMapping.h"
#include "pluginhost/engine/StereoDetection.h"
#include "pluginhost/engine/tests/CaptureTestHelpers.h"

#include "testsupport/Exceptions.h"
#include "testsupport/TestInstrument.h"

#include <gtest/gtest.h>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::pluginhost;
    using namespace kalvor::pluginhost::tests;
    using namespace kalvor::testsupport;

    // Flattens each validation problem into "message [field, busIndex]", so one vector comparison
    // checks the text, the field code, the bus and the order. Problems about the whole mapping
    // carry busIndex -1.
    std::vector<juce::String> messages (const PluginOutputMapping& mapping)
    {
        std::vector<juce::String> texts;

        for (const auto& problem : validateOutputMapping (mapping))
            texts.push_back (problem.message + " [" + juce::String ((int) problem.field) + ", " + juce::String (problem.busIndex) + "]");

        return texts;
    }

    // Builds an unassigned, enabled-false row whose identifier is "output-bus:N" and whose track
    // name copies the plug-in bus name "Bus N". Validation messages count buses from 1, so row 1
    // shows up as "Bus 2".
    OutputBusMapping row (int busIndex, int channels)
    {
        OutputBusMapping mapping;
        mapping.busIndex = busIndex;
        mapping.busIdentifier = "output-bus:" + juce::String (busIndex);
        mapping.pluginBusName = "Bus " + juce::String (busIndex);
        mapping.trackName = mapping.pluginBusName;
        mapping.sourceChannelCount = channels;
        return mapping;
    }

    // The EXPECT_TRUE requires that setMixerInput accepts the given name. Only exact mixer input
    // names such as "kick-in" or "snare-top-dyn" pass, as the exact-name test below shows.
    OutputBusMapping assigned (int busIndex, const juce::String& mixerInput, bool reference = false, int channels = 2)
    {
        auto mapping = row (busIndex, channels);
        EXPECT_TRUE (mapping.setMixerInput (mixerInput));
        mapping.roundRobinReference = reference;
        return mapping;
    }

    // Wraps rows in an otherwise default mapping, so only the rows and their order affect
    // validation.
    PluginOutputMapping mappingOf (std::vector<OutputBusMapping> rows)
    {
        PluginOutputMapping mapping;
        mapping.outputs = std::move (rows);
        return mapping;
    }
} // namespace

// The default mapping takes its preset name, plug-in identity and format from the description. It
// takes one row per listed bus, in bus order, from the instrument's bus listing.
TEST (OutputMapping, DefaultMappingOfTheTestInstrument)
{
    const auto description = describeTestPlugin();
    auto plugin = createTestPlugin (description);
    const auto mapping = makeDefaultOutputMapping (description, listOutputBuses (*plugin));

    EXPECT_EQ (mapping.schemaVersion, 1);
    EXPECT_EQ (mapping.presetName, "Kalvor Test Instrument");
    EXPECT_EQ (mapping.plugin.identifier, description.createIdentifierString());
    EXPECT_EQ (mapping.plugin.manufacturer, "Kalvor Fixtures");
    EXPECT_EQ (mapping.plugin.format, "VST3");
    EXPECT_EQ (mapping.plugin.uniqueId, description.uniqueId);

    const std::vector<juce::String> names { "Main", "Kick", "Snare", "Output 4", "Ambience" };
    const std::vector<int> channels { 2, 1, 2, 1, 4 };
    ASSERT_EQ (mapping.outputs.size(), 5u);

    for (size_t i = 0; i < 5; ++i)
    {
        const auto& output = mapping.outputs[i];
        SCOPED_TRACE (i);
        EXPECT_EQ (output.busIndex, (int) i);
        EXPECT_EQ (output.busIdentifier, "output-bus:" + juce::String ((int) i));
        EXPECT_EQ (output.pluginBusName, names[i]);
        EXPECT_EQ (output.trackName, names[i]);
        EXPECT_EQ (output.sourceChannelCount, channels[i]);
        // No row starts assigned, unused or marked as a reference. Every bus therefore starts out
        // needing a decision.
        EXPECT_FALSE (output.enabled || output.explicitlyUnused || output.roundRobinReference);
        EXPECT_TRUE (output.mixerInput.isEmpty());
        EXPECT_EQ (output.channelMode, OutputChannelMode::automatic);
        // One-channel buses start out with a mono verdict, because nothing can be measured. Wider
        // buses stay automatic until a probe measures them.
        EXPECT_EQ (output.stereoVerdict, channels[i] == 1 ? OutputChannelMode::mono : OutputChannelMode::automatic);
        EXPECT_FALSE (output.largestStereoDifference.has_value());
    }

    // Each unassigned bus yields a field-1 problem. Because no row is assigned, the mapping-wide
    // field-3 problem about a round robin reference follows them.
    const std::vector<juce::String> expected {
        "Assign a Kalvor mixer input to bus 1 or set it to Unused. [1, 0]",
        "Assign a Kalvor mixer input to bus 2 or set it to Unused. [1, 1]",
        "Assign a Kalvor mixer input to bus 3 or set it to Unused. [1, 2]",
        "Assign a Kalvor mixer input to bus 4 or set it to Unused. [1, 3]",
        "Assign a Kalvor mixer input to bus 5 or set it to Unused. [1, 4]",
        "Mark at least one assigned output as an RR reference for round robin grouping. [3, -1]",
    };
    EXPECT_EQ (messages (mapping), expected);
    // firstOutputMappingProblem returns only the first problem's plain message, without the field
    // and bus suffix.
    EXPECT_EQ (firstOutputMappingProblem (mapping), "Assign a Kalvor mixer input to bus 1 or set it to Unused.");
}

TEST (OutputMapping, ValidationFindsEachProblemInOrder)
{
    // Builds a fresh row on each call, so a case can hold two distinct unused rows.
    const auto unused = []
    {
        auto mapping = row (1, 2);
        mapping.markUnused();
        return mapping;
    };

    struct Case
    {
        const char* what;
        PluginOutputMapping mapping;
        std::vector<juce::String> expected;
    };

    // Writing mixerInput directly bypasses setMixerInput. The row therefore stays explicitly
    // unused while also naming an input, and validation must catch that combination.
    auto unusedButAssigned = unused();
    unusedButAssigned.mixerInput = "kick-in";

    // A track name of only spaces counts as missing.
    auto nameless = assigned (0, "kick-in", true);
    nameless.trackName = "   ";

    // Assigning "Kick-In" directly bypasses the exact-name check. Validation rejects the name, and
    // because the row no longer counts as assigned, the reference problem appears as well.
    auto unknownInput = assigned (0, "kick-in", true);
    unknownInput.mixerInput = "Kick-In";

    // A zero-channel row that is assigned and marked as a reference fails field 0 and still
    // triggers the reference problem. A row with no channels therefore does not count as a
    // reference. When every row is unused, the assign problem is reported once for the mapping,
    // with bus -1, and not per bus.
    const std::vector<Case> cases {
        { "valid", mappingOf ({ assigned (0, "kick-in", true), unused() }), {} },
        { "no rows", mappingOf ({}), { "The plug-in exposes no capturable output buses. [0, -1]" } },
        { "unused but still assigned", mappingOf ({ assigned (0, "kick-in", true), unusedButAssigned }), { "Bus 2 is marked unused but still assigned for capture. [1, 1]" } },
        { "zero-channel reference", mappingOf ({ assigned (0, "snare-top-dyn", true, 0) }), { "Bus 1 has no available audio channels. [0, 0]", "Mark at least one assigned output as an RR reference for round robin grouping. [3, -1]" } },
        { "empty track name", mappingOf ({ nameless }), { "Bus 1 needs a Kalvor track name. [2, 0]" } },
        { "mixer input of the wrong case", mappingOf ({ unknownInput }), { "Bus 1 needs a Kalvor mixer input. [1, 0]", "Mark at least one assigned output as an RR reference for round robin grouping. [3, -1]" } },
        { "every bus unused", mappingOf ({ unused(), unused() }), { "Assign a mixer input to at least one plug-in output bus. [1, -1]", "Mark at least one assigned output as an RR reference for round robin grouping. [3, -1]" } },
        { "assigned without a reference", mappingOf ({ assigned (0, "kick-in") }), { "Mark at least one assigned output as an RR reference for round robin grouping. [3, -1]" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (messages (c.mapping), c.expected) << c.what;
}

// setMixerInput trims the name and then needs an exact, case-sensitive match. On success it
// enables the row and clears any explicit unused mark.
TEST (OutputMapping, MixerInputsAreAssignedByTheirExactNames)
{
    auto mapping = row (0, 2);
    mapping.explicitlyUnused = true;

    EXPECT_TRUE (mapping.setMixerInput ("  cymbals-hihat "));
    EXPECT_EQ (mapping.mixerInput, "cymbals-hihat");
    EXPECT_TRUE (mapping.enabled);
    EXPECT_FALSE (mapping.explicitlyUnused);

    // A rejected name returns false and leaves the earlier assignment and enabled state as they
    // were.
    EXPECT_FALSE (mapping.setMixerInput ("Cymbals-Hihat"));
    EXPECT_FALSE (mapping.setMixerInput ("hihat"));
    EXPECT_EQ (mapping.mixerInput, "cymbals-hihat");
    EXPECT_TRUE (mapping.enabled);

    // A blank name counts as accepted. It clears the assignment and disables the row, but does not
    // mark the row unused. Only markUnused does that, and markUnused also drops the input.
    EXPECT_TRUE (mapping.setMixerInput ("   "));
    EXPECT_TRUE (mapping.mixerInput.isEmpty());
    EXPECT_FALSE (mapping.enabled);
    EXPECT_FALSE (mapping.explicitlyUnused);

    mapping.setMixerInput ("room-cymbals");
    mapping.markUnused();
    EXPECT_TRUE (mapping.mixerInput.isEmpty());
    EXPECT_FALSE (mapping.enabled);
    EXPECT_TRUE (mapping.explicitlyUnused);
}

// The previous mapping holds buses 2, 0 and 1, and the fresh listing holds buses 0 to 3. Three
// buses match, and their rows move to the front in the previous order 2, 0, 1. The unmatched bus 3
// follows. The user's choices are copied, namely track name, mixer input, enabled, reference,
// channel mode and unused mark, along with the preset name.
TEST (OutputMapping, CarryOverTakesTheUsersChoicesAndOrder)
{
    auto previous = mappingOf ({ assigned (2, "snare-top-dyn", true), assigned (0, "kick-in"), row (1, 1) });
    previous.presetName = "My kit";
    previous.outputs[0].trackName = "Snare top";
    previous.outputs[0].channelMode = OutputChannelMode::mono;
    previous.outputs[2].markUnused();

    auto fresh = mappingOf ({ row (0, 2), row (1, 1), row (2, 2), row (3, 1) });
    fresh.presetName = "Kalvor Test Instrument";
    fresh.outputs[2].pluginBusName = "Snare";
    fresh.outputs[2].stereoVerdict = OutputChannelMode::stereo;

    EXPECT_EQ (carryOverOutputMapping (previous, fresh), 3);
    EXPECT_EQ (fresh.presetName, "My kit");

    std::vector<int> order;

    for (const auto& output : fresh.outputs)
        order.push_back (output.busIndex);

    EXPECT_EQ (order, (std::vector<int> { 2, 0, 1, 3 }));

    const auto& snare = fresh.outputs[0];
    EXPECT_EQ (snare.trackName, "Snare top");
    EXPECT_EQ (snare.mixerInput, "snare-top-dyn");
    EXPECT_TRUE (snare.enabled && snare.roundRobinReference);
    EXPECT_EQ (snare.channelMode, OutputChannelMode::mono);
    EXPECT_EQ (snare.pluginBusName, "Snare"); // the listing's own facts stay
    EXPECT_EQ (snare.stereoVerdict, OutputChannelMode::stereo);
    EXPECT_TRUE (fresh.outputs[2].explicitlyUnused);
    // Bus 3 was never in the previous mapping, so it stays as the listing made it.
    EXPECT_FALSE (fresh.outputs[3].enabled);

    // Nothing in common: nothing changes.
    auto unrelated = mappingOf ({ row (7, 2) });
    unrelated.presetName = "Other";
    EXPECT_EQ (carryOverOutputMapping (previous, unrelated), 0);
    EXPECT_EQ (unrelated.presetName, "Other");
}

// observeStereoDifference returns true only when the row's verdict or largest difference changes.
// 0.0005 is below the 0.001 threshold and gives mono. Repeating it changes nothing. 0.002 crosses
// the threshold, turns the verdict to stereo and becomes the largest difference.
TEST (OutputMapping, LiveStereoDifferencesMoveTheVerdictOneWay)
{
    auto rising = row (0, 2);
    EXPECT_TRUE (rising.observeStereoDifference (0.0005, 0.001));
    EXPECT_EQ (rising.stereoVerdict, OutputChannelMode::mono);
    EXPECT_FALSE (rising.observeStereoDifference (0.0005, 0.001));
    EXPECT_TRUE (rising.observeStereoDifference (0.002, 0.001));
    EXPECT_EQ (rising.stereoVerdict, OutputChannelMode::stereo);
    EXPECT_EQ (rising.largestStereoDifference, 0.002);

    auto falling = row (0, 2);
    // Once a row is stereo, a smaller later difference changes neither the verdict nor the stored
    // largest value. The verdict only moves from mono towards stereo.
    EXPECT_TRUE (falling.observeStereoDifference (0.002, 0.001));
    EXPECT_FALSE (falling.observeStereoDifference (0.0005, 0.001));
    EXPECT_EQ (falling.stereoVerdict, OutputChannelMode::stereo);
    EXPECT_EQ (falling.largestStereoDifference, 0.002);

    auto mono = row (0, 1);
    // A one-channel row ignores measurements. A NaN or negative difference is ignored on a
    // two-channel row too.
    EXPECT_FALSE (mono.observeStereoDifference (0.5, 0.001));
    EXPECT_FALSE (rising.observeStereoDifference (std::nan (""), 0.001));
    EXPECT_FALSE (rising.observeStereoDifference (-1.0, 0.001));
}

// The opposite channel is the wave negated sample by sample, so left minus right is twice the
// wave.
TEST (OutputMapping, StereoDifferenceMeasurement)
{
    const std::vector<float> wave { 0.5f, -0.25f, 0.75f, -0.5f };
    const std::vector<float> silent (4, 0.0f);
    std::vector<float> opposite;

    for (const auto sample : wave)
        opposite.push_back (-sample);

    // The value is scaled so that identical channels give 0, a silent right channel gives 1 and an
    // inverted one gives 2.
    EXPECT_DOUBLE_EQ (measureStereoDifference (wave.data(), wave.data(), 4, 0.0f).value, 0.0);
    EXPECT_DOUBLE_EQ (measureStereoDifference (wave.data(), silent.data(), 4, 0.0f).value, 1.0);
    EXPECT_DOUBLE_EQ (measureStereoDifference (wave.data(), opposite.data(), 4, 0.0f).value, 2.0);
    EXPECT_EQ (measureStereoDifference (wave.data(), wave.data(), 4, 0.0f).sampleCount, 4);

    // Only samples above the floor take part.
    EXPECT_EQ (measureStereoDifference (wave.data(), silent.data(), 4, 0.3f).sampleCount, 3);
    EXPECT_EQ (measureStereoDifference (wave.data(), wave.data(), 4, 0.9f).sampleCount, 0);
    // A null channel, zero samples or a negative floor each give no samples rather than an error.
    EXPECT_EQ (measureStereoDifference (nullptr, wave.data(), 4, 0.0f).sampleCount, 0);
    EXPECT_EQ (measureStereoDifference (wave.data(), wave.data(), 0, 0.0f).sampleCount, 0);
    EXPECT_EQ (measureStereoDifference (wave.data(), wave.data(), 4, -1.0f).sampleCount, 0);
}

TEST (OutputMapping, MonoDetectionOverARangeOfTwoChannels)
{
    // Samples 0 to 49 are silent, 50 to 74 are equal on both channels, and 75 to 99 differ (0.5
    // against 0.4).
    juce::AudioBuffer<float> buffer (2, 100);
    buffer.clear();

    for (int i = 50; i < 100; ++i)
    {
        buffer.setSample (0, i, 0.5f);
        buffer.setSample (1, i, i < 75 ? 0.5f : 0.4f);
    }

    const MonoDetectionSettings settings { 0.001, -90.0f };
    // The last two arguments act as a start and an end that are clamped to the buffer. Range 0 to
    // 75 holds only equal signal, so the verdict is 1. Range -10 to 75 clamps to 0 to 75, with 25
    // samples above the floor. Range 60 to 1000 reaches the differing samples, giving verdict 2.
    // Range 0 to 50 is silent, giving verdict 0. A start past the end, or an end before the start,
    // gives nothing.
    EXPECT_EQ (detectMonoCompatibleStereo (buffer, 0, 75, settings).verdict, 1);
    EXPECT_EQ (detectMonoCompatibleStereo (buffer, -10, 75, settings).sampleCount, 25);
    EXPECT_EQ (detectMonoCompatibleStereo (buffer, 60, 1000, settings).verdict, 2);
    EXPECT_EQ (detectMonoCompatibleStereo (buffer, 0, 50, settings).verdict, 0);
    EXPECT_EQ (detectMonoCompatibleStereo (buffer, 200, 10, settings).sampleCount, 0);
    EXPECT_EQ (detectMonoCompatibleStereo (buffer, 50, 0, settings).verdict, 0);

    // Argument errors are thrown as std::invalid_argument, each with its own message: fewer than
    // two channels, a negative or infinite threshold, or a NaN floor.
    juce::AudioBuffer<float> mono (1, 10);
    EXPECT_EQ (messageOf ([&]
                          { detectMonoCompatibleStereo (mono, 0, 10, settings); }),
               "Stereo difference detection needs two channels");
    EXPECT_EQ (messageOf ([&]
                          { detectMonoCompatibleStereo (buffer, 0, 10, { -0.1, -90.0f }); }),
               "Mono difference threshold must be finite and non-negative");
    EXPECT_EQ (messageOf ([&]
                          { detectMonoCompatibleStereo (buffer, 0, 10, { std::numeric_limits<double>::infinity(), -90.0f }); }),
               "Mono difference threshold must be finite and non-negative");
    EXPECT_EQ (messageOf ([&]
                          { detectMonoCompatibleStereo (buffer, 0, 10, { 0.001, std::numeric_limits<float>::quiet_NaN() }); }),
               "Meaningful signal floor must be finite");
    EXPECT_THROW (detectMonoCompatibleStereo (mono, 0, 10, settings), std::invalid_argument);
}

// The settings hold the activity threshold, the difference threshold and the signal floor.
TEST (OutputMapping, ProbeOfTheSnareFindsItsBusesAndTheirContent)
{
    const auto description = describeTestPlugin();
    auto plugin = createTestPlugin (description);
    auto mapping = makeDefaultOutputMapping (description, listOutputBuses (*plugin));
    const OutputProbeSettings settings { -90.0f, 0.001, -90.0f };

    // One snare hit, 9600 samples long, makes three buses active. Two of them are two-channel and
    // get a measured verdict: snare is mono with difference 0, and main is stereo with a
    // difference above 1. Kick keeps the mono verdict it was given as a one-channel bus, and
    // four-channel ambience stays automatic.
    auto request = requestOf (9600);
    addNote (request, ti::snareNote, 100, 0, 100);
    const auto summary = applyOutputProbe (captureOnce (*plugin, request), mapping, settings);

    EXPECT_EQ (summary.activeBuses, 3);
    EXPECT_EQ (summary.monoBuses, 1);
    EXPECT_EQ (summary.stereoBuses, 1);
    EXPECT_EQ (mapping.findOutput (ti::mainBus)->stereoVerdict, OutputChannelMode::stereo);
    EXPECT_EQ (mapping.findOutput (ti::snareBus)->stereoVerdict, OutputChannelMode::mono);
    EXPECT_EQ (mapping.findOutput (ti::snareBus)->largestStereoDifference, 0.0);
    EXPECT_GT (*mapping.findOutput (ti::mainBus)->largestStereoDifference, 1.0);
    EXPECT_EQ (mapping.findOutput (ti::kickBus)->stereoVerdict, OutputChannelMode::mono);
    EXPECT_EQ (mapping.findOutput (ti::ambienceBus)->sourceChannelCount, 4);
    EXPECT_EQ (mapping.findOutput (ti::ambienceBus)->stereoVerdict, OutputChannelMode::automatic);

    // With 2000 samples of latency, a 1000-sample probe holds nothing to analyse.
    setTestInstrumentParameter (*plugin, ti::latencyParameter, 2000);
    // The mapping from the first probe is reused here. A probe that finds no activity resets main
    // back to automatic and clears its measured difference, rather than keeping the old result.
    auto shortRequest = requestOf (1000);
    addNote (shortRequest, ti::snareNote, 100, 0, 100);
    const auto late = applyOutputProbe (captureOnce (*plugin, shortRequest), mapping, settings);
    EXPECT_EQ (late.activeBuses, 0);
    EXPECT_EQ (late.monoBuses + late.stereoBuses, 0);
    EXPECT_EQ (mapping.findOutput (ti::mainBus)->stereoVerdict, OutputChannelMode::automatic);
    EXPECT_FALSE (mapping.findOutput (ti::mainBus)->largestStereoDifference.has_value());

    // An empty capture result is enough to reach the settings check, so an infinite activity
    // threshold is rejected before any audio is read.
    EXPECT_EQ (messageOf ([&]
                          { applyOutputProbe ({}, mapping, { std::numeric_limits<float>::infinity(), 0.001, -90.0f }); }),
               "Probe activity threshold must be finite");
}
