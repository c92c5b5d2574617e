#pragma once

#include "pluginhost/bulk/SteppedMidiSlider.h"

#include <functional>
#include <optional>

namespace kalvor::pluginhost
{
    /** The small panel a row's MIDI note or CC value control opens in a call-out box: one
        stepped slider with minus and plus buttons and, for a CC value, a "Send CC" switch.
        Every change is reported at once through onChange, so the opener can audition it.
        Message thread only. */
    class MidiValuePopup : public juce::Component
    {
    public:
        /** Which value the panel edits. */
        enum class Kind
        {
            /** A CC value, which may be absent ("CC Off"). */
            controllerValue,
            /** A MIDI note, always present. */
            midiNote
        };

        /** A panel of 320 x 116 for the value; the step is clamped to 1..127. */
        MidiValuePopup (Kind kind, std::optional<int> value, int step);

        /** Called with every new value; absent means Off. */
        std::function<void (std::optional<int>)> onChange;

        /** The single path by which the value changes: ignored while the panel or a parent
            is disabled, when it equals the current value, and when it is absent for a MIDI
            note. Otherwise the value is stored and shown and onChange is called. */
        void setValue (std::optional<int> newValue);

        Kind getKind() const noexcept { return kind; }
        std::optional<int> getValue() const noexcept { return value; }
        int getStep() const noexcept { return step; }

        juce::ToggleButton& getSendToggle() noexcept { return sendToggle; }
        juce::Label& getValueLabel() noexcept { return valueLabel; }
        juce::Label& getHintLabel() noexcept { return hintLabel; }
        juce::TextButton& getMinusButton() noexcept { return minusButton; }
        juce::TextButton& getPlusButton() noexcept { return plusButton; }
        detail::SteppedMidiSlider& getSlider() noexcept { return slider; }

        void resized() override;

    private:
        void refreshDisplay();
        void stepBy (int direction);
        int sliderValue() const;

        Kind kind;
        std::optional<int> value;
        int step;

        juce::ToggleButton sendToggle;
        juce::Label valueLabel;
        juce::Label hintLabel;
        juce::TextButton minusButton;
        juce::TextButton plusButton;
        detail::SteppedMidiSlider slider;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiValuePopup)
    };
} // namespace kalvor::pluginhost
