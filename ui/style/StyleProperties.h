#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The component properties by which screens mark controls for the main-window style.
    Both are read whenever the control is painted, so a screen that changes them
    repaints the control. */
namespace styleproperties
{
    /** Marks the primary button of a page or dialog; only the key's presence counts. An
        enabled primary button keeps an accent outline even without keyboard focus. */
    inline const juce::Identifier primaryAction ("studio.primaryAction");

    /** A boolean; true marks a tick box or combo box whose value is invalid (error
        outline on the tick box, full-strength placeholder text in an empty combo box). */
    inline const juce::Identifier validationError ("studio.validationError");

    /** True when the component carries the primary-action mark. */
    inline bool isPrimaryAction (const juce::Component& component)
    {
        return component.getProperties().contains (primaryAction);
    }

    /** True when the component's validation-error property is true. */
    inline bool hasValidationError (const juce::Component& component)
    {
        return static_cast<bool> (component.getProperties().getWithDefault (validationError, false));
    }
} // namespace styleproperties
