// Opening and saving a large kit in the kit view, against reading what it consists of.
//
// The kit has 128 instruments of 8 articulations, each articulation with a sound project
// of its own (and its WAV) and each instrument with a picture in the kit folder. Opening
// (reading, validating, completing, building the pads and filling the panel for the
// first instrument) and saving (completing, validating, writing) are each timed in the
// same iteration as the baseline: parsing the kit and every sound project once plus
// serialising the kit ("x_baseline"). A second kit has a quarter of its projects
// unparsable (a writer halfway through them); opening it is timed against the valid kit
// in the same iteration ("x_valid"). Two edits of the open kit, moving a controller-range
// boundary of a shared group and changing that group's mapping (each validating and
// writing the whole kit), are timed against the same baseline.

#include "kiteditor/KitComponent.h"
#include "app/JsonFiles.h"
#include "app/JsonWriting.h"
#include "testsupport/KitFixtures.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/TestFolder.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace
{
    using Clock = std::chrono::steady_clock;

    constexpr int instruments = 128;
    constexpr int articulations = 8;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    /** The large kit with a picture of its own for every instrument. */
    std::string kitWithPictures()
    {
        const auto text = kalvor::testsupport::largeKitText (instruments, articulations);
        rapidjson::Document kit;
        kit.Parse (text.c_str(), text.size());

        auto& allocator = kit.GetAllocator();
        auto number = 0;

        for (auto& instrument : kit["instruments"].GetArray())
        {
            const auto path = "images/custom/pad" + std::to_string (number++) + ".png";
            instrument["image"].SetString ("custom", allocator);
            instrument.AddMember ("imagePath", rapidjson::Value (path.c_str(), allocator), allocator);
        }

        return toJsonString (kit);
    }

    struct Kits
    {
        Kits()
        {
            // Components need the framework's GUI side; it stays up until the process ends.
            juce::initialiseJuce_GUI();

            const auto text = kitWithPictures();
            valid = kalvor::testsupport::writeKitFolder (folder.path(), "Valid", text);
            broken = kalvor::testsupport::writeKitFolder (folder.path(), "Broken", text);

            rapidjson::Document kit;
            kit.Parse (text.c_str(), text.size());
            auto number = 0;

            for (const auto& instrument : kit["instruments"].GetArray())
            {
                for (const auto& articulation : instrument["articulations"].GetArray())
                {
                    const std::string soundPath = articulation["soundPath"].GetString();
                    projects.push_back (valid.folder / soundPath);

                    // Every fourth project cut short of its closing brace, among them the
                    // first one of every instrument, which its pad reads.
                    if (number++ % 4 == 0)
                    {
                        auto bytes = kalvor::testsupport::readFile (broken.folder / soundPath);
                        bytes.resize (bytes.rfind ('}'));
                        kalvor::testsupport::writeFile (broken.folder / soundPath, bytes);
                    }
                }
            }
        }

        kalvor::testsupport::TestFolder folder { "kit-view-bench" };
        kalvor::testsupport::ExampleKitFolder valid;
        kalvor::testsupport::ExampleKitFolder broken;
        std::vector<std::filesystem::path> projects;
    };

    const Kits& kits()
    {
        static const Kits instance;
        return instance;
    }

    /** Parsing the kit and each of its sound projects once, and serialising the kit. */
    std::size_t readWhatTheKitIsMadeOf (const Kits& files)
    {
        const auto kit = readJsonFile (files.valid.kitFile);
        std::size_t members = 0;

        for (const auto& project : files.projects)
            members += readJsonFile (project, JsonReadPause::none)->MemberCount();

        return members + toJsonString (*kit).size();
    }

    void openAndShow (KitComponent& view, const std::filesystem::path& kitFile)
    {
        view.openKit (kitFile);
        view.selectPadAt (0);
    }

    struct View
    {
        View() { view.setSize (1280, 800); }
        KitComponent view;
    };
} // namespace

/** Times `measured` and `reference` in every iteration and reports their ratio and
    their mean durations in milliseconds. */
template <typename Measured, typename Reference>
static void timeAgainst (benchmark::State& state, Measured&& measured, Reference&& reference, const char* ratio, const char* measuredName, const char* referenceName)
{
    double measuredSeconds = 0.0, referenceSeconds = 0.0;

    for (auto _ : state)
    {
        auto start = Clock::now();
        measured();
        measuredSeconds += secondsSince (start);

        start = Clock::now();
        reference();
        referenceSeconds += secondsSince (start);
    }

    const auto iterations = static_cast<double> (state.iterations());
    state.counters[ratio] = measuredSeconds / referenceSeconds;
    state.counters[measuredName] = measuredSeconds * 1.0e3 / iterations;
    state.counters[referenceName] = referenceSeconds * 1.0e3 / iterations;
}

static void BM_OpenKit (benchmark::State& state)
{
    const auto& files = kits();
    View shown;

    timeAgainst (
        state,
        [&]
        { openAndShow (shown.view, files.valid.kitFile); },
        [&]
        { benchmark::DoNotOptimize (readWhatTheKitIsMadeOf (files)); },
        "x_baseline",
        "open_ms",
        "baseline_ms");
}
BENCHMARK (BM_OpenKit)->Unit (benchmark::kMillisecond);

static void BM_SaveKit (benchmark::State& state)
{
    const auto& files = kits();
    View shown;
    openAndShow (shown.view, files.valid.kitFile);

    timeAgainst (
        state,
        [&]
        { shown.view.saveKit(); },
        [&]
        { benchmark::DoNotOptimize (readWhatTheKitIsMadeOf (files)); },
        "x_baseline",
        "save_ms",
        "baseline_ms");
}
BENCHMARK (BM_SaveKit)->Unit (benchmark::kMillisecond);

static void BM_OpenKitWithUnparsableProjects (benchmark::State& state)
{
    const auto& files = kits();
    View shown;

    timeAgainst (
        state,
        [&]
        { openAndShow (shown.view, files.broken.kitFile); },
        [&]
        { openAndShow (shown.view, files.valid.kitFile); },
        "x_valid",
        "broken_ms",
        "valid_ms");
}
BENCHMARK (BM_OpenKitWithUnparsableProjects)->Unit (benchmark::kMillisecond);

static void BM_MoveControllerLimit (benchmark::State& state)
{
    const auto& files = kits();
    View shown;
    openAndShow (shown.view, files.valid.kitFile);
    auto upper = 20;

    // The first member's upper edge moves back and forth inside its neighbour's limits.
    timeAgainst (
        state,
        [&]
        {
            upper = upper == 20 ? 25 : 20;
            benchmark::DoNotOptimize (shown.view.setControllerLimit (0, 0, 0, upper, shown.view.getRevision(), false));
        },
        [&]
        { benchmark::DoNotOptimize (readWhatTheKitIsMadeOf (files)); },
        "x_baseline",
        "limit_ms",
        "baseline_ms");
}
BENCHMARK (BM_MoveControllerLimit)->Unit (benchmark::kMillisecond);

static void BM_ChangeSharedGroupMapping (benchmark::State& state)
{
    const auto& files = kits();
    View shown;
    openAndShow (shown.view, files.valid.kitFile);
    auto flip = false;

    timeAgainst (
        state,
        [&]
        {
            flip = ! flip;
            shown.view.updateArticulationMapping (0, flip ? "pad0 hihat a" : "pad0 hihat b");
        },
        [&]
        { benchmark::DoNotOptimize (readWhatTheKitIsMadeOf (files)); },
        "x_baseline",
        "mapping_ms",
        "baseline_ms");
}
BENCHMARK (BM_ChangeSharedGroupMapping)->Unit (benchmark::kMillisecond);
