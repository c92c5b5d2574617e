// Building an instrument pad over a sound project that does not parse (a writer halfway
// through it), against one over a valid project of the same size, in the same iteration
// ("x_valid"). Pads are built on the message thread at every rebuild of the kit view, so a
// broken project must cost about as much as a good one: no pause between read attempts.

#include "kiteditor/SoundComponent.h"

#include "testsupport/TestFolder.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace
{
    using Clock = std::chrono::steady_clock;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    /** A sound project of 16 individual-WAV tracks of 48 hits each (about 60 kB). */
    std::string soundProjectText()
    {
        std::string text = "{\n    \"name\": \"Kick\",\n    \"mixerInputs\": [";

        for (int track = 0; track < 16; ++track)
            text += (track > 0 ? ", " : "") + std::string ("\"Kick ") + std::to_string (track + 1) + "\"";

        text += "],\n    \"audioFiles\": [";

        for (int track = 0; track < 16; ++track)
        {
            text += track > 0 ? ",\n        [" : "\n        [";

            for (int hit = 0; hit < 48; ++hit)
                text += (hit > 0 ? ", " : "") + std::string ("\"hits/track-") + std::to_string (track + 1) + "/hit-" + std::to_string (hit + 1) + ".wav\"";

            text += "]";
        }

        return text + "\n    ]\n}\n";
    }

    struct Projects
    {
        Projects()
        {
            // Components need the framework's GUI side; it stays up until the process ends.
            juce::initialiseJuce_GUI();

            const auto text = soundProjectText();
            kalvor::testsupport::writeFile (valid, text);

            // The same bytes cut short of the last bracket: parsing fails at the very end.
            auto broken = text;
            broken[broken.rfind ('}')] = ' ';
            kalvor::testsupport::writeFile (halfWritten, broken);
        }

        kalvor::testsupport::TestFolder folder { "pad-bench" };
        std::filesystem::path valid = folder / "Kick.k-studio";
        std::filesystem::path halfWritten = folder / "Broken.k-studio";
    };

    const Projects& projects()
    {
        static const Projects instance;
        return instance;
    }

    int buildPad (const std::filesystem::path& project)
    {
        SoundComponent pad (0, project.filename(), project, juce::Colour (0xffff8833));
        pad.setSize (400, 260);
        return pad.getTrackNames().size();
    }
} // namespace

static void BM_PadOverValidProject (benchmark::State& state)
{
    const auto& files = projects();

    for (auto _ : state)
        benchmark::DoNotOptimize (buildPad (files.valid));
}
BENCHMARK (BM_PadOverValidProject)->Unit (benchmark::kMicrosecond);

static void BM_PadOverBrokenProject (benchmark::State& state)
{
    const auto& files = projects();
    double valid = 0.0, broken = 0.0;

    for (auto _ : state)
    {
        auto start = Clock::now();
        benchmark::DoNotOptimize (buildPad (files.valid));
        valid += secondsSince (start);

        start = Clock::now();
        benchmark::DoNotOptimize (buildPad (files.halfWritten));
        broken += secondsSince (start);
    }

    state.counters["x_valid"] = broken / valid;
    state.counters["valid_us"] = valid * 1.0e6 / static_cast<double> (state.iterations());
    state.counters["broken_us"] = broken * 1.0e6 / static_cast<double> (state.iterations());
}
BENCHMARK (BM_PadOverBrokenProject)->Unit (benchmark::kMicrosecond);
