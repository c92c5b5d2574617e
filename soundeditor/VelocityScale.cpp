/*
 * Maps MIDI velocities to colours and converts between velocities and dB levels. Colours are
 * interpolated between fixed stops. Levels follow 127 × 10^(dB / 40) in both directions, with
 * non-finite and out-of-range inputs clamped.
 */
#include "soundeditor/VelocityScale.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    // One stop of the colour scale; the stops are in rising velocity order, which the search in
    // velocityToColour relies on.
    struct ColourStop
    {
        int velocity;
        juce::uint32 argb;
    };

    constexpr std::array<ColourStop, 12> colourStops { { { 1, 0xff566ca9 },
                                                         { 16, 0xff3f76b0 },
                                                         { 32, 0xff0f82b1 },
                                                         { 48, 0xff0b8d9c },
                                                         { 64, 0xff00997f },
                                                         { 76, 0xff3d9f5c },
                                                         { 88, 0xff7b9d2c },
                                                         { 98, 0xffa9960c },
                                                         { 106, 0xffc78d11 },
                                                         { 113, 0xffe38002 },
                                                         { 120, 0xfff97031 },
                                                         { 127, 0xfffe6c66 } } };
} // namespace

juce::Colour velocityToColour (int velocity)
{
    velocity = std::clamp (velocity, 1, 127);

    // Finds the first stop at or above the velocity, but never past the last stop. For 70 the loop
    // stops at the 76 stop, so it blends the 64 and 76 stops at 6 / 12 = 0.5. Velocity 1 gives
    // proportion 0 against the first stop. Velocity 127 ends on the last pair with proportion 1.
    size_t upper = 1;
    while (upper + 1 < colourStops.size() && colourStops[upper].velocity < velocity)
        ++upper;

    const auto& from = colourStops[upper - 1];
    const auto& to = colourStops[upper];
    const auto proportion = static_cast<float> (velocity - from.velocity) / static_cast<float> (to.velocity - from.velocity);
    return juce::Colour (from.argb).interpolatedWith (juce::Colour (to.argb), proportion);
}

float decibelsToVelocity (float decibels)
{
    if (! std::isfinite (decibels))
        return 0.0f;

    // For example, -20 dB gives 127 × 10^-0.5 ≈ 40.2. Levels above 0 dB give more than 127 and are
    // clamped.
    const auto velocity = static_cast<float> (127.0 * std::pow (10.0, static_cast<double> (decibels) / 40.0));
    return std::clamp (velocity, 0.0f, 127.0f);
}

float velocityToDecibels (float velocity)
{
    if (! std::isfinite (velocity) || ! (velocity > 0.0f))
        return -100.0f;

    // The inverse of decibelsToVelocity: 63.5 gives 40 × log10(0.5) ≈ -12 dB. Very small
    // velocities are held at -100 dB.
    return std::clamp (40.0f * std::log10 (velocity / 127.0f), -100.0f, 0.0f);
}
