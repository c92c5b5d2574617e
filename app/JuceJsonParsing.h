#pragma once

#include "app/JsonHazards.h"
#include "app/Utf8Text.h"

#include <juce_core/juce_core.h>

namespace kalvor::studio
{
    namespace jsonparsingdetail
    {
        /** The text that both findJsonHazard and the framework's parser read. A juce::String
            may hold any bytes (juce::String::fromUTF8 keeps them), and the framework's
            decoder steps over as many bytes as a lead byte announces: after a damaged lead
            byte it takes the quote or bracket that follows as part of the character, where
            the scan, reading bytes, takes it as a quote or a bracket. With every damaged
            sequence replaced, as juceText does, the two read the same characters. */
        inline juce::String wellFormedText (const juce::String& text)
        {
            return juceText (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        }
    } // namespace jsonparsingdetail

    /** juce::JSON::parse for text from outside the studio (files, the module's replies).
        The framework's parser recurses once per nesting level and reads an integer too
        wide for 64 bits as a wrong, small number, so the text first passes
        findJsonHazard with its default limits; refused text fails like unparsable text,
        with the hazard as the result's error, and `result` is left void. Damaged UTF-8
        sequences are read as U+FFFD. */
    inline juce::Result parseJsonFromOutside (const juce::String& outsideText, juce::var& result)
    {
        result = juce::var();

        const auto text = jsonparsingdetail::wellFormedText (outsideText);
        const auto hazard = findJsonHazard (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        if (! hazard.empty())
            return juce::Result::fail ("The JSON text " + juce::String (hazard));

        return juce::JSON::parse (text, result);
    }

    /** juce::JSON::parse for outside text whose readers judge every number themselves:
        text nested deeper than `maxDepth` fails as in parseJsonFromOutside, and an
        integer too wide for 64 bits is read as the real number it is (as RapidJSON reads
        it), never as the wrapped integer the framework's parser would make of it. */
    inline juce::Result parseJsonReadingWideIntegersAsReals (const juce::String& outsideText, juce::var& result, int maxDepth)
    {
        result = juce::var();

        const auto text = jsonparsingdetail::wellFormedText (outsideText);
        const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());

        const auto hazard = findJsonHazard (bytes, { .maxDepth = maxDepth, .refuseWideIntegers = false });
        if (! hazard.empty())
            return juce::Result::fail ("The JSON text " + juce::String (hazard));

        const auto wideEnds = findWideIntegerEnds (bytes);
        if (wideEnds.empty())
            return juce::JSON::parse (text, result);

        // A fraction makes the framework read the digits as a double.
        std::string widened;
        std::size_t copied = 0;

        for (const auto end : wideEnds)
        {
            widened.append (bytes.substr (copied, end - copied)).append (".0");
            copied = end;
        }

        widened.append (bytes.substr (copied));
        return juce::JSON::parse (juce::String::fromUTF8 (widened.data(), static_cast<int> (widened.size())), result);
    }
} // namespace kalvor::studio
