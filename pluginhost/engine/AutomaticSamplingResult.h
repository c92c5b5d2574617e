#pragma once

#include "pluginhost/engine/CaptureClipping.h"
#include "pluginhost/engine/OutputChannelMode.h"
#include "pluginhost/engine/SampleSimilarityRecords.h"

#include <cstdint>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <optional>
#include <vector>

namespace kalvor::pluginhost
{
    /** What a finished and committed velocity sweep hands on: its capture folder, the
        output buses that carried audio with the WAV files of the captures kept, and the
        duplicate analysis. Handed on by moving; a moved-from result is empty. */
    struct AutomaticSamplingResult
    {
        /** One output bus of a finished sweep, with its retained velocities and files. */
        struct OutputBus
        {
            std::int32_t busIndex = 0;

            /** The plug-in's name for the bus, or "Output " and its number. */
            juce::String pluginBusName;

            /** The mapping row's track name, else the plug-in bus name. */
            juce::String trackName;

            /** One of the module's mixer input names; empty when unmapped. */
            juce::String mixerInput;

            /** The track name made safe for file names, without the bus-number prefix. */
            juce::String safeName;

            juce::AudioChannelSet sourceLayout;

            /** The layout of the WAV files: mono, stereo or the source layout. */
            juce::AudioChannelSet storedLayout;

            /** The mapping row's mode; automatic when the bus had no row. */
            OutputChannelMode channelMode = OutputChannelMode::automatic;

            /** 0 not measured, 1 mono content, 2 stereo content. */
            std::int32_t stereoVerdict = 0;

            /** The largest left/right difference measured over the sweep. */
            std::optional<double> largestStereoDifference;

            /** The velocity of each retained capture, in the order of retainedCaptureIndices. */
            std::vector<std::int32_t> retainedVelocities;

            /** The WAV file of each retained capture, inside the capture folder. */
            juce::Array<juce::File> retainedFiles;
        };

        AutomaticSamplingResult() = default;
        AutomaticSamplingResult (const AutomaticSamplingResult&) = default;
        AutomaticSamplingResult& operator= (const AutomaticSamplingResult&) = default;

        /** Takes everything over and leaves `other` as a default-constructed result. */
        AutomaticSamplingResult (AutomaticSamplingResult&& other) noexcept;
        AutomaticSamplingResult& operator= (AutomaticSamplingResult&& other) noexcept;

        std::int32_t passes = 0;
        std::int32_t maxRoundRobins = 0;
        juce::File captureDirectory;

        /** One entry per output bus that carried audio, the round-robin reference first. */
        std::vector<OutputBus> outputBuses;

        /** The velocity of every capture, indexed by capture number, in sweep order. */
        std::vector<std::int32_t> captureVelocities;

        std::vector<std::int32_t> retainedCaptureIndices;
        std::vector<std::int32_t> removedDuplicateCaptureIndices;
        bool duplicateRemovalEnabled = false;
        SampleSimilarityResult similarity;

        /** captureDirectory / "sample-similarity.json". */
        juce::File reportFile;

        /** The peak of every file of the sweep, and which of them the plug-in clipped. */
        CaptureClipping clipping;
    };
} // namespace kalvor::pluginhost
