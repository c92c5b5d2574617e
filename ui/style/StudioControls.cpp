/*
 * Stateless drawing helpers for recessed wells, header strips, section headers and cards, painted
 * straight into the caller's juce::Graphics with StudioColours fills. Each helper draws only from
 * its arguments and keeps nothing between calls. drawSectionHeader builds on drawHeaderShape with
 * square corners; the other helpers stand alone.
 */
#include "ui/style/StudioControls.h"

#include "app/TextCase.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"

namespace StudioControls
{
    void drawPanel (juce::Graphics& g, juce::Rectangle<float> bounds)
    {
        const auto shorterSide = juce::jmin (bounds.getWidth(), bounds.getHeight());
        // The corner is a third of the shorter side, capped at 4. A 9×30 well gets a corner of 3;
        // a 20×40 well gets 4.
        const auto corner = juce::jmin (shorterSide / 3.0f, 4.0f);

        g.setColour (StudioColours::wellBackground);
        g.fillRoundedRectangle (bounds, corner);

        // A one-pixel outline would swallow a tiny well entirely.
        if (shorterSide >= 6.0f)
        {
            g.setColour (StudioColours::wellOutline);
            // Shrinking by half a pixel centres the 1-pixel stroke on the outermost pixel row
            // inside bounds, so the outline is not cut off at the edge.
            g.drawRoundedRectangle (bounds.reduced (0.5f), corner, 1.0f);
        }
    }

    void drawHeaderShape (juce::Graphics& g, juce::Rectangle<int> area, float cornerSize)
    {
        g.setColour (StudioColours::headerBackground);

        // A positive cornerSize rounds only the two top corners; the bottom corners stay square so
        // the strip meets the content below it.
        if (cornerSize > 0.0f)
        {
            const auto bounds = area.toFloat();
            juce::Path shape;
            shape.addRoundedRectangle (bounds.getX(),
                                       bounds.getY(),
                                       bounds.getWidth(),
                                       bounds.getHeight(),
                                       juce::jmin (cornerSize, bounds.getWidth() / 2.0f),
                                       juce::jmin (cornerSize, bounds.getHeight() / 2.0f),
                                       true,
                                       true,
                                       false,
                                       false);
            g.fillPath (shape);
        }
        else
        {
            g.fillRect (area);
        }

        if (area.getWidth() > 0)
        {
            g.setColour (StudioColours::outline);
            // The rule sits on the last pixel row inside area, on top of the fill.
            g.drawHorizontalLine (area.getBottom() - 1, (float) area.getX(), (float) area.getRight());
        }
    }

    void drawSectionHeader (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
    {
        drawHeaderShape (g, area, 0.0f);

        g.setColour (StudioColours::textSecondary);
        g.setFont (getLabelFont());
        g.drawText (textcase::upperCase (title),
                    juce::Rectangle<int> (area.getX() + 12, area.getY(), juce::jmax (area.getWidth() - 24, 0), juce::jmax (area.getHeight(), 0)),
                    juce::Justification::centredLeft,
                    true);
    }

    void drawCard (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour fill, bool highlighted)
    {
        if (highlighted)
        {
            // The highlight halo extends 4 pixels beyond the card. It is drawn first so the shadow
            // and fill cover its middle.
            g.setColour (StudioColours::accent.withAlpha ((juce::uint8) 0x29));
            g.fillRoundedRectangle (bounds.expanded (4.0f), 4.0f);
        }

        // The shadow has a radius of 3 and is offset 2 pixels down. It is painted before the fill
        // so the card sits on top of it. drawForRectangle takes integer bounds, so the card's
        // bounds are rounded.
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0xb2), 3, { 0, 2 }).drawForRectangle (g, bounds.toNearestInt());

        g.setColour (fill);
        g.fillRoundedRectangle (bounds, 2.0f);

        g.setColour (StudioColours::gripLine);
        // This draws a 1-pixel grip line across the vertical middle, inset 1 pixel from each side.
        // A card 40 pixels high at y 10 gets the line from 29.5 to 30.5.
        g.fillRect (juce::Rectangle<float> (bounds.getX() + 1.0f, bounds.getY() + bounds.getHeight() / 2.0f - 0.5f, juce::jmax (bounds.getWidth() - 2.0f, 0.0f), 1.0f));
    }
} // namespace StudioControls
