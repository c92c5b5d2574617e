#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kalvor::testinstrument
{
    /** What every test plug-in leaves at its plain default: its bundle's name, one
        program, no state and no tail. */
    class TestPluginProcessor : public juce::AudioProcessor
    {
    public:
        using juce::AudioProcessor::AudioProcessor;

        const juce::String getName() const override { return JucePlugin_Name; }
        bool isMidiEffect() const override { return false; }
        double getTailLengthSeconds() const override { return 0.0; }

        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
        void releaseResources() override {}
    };
} // namespace kalvor::testinstrument
