#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace kalvor::pluginhost
{
    /** One output bus as the plug-in reports it. */
    struct OutputBusInfo
    {
        int index = 0;
        juce::String name;

        /** The bus's current layout has channels. */
        bool enabled = false;
        bool enabledByDefault = false;

        juce::AudioChannelSet layout;
        int channelCount = 0;
        juce::AudioChannelSet lastEnabledLayout;
        int lastEnabledChannelCount = 0;
        juce::AudioChannelSet defaultLayout;

        /** Where the bus's first channel sits in the plug-in's process buffer; -1 unless
            the bus is enabled with at least one channel. */
        int firstChannelIndex = -1;
    };

    /** Enables every disabled output bus with its last enabled layout, or its default one.
        Throws std::runtime_error when the plug-in has no output bus, refuses the layout or
        leaves a bus without channels. Message thread. */
    void enableAllOutputBuses (juce::AudioProcessor& processor);

    /** Every output bus of the plug-in, in index order. */
    std::vector<OutputBusInfo> listOutputBuses (const juce::AudioProcessor& processor);
} // namespace kalvor::pluginhost
