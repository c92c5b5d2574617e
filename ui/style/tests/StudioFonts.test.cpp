/*
 * Checks that the embedded monospaced typeface is loaded once and shared by every font built from
 * it. It also checks the height and extra kerning each font function sets. Finally, it checks that
 * the UI font functions switch to this face once it is a look-and-feel's default sans-serif.
 */
#include "ui/style/StudioFonts.h"

#include <gtest/gtest.h>

TEST (StudioFonts, MonospacedTypefaceIsTheEmbeddedShareTechMono)
{
    const auto typeface = getMonospacedTypeface();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Share Tech Mono");
    EXPECT_EQ (typeface->getStyle(), "Regular");
    EXPECT_EQ (getMonospacedTypeface().get(), typeface.get()); // one object for the process
}

TEST (StudioFonts, MonospacedFontsShareTheTypefaceAndMeasureText)
{
    const auto typeface = getMonospacedTypeface();
    const auto large = getMonospacedFont (16.0f);
    const auto label = StudioControls::getLabelFont();
    const auto body = StudioControls::getBodyFont();

    EXPECT_EQ (large.getTypefacePtr().get(), typeface.get());
    EXPECT_EQ (label.getTypefacePtr().get(), typeface.get());
    EXPECT_EQ (body.getTypefacePtr().get(), typeface.get());

    EXPECT_FLOAT_EQ (large.getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (large.getExtraKerningFactor(), 0.0f);
    EXPECT_FLOAT_EQ (label.getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (label.getExtraKerningFactor(), 0.08f);
    EXPECT_FLOAT_EQ (body.getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (body.getExtraKerningFactor(), 0.08f);

    // Every glyph of a monospaced face advances the same distance.
    const auto wide = large.getStringWidthFloat ("MMMMMMMM");
    EXPECT_GT (wide, 40.0f);
    // Eight wide and eight narrow glyphs measure the same width. Over 40 pixels means at least 5
    // per glyph at 16 points.
    EXPECT_FLOAT_EQ (large.getStringWidthFloat ("iiiiiiii"), wide);

    // The extra kerning widens each character by 8 % of the height.
    const auto plainLabel = getMonospacedFont (11.0f);
    // Worked: 6 characters × 0.08 × 11 = 5.28 extra pixels over the unkerned 11-point font.
    EXPECT_NEAR (label.getStringWidthFloat ("KALVOR") - plainLabel.getStringWidthFloat ("KALVOR"), 6 * 0.08f * 11.0f, 0.01f);
}

TEST (StudioFonts, UiFontsTakeTheMonospacedFaceOnceItIsTheDefaultSansSerif)
{
    juce::LookAndFeel_V4 lookAndFeel;
    installMonospacedTypeface (lookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    // The cache is cleared so that fonts resolve their face again and pick up the newly installed
    // default.
    juce::Typeface::clearTypefaceCache();

    const auto small = getSmallUiFont();
    const auto ui = getUiFont();
    EXPECT_EQ (small.getTypefacePtr().get(), getMonospacedTypeface().get());
    EXPECT_EQ (ui.getTypefacePtr().get(), getMonospacedTypeface().get());
    EXPECT_FLOAT_EQ (small.getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (ui.getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (ui.getExtraKerningFactor(), 0.08f);

    // Cleared before the local look-and-feel is destroyed at the end of the test.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
