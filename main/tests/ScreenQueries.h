#pragma once

// Finding the parts of dialogs the main screen opens, by type or by button text.

#include <juce_gui_basics/juce_gui_basics.h>

namespace mainscreentest
{
    /** The component itself or its first descendant of this type, depth first; null when none. */
    template <typename Type>
    Type* findDescendant (juce::Component& parent)
    {
        if (auto* found = dynamic_cast<Type*> (&parent))
            return found;

        for (auto* child : parent.getChildren())
            if (auto* found = findDescendant<Type> (*child))
                return found;

        return nullptr;
    }

    /** The first button with this text, depth first; null when none. */
    inline juce::Button* findButtonTexted (juce::Component& parent, const juce::String& text)
    {
        if (auto* button = dynamic_cast<juce::Button*> (&parent); button != nullptr && button->getButtonText() == text)
            return button;

        for (auto* child : parent.getChildren())
            if (auto* found = findButtonTexted (*child, text))
                return found;

        return nullptr;
    }
} // namespace mainscreentest
