#pragma once

#include <juce_graphics/juce_graphics.h>

namespace messagelines
{
    /** The text with a line break inserted into every run without whitespace that is wider
        than `widest` in `font`, so that an alert window's layout, which breaks lines only at
        whitespace, can wrap it. A path is the usual such run: it breaks after the last "/"
        or "\" that keeps the line within `widest`, and only where it has none, between two
        characters. Removing the inserted breaks gives back the text; text without such a
        run comes back unchanged. */
    juce::String breakLongRuns (const juce::String& text, const juce::Font& font, float widest);
} // namespace messagelines
