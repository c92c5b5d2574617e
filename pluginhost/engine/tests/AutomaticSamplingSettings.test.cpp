/*
 * Checks the defaults of AutomaticSamplingSettings and how validateSettings refuses bad settings,
 * then checks how AutomaticSamplingResult behaves when moved. Each validation case starts from
 * default settings and changes one or a few fields through a lambda. messageOf then records what
 * validateSettings throws, and the test compares it with an exact expected message, or with
 * noException when the settings must pass. The cases pin which rule wins when several fail and
 * that validation leaves the similarity window as it was.
 */
#include "pluginhost/engine/AutomaticSamplingSettings.h"
#include "pluginhost/engine/AutomaticSamplingResult.h"
#include "testsupport/Exceptions.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace kalvor::pluginhost;
using kalvor::testsupport::messageOf;
using kalvor::testsupport::noException;

namespace
{
    // NaN fails every ordered comparison, so these cases show that the range checks refuse NaN
    // rather than letting it slip past a pair of comparisons.
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    // Used negated for the activity threshold and as it stands for the mono floor, because either
    // sign of infinity must be refused.
    constexpr float infinite = std::numeric_limits<float>::infinity();

    // Every rule on the settings' own fields shares this prefix; the similarity rules are expected
    // without it.
    std::string refused (const char* reason)
    {
        return std::string ("Invalid automatic sampling settings: ") + reason;
    }
} // namespace

TEST (AutomaticSamplingSettings, DefaultsDescribeAFullSweepAndPass)
{
    const AutomaticSamplingSettings settings;
    // Also proves that the defaults pass validation, since validateSettings throws on any failing
    // rule.
    const auto lengths = validateSettings (settings);

    // Gives 127 captures in all. Because 127 is prime and passes are capped at 32, a passing
    // default can only mean velocities 1 to 127 taken once each: (127 - 1 + 1) * 1.
    EXPECT_EQ ((settings.highestVelocity - settings.lowestVelocity + 1) * settings.passes, 127);
    EXPECT_EQ (settings.highestVelocity, 127);
    EXPECT_EQ (settings.midiChannel, 1);
    EXPECT_EQ (settings.noteNumber, 60);
    EXPECT_EQ (settings.controllerNumber, 4);
    EXPECT_FALSE (settings.controllerValue.has_value());
    EXPECT_EQ (settings.maxRoundRobins, 5);
    EXPECT_EQ (settings.blockSize, 512);
    EXPECT_EQ (settings.processingMode, CaptureProcessingMode::offline);
    EXPECT_FALSE (settings.transportIsPlaying);
    EXPECT_TRUE (settings.removeDuplicates);
    EXPECT_EQ (settings.similaritySettings.comparisonMode, SimilarityComparisonMode::singleChannel);
    // Pins the analysis length derived from the default settings, so any change to a default rate
    // or timing shows up here.
    EXPECT_EQ (lengths.analysisSamples, 11246);
}

TEST (AutomaticSamplingSettings, EachRuleGivesItsReasonInOrder)
{
    // name labels a failing case in the output, change edits a default settings object, and
    // expected is the full message or noException.
    struct Case
    {
        const char* name;
        std::function<void (AutomaticSamplingSettings&)> change;
        std::string expected;
    };

    // messageOf returns this value when the call throws nothing.
    const std::string valid = noException;

    // Most rules get a value just outside the range, which is refused, and one at the edge, which
    // passes: channel 0 and 17 fail but 16 passes, and passes 0 and 33 fail but 32 passes. The
    // capture length must be strictly longer than the note, so an equal one is refused. The last
    // two cases break several rules at once. The channel check comes before the passes check, and
    // the settings' own rules come before the similarity rules.
    const Case cases[] = {
        { "channel 0", [] (auto& s)
          { s.midiChannel = 0; },
          refused ("MIDI channel must be between 1 and 16") },
        { "channel 17", [] (auto& s)
          { s.midiChannel = 17; },
          refused ("MIDI channel must be between 1 and 16") },
        { "channel 16", [] (auto& s)
          { s.midiChannel = 16; },
          valid },
        { "note -1", [] (auto& s)
          { s.noteNumber = -1; },
          refused ("MIDI note must be between 0 and 127") },
        { "note 128", [] (auto& s)
          { s.noteNumber = 128; },
          refused ("MIDI note must be between 0 and 127") },
        { "controller 119", [] (auto& s)
          { s.controllerNumber = 119; },
          valid },
        { "controller 120", [] (auto& s)
          { s.controllerNumber = 120; },
          refused ("MIDI controller must be between 0 and 119") },
        { "controller -1", [] (auto& s)
          { s.controllerNumber = -1; },
          refused ("MIDI controller must be between 0 and 119") },
        { "controller value 127", [] (auto& s)
          { s.controllerValue = 127; },
          valid },
        { "controller value 128", [] (auto& s)
          { s.controllerValue = 128; },
          refused ("MIDI controller value must be between 0 and 127") },
        { "controller value -1", [] (auto& s)
          { s.controllerValue = -1; },
          refused ("MIDI controller value must be between 0 and 127") },
        { "lowest velocity 0", [] (auto& s)
          { s.lowestVelocity = 0; },
          refused ("velocity range must be within 1 to 127") },
        { "highest velocity 128", [] (auto& s)
          { s.highestVelocity = 128; },
          refused ("velocity range must be within 1 to 127") },
        { "lowest above highest", [] (auto& s)
          { s.lowestVelocity = 90; s.highestVelocity = 89; },
          refused ("velocity range must be within 1 to 127") },
        { "one velocity", [] (auto& s)
          { s.lowestVelocity = 64; s.highestVelocity = 64; },
          valid },
        { "passes 0", [] (auto& s)
          { s.passes = 0; },
          refused ("passes must be between 1 and 32") },
        { "passes 32", [] (auto& s)
          { s.passes = 32; },
          valid },
        { "passes 33", [] (auto& s)
          { s.passes = 33; },
          refused ("passes must be between 1 and 32") },
        { "round robins 0", [] (auto& s)
          { s.maxRoundRobins = 0; },
          refused ("maximum round robins must be between 1 and 128") },
        { "round robins 129", [] (auto& s)
          { s.maxRoundRobins = 129; },
          refused ("maximum round robins must be between 1 and 128") },
        { "rate 0", [] (auto& s)
          { s.sampleRate = 0.0; },
          refused ("sample rate must be finite and positive") },
        { "rate NaN", [] (auto& s)
          { s.sampleRate = notANumber; },
          refused ("sample rate must be finite and positive") },
        { "block 0", [] (auto& s)
          { s.blockSize = 0; },
          refused ("block size must be positive") },
        { "note length 0", [] (auto& s)
          { s.noteLengthSeconds = 0.0; },
          refused ("note length must be finite and positive") },
        { "capture as long as the note", [] (auto& s)
          { s.maximumCaptureSeconds = s.noteLengthSeconds; },
          refused ("maximum capture length must exceed the note length") },
        { "capture NaN", [] (auto& s)
          { s.maximumCaptureSeconds = notANumber; },
          refused ("maximum capture length must exceed the note length") },
        { "no tail minimum", [] (auto& s)
          { s.minimumTailCaptureSeconds = 0.0; },
          valid },
        { "negative tail minimum", [] (auto& s)
          { s.minimumTailCaptureSeconds = -0.01; },
          refused ("minimum tail capture length must be finite and non-negative") },
        { "release 0", [] (auto& s)
          { s.tailReleaseSeconds = 0.0; },
          refused ("tail detector times must be finite and positive") },
        { "hold 0", [] (auto& s)
          { s.tailHoldSeconds = 0.0; },
          refused ("tail detector times must be finite and positive") },
        { "activity threshold infinite", [] (auto& s)
          { s.activityThresholdDb = -infinite; },
          refused ("silence thresholds must be finite") },
        { "tail threshold NaN", [] (auto& s)
          { s.tailSilenceThresholdDb = std::numeric_limits<float>::quiet_NaN(); },
          refused ("silence thresholds must be finite") },
        { "mono threshold 0", [] (auto& s)
          { s.monoDifferenceThreshold = 0.0; },
          valid },
        { "mono threshold negative", [] (auto& s)
          { s.monoDifferenceThreshold = -0.001; },
          refused ("mono difference threshold must be finite and non-negative") },
        { "mono floor infinite", [] (auto& s)
          { s.monoDetectionSignalFloorDb = infinite; },
          refused ("mono detection signal floor must be finite") },
        { "similarity window 0", [] (auto& s)
          { s.similaritySettings.windowSeconds = 0.0; },
          "Invalid sample similarity settings" },
        { "6 s window at 192000 Hz", [] (auto& s)
          { s.sampleRate = 192000.0; s.similaritySettings.windowSeconds = 6.0; },
          "Sample similarity analysis window is too large" },
        { "the first failing rule wins", [] (auto& s)
          { s.passes = 0; s.midiChannel = 0; s.similaritySettings.windowSeconds = 0.0; },
          refused ("MIDI channel must be between 1 and 16") },
        { "the settings' own rules come before the similarity's", [] (auto& s)
          { s.monoDetectionSignalFloorDb = infinite; s.similaritySettings.windowSeconds = 0.0; },
          refused ("mono detection signal floor must be finite") },
    };

    // Each case gets fresh default settings, so one case's changes never carry into the next.
    for (const auto& c : cases)
    {
        AutomaticSamplingSettings settings;
        c.change (settings);
        const auto before = settings.similaritySettings.windowSeconds;
        // The lambda discards the returned lengths; only the thrown message matters here.
        EXPECT_EQ (messageOf ([&]
                              { validateSettings (settings); }),
                   c.expected)
            << c.name;
        // Validation must not touch the similarity window, even when it refuses it, as in the 6 s
        // window at 192000 Hz.
        EXPECT_EQ (settings.similaritySettings.windowSeconds, before);
    }
}

// Moving a result, by construction or by assignment, must leave the source as empty as a
// default-built result.
TEST (AutomaticSamplingResult, AMovedFromResultIsEmpty)
{
    // Every field is given a value that differs from its default, so a field that a move fails to
    // reset would show up below.
    AutomaticSamplingResult result;
    result.passes = 2;
    result.maxRoundRobins = 5;
    result.captureDirectory = juce::File ("/captures/Kick-plugin-capture");
    result.outputBuses.push_back ({});
    result.captureVelocities = { 127, 127 };
    result.retainedCaptureIndices = { 0 };
    result.removedDuplicateCaptureIndices = { 1 };
    result.duplicateRemovalEnabled = true;
    result.similarity.comparisonChannel = SampleSimilarityChannel { 0, 1 };
    result.similarity.comparedPairCount = 1;
    result.reportFile = result.captureDirectory.getChildFile ("sample-similarity.json");

    // Two hops: result moves into taken, then taken is move-assigned into assigned, so both the
    // constructor and the assignment operator are covered.
    AutomaticSamplingResult taken (std::move (result));
    AutomaticSamplingResult assigned;
    assigned = std::move (taken);

    // Both sources, the one moved by construction and the one moved by assignment, are checked
    // field by field.
    for (const auto* empty : { &result, &taken })
    {
        EXPECT_EQ (empty->passes, 0);
        EXPECT_EQ (empty->maxRoundRobins, 0);
        EXPECT_EQ (empty->captureDirectory, juce::File());
        EXPECT_TRUE (empty->outputBuses.empty());
        EXPECT_TRUE (empty->captureVelocities.empty());
        EXPECT_TRUE (empty->retainedCaptureIndices.empty());
        EXPECT_TRUE (empty->removedDuplicateCaptureIndices.empty());
        EXPECT_FALSE (empty->duplicateRemovalEnabled);
        EXPECT_FALSE (empty->similarity.comparisonChannel.has_value());
        EXPECT_EQ (empty->similarity.comparedPairCount, 0u);
        EXPECT_EQ (empty->reportFile, juce::File());
    }

    // The data made both hops intact; the channel index and the report file name come from the
    // original result.
    EXPECT_EQ (assigned.passes, 2);
    EXPECT_EQ (assigned.captureVelocities, (std::vector<std::int32_t> { 127, 127 }));
    EXPECT_EQ (assigned.similarity.comparisonChannel->channelIndex, 1);
    EXPECT_EQ (assigned.reportFile.getFileName(), "sample-similarity.json");
}
