#pragma once

#include <juce_graphics/juce_graphics.h>

/** The cymbal pictures: bronze cymbals on their stands, seen from a little above. */
namespace picturegen
{
    /** A pair of hi-hat cymbals on their stand. */
    void drawHiHat (juce::Graphics& g);

    /** A large ride cymbal with a broad bell. */
    void drawRide (juce::Graphics& g);

    /** A thin crash cymbal, tilted towards the player. */
    void drawCrash (juce::Graphics& g);
} // namespace picturegen
