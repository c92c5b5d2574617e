/*
 * Tests the timeline ruler in four ways: how its static helpers format a time and choose a label
 * step, how it clamps the range it is given, and what it draws at three zoom levels. The drawing
 * checks render the component to an image and read one pixel row near the bottom, where ticks
 * reach but labels do not. Ticks that share a column are drawn over each other, so the test
 * matches a column against the background with each tick colour overlaid in turn. That tells a
 * column with a minor tick from one that also carries a major tick. A separate band higher up is
 * scanned for label text.
 */
#include "soundeditor/TimelineComponent.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/Snapshots.h"
#include "ui/style/StudioColours.h"

#include <gtest/gtest.h>

using namespace kalvor::testsupport;

namespace
{
    constexpr int rulerHeight = 30;
    constexpr int tickRow = rulerHeight - 2; // every kind of tick reaches it, labels do not

    // The ruler's colours (StudioColours can't be read from static initialisers).
    const juce::Colour background { 0xff1d2127 };
    const juce::Colour sampleTick { 0xa6343b45 };
    const juce::Colour minorTick { 0x59b6bbc1 };
    const juce::Colour majorTick { 0xa6b6bbc1 };

    /** Columns of the tick row that show this colour. */
    std::vector<int> columnsOf (const juce::Image& image, juce::Colour colour)
    {
        // A column counts when its pixel on the tick row matches the colour within a tolerance of
        // 3, so blended colours that are a little off still count.
        std::vector<int> columns;
        for (int x = 0; x < image.getWidth(); ++x)
            if (coloursMatch (image.getPixelAt (x, tickRow), colour, 3))
                columns.push_back (x);
        return columns;
    }

    // Looks for label text in rows 2 to 23 and in columns left up to right minus one. A pixel
    // counts when it is more than 0.2 brighter than the background. The band stops well above the
    // tick row, so the tick colours tested there do not reach it.
    bool hasTextBetween (const juce::Image& image, int left, int right)
    {
        for (int y = 2; y < rulerHeight - 6; ++y)
            for (int x = left; x < right; ++x)
                if (image.getPixelAt (x, y).getBrightness() > background.getBrightness() + 0.2f)
                    return true;
        return false;
    }
} // namespace

// Each case gives a time and the label step in use. The unit and the number of decimals follow the
// step, not the time. For example, 12.5 ms at a 5 ms step shows two decimals, while 200 ms at a
// 100 ms step shows none. At a 10 s step, 25.5 s rounds to "26 s", and 2.0004 s at a 2 s step
// loses its fraction.
TEST (TimelineComponent, FormatsTimesToSuitTheLabelStep)
{
    struct Case
    {
        double seconds, step;
        const char* text;
    };

    for (const auto& [seconds, step, text] : { Case { 0.000227, 0.000227, "0.227 ms" },
                                               Case { 0.0125, 0.005, "12.50 ms" },
                                               Case { 0.2, 0.1, "200 ms" },
                                               Case { 0.0, 0.1, "0 ms" },
                                               Case { 1.5, 1.0, "1.5 s" },
                                               Case { 2.0004, 2.0, "2 s" },
                                               Case { 2.0, 2.0, "2 s" },
                                               Case { 25.5, 10.0, "26 s" },
                                               Case { 240.0, 120.0, "240 s" } })
        EXPECT_EQ (TimelineComponent::formatTime (seconds, step), juce::String (text)) << seconds << " " << step;
}

// Worked example: 1000 px over 1 s puts 80 px at 0.08 s, and the step rises to 4410 samples, which
// is 0.1 s or 100 px. In the last case, 800 px over 3600 s makes 80 px equal to 360 s, yet the
// expected step is 120 s of samples, so the step has an upper limit.
TEST (TimelineComponent, LabelStepKeepsLabelsEightyPixelsApart)
{
    struct Case
    {
        double width, length, sampleRate;
        juce::int64 samples;
    };

    for (const auto& [width, length, sampleRate, samples] : { Case { 1000.0, 1.0, 44100.0, 4410 }, // 0.1 s
                                                              Case { 441.0, 0.01, 44100.0, 100 }, // 1 px per sample
                                                              Case { 100.0, 10.0 / 44100.0, 44100.0, 10 }, // 10 px per sample
                                                              Case { 1600.0, 0.05, 48000.0, 240 }, // 5 ms
                                                              Case { 800.0, 3600.0, 48000.0, 120 * 48000 } })
        EXPECT_EQ (TimelineComponent::labelStepInSamples (width, length, sampleRate), samples) << width << " " << length;
}

// The arguments are start, visible length, total length and sample rate. A negative start becomes
// 0, a zero length becomes 0.001 s, a negative total becomes 0, and the rate is kept as given.
// reset brings back a visible length of 1 s and a rate of 0.
TEST (TimelineComponent, KeepsTheLastRangeWithinLimits)
{
    TimelineComponent ruler;
    ruler.visibleRangeChanged (-2.0, 0.0, -1.0, 48000.0);
    EXPECT_EQ (ruler.getVisibleStart(), 0.0);
    EXPECT_EQ (ruler.getVisibleLength(), 0.001);
    EXPECT_EQ (ruler.getTotalLength(), 0.0);
    EXPECT_EQ (ruler.getSampleRate(), 48000.0);

    ruler.reset();
    EXPECT_EQ (ruler.getVisibleLength(), 1.0);
    EXPECT_EQ (ruler.getSampleRate(), 0.0);
}

TEST (TimelineComponent, DrawsTicksAndLabelsAtSeveralZooms)
{
    TimelineComponent ruler;
    ruler.setSize (1000, rulerHeight);

    // Nothing loaded: the background and the bottom rule only.
    auto image = renderComponent (ruler);
    // With nothing loaded, every one of the 1000 columns on the tick row is plain background.
    EXPECT_EQ (columnsOf (image, background).size(), 1000u);
    // The bottom row must show the outline colour exactly, with a tolerance of 0.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (500, rulerHeight - 1), StudioColours::outline, 0));

    // One second at 44.1 kHz over 1000 pixels: labels every 100 ms, minor ticks every 20 ms.
    ruler.visibleRangeChanged (0.0, 1.0, 3.0, 44100.0);
    image = renderComponent (ruler);
    // A label column carries both a minor and a major tick, so its pixel is the background with
    // the minor colour and then the major colour laid over it.
    const auto major = background.overlaidWith (minorTick).overlaidWith (majorTick);
    EXPECT_EQ (columnsOf (image, major), (std::vector<int> { 0, 100, 200, 300, 400, 500, 600, 700, 800, 900 }));
    // Ticks every 20 ms over 1 s give 50 tick columns. Ten of them are label columns with the
    // composite colour, which leaves 40 columns showing only a minor tick.
    EXPECT_EQ (columnsOf (image, background.overlaidWith (minorTick)).size(), 50u - 10u);
    // Each label's text must fall between 4 and 80 px to the right of its tick.
    for (int x = 0; x < 1000; x += 100)
        EXPECT_TRUE (hasTextBetween (image, x + 4, x + 80)) << x;
    // Columns 85 to 99 must be empty, which is the gap before the label at 100.
    EXPECT_FALSE (hasTextBetween (image, 85, 100));
    saveSnapshot (image, "timeline-1s");

    // Ten pixels per sample: a tick under every sample, labels every 10 samples.
    ruler.visibleRangeChanged (0.5, 100.0 / 44100.0, 3.0, 44100.0);
    image = renderComponent (ruler);
    // Sample ticks are compared against the background with the sample colour laid over it.
    const auto withSample = background.overlaidWith (sampleTick);
    // Any column that differs from the background holds some kind of tick.
    std::vector<int> samples; // columns with any tick
    for (int x = 0; x < 1000; ++x)
        if (! coloursMatch (image.getPixelAt (x, tickRow), background, 3))
            samples.push_back (x);
    const auto labels = columnsOf (image, withSample.overlaidWith (minorTick).overlaidWith (majorTick));
    ASSERT_GE (samples.size(), 50u);
    ASSERT_GE (labels.size(), 9u);
    // A 100-sample range over 1000 px gives 10 px per sample, so neighbouring ticks are 10 columns
    // apart.
    EXPECT_EQ (samples[1] - samples[0], 10);
    EXPECT_EQ (columnsOf (image, withSample).size() * 2, samples.size()); // every other one is minor
    // Labels every 10 samples at 10 px per sample lie 100 px apart.
    EXPECT_EQ (labels[1] - labels[0], 100);
    saveSnapshot (image, "timeline-samples");

    // Zoomed far out: the step stops at 120 s although labels come closer than 80 pixels.
    ruler.visibleRangeChanged (0.0, 3600.0, 3600.0, 48000.0);
    // This zoom hits the 120 s cap on the label step, the same case as the last one in the
    // label-step test.
    image = renderComponent (ruler);
    const auto wide = columnsOf (image, major);
    ASSERT_GE (wide.size(), 2u);
    EXPECT_EQ (wide[1] - wide[0], 33); // 120 s of 3600 s over 1000 pixels
}
