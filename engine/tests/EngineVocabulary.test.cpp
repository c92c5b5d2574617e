/*
 * Checks the engine's fixed name tables against their expected contents. The filter type map is
 * looked up by exact, case-sensitive name and iterates in name order. The reverb, player and drum
 * command lists are pinned by their lengths and last entries. The EQ band list is pinned by its
 * count, its ends, its order and a few of its rounded entries.
 */
#include "engine/EngineVocabulary.h"

#include <algorithm>
#include <gtest/gtest.h>

TEST (EngineVocabulary, FilterTypesAreLookedUpByExactName)
{
    EXPECT_EQ (filterTypeNames.at ("hp"), 0);
    EXPECT_EQ (filterTypeNames.at ("lp"), 3);
    EXPECT_FALSE (filterTypeNames.contains ("HP"));
    EXPECT_FALSE (filterTypeNames.contains ("notch"));

    std::vector<std::string> visited;

    for (const auto& [name, number] : filterTypeNames)
        visited.push_back (name);

    // Iteration follows the names alphabetically, not the numbers: "hp" is 0 and "lp" is 3, yet
    // "band" comes first.
    EXPECT_EQ (visited, (std::vector<std::string> { "band", "hp", "hs", "lp" }));
}

TEST (EngineVocabulary, NameListsAndBandsHaveTheirLengthsAndEnds)
{
    ASSERT_EQ (reverbParameterNames.size(), 15u);
    EXPECT_EQ (reverbParameterNames.front(), "dryLevel");
    EXPECT_EQ (reverbParameterNames.back(), "highPassFreq");

    ASSERT_EQ (audioPlayerCommandNames.size(), 9u);
    EXPECT_EQ (audioPlayerCommandNames.back(), "pause");

    ASSERT_EQ (drumSynthCommandNames.size(), 10u);
    EXPECT_EQ (drumSynthCommandNames.back(), "getState");

    ASSERT_EQ (eqBandFrequencies.size(), 30u);
    EXPECT_EQ (eqBandFrequencies.front(), 20.0);
    EXPECT_EQ (eqBandFrequencies.back(), 20000.0);
    EXPECT_TRUE (std::is_sorted (eqBandFrequencies.begin(), eqBandFrequencies.end()));

    // These rounded values must be stored exactly, since std::find compares for equality.
    for (const auto rounded : { 31.0, 62.0, 6000.0 })
        EXPECT_NE (std::find (eqBandFrequencies.begin(), eqBandFrequencies.end(), rounded), eqBandFrequencies.end()) << rounded;
}
