#pragma once

// Internal to the articulation panel: its rows own these strips.

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

namespace kiteditor::detail
{
    /** The controller travel 0..100 % of one sound of a shared mapping, with the part that
        triggers the sound highlighted and two thumbs for its lower and upper limit.

        Moving a thumb (mouse, keys, accessibility) only asks for a value through onChange;
        the owner clamps it against the neighbouring sounds and sets the limits back with
        setRange. The strip never changes its own limits. */
    class ControllerRange : public juce::Component
    {
    public:
        /** One limit's knob. Centred on its limit; where the two thumbs overlap, each
            answers only on its own side of their midpoint. */
        class Thumb : public juce::Component,
                      public juce::SettableTooltipClient
        {
        public:
            Thumb (ControllerRange& owner, bool lowerLimit);

            /** The owner's limit this thumb moves. */
            int currentValue() const;

            void mouseDown (const juce::MouseEvent&) override;
            void mouseDrag (const juce::MouseEvent&) override;
            void mouseUp (const juce::MouseEvent&) override;
            bool hitTest (int x, int y) override;
            void paint (juce::Graphics&) override;
            bool keyPressed (const juce::KeyPress&) override;
            void focusGained (FocusChangeType) override;
            void focusLost (FocusChangeType) override;

        private:
            std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
            void request (int value, bool commit);

            ControllerRange* owner;
            bool lowerLimit;
            int grabOffset = 0;
            bool dragging = false;
            bool moved = false;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Thumb)
        };

        /** A strip for the articulation with this index (it names the component IDs). */
        explicit ControllerRange (int articulation);

        /** A thumb asks for a new value of its limit; commit is false while a mouse drag
            previews it. */
        std::function<void (bool lowerLimit, int value, bool commit)> onChange;

        /** The limits shown; a fixed thumb (the group's first lower or last upper limit)
            is disabled. */
        void setRange (int newLower, int newUpper, bool firstFixed, bool lastFixed);
        /** Passes a thumb's request on to onChange. */
        void thumbMoved (bool lowerLimit, int value, bool commit);

        int getLower() const noexcept { return lower; }
        int getUpper() const noexcept { return upper; }

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        int lower = 0;
        int upper = 100;
        Thumb lowerThumb;
        Thumb upperThumb;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerRange)
    };
} // namespace kiteditor::detail
