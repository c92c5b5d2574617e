/*
 * Builds what the instrument's tests share: a plug-in prepared offline, MIDI timelines of note-on
 * and note-off pairs, and two measures of a rendered channel, its peak and where its exact silence
 * begins.
 */
#include "tools/testinstrument/tests/InstrumentTestHelpers.h"

#include <gtest/gtest.h>

namespace kalvor::testinstrument::tests
{
    std::unique_ptr<juce::AudioPluginInstance> preparedInstrument (int blockSize, bool enableAmbience)
    {
        auto plugin = testsupport::createTestPlugin (testsupport::testInstrumentBundle(), rate, blockSize);

        if (enableAmbience)
        {
            // The layout changes before prepareToPlay, so the instance is prepared with the four
            // Ambience channels. A refused layout fails the test through EXPECT, but the plug-in
            // is still returned.
            auto layout = plugin->getBusesLayout();
            layout.outputBuses.getReference (ambienceBus) = juce::AudioChannelSet::quadraphonic();
            EXPECT_TRUE (plugin->setBusesLayout (layout));
        }

        plugin->setNonRealtime (true);
        plugin->prepareToPlay (rate, blockSize);
        return plugin;
    }

    juce::MidiBuffer notes (std::initializer_list<std::tuple<int, int, int>> hits, int noteLength)
    {
        juce::MidiBuffer midi;

        for (const auto& [position, note, velocity] : hits)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)), position);
            // Each note-off lands noteLength after its note-on; with the default of 100, a hit at
            // 100 ends at 200.
            midi.addEvent (juce::MidiMessage::noteOff (1, note), position + noteLength);
        }

        return midi;
    }

    int silentFrom (const juce::AudioBuffer<float>& audio, int channel)
    {
        const auto* samples = audio.getReadPointer (channel);

        // Scans back from the end and returns one past the last non-zero sample. A last sound at
        // 4999 gives 5000, and an all-zero channel gives 0.
        for (int i = audio.getNumSamples(); i > 0; --i)
            if (samples[i - 1] != 0.0f)
                return i;

        return 0;
    }

    float peakOf (const juce::AudioBuffer<float>& audio, int channel, int start, int end)
    {
        // An end of -1 means the whole buffer. An empty or inverted range gives 0 rather than
        // calling getMagnitude with a count of zero or less.
        end = end < 0 ? audio.getNumSamples() : end;
        return end > start ? audio.getMagnitude (channel, start, end - start) : 0.0f;
    }
} // namespace kalvor::testinstrument::tests
