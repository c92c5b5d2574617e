// Waveform drawing at the sound editor's full width (1600 pixels):
// - the point lists of a ten-minute track fully zoomed out;
// - a repaint that finds both style images cached;
// - a scroll step of 16 tracks: every track's point lists and both style images rebuilt,
//   each track painted as its view paints it (each style clipped to its own chops).
// "frames_60hz" is the scroll step's time in 60 Hz frames ("frames_60hz_cpu" the same on
// this thread's CPU clock, which leaves out the time the step waited for a core while the
// machine ran other work); "x_cached_repaint" its ratio to a repaint of the same 16 tracks
// from the caches, measured in the same iteration.

#include "soundeditor/WaveformRenderer.h"
#include "BenchmarkSupport.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace benchsupport;

namespace
{
    constexpr int width = 1600;
    constexpr int trackCount = 16;
    constexpr int trackHeight = 56; // 16 rows in the page's track area
    constexpr double frameSeconds = 1.0 / 60.0;
    constexpr double trackSeconds = 120.0;

    /** Sixteen two-minute stereo tracks, each with its own renderer. */
    struct Tracks
    {
        std::vector<std::shared_ptr<juce::AudioBuffer<float>>> buffers;
        std::vector<std::unique_ptr<WaveformRenderer>> renderers;
        juce::Image canvas { juce::Image::ARGB, width, trackCount* trackHeight, true };

        Tracks()
        {
            for (int i = 0; i < trackCount; ++i)
            {
                buffers.push_back (kalvor::testsupport::makeDrumHitsBuffer (2, static_cast<int> (sampleRate * trackSeconds), sampleRate, 2.0 + 0.1 * i));
                renderers.push_back (std::make_unique<WaveformRenderer>());
                renderers.back()->setSource (buffers.back(), static_cast<float> (sampleRate));
            }
        }

        /** Rebuilds every track's point lists for a range, as the first paint after a scroll does. */
        void updatePointLists (double start, double length)
        {
            for (int i = 0; i < trackCount; ++i)
                renderers[static_cast<size_t> (i)]->updatePointLists ({ 0, i * trackHeight, width, trackHeight }, 1.0f, start, length, 1.0);
        }

        /** Draws every track as its waveform view paints it: style 0 outside the active
            chops, style 1 inside them (here every other eighth of the width), so that both
            style images are needed and each pixel is drawn from one of them. */
        void paint (double start, double length)
        {
            juce::Graphics g (canvas);

            for (int i = 0; i < trackCount; ++i)
            {
                const juce::Rectangle<int> bounds { 0, i * trackHeight, width, trackHeight };
                juce::RectangleList<int> activeChops;

                for (int eighth = 1; eighth < 8; eighth += 2)
                    activeChops.add (bounds.withX (eighth * width / 8).withWidth (width / 8));

                auto& renderer = *renderers[static_cast<size_t> (i)];

                {
                    juce::Graphics::ScopedSaveState state (g);

                    for (const auto& area : activeChops)
                        g.excludeClipRegion (area);

                    renderer.draw (g, bounds, start, length, 1.0, 0);
                }

                juce::Graphics::ScopedSaveState state (g);

                if (g.reduceClipRegion (activeChops))
                    renderer.draw (g, bounds, start, length, 1.0, 1);
            }
        }
    };
} // namespace

static void BM_PointListsFullyZoomedOut (benchmark::State& state)
{
    initialiseJuce();
    WaveformRenderer renderer;
    renderer.setSource (tenMinuteTrack(), static_cast<float> (sampleRate));
    const auto length = renderer.getLengthInSeconds();
    double zoom = 1.0;

    for (auto _ : state)
    {
        zoom = zoom == 1.0 ? 1.0000001 : 1.0; // a new key every time
        renderer.updatePointLists ({ 0, 0, width, trackHeight }, 1.0f, 0.0, length, zoom);
        benchmark::DoNotOptimize (renderer.getChannelPoints (0).data());
    }

    state.counters["points"] = static_cast<double> (renderer.getChannelPoints (0).size() + renderer.getChannelPoints (1).size());
}
BENCHMARK (BM_PointListsFullyZoomedOut)->Unit (benchmark::kMicrosecond);

// Argument: samples per pixel of the visible range (1800 shows one minute, drawn as bars;
// 50 is zoomed in, drawn as lines).
static void BM_ScrollStepOf16Tracks (benchmark::State& state)
{
    initialiseJuce();
    static Tracks tracks;
    const auto length = static_cast<double> (state.range (0)) * width / sampleRate;
    const auto step = length / 20.0;
    double start = 0.0, pointLists = 0.0, images = 0.0, repainting = 0.0, stepCpu = 0.0;

    tracks.paint (start, length);

    for (auto _ : state)
    {
        start = start + step + length > trackSeconds ? 0.0 : start + step;

        // The scroll step, in its two parts: geometry, then both style images of every track.
        const auto cpuBegin = threadCpuSeconds();
        auto begin = Clock::now();
        tracks.updatePointLists (start, length);
        pointLists += secondsSince (begin);

        begin = Clock::now();
        tracks.paint (start, length);
        images += secondsSince (begin);
        stepCpu += threadCpuSeconds() - cpuBegin;

        begin = Clock::now();
        tracks.paint (start, length);
        repainting += secondsSince (begin);
    }

    const auto iterations = static_cast<double> (state.iterations());
    const auto scrolling = pointLists + images;
    state.counters["step_ms"] = scrolling * 1000.0 / iterations;
    state.counters["points_ms"] = pointLists * 1000.0 / iterations;
    state.counters["cached_ms"] = repainting * 1000.0 / iterations;
    state.counters["frames_60hz"] = scrolling / iterations / frameSeconds;
    state.counters["frames_60hz_cpu"] = stepCpu / iterations / frameSeconds;
    state.counters["x_cached_repaint"] = scrolling / repainting;
}
BENCHMARK (BM_ScrollStepOf16Tracks)->Arg (1800)->Arg (50)->Unit (benchmark::kMillisecond);
