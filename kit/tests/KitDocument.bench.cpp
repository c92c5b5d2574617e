// Cost of checking and mapping a large kit (128 instruments of 8 sounds with shared
// mapping groups and controller ranges), measured against RapidJSON's own parse of the
// same file text in the same run.

#include "kit/KitDocument.h"
#include "kit/ControllerRanges.h"
#include "kit/DeviceKitMap.h"
#include "kit/KitExport.h"

#include "app/Utf8Paths.h"
#include "testsupport/KitFixtures.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace
{
    constexpr int instrumentCount = 128;
    constexpr int articulationsPerInstrument = 8;

    const std::string& kitText()
    {
        static const auto text = kalvor::testsupport::largeKitText (instrumentCount, articulationsPerInstrument);
        return text;
    }

    const rapidjson::Document& kitDocument()
    {
        static const auto document = []
        {
            rapidjson::Document parsed;
            parsed.Parse (kitText().c_str(), kitText().size());
            return parsed;
        }();
        return document;
    }

    // The export list as the export would see it, built without the module's per-kit limit
    // on controller-group sounds so that every instrument carries its groups.
    std::vector<kalvor::studio::KitInstrumentExport> exportsOf (const rapidjson::Document& kit)
    {
        std::vector<kalvor::studio::KitInstrumentExport> exports;
        const auto& instruments = kit["instruments"];

        for (rapidjson::SizeType i = 0; i < instruments.Size(); ++i)
        {
            auto& entry = exports.emplace_back();
            entry.name = instruments[i]["name"].GetString();
            entry.studioId = instruments[i]["studioId"].GetString();
            entry.instrumentIndex = i;

            const auto& articulations = instruments[i]["articulations"];
            for (rapidjson::SizeType j = 0; j < articulations.Size(); ++j)
            {
                kalvor::studio::KitInstrumentExport::Articulation record;
                record.soundPath = kalvor::studio::normalisedSoundPath (std::filesystem::path ("/kits/Large") / articulations[j]["soundPath"].GetString());
                record.mapping = kitdocument::mappingOf (articulations[j]);
                record.hasRange = ! record.mapping.empty() && kitdocument::articulationsSharingMapping (instruments[i], static_cast<int> (j)).size() >= 2;
                record.range = kitdocument::effectiveControllerRange (instruments[i], static_cast<int> (j));
                entry.articulations.push_back (std::move (record));
            }
        }

        return exports;
    }

    using Clock = std::chrono::steady_clock;

    double nanosecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::nano> (Clock::now() - start).count();
    }

    // Each iteration parses the kit text and then runs the call on the parsed kit, timing
    // both, so the two share the machine's conditions; "x_parse" is the call's total time
    // divided by the parses' total time.
    template <typename Call>
    void measureAgainstParse (benchmark::State& state, Call&& call)
    {
        double parsing = 0;
        double calling = 0;

        for (auto _ : state)
        {
            rapidjson::Document document;
            auto start = Clock::now();
            document.Parse (kitText().c_str(), kitText().size());
            parsing += nanosecondsSince (start);

            start = Clock::now();
            call (document);
            calling += nanosecondsSince (start);
        }

        state.counters["x_parse"] = calling / parsing;
        state.counters["bytes"] = static_cast<double> (kitText().size());
    }
} // namespace

static void BM_ParseKit (benchmark::State& state)
{
    for (auto _ : state)
    {
        rapidjson::Document document;
        document.Parse (kitText().c_str(), kitText().size());
        benchmark::DoNotOptimize (document.IsObject());
    }
}
BENCHMARK (BM_ParseKit);

static void BM_ValidateKit (benchmark::State& state)
{
    measureAgainstParse (state, [] (const rapidjson::Document& document)
                         { benchmark::DoNotOptimize (kitdocument::validateKit (document)); });
}
BENCHMARK (BM_ValidateKit);

static void BM_BuildDeviceKitMap (benchmark::State& state)
{
    const auto exports = exportsOf (kitDocument());
    kalvor::studio::ExportedSoundNames names;
    for (const auto& sound : kalvor::studio::soundFilesToExport (exports))
        names[sound] = kalvor::studio::utf8Of (sound.stem());

    measureAgainstParse (state, [&] (const rapidjson::Document&)
                         {
        rapidjson::Document map;
        kalvor::studio::buildDeviceKitMap (map, exports, names);
        benchmark::DoNotOptimize (map.MemberCount()); });
}
BENCHMARK (BM_BuildDeviceKitMap);
