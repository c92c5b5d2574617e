/*
 * Maps a linear gain onto a 0-to-1 level on a -60..0 dB scale and paints that level as a bar
 * inside a recessed well, coloured green, amber or red by level. setLevel stores the level, shows
 * the meter and repaints it. paint reads only that level and the orientation.
 */
#include "ui/style/VuMeterComponent.h"

#include "ui/style/StudioColours.h"
#include "ui/style/StudioControls.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float floorDb = -60.0f;
    constexpr float redAbove = 0.82f;
    constexpr float amberAbove = 0.58f;

    float gainToNormalisedLevel (float gain)
    {
        const auto limited = std::min (gain, 1.0f);
        // Negative, zero and NaN gains land on the floor, since the negated comparison is also
        // true for NaN, and gains above 1 count as 0 dB. Example: a gain of 0.1 is -20 dB, giving
        // (-20 + 60) / 60 ≈ 0.67.
        const auto decibels = gain < 0.0f || ! (limited > 0.0f) ? floorDb : std::max (20.0f * std::log10 (limited), floorDb);
        return (decibels - floorDb) / -floorDb;
    }
} // namespace

VuMeterComponent::VuMeterComponent (int newOrientation)
    : orientation (newOrientation)
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

void VuMeterComponent::setLevel (float gain)
{
    const auto normalised = gainToNormalisedLevel (gain);

    if (isVisible() && std::abs (level - normalised) < 0.01f)
        return;

    setVisible (true);
    level = normalised;
    repaint();
}

void VuMeterComponent::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto shown = std::clamp (level, 0.0f, 1.0f);

    juce::Rectangle<float> bar;

    if (orientation == vertical)
    {
        const auto top = height - height * shown;
        bar = { 0.0f, top, width, std::max (height - top, 0.0f) };
    }
    else
    {
        bar = { 0.0f, 0.0f, std::max (width * shown, 0.0f), height };
    }

    const auto bounds = getLocalBounds().toFloat();
    StudioControls::drawPanel (g, bounds);

    juce::Path rounded;
    rounded.addRoundedRectangle (bounds, std::min (std::min (width, height) / 3.0f, 4.0f));
    // Clipping to the well's own rounded shape keeps the bar's corners inside it.
    g.reduceClipRegion (rounded);

    // Red above 0.82, about -10.8 dB; amber above 0.58, about -25.2 dB.
    g.setColour (level > redAbove ? StudioColours::meterRed : level > amberAbove ? StudioColours::warning
                                                                                 : StudioColours::meterGreen);
    g.fillRect (bar);
}
