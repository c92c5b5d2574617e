#pragma once

#include <juce_core/juce_core.h>

namespace kalvor::studio
{
    /** The first reason why a kit named `name` cannot be created as the folder
        parentFolder/name, as a sentence for the user, or an empty text when it can. The
        save panel checks this on every keystroke and the main screen once more when it
        saves, since the folder may have changed on disk in between. */
    juce::String validateKitSaveTarget (const juce::String& name, const juce::File& parentFolder);
} // namespace kalvor::studio
