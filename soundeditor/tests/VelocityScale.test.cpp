/*
 * Checks the velocity helpers against fixed values. velocityToColour gives velocities at or below
 * 1 the first colour, gives 127 and above the last, and blends between stops. decibelsToVelocity
 * and velocityToDecibels convert levels both ways: non-finite decibels give velocity 0, and
 * invalid or tiny velocities bottom out at -100 dB.
 */
#include "soundeditor/VelocityScale.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST (VelocityScale, ColoursComeFromTheTwelveStops)
{
    struct Case
    {
        int velocity;
        juce::uint32 argb;
    };

    for (const auto& [velocity, argb] : { Case { -5, 0xff566ca9 }, Case { 0, 0xff566ca9 }, Case { 1, 0xff566ca9 }, Case { 16, 0xff3f76b0 }, Case { 64, 0xff00997f }, Case { 98, 0xffa9960c }, Case { 120, 0xfff97031 }, Case { 127, 0xfffe6c66 }, Case { 200, 0xfffe6c66 } })
        EXPECT_EQ (velocityToColour (velocity).getARGB(), argb) << velocity;

    // Between stops: 8 lies 7/15 of the way from stop 0 (velocity 1) to stop 1 (velocity 16).
    EXPECT_EQ (velocityToColour (8), juce::Colour (0xff566ca9).interpolatedWith (juce::Colour (0xff3f76b0), 7.0f / 15.0f));
    EXPECT_EQ (velocityToColour (70), juce::Colour (0xff00997f).interpolatedWith (juce::Colour (0xff3d9f5c), 0.5f));
}

TEST (VelocityScale, DecibelsAndVelocities)
{
    struct Case
    {
        float decibels, velocity;
    };

    const auto infinity = std::numeric_limits<float>::infinity();

    // The table fits velocity = 127 · 10^(dB/40), capped at 127: -40 dB gives 12.7, and -12 dB
    // gives 127 · 0.501 ≈ 63.65.
    for (const auto& [decibels, velocity] : { Case { 0.0f, 127.0f }, Case { -40.0f, 12.7f }, Case { 6.0f, 127.0f }, Case { -infinity, 0.0f }, Case { infinity, 0.0f }, Case { std::nanf (""), 0.0f }, Case { -12.0f, 63.65f } })
        EXPECT_NEAR (decibelsToVelocity (decibels), velocity, 0.01f) << decibels;

    EXPECT_FLOAT_EQ (velocityToDecibels (127.0f), 0.0f);
    EXPECT_NEAR (velocityToDecibels (12.7f), -40.0f, 1e-4f);
    // The inverse, 40 · log10(0.5 / 127) ≈ -96.2 dB, is still above the -100 dB floor, which 1e-9
    // falls far below.
    EXPECT_NEAR (velocityToDecibels (0.5f), -96.2f, 0.01f);
    EXPECT_EQ (velocityToDecibels (0.0f), -100.0f);
    EXPECT_EQ (velocityToDecibels (-3.0f), -100.0f);
    EXPECT_EQ (velocityToDecibels (std::nanf ("")), -100.0f);
    EXPECT_EQ (velocityToDecibels (1.0e-9f), -100.0f);
    EXPECT_EQ (velocityToDecibels (500.0f), 0.0f);
}
