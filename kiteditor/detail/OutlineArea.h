#pragma once

// Internal to the kit editor's components: the area their outlines are drawn in.

#include <juce_graphics/juce_graphics.h>

namespace kiteditor::detail
{
    /** The rectangle at (x, y) with its width and height kept at zero or more, so that a
        component shrunk below its outline's insets draws nothing instead of a flipped box. */
    inline juce::Rectangle<float> atLeastEmpty (float x, float y, float width, float height)
    {
        return { x, y, juce::jmax (width, 0.0f), juce::jmax (height, 0.0f) };
    }
} // namespace kiteditor::detail
