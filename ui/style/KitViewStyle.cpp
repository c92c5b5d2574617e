/*
 * Paints a pad or large kit button as a rounded rectangle, choosing its fill and its outline from
 * the three flags separately.
 */
#include "ui/style/KitViewStyle.h"

#include "ui/style/StudioColours.h"

namespace KitViewStyle
{
    void drawPadBackground (juce::Graphics& g, juce::Rectangle<float> bounds, bool active, bool highlighted, bool buttonStyle)
    {
        // Inset by one pixel so the 1-pixel stroke drawn below stays inside the given bounds.
        const auto shape = bounds.reduced (1.0f);

        juce::Colour fill;
        if (buttonStyle)
            fill = highlighted ? StudioColours::panelBackground : StudioColours::kitButtonBackground;
        else if (active)
            fill = StudioColours::headerBackground;
        else
            fill = highlighted ? StudioColours::highlightBackground : StudioColours::panelBackground;

        g.setColour (fill);
        g.fillRoundedRectangle (shape, 4.0f);

        juce::Colour outline;
        // Active is tested before buttonStyle, so a pressed large button also gets the accent
        // outline, while its fill still follows the button colours.
        if (active)
            outline = StudioColours::accent.withAlpha ((juce::uint8) 0xd9);
        else if (buttonStyle)
            outline = StudioColours::kitButtonOutline;
        else
            outline = highlighted ? StudioColours::hoverOutline : StudioColours::outline;

        g.setColour (outline);
        g.drawRoundedRectangle (shape, 4.0f, 1.0f);
    }
} // namespace KitViewStyle
