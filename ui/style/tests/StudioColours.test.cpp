/*
 * Pins the exact ARGB values of the derived marker colours and of the instrument swatches, and
 * checks that the swatches begin with the whole palette in order.
 */
#include "ui/style/StudioColours.h"

#include <gtest/gtest.h>

TEST (StudioColours, DerivedMarkerColoursFollowTheFrameworksInterpolation)
{
    EXPECT_EQ (StudioColours::markerBackground.getARGB(), 0xff3b3e44u);
    EXPECT_EQ (StudioColours::markerHatch.getARGB(), 0xff383b41u);
}

TEST (StudioColours, InstrumentSwatchesStartWithThePalette)
{
    const juce::uint32 expected[] = { 0xffff8833, 0xff3388ff, 0xff88ff33, 0xff8833ff, 0xffff3388, 0xffffff33, 0xffff2a00, 0xffffb000, 0xffb6ff00, 0xff00ff85, 0xff00ffd5, 0xff00f0ff, 0xff00a3ff, 0xffbd00ff, 0xffff2bd6, 0xffffffff };

    for (size_t i = 0; i < StudioColours::instrumentColourSwatches.size(); ++i)
        EXPECT_EQ (StudioColours::instrumentColourSwatches[i].getARGB(), expected[i]) << i;

    // Only the first palette.size() swatches are compared, so the swatch list may run longer than
    // the palette.
    for (size_t i = 0; i < StudioColours::palette.size(); ++i)
        EXPECT_EQ (StudioColours::instrumentColourSwatches[i], StudioColours::palette[i]);
}
