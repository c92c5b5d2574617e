#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Drawing routines of the editor style that views also call directly: recessed wells,
    header bars and raised thumbs. All colours come from StudioColours. */
namespace StudioControls
{
    /** A recessed well: rounded fill (corner min(shorter side / 3, 4)) with a one-pixel
        outline, left out for wells under 6 pixels in either direction. */
    void drawPanel (juce::Graphics& g, juce::Rectangle<float> bounds);

    /** A header bar: only the top corners rounded when cornerSize > 0, and a one-pixel
        rule along its last row. */
    void drawHeaderShape (juce::Graphics& g, juce::Rectangle<int> area, float cornerSize);

    /** A square header bar with the title upper-cased on its left. */
    void drawSectionHeader (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title);

    /** A raised thumb: optional accent glow, drop shadow, rounded fill and a grip line
        across its middle. */
    void drawCard (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour fill, bool highlighted);
} // namespace StudioControls
