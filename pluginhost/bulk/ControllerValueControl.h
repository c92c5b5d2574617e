#pragma once

#include "pluginhost/bulk/MidiValueCallOut.h"

#include <functional>
#include <optional>

namespace kalvor::pluginhost
{
    /** A row's optional controller (CC) value, shown on a button as the value or "Off". A
        click opens a stepped pop-up slider in a call-out box, where every change is
        applied and reported, so that the row can audition it; a second click closes it.
        Message thread only. */
    class ControllerValueControl : public juce::Component
    {
    public:
        /** The face of the control: the value on a dark rounded field. */
        class ValueButton : public juce::TextButton
        {
        public:
            ValueButton() = default;

            void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        private:
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueButton)
        };

        /** Off, step 10. */
        ControllerValueControl();
        ~ControllerValueControl() override;

        /** Called after the value was changed in the pop-up; empty means Off. */
        std::function<void (std::optional<int>)> onPopupValueChange;

        /** Closes an open pop-up, then stores the value clamped to 0..127 (empty stays
            empty) and shows it. Calls no callback. */
        void setValue (std::optional<int> newValue);
        std::optional<int> getValue() const noexcept { return value; }

        /** The pop-up's step, clamped to 1..127; a different step closes an open pop-up. */
        void setStep (int newStep);
        int getStep() const noexcept { return step; }

        /** A message marks the button as erroneous and becomes its tooltip; an empty one
            clears the mark and restores the tooltip. */
        void setValidationError (const juce::String& message);

        /** Shows the value, or "Off". */
        void updateText();

        /** Closes the pop-up when one is open. */
        void closePopup();

        /** Applies a value the pop-up reports: only while the control is enabled and its
            pop-up open, and only a value that differs from the stored one. */
        void applyPopupValue (std::optional<int> newValue);

        bool isPopupOpen() const { return callOut.isOpen(); }
        juce::CallOutBox* getPopupBox() const noexcept { return callOut.getBox(); }
        ValueButton& getValueButton() noexcept { return valueButton; }

        void visibilityChanged() override;
        void enablementChanged() override;
        void resized() override;

    private:
        /** Opens the pop-up pointing at the button, or closes it when it is open. */
        void openPopup();

        std::optional<int> value;
        int step = 10;
        ValueButton valueButton;
        MidiValueCallOut callOut;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerValueControl)
    };
} // namespace kalvor::pluginhost
