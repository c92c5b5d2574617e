/*
 * Draws single style elements straight into images and reads pixels back, with no component
 * hierarchy involved. The draw helper gives each drawing a new image filled with mid grey, so any
 * pixel the drawing leaves alone shows that backdrop. The tests cover the well panel's outline
 * cut-off, the scroll bar drawn by the StudioControls look-and-feel, and KitViewStyle's pad
 * background in each state.
 */
#include "ui/style/StudioControls.h"
#include "ui/style/KitViewStyle.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioControlsLookAndFeel.h"

#include "testsupport/ComponentQueries.h"

#include <gtest/gtest.h>

using kalvor::testsupport::coloursMatch;

namespace
{
    const juce::Colour backdropColour (0xff808080);

    template <typename Drawing>
    juce::Image draw (int width, int height, Drawing&& drawing)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (backdropColour);
        drawing (g);
        return image;
    }
} // namespace

TEST (StudioControls, WellsUnderSixPixelsHaveNoOutline)
{
    // The outline runs along the well's edge: column 0, away from the corners.
    const auto outlined = draw (6, 30, [] (juce::Graphics& g)
                                { StudioControls::drawPanel (g, { 0.0f, 0.0f, 6.0f, 30.0f }); });
    const auto bare = draw (5, 30, [] (juce::Graphics& g)
                            { StudioControls::drawPanel (g, { 0.0f, 0.0f, 5.0f, 30.0f }); });

    // A 6-pixel well has the outline colour at its edge and the plain fill at column 3. At 5
    // pixels the edge shows only the fill.
    EXPECT_TRUE (coloursMatch (outlined.getPixelAt (0, 15), StudioColours::wellOutline));
    EXPECT_TRUE (coloursMatch (outlined.getPixelAt (3, 15), StudioColours::wellBackground));
    EXPECT_TRUE (coloursMatch (bare.getPixelAt (0, 15), StudioColours::wellBackground));
}

TEST (StudioControls, ScrollBarWithoutThumbShowsOnlyItsWell)
{
    StudioControls::LookAndFeel style;
    juce::ScrollBar bar (true);

    const auto thumbless = draw (12, 100, [&] (juce::Graphics& g)
                                 { style.drawScrollbar (g, bar, 0, 0, 12, 100, true, 20, 0, false, false); });
    const auto wellOnly = draw (12, 100, [] (juce::Graphics& g)
                                { StudioControls::drawPanel (g, { 0.0f, 0.0f, 12.0f, 100.0f }); });
    const auto withThumb = draw (12, 100, [&] (juce::Graphics& g)
                                 { style.drawScrollbar (g, bar, 0, 0, 12, 100, true, 20, 40, false, true); });

    // Pixel-for-pixel equality with a bare well shows that a thumbless bar draws nothing else.
    // ASSERT stops at the first differing pixel.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ (thumbless.getPixelAt (x, y), wellOnly.getPixelAt (x, y)) << x << "," << y;

    // A held thumb is drawn in the dim text colour, inset by 2 pixels.
    EXPECT_TRUE (coloursMatch (withThumb.getPixelAt (6, 40), StudioColours::textDim));
    // The thumb starts at 20, but the 2-pixel inset moves its top to 22, so row 21 still shows the
    // well. Row 40 lies well inside the 40-pixel thumb.
    EXPECT_TRUE (coloursMatch (withThumb.getPixelAt (6, 21), StudioColours::wellBackground));
}

TEST (KitViewStyle, PadBackgroundColoursFollowItsState)
{
    using namespace StudioColours;
    struct Case
    {
        bool active, highlighted, buttonStyle;
        juce::Colour fill, outline;
    };
    // Fields run active, highlighted, buttonStyle. Button-style pads use their own fill and
    // outline but switch to the panel fill under the mouse. An active pad gets the accent outline
    // in either style.
    const Case cases[] = {
        { false, false, false, panelBackground, outline },
        { false, true, false, highlightBackground, hoverOutline },
        { true, true, false, headerBackground, accent.withAlpha ((juce::uint8) 0xd9) },
        { false, false, true, kitButtonBackground, kitButtonOutline },
        { false, true, true, panelBackground, kitButtonOutline },
        { true, false, true, kitButtonBackground, accent.withAlpha ((juce::uint8) 0xd9) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.active << c.highlighted << c.buttonStyle);
        const auto image = draw (80, 60, [&c] (juce::Graphics& g)
                                 { KitViewStyle::drawPadBackground (g, { 0.0f, 0.0f, 80.0f, 60.0f }, c.active, c.highlighted, c.buttonStyle); });

        // Reduced by 1, the shape's edge runs along y = 1: the one-pixel outline covers
        // half of row 0 (over the backdrop) and half of row 1 (over the fill).
        const auto halfOutline = c.outline.withMultipliedAlpha (0.5f);
        // (40, 30) is the pad's centre, clear of the outline.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (40, 30), c.fill));
        EXPECT_TRUE (coloursMatch (image.getPixelAt (40, 1), c.fill.overlaidWith (halfOutline)))
            << image.getPixelAt (40, 1).toDisplayString (true);
        EXPECT_TRUE (coloursMatch (image.getPixelAt (40, 0), backdropColour.overlaidWith (halfOutline)))
            << image.getPixelAt (40, 0).toDisplayString (true);
    }
}
