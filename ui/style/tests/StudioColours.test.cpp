#include "ui/style/StudioColours.h"

#include <gtest/gtest.h>

TEST (StudioColours, DerivedMarkerColoursFollowTheFrameworksInterpolation)
{
    EXPECT_EQ (StudioColours::markerBackground.getARGB(), 0xff3b3e44u);
    EXPECT_EQ (StudioColours::markerHatch.getARGB(), 0xff383b41u);
}
