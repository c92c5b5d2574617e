#pragma once

#include "app/JsonHazards.h"

#include <juce_core/juce_core.h>

namespace kalvor::studio
{
    /** juce::JSON::parse for text from outside the studio (files, the module's replies).
        The framework's parser recurses once per nesting level and reads an integer too
        wide for 64 bits as a wrong, small number, so the text first passes
        findJsonHazard with its default limits; refused text fails like unparsable text,
        with the hazard as the result's error, and `result` is left void. */
    inline juce::Result parseJsonFromOutside (const juce::String& text, juce::var& result)
    {
        result = juce::var();

        const auto hazard = findJsonHazard (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        if (! hazard.empty())
            return juce::Result::fail ("The JSON text is " + juce::String (hazard));

        return juce::JSON::parse (text, result);
    }
} // namespace kalvor::studio
