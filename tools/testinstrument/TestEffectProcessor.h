#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kalvor::testinstrument
{
    /** A stereo effect that passes its input through unchanged: a plug-in that is no
        instrument, without MIDI and without an editor. */
    class TestEffectProcessor final : public juce::AudioProcessor
    {
    public:
        TestEffectProcessor();

        const juce::String getName() const override { return JucePlugin_Name; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        bool isMidiEffect() const override { return false; }
        double getTailLengthSeconds() const override { return 0.0; }

        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}

        /** The buffer holds the input and is the output: nothing to do. */
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

        bool hasEditor() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestEffectProcessor)
    };
} // namespace kalvor::testinstrument
