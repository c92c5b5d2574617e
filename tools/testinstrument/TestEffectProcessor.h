#pragma once

#include "tools/testinstrument/TestPluginProcessor.h"

namespace kalvor::testinstrument
{
    /** A stereo effect that passes its input through unchanged: a plug-in that is no
        instrument, without MIDI and without an editor. */
    class TestEffectProcessor final : public TestPluginProcessor
    {
    public:
        TestEffectProcessor();

        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }

        bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
        void prepareToPlay (double, int) override {}

        /** The buffer holds the input and is the output: nothing to do. */
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

        bool hasEditor() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestEffectProcessor)
    };
} // namespace kalvor::testinstrument
