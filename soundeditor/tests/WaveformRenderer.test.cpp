/*
 * Tests WaveformRenderer by drawing time ranges of synthetic buffers into fresh transparent
 * images. It checks the pixels and the renderer's exposed state: per-channel point lists, cache
 * counters and styles. Point lists are compared with per-pixel peaks or per-sample values mapped
 * through expectedY. Pixel probes check the legend, frame, dots and bars, and a whole-image
 * comparison holds the cached tinted mask to direct drawing.
 */
#include "soundeditor/WaveformRenderer.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/Snapshots.h"
#include "testsupport/SyntheticAudio.h"

#include <gtest/gtest.h>

using namespace kalvor::testsupport;

namespace
{
    constexpr float rendererRate = 48000.0f;
    constexpr float binaryRate = 32768.0f; // sample times and pixel ratios come out exact

    struct Canvas
    {
        // Declared before graphics so the image exists when graphics is constructed on it; members
        // are initialised in declaration order.
        juce::Image image;
        juce::Graphics graphics;

        Canvas (int width, int height)
            : image (juce::Image::ARGB, width, height, true),
              graphics (image)
        {
        }
    };

    /** Draws a range in one style into a fresh transparent image of the given size. */
    juce::Image drawRange (WaveformRenderer& renderer, int width, int height, double start, double length, double verticalZoom = 1.0, int style = 0)
    {
        Canvas canvas (width, height);
        renderer.draw (canvas.graphics, { 0, 0, width, height }, start, length, verticalZoom, style);
        return canvas.image;
    }

    // Returns the strongest alpha in the row, or 0 if nothing is drawn there, which is how the dot
    // and line tests tell whether any stroke reaches a row.
    int maximumAlphaInRow (const juce::Image& image, int row)
    {
        int alpha = 0;
        for (int x = 1; x + 1 < image.getWidth(); ++x) // inside the frame
            alpha = std::max (alpha, static_cast<int> (image.getPixelAt (x, row).getAlpha()));
        return alpha;
    }

    // Mirrors the renderer's mapping from sample value to y: the value is scaled by half the
    // height and the vertical zoom, clamped to 80% of half the height, and measured up from the
    // middle. For height 100, 0.25 gives 50 - 12.5 = 37.5, and 1.0 clamps to 50 - 40 = 10.
    float expectedY (float value, int height, double verticalZoom = 1.0)
    {
        const auto middle = height * 0.5;
        return static_cast<float> (middle - std::clamp (value * middle * verticalZoom, -0.8 * middle, 0.8 * middle));
    }
} // namespace

TEST (WaveformRenderer, PointsHoldThePeakOfEachPixelsSamples)
{
    const auto buffer = makeNoiseBuffer (2, 96000, 3, 0.9f);
    WaveformRenderer renderer;
    renderer.setSource (buffer, rendererRate);

    const int width = 500, height = 100;

    // The third range, 1.9 s plus 0.5 s, runs past the 2 s of audio.
    for (const auto& [start, length] : { std::pair { 0.0, 2.0 }, std::pair { 0.123, 0.5 }, std::pair { 1.9, 0.5 } })
    {
        drawRange (renderer, width, height, start, length);
        const auto spp = rendererRate * length / width;
        // This is the first sample past the range, capped at the buffer's 96000 samples; for the
        // third range, ceil(2.4 · 48000) = 115200 is cut to 96000.
        const auto last = static_cast<int> (std::min (std::ceil ((start + length) * rendererRate), 96000.0));

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& points = renderer.getChannelPoints (channel);
            ASSERT_FALSE (points.empty());
            // A range past the end of the track stops where the samples stop.
            EXPECT_EQ (points.size(), static_cast<size_t> (std::min (width, static_cast<int> (std::ceil ((last - start * rendererRate) / spp)))));

            // For 1.9 s and 0.5 s, spp is 48, so (96000 - 91200) / 48 = 100 points rather than
            // 500.
            for (size_t i = 0; i < points.size(); ++i)
            {
                // Pixel i covers samples [a, b), from floor(i · spp) past the start up to the next
                // pixel's boundary. The last pixel of a full width runs to last, so no end samples
                // are left out.
                const auto a = static_cast<int> (std::floor (i * spp + start * rendererRate));
                const auto b = i + 1 == static_cast<size_t> (width) ? last : std::min (last, static_cast<int> (std::floor ((i + 1) * spp + start * rendererRate)));
                ASSERT_FLOAT_EQ (points[i].y, expectedY (PeakPyramid::measurePeak (*buffer, channel, a, b - a), height)) << i;
                ASSERT_EQ (points[i].x, static_cast<float> (i));
            }
        }
    }
}

TEST (WaveformRenderer, ZoomedInPastOneSamplePerPixelEverySampleIsAPoint)
{
    auto buffer = makeSilentBuffer (1, 1000);
    for (int i = 0; i < 1000; ++i)
        buffer->setSample (0, i, (i % 7) / 3.0f - 1.0f); // some beyond the drawing limit

    WaveformRenderer renderer;
    renderer.setSource (buffer, binaryRate);
    const auto start = 100.0 / binaryRate;
    const auto length = 20.0 / binaryRate; // 20 samples over 200 pixels

    drawRange (renderer, 200, 100, start, length, 1.5);

    const auto& points = renderer.getChannelPoints (0);
    // At 10 pixels a sample, each sample in the range is one point, placed at x = round(10 · i) at
    // its own value, clamped by expectedY under zoom 1.5.
    ASSERT_EQ (points.size(), 20u);
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_FLOAT_EQ (points[i].x, std::round (200.0 / length * ((100 + i) / binaryRate - start)));
        EXPECT_FLOAT_EQ (points[i].y, expectedY (buffer->getSample (0, 100 + static_cast<int> (i)), 100, 1.5));
    }
}

TEST (WaveformRenderer, MonoHasNoLegendAndOnlyTwoOfManyChannelsAreDrawn)
{
    const auto style = WaveformStyle::outsideActiveChops();
    WaveformRenderer renderer;

    renderer.setSource (makeNoiseBuffer (1, 48000, 1, 0.5f), rendererRate);
    auto image = drawRange (renderer, 400, 100, 0.0, 1.0);
    EXPECT_TRUE (renderer.getChannelPoints (1).empty());
    EXPECT_EQ (image.getPixelAt (400 - 60, 5).getAlpha(), 0);

    // With four channels, channel 1 is drawn, and the top-right legend appears with L and R
    // swatches in the first two channel colours.
    renderer.setSource (makeNoiseBuffer (4, 48000, 1, 0.5f), rendererRate);
    image = drawRange (renderer, 400, 100, 0.0, 1.0);
    EXPECT_FALSE (renderer.getChannelPoints (1).empty());
    EXPECT_TRUE (coloursMatch (image.getPixelAt (400 - 60, 5), style.legendBackground));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (400 - 61 + 1, 11), style.channel0)); // "L" swatch
    EXPECT_TRUE (coloursMatch (image.getPixelAt (400 - 32 + 1, 11), style.channel1)); // "R" swatch
    EXPECT_TRUE (coloursMatch (image.getPixelAt (399, 5), style.centreLine)); // the frame
}

TEST (WaveformRenderer, DotsAtFourPixelsPerSampleAndBarsFromAHundredSamplesPerPixel)
{
    auto buffer = makeSilentBuffer (1, 48000);
    fillSamples (*buffer, 0, 0, 48000, 0.25f); // a flat line at y 37.5 of 100

    WaveformRenderer renderer;
    renderer.setSource (buffer, binaryRate);

    // The dots (diameter 5) reach row 39; the 1.5 pixel line alone does not.
    EXPECT_GT (maximumAlphaInRow (drawRange (renderer, 400, 100, 0.0, 100.0 / binaryRate), 39), 128);
    EXPECT_EQ (maximumAlphaInRow (drawRange (renderer, 400, 100, 0.0, 104.0 / binaryRate), 39), 0);

    // Mirrored bars fill the space between the line and its mirror image.
    EXPECT_GT (drawRange (renderer, 400, 100, 0.0, 400.0 * 100.0 / binaryRate).getPixelAt (200, 55).getAlpha(), 250);
    EXPECT_EQ (drawRange (renderer, 400, 100, 0.0, 400.0 * 99.0 / binaryRate).getPixelAt (200, 55).getAlpha(), 0);
}

TEST (WaveformRenderer, CachesFollowTheirKeys)
{
    WaveformRenderer renderer;
    renderer.setSource (makeDrumHitsBuffer (2, 48000 * 4, rendererRate, 4.0), rendererRate);
    Canvas canvas (600, 120);
    const auto drawBoth = [&] (double verticalZoom)
    {
        renderer.draw (canvas.graphics, { 0, 0, 600, 120 }, 0.5, 2.0, verticalZoom, 0);
        renderer.draw (canvas.graphics, { 0, 0, 600, 120 }, 0.5, 2.0, verticalZoom, 1);
    };

    // Drawing both styles twice with the same range and zoom builds the points and the mask once
    // and each style's image once; the second pass comes entirely from the caches.
    drawBoth (1.0);
    drawBoth (1.0);
    auto stats = renderer.getCacheStatistics();
    EXPECT_EQ (stats.pointListBuilds, 1);
    EXPECT_EQ (stats.maskDraws, 1); // both styles tint one rasterisation
    EXPECT_EQ (stats.imageBuilds, (std::array<int, 2> { 1, 1 }));

    drawBoth (1.5);
    stats = renderer.getCacheStatistics();
    EXPECT_EQ (stats.pointListBuilds, 2);
    EXPECT_EQ (stats.maskDraws, 2);
    EXPECT_EQ (stats.imageBuilds, (std::array<int, 2> { 2, 2 }));

    auto style = renderer.getStyle (1);
    style.channel0 = juce::Colours::orange;
    // Restyling style 1 rebuilds only that style's image; style 0's image and the point list stay
    // cached.
    renderer.setStyle (1, style);
    drawBoth (1.5);
    stats = renderer.getCacheStatistics();
    EXPECT_EQ (stats.pointListBuilds, 2);
    EXPECT_EQ (stats.maskDraws, 2); // recoloured from the mask already drawn
    EXPECT_EQ (stats.imageBuilds, (std::array<int, 2> { 2, 3 }));

    // Dropping the source invalidates both images, which are rebuilt once more on the next draw.
    renderer.setSource (nullptr, rendererRate);
    drawBoth (1.5);
    EXPECT_EQ (renderer.getCacheStatistics().imageBuilds, (std::array<int, 2> { 3, 4 }));
}

TEST (WaveformRenderer, TintedMaskMatchesDrawingTheColoursDirectly)
{
    const auto buffer = makeDrumHitsBuffer (2, 48000 * 2, rendererRate, 3.0);

    for (const auto& [length, name] : { std::pair { 2.0, "bars" }, std::pair { 0.05, "lines" } })
    {
        WaveformRenderer masked;
        masked.setSource (buffer, rendererRate);
        const auto viaMask = drawRange (masked, 500, 120, 0.1, length, 1.0, 1);

        // An alpha of 0xfe forces the direct drawing of the same colours.
        WaveformRenderer direct;
        direct.setSource (buffer, rendererRate);
        auto translucent = direct.getStyle (1);
        translucent.channel0 = translucent.channel0.withAlpha (static_cast<juce::uint8> (0xfe));
        translucent.channel1 = translucent.channel1.withAlpha (static_cast<juce::uint8> (0xfe));
        direct.setStyle (1, translucent);
        const auto drawn = drawRange (direct, 500, 120, 0.1, length, 1.0, 1);

        EXPECT_EQ (masked.getCacheStatistics().maskDraws, 1);
        EXPECT_EQ (direct.getCacheStatistics().maskDraws, 0);

        // The mask has its own rasteriser: edges may differ a little, the shapes may not.
        double alphaDifference = 0.0;
        int covered = 0, colourMismatches = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 500; ++x)
            {
                const auto a = viaMask.getPixelAt (x, y), b = drawn.getPixelAt (x, y);
                covered += a.getAlpha() > 0 ? 1 : 0;
                alphaDifference += std::abs (a.getAlpha() - b.getAlpha());
                if (a.getAlpha() > 200 && b.getAlpha() > 200 && ! coloursMatch (a.withAlpha (1.0f), b.withAlpha (1.0f), 12))
                    ++colourMismatches;
            }

        saveSnapshot (viaMask, std::string ("waveform-") + name);
        saveSnapshot (drawn, std::string ("waveform-direct-") + name);
        std::cerr << name << ": mean alpha difference " << alphaDifference / covered << ", colour mismatches " << colourMismatches << " of " << covered << std::endl;
        EXPECT_LT (alphaDifference / covered, 6.0) << name;
        EXPECT_LT (colourMismatches, covered / 100) << name;
        EXPECT_GT (covered, 1000) << name;
    }
}

TEST (WaveformRenderer, WithoutAudioOnlyTheFrameIsDrawn)
{
    WaveformRenderer renderer;
    renderer.setSource (nullptr, rendererRate);

    // Without audio there are no points and the length is zero. The middle of the image stays
    // transparent, while the frame at x 0 is drawn in the centre-line colour.
    const auto image = drawRange (renderer, 300, 80, 0.0, 1.0);
    EXPECT_TRUE (renderer.getChannelPoints (0).empty());
    EXPECT_EQ (renderer.getLengthInSamples(), 0);
    EXPECT_EQ (image.getPixelAt (150, 20).getAlpha(), 0);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (0, 20), WaveformStyle::outsideActiveChops().centreLine));
}
