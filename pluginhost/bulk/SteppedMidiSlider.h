#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kalvor::pluginhost::detail
{
    /** A horizontal slider over the MIDI range 0..127 that moves in steps of a fixed size:
        drags snap to multiples of the step (and to 127, which stays reachable), and each
        arrow key or wheel event asks its owner for one step up or down. */
    class SteppedMidiSlider : public juce::Slider
    {
    public:
        /** The slider's step, clamped by its owner to 1..127. */
        explicit SteppedMidiSlider (int stepSize);

        /** Asked for one step: +1 up, -1 down. */
        std::function<void (int)> onStep;

        int getStep() const noexcept { return stepSize; }

        /** The multiple of the step nearest to the value, or 127 when that is nearer; ties
            go up. */
        double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;

        /** Arrow keys step, unless a modifier key is held or the slider is disabled. */
        bool keyPressed (const juce::KeyPress& key) override;

        /** One wheel event moves one step, whatever its size; inertial events and events
            with a button held are ignored. */
        void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

        /** Asks the owner for one step in the direction; always handled. */
        bool step (int direction);

    private:
        int stepSize;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SteppedMidiSlider)
    };
} // namespace kalvor::pluginhost::detail
