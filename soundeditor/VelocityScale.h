#pragma once

#include <juce_graphics/juce_graphics.h>

/** The velocity scale of the round-robin chart and the cut markers: MIDI velocities 0..127
    against levels in dB relative to the loudest hit (127 x 10^(dB / 40)), and the colour
    scale that marks them from blue (soft) to red (loud). */

/** The colour of a velocity, interpolated between 12 stops; velocities below 1 count as 1,
    above 127 as 127. */
juce::Colour velocityToColour (int velocity);

/** The velocity (0..127, fractional) of a level in dB: 0 dB is 127, -40 dB is 12.7, anything
    above 0 dB is 127, a level that is not finite is 0. */
float decibelsToVelocity (float decibels);

/** The level in dB (-100..0) of a velocity; -100 for a velocity that is not finite or not above 0. */
float velocityToDecibels (float velocity);
