/*
 * Paints a time ruler from the visible range stored by visibleRangeChanged or reset. paint asks
 * labelStepInSamples for the major step, uses a fifth of it for minor ticks, and adds one tick per
 * sample once a sample is at least 4 pixels wide. Labels sit at multiples of the major step, and
 * formatTime chooses their precision from that step.
 */
#include "soundeditor/TimelineComponent.h"

#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

namespace
{
    // Label steps are taken from these tables: the first that keeps labels this far apart.
    constexpr double minimumLabelSpacing = 80.0;

    // sampleSteps are used while one sample spans at least a pixel; secondSteps are used when
    // zoomed out further.
    constexpr std::array<juce::int64, 14> sampleSteps { 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    constexpr std::array<double, 17> secondSteps { 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 30, 60, 120 };

    juce::int64 firstMultipleAtOrAfter (juce::int64 value, juce::int64 step)
    {
        // Rounds up for non-negative values: 101 with step 50 gives 150, and 100 stays 100.
        return (value + step - 1) / step * step;
    }
} // namespace

TimelineComponent::TimelineComponent()
{
    // paint fills its whole area, and mouse events pass through to whatever lies behind the ruler.
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

void TimelineComponent::visibleRangeChanged (double newStart, double newLength, double totalLength, double newSampleRate)
{
    start = std::max (newStart, 0.0);
    // The floor on length keeps paint's width / length finite.
    length = std::max (newLength, 0.001);
    total = std::max (totalLength, 0.0);
    sampleRate = newSampleRate;
    repaint();
}

void TimelineComponent::reset()
{
    start = 0.0;
    length = 1.0;
    total = 0.0;
    sampleRate = 0.0;
    repaint();
}

// Finer steps get more decimals: step 0.005 at 0.0227 s gives "22.70 ms", step 0.5 at 1.234 s
// gives "1234 ms", and step 2 at 3.5 s gives "3.5 s". From a step of 10 on, only whole seconds are
// shown.
juce::String TimelineComponent::formatTime (double seconds, double step)
{
    const auto milliseconds = seconds * 1000.0;

    if (step < 0.001)
        return fmt::format ("{:.3f} ms", milliseconds);

    if (step < 0.01)
        return fmt::format ("{:.2f} ms", milliseconds);

    if (step < 1.0)
        return fmt::format ("{} ms", std::llround (milliseconds));

    if (step < 10.0 && std::abs (seconds - std::round (seconds)) > 0.001)
        return fmt::format ("{:.1f} s", seconds);

    return fmt::format ("{} s", std::llround (seconds));
}

// At 800 px over 1 s at 48000 Hz, a sample is under one pixel, so the first second step reaching
// 80 px is 0.1 s, which is 4800 samples. Over 0.001 s (48 samples), about 16.7 px per sample picks
// the step 5. If no step is wide enough, the largest is used.
juce::int64 TimelineComponent::labelStepInSamples (double width, double visibleLength, double rate)
{
    if (width <= 0.0 || visibleLength <= 0.0 || rate <= 0.0)
        return 0;

    const auto pixelsPerSecond = width / visibleLength;
    const auto pixelsPerSample = pixelsPerSecond / rate;

    if (pixelsPerSample >= 1.0)
    {
        const auto found = std::find_if (sampleSteps.begin(), sampleSteps.end(), [=] (auto step)
                                         { return static_cast<double> (step) * pixelsPerSample >= minimumLabelSpacing; });
        return found != sampleSteps.end() ? *found : sampleSteps.back();
    }

    const auto found = std::find_if (secondSteps.begin(), secondSteps.end(), [=] (auto step)
                                     { return step * pixelsPerSecond >= minimumLabelSpacing; });
    const auto seconds = found != secondSteps.end() ? *found : secondSteps.back();
    return std::max<juce::int64> (std::llround (seconds * rate), 1);
}

void TimelineComponent::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    g.fillAll (StudioColours::panelBackground);

    if (width > 0)
    {
        g.setColour (StudioColours::outline);
        g.fillRect (0, height - 1, width, 1);
    }

    if (total <= 0.0 || length <= 0.0 || sampleRate <= 0.0 || width <= 0)
        return;

    const auto pixelsPerSecond = width / length;
    const auto pixelsPerSample = pixelsPerSecond / sampleRate;
    const auto labelStep = labelStepInSamples (width, length, sampleRate);
    // A label step of 4800 gives minor ticks every 960 samples; steps below 5 give a minor tick on
    // every sample.
    const auto minorStep = std::max<juce::int64> (labelStep / 5, 1);
    const auto labelStepSeconds = static_cast<double> (labelStep) / sampleRate;

    const auto firstSample = std::max<juce::int64> (static_cast<juce::int64> (std::floor (sampleRate * start)), 0);
    // The last sample is limited to the end of the sound, so no ticks are drawn past it.
    const auto lastSample = std::max (firstSample, static_cast<juce::int64> (std::ceil (std::min (total, start + length) * sampleRate)));

    const auto xOf = [&] (juce::int64 sample)
    { return static_cast<int> (std::lround ((static_cast<double> (sample) / sampleRate - start) * pixelsPerSecond)); };

    const auto drawTicks = [&] (juce::int64 step, int tickHeight, juce::Colour colour)
    {
        g.setColour (colour);

        // Ticks sit on multiples of the step, so they stay fixed to the same samples while the
        // view scrolls.
        for (auto sample = firstMultipleAtOrAfter (firstSample, step); sample <= lastSample; sample += step)
            if (const auto x = xOf (sample); x >= 0 && x <= width)
                g.fillRect (x, height - 1 - tickHeight, 1, tickHeight);
    };

    if (pixelsPerSample >= 4.0)
        drawTicks (1, 4, StudioColours::outline.withAlpha (static_cast<juce::uint8> (0xa6)));

    // The shorter ticks are drawn first, and the taller ones overdraw them where they meet.
    drawTicks (minorStep, 6, StudioColours::textDim.withAlpha (static_cast<juce::uint8> (0x59)));
    drawTicks (labelStep, 13, StudioColours::textDim.withAlpha (static_cast<juce::uint8> (0xa6)));

    g.setColour (StudioColours::textDim);
    g.setFont (getMonospacedFont (11.0f));

    for (auto sample = firstMultipleAtOrAfter (firstSample, labelStep); sample <= lastSample; sample += labelStep)
    {
        const auto x = xOf (sample);

        if (x < 0 || x > width)
            continue;

        // The label box starts 4 px right of its tick and is clipped at the right edge, where it
        // can shrink to nothing.
        const auto left = std::clamp (x + 4, 0, width);
        const auto right = std::clamp (x + 80, 0, width);
        const juce::Rectangle<int> area { left, 2, right - left, height - 6 };

        if (area.getWidth() >= 0 && area.getHeight() >= 0)
            g.drawFittedText (formatTime (static_cast<double> (sample) / sampleRate, labelStepSeconds), area, juce::Justification::centredLeft, 1, 0.0f);
    }
}
