// Cost of the nesting and number check that every JSON reader runs before it parses,
// measured against RapidJSON's own parse of the same text in the same run: a large kit
// file (128 instruments of 8 sounds) and a text of nothing but nesting.

#include "app/JsonHazards.h"
#include "testsupport/KitFixtures.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

namespace
{
    const std::string& kitText()
    {
        static const auto text = kalvor::testsupport::largeKitText (128, 8);
        return text;
    }

    const std::string& deepText()
    {
        static const std::string text (200000, '[');
        return text;
    }

    void parse (benchmark::State& state, const std::string& text)
    {
        for (auto _ : state)
        {
            rapidjson::Document document;
            document.Parse<rapidjson::kParseIterativeFlag> (text.c_str(), text.size());
            benchmark::DoNotOptimize (document.HasParseError());
        }

        state.SetBytesProcessed (static_cast<std::int64_t> (state.iterations() * text.size()));
    }

    void check (benchmark::State& state, const std::string& text)
    {
        for (auto _ : state)
            benchmark::DoNotOptimize (kalvor::studio::findJsonHazard (text));

        state.SetBytesProcessed (static_cast<std::int64_t> (state.iterations() * text.size()));
    }

    void BM_KitParseBaseline (benchmark::State& state) { parse (state, kitText()); }
    void BM_KitHazardCheck (benchmark::State& state) { check (state, kitText()); }
    void BM_DeepNestingParseBaseline (benchmark::State& state) { parse (state, deepText()); }
    void BM_DeepNestingHazardCheck (benchmark::State& state) { check (state, deepText()); }
} // namespace

BENCHMARK (BM_KitParseBaseline);
BENCHMARK (BM_KitHazardCheck);
BENCHMARK (BM_DeepNestingParseBaseline);
BENCHMARK (BM_DeepNestingHazardCheck);
