#pragma once

#include "pluginhost/bulk/MidiValueCallOut.h"

#include <functional>

namespace kalvor::pluginhost
{
    /** A row's MIDI note: a number box with "-" and "+" buttons. A click on the number
        opens a stepped pop-up slider in a call-out box, where every change is applied to
        the note and reported, so that the row can audition it; a second click closes it.
        The mouse wheel never changes the note: it scrolls the enclosing table. Message
        thread only. */
    class MidiNoteControl : public juce::Slider
    {
    public:
        MidiNoteControl();
        ~MidiNoteControl() override;

        /** Called after the note was changed in the pop-up. */
        std::function<void (int)> onPopupValueChange;

        /** Closes the pop-up when one is open. */
        void closePopup();

        /** Applies a note the pop-up reports: only while the control is enabled and its
            pop-up open, and only a note that differs from the current one, which is set
            without the slider's own notification before onPopupValueChange is called. */
        void applyPopupValue (int note);

        bool isPopupOpen() const { return callOut.isOpen(); }
        juce::CallOutBox* getPopupBox() const noexcept { return callOut.getBox(); }

        /** The number box (the slider's text box), or null. */
        juce::Label* getNumberBox() const;

        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;
        void mouseDoubleClick (const juce::MouseEvent& event) override;
        void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
        void visibilityChanged() override;
        void lookAndFeelChanged() override;
        void enablementChanged() override;

    private:
        /** Opens the pop-up pointing at the anchor, or closes it when it is open. */
        void openPopup (juce::Component& anchor);
        bool isNumberBox (const juce::Component* component) const;
        int currentNote() const;

        MidiValueCallOut callOut;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiNoteControl)
    };
} // namespace kalvor::pluginhost
