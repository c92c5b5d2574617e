// Display hit detection and peak-pyramid building on a ten-minute 48 kHz stereo track,
// each measured against one plain absolute-peak pass over the same buffer in the same
// iteration ("x_peak_pass"; the pass is the memory-bandwidth limit of a whole-track scan).

#include "soundeditor/HitDetector.h"
#include "BenchmarkSupport.h"
#include "soundeditor/PeakPyramid.h"

#include <benchmark/benchmark.h>

using namespace benchsupport;

namespace
{
    // Each iteration times one absolute-peak pass and then the call on the same ten-minute track,
    // both on the steady clock, so both see the same cache and machine state. The call receives
    // the shared pointer, not the buffer.
    template <typename Call>
    void measureAgainstPeakPass (benchmark::State& state, Call&& call)
    {
        const auto& buffer = tenMinuteTrack();
        double passing = 0.0, calling = 0.0;

        for (auto _ : state)
        {
            auto start = Clock::now();
            benchmark::DoNotOptimize (absolutePeak (*buffer));
            passing += secondsSince (start);

            start = Clock::now();
            call (buffer);
            calling += secondsSince (start);
        }

        // A ratio, not a time: 30 ms of calls against 10 ms of passes gives 3.0. Both sums cover
        // the same iterations, so the iteration count cancels out.
        state.counters["x_peak_pass"] = calling / passing;
        state.counters["call_ms"] = calling * 1000.0 / static_cast<double> (state.iterations());
        state.counters["pass_ms"] = passing * 1000.0 / static_cast<double> (state.iterations());
    }
} // namespace

static void BM_AbsolutePeakPass (benchmark::State& state)
{
    const auto& buffer = tenMinuteTrack();
    for (auto _ : state)
        benchmark::DoNotOptimize (absolutePeak (*buffer));
}
BENCHMARK (BM_AbsolutePeakPass)->Unit (benchmark::kMillisecond);

static void BM_HitDetectorUpdate (benchmark::State& state)
{
    initialiseJuce();
    // The threshold is process-wide, so it is fixed at -30 dB before the detector exists and every
    // iteration detects against the same level.
    setHitDetectionThresholdDb (-30.0f);
    HitDetector detector;
    std::size_t hits = 0;

    measureAgainstPeakPass (state, [&] (const auto& buffer)
                            {
        // The timed call includes setSource as well as update, so call_ms also counts the cost of
        // taking the source.
        detector.setSource (buffer, sampleRate);
        detector.update();
        hits = detector.getHits().size(); });

    // The hit count from the last iteration, reported next to the timings.
    state.counters["hits"] = static_cast<double> (hits);
}
BENCHMARK (BM_HitDetectorUpdate)->Unit (benchmark::kMillisecond);

static void BM_PeakPyramidBuild (benchmark::State& state)
{
    PeakPyramid pyramid;
    measureAgainstPeakPass (state, [&] (const auto& buffer)
                            { pyramid.build (*buffer); benchmark::DoNotOptimize (pyramid.getNumLevels (0)); });
}
BENCHMARK (BM_PeakPyramidBuild)->Unit (benchmark::kMillisecond);
