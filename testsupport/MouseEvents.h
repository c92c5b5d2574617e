#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kalvor::testsupport
{
    /** A left-button mouse event at a position in the component, as the component would
        receive it, for calling its mouse handlers directly; a double click counts 2. */
    juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), int numberOfClicks = 1);

    /** A mouse event of a press that began at pressPosition and is now at position, marked
        as dragged, for a component's mouseDrag and mouseUp. */
    juce::MouseEvent mouseDragEventAt (juce::Component& component, juce::Point<float> pressPosition, juce::Point<float> position, juce::ModifierKeys modifiers);
} // namespace kalvor::testsupport
