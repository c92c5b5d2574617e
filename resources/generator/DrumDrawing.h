#pragma once

#include "resources/generator/Finishes.h"

/** The drum pictures: shells seen from a little above, and the bass drum seen from
    the front with a glimpse of its shell. */
namespace picturegen
{
    /** A snare drum with a brushed brass shell. */
    void drawSnare (juce::Graphics& g);

    /** A rack tom in the finish. */
    void drawRackTom (juce::Graphics& g, Finish finish);

    /** A floor tom on its three legs, in the finish. */
    void drawFloorTom (juce::Graphics& g, Finish finish);

    /** A bass drum seen from the front, in the finish. */
    void drawKick (juce::Graphics& g, Finish finish);
} // namespace picturegen
