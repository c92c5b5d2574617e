#pragma once

#include "ui/style/StudioColours.h"

#include <initializer_list>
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

    /** Marks a control as showing a validation problem, or clears the mark. Marked, each
        listed colour of the control becomes the error colour and the validation-error
        property is true; cleared, the control's own settings of those colours and the
        property go, so the look-and-feel's colours return. Repaints either way. */
    inline void setValidationError (juce::Component& component, bool hasError, std::initializer_list<int> colourIds)
    {
        for (const auto colourId : colourIds)
        {
            if (hasError)
                component.setColour (colourId, StudioColours::error);
            else
                component.removeColour (colourId);
        }

        if (hasError)
            component.getProperties().set (validationError, true);
        else
            component.getProperties().remove (validationError);

        component.repaint();
    }
} // namespace styleproperties
