#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kalvor::testinstrument
{
    class TestInstrumentProcessor;

    /** The instrument's editor: one pad that makes the instrument emit a note-on, as a click
        on a drum in a real instrument's editor would. Smaller than 240 x 180 by default;
        resizable with a minimum size and a fixed aspect ratio when "Editor resizable" is on
        as it opens; it resizes itself when "Editor size" changes. */
    class TestInstrumentEditor final : public juce::AudioProcessorEditor,
                                       private juce::AudioProcessorParameter::Listener,
                                       private juce::AsyncUpdater
    {
    public:
        explicit TestInstrumentEditor (TestInstrumentProcessor& owner);
        ~TestInstrumentEditor() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        void parameterValueChanged (int, float) override { triggerAsyncUpdate(); }
        void parameterGestureChanged (int, bool) override {}
        void handleAsyncUpdate() override;

        TestInstrumentProcessor& instrument;
        juce::TextButton pad { "Pad" };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestInstrumentEditor)
    };
} // namespace kalvor::testinstrument
