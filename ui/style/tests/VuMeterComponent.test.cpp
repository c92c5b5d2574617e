/*
 * Checks that VuMeterComponent maps linear gain to a level from 0 to 1 over a 60 dB range. It also
 * checks that the meter shows itself on the first setLevel, keeps its level for changes under
 * 0.01, and lets mouse clicks through. Its bar must fill from the bottom or from the left in a
 * colour that depends on the level.
 */
#include "ui/style/VuMeterComponent.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/Snapshots.h"
#include "ui/style/StudioColours.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace kalvor::testsupport;

TEST (VuMeterComponent, GainsMapToASixtyDecibelScale)
{
    struct Case
    {
        float gain, level;
    };

    // Level is 1 + dB/60, clamped to 0..1. Gain 0.1 is -20 dB, giving 1 - 20/60 = 0.6667, and 0.5
    // is about -6.02 dB, giving 0.8997. Gains above 1 stay at 1. Gain 0.001 (-60 dB) or less,
    // zero, negatives and NaN all give 0.
    for (const auto& [gain, level] : { Case { 1.0f, 1.0f }, Case { 4.0f, 1.0f }, Case { 0.5f, 0.89966f }, Case { 0.1f, 0.6667f }, Case { 0.01f, 0.3333f }, Case { 0.001f, 0.0f }, Case { 1.0e-6f, 0.0f }, Case { 0.0f, 0.0f }, Case { -0.5f, 0.0f }, Case { std::nanf (""), 0.0f } })
    {
        VuMeterComponent meter (VuMeterComponent::vertical);
        meter.setLevel (gain);
        EXPECT_NEAR (meter.getLevel(), level, 1.0e-4f) << gain;
    }
}

TEST (VuMeterComponent, ShowsOnTheFirstLevelAndIgnoresTinyChanges)
{
    VuMeterComponent meter (VuMeterComponent::horizontal);
    EXPECT_FALSE (meter.isVisible());
    bool self = true, children = true;
    meter.getInterceptsMouseClicks (self, children);
    // Both flags are false, so the meter claims neither its own clicks nor its children's.
    EXPECT_FALSE (self || children);

    meter.setLevel (0.0f); // same level as before, but the first call always shows the meter
    EXPECT_TRUE (meter.isVisible());

    meter.setLevel (0.1f);
    const auto shown = meter.getLevel();
    meter.setLevel (0.1f * std::pow (10.0f, 0.5f / 20.0f)); // +0.5 dB: less than 0.01 of the scale
    EXPECT_EQ (meter.getLevel(), shown);
    // One decibel is 1/60, about 0.0167 of the scale, above the 0.01 step, so this change is kept.
    meter.setLevel (0.1f * std::pow (10.0f, 1.0f / 20.0f)); // +1 dB moves it
    EXPECT_GT (meter.getLevel(), shown);
}

TEST (VuMeterComponent, BarColourAndDirectionFollowTheLevel)
{
    struct Case
    {
        float gain;
        juce::Colour colour;
    };

    for (const auto& [gain, colour] : { Case { 0.5f, StudioColours::meterRed }, Case { 0.1f, StudioColours::warning }, Case { 0.01f, StudioColours::meterGreen } })
    {
        VuMeterComponent vertical (VuMeterComponent::vertical);
        vertical.setSize (12, 120);
        vertical.setLevel (gain);
        // Worked: gain 0.1 gives level 0.6667, so top = ceil(120 × 0.3333) = 40. The bar colour is
        // expected at row 42 and the well at row 37.
        const auto top = static_cast<int> (std::ceil (120.0f * (1.0f - vertical.getLevel())));
        auto image = renderComponent (vertical);
        EXPECT_TRUE (coloursMatch (image.getPixelAt (6, top + 2), colour)) << gain; // grows from the bottom
        EXPECT_TRUE (coloursMatch (image.getPixelAt (6, 116), colour)) << gain;
        EXPECT_TRUE (coloursMatch (image.getPixelAt (6, top - 3), StudioColours::wellBackground)) << gain;

        VuMeterComponent horizontal (VuMeterComponent::horizontal);
        horizontal.setSize (120, 12);
        horizontal.setLevel (gain);
        // The same level across 120 pixels puts the right edge at about 80, with bar at column 77
        // and well at 83.
        const auto right = static_cast<int> (120.0f * horizontal.getLevel());
        image = renderComponent (horizontal);
        EXPECT_TRUE (coloursMatch (image.getPixelAt (3, 6), colour)) << gain; // grows from the left
        EXPECT_TRUE (coloursMatch (image.getPixelAt (right - 3, 6), colour)) << gain;
        EXPECT_TRUE (coloursMatch (image.getPixelAt (right + 3, 6), StudioColours::wellBackground)) << gain;

        if (gain == 0.5f)
            saveSnapshot (image, "meter-red");
    }

    VuMeterComponent full (VuMeterComponent::vertical), empty (VuMeterComponent::vertical);
    full.setSize (12, 120);
    empty.setSize (12, 120);
    // Gain 2 clamps to a full bar, red up to row 2. Gain 0.0005 is below -60 dB, so no bar is
    // drawn even at the bottom.
    full.setLevel (2.0f);
    empty.setLevel (0.0005f);
    EXPECT_TRUE (coloursMatch (renderComponent (full).getPixelAt (6, 2), StudioColours::meterRed));
    EXPECT_TRUE (coloursMatch (renderComponent (empty).getPixelAt (6, 117), StudioColours::wellBackground));
}
