/*
 * A slider for MIDI values 0 to 127 that snaps to multiples of its step, with 127 always
 * reachable. Arrow keys and wheel motion do not move the slider themselves. They are turned into a
 * direction of plus or minus one and passed to onStep, which decides what a step does.
 */
#include "pluginhost/bulk/SteppedMidiSlider.h"

#include <algorithm>
#include <cmath>

namespace kalvor::pluginhost::detail
{
    namespace
    {
        constexpr double highestMidiValue = 127.0;
    }

    SteppedMidiSlider::SteppedMidiSlider (int stepSizeToUse)
        : stepSize (stepSizeToUse)
    {
    }

    double SteppedMidiSlider::snapValue (double attemptedValue, juce::Slider::DragMode)
    {
        const auto value = std::clamp (attemptedValue, 0.0, highestMidiValue);
        const auto size = static_cast<double> (stepSize);
        // With step 10, value 124 gives lower 120 and upper min(130, 127) = 127, and 127 is
        // nearer. A tie snaps up: 115 gives 120.
        const auto lower = size * std::floor (value / size);
        const auto upper = std::min (lower + size, highestMidiValue);

        // 127 is the top of the range even when the step does not divide it.
        return upper - value > value - lower ? lower : upper;
    }

    bool SteppedMidiSlider::keyPressed (const juce::KeyPress& key)
    {
        const auto modifiers = key.getModifiers();

        // Modified or disabled key presses return false, so the key stays available to other
        // handlers.
        if (! isEnabled() || modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown())
            return false;

        const auto code = key.getKeyCode();

        if (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey)
            return step (-1);

        if (code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey)
            return step (1);

        return false;
    }

    void SteppedMidiSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
    {
        if (! isEnabled() || wheel.isInertial || event.mods.isAnyMouseButtonDown())
            return;

        // The larger axis wins. Horizontal motion is negated relative to raw deltaX before the
        // reversal flag applies.
        auto delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;

        if (wheel.isReversed)
            delta = -delta;

        if (delta > 0.0f)
            step (1);
        else if (delta < 0.0f)
            step (-1);
    }

    bool SteppedMidiSlider::step (int direction)
    {
        // The callback is copied before the call, and an empty onStep does nothing.
        if (auto callback = onStep)
            callback (direction);

        // Returns true even with no callback, so an arrow key is consumed either way.
        return true;
    }
} // namespace kalvor::pluginhost::detail
