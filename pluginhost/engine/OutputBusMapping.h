#pragma once

#include "pluginhost/engine/OutputChannelMode.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace kalvor::pluginhost
{
    /** One output bus of a hosted plug-in and the module track it becomes: whether it is
        captured, under which track name, on which mixer input, whether it is a round-robin
        reference and how its audio is stored. */
    struct OutputBusMapping
    {
        /** The plug-in's output-bus index. */
        int busIndex = 0;

        /** "output-bus:" followed by the index. */
        juce::String busIdentifier;

        /** The bus name, or "Output " and the index + 1 when the plug-in gives none. */
        juce::String pluginBusName;

        /** Channels the bus delivers. */
        int sourceChannelCount = 0;

        /** The bus is captured. */
        bool enabled = false;

        /** The user marked the bus as not used. */
        bool explicitlyUnused = false;

        /** The bus's levels decide the round-robin grouping of a sweep. */
        bool roundRobinReference = false;

        /** Name of the module track the bus becomes. */
        juce::String trackName;

        /** One of the module's mixer input names, or empty. */
        juce::String mixerInput;

        /** The user's choice of storage. */
        OutputChannelMode channelMode = OutputChannelMode::automatic;

        /** What measurement found: automatic = not measured, mono or stereo content. */
        OutputChannelMode stereoVerdict = OutputChannelMode::automatic;

        /** The largest left/right difference measured on the bus. */
        std::optional<double> largestStereoDifference;

        /** Assigns a mixer input by name (trimmed). Empty clears the assignment and the
            unused mark; a known input name assigns and enables the bus; any other text
            changes nothing and returns false. */
        bool setMixerInput (const juce::String& name);

        /** Marks the bus as not used: not captured, no mixer input. */
        void markUnused();

        /** Takes one live left/right difference into the row (two-channel rows only):
            keeps the largest difference and moves the verdict from not measured to mono,
            or from anything to stereo at or above the threshold. Returns whether the row
            changed. */
        bool observeStereoDifference (double difference, double threshold);
    };
} // namespace kalvor::pluginhost
