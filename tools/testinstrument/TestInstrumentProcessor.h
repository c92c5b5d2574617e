#pragma once

#include "tools/testinstrument/TestInstrumentSound.h"
#include "tools/testinstrument/TestPluginProcessor.h"

#include <atomic>
#include <vector>

namespace kalvor::testinstrument
{
    /** The test instrument: five output buses, a small drum kit and the switches tests need
        to make a hosted instrument misbehave on purpose (see TestInstrumentDesign.h).

        Its MIDI input comes back unchanged on its MIDI output, with the note-ons it emits
        by itself added. Output is deterministic and independent of the block size.
    */
    class TestInstrumentProcessor final : public TestPluginProcessor,
                                          private juce::AudioProcessorParameter::Listener
    {
    public:
        /** withEditor false builds the plain variant, which never has an editor. */
        explicit TestInstrumentProcessor (bool withEditor);
        ~TestInstrumentProcessor() override;

        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override;

        bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
        void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
        void reset() override;
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

        bool hasEditor() const override;
        juce::AudioProcessorEditor* createEditor() override;

        /** What a click on the editor's pad does: the next block emits padNote. Any thread. */
        void pressPad() noexcept { ++pendingPadPresses; }

        juce::AudioParameterInt& getEditorSizeParameter() noexcept { return *editorSize; }
        bool isEditorResizable() const noexcept { return editorResizable->get(); }

    private:
        static BusesProperties instrumentBuses();

        void parameterValueChanged (int parameterIndex, float newValue) override;
        void parameterGestureChanged (int, bool) override {}

        void collectEmissions (juce::MidiBuffer& midi);
        void applyLatency (juce::AudioBuffer<float>& buffer, int numSamples);
        void writeReport (juce::AudioBuffer<float>& buffer, int numSamples);
        SoundOutputs outputsOf (juce::AudioBuffer<float>& buffer);

        const bool editorAvailable;
        TestInstrumentSound sound;

        juce::AudioParameterInt* latency = nullptr;
        juce::AudioParameterBool* mute = nullptr;
        juce::AudioParameterBool* roundRobin = nullptr;
        juce::AudioParameterBool* report = nullptr;
        juce::AudioParameterBool* lockLayout = nullptr;
        juce::AudioParameterChoice* hiHatMode = nullptr;
        juce::AudioParameterInt* hiHatRingingValue = nullptr;
        juce::AudioParameterInt* emitNote = nullptr;
        juce::AudioParameterBool* noEditor = nullptr;
        juce::AudioParameterBool* editorResizable = nullptr;
        juce::AudioParameterInt* editorSize = nullptr;

        std::atomic<int> prepareCount { 0 };
        std::atomic<int> resetCount { 0 };
        std::atomic<int> pendingPadPresses { 0 };
        int lastEmitNoteValue = 0;

        static constexpr int delayLineLength = 8192; // a power of two above the largest latency
        std::vector<std::vector<float>> delayLines;
        int delayWritePosition = 0;
        int appliedLatency = 0;

        struct Emission
        {
            int position;
            int note;
        };
        std::array<Emission, 32> emissions {};
        int emissionCount = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestInstrumentProcessor)
    };
} // namespace kalvor::testinstrument
