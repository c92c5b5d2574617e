#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

namespace kalvor::testsupport
{
    /** One run of text that a component's painting drew on one baseline. */
    struct DrawnText
    {
        juce::String text;
        /** Where its first glyph sits (the baseline), in the component's coordinates. */
        juce::Point<float> start;
        /** From the first glyph's start to the last glyph's advance. */
        float width = 0.0f;
        juce::Colour colour;
        float fontHeight = 0.0f;
        /** Below 1 when the text was squeezed to fit. */
        float horizontalScale = 1.0f;
    };

    /** Paints the component and its visible children, as a snapshot does, and returns the
        texts drawn, in drawing order: one entry per run of glyphs on one baseline. The
        renderer draws no glyphs for spaces; they are put back from the gaps. */
    std::vector<DrawnText> drawnTexts (juce::Component& component);

    /** The texts of drawnTexts only. */
    juce::StringArray drawnTextLines (juce::Component& component);
} // namespace kalvor::testsupport
