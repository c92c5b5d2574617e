/*
 * Tests the capturegrouping helpers that decide which bulk-capture rows share a pad and a mapping,
 * and the edits that keep those groups consistent. groupKey and mappingKey derive a row's
 * identity, and buildGroups and orderRowsByGroup group the table by it. moveRowIntoMapping,
 * detachRow, setGroupPadName and setMappingArticulation change rows in place and return whether
 * anything changed. assignControllerValues spreads the CC values of rows that end up together.
 * Edits that must hold rows together write a new id into mappingGroup.
 */
#include "pluginhost/bulk/CaptureGrouping.h"
#include "pluginhost/bulk/tests/BulkFixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace kalvor::pluginhost;
using namespace kalvor::pluginhost::capturegrouping;
using kalvor::pluginhost::bulkfixtures::row;
using kalvor::pluginhost::bulkfixtures::sharedRows;

namespace
{
    std::vector<std::optional<int>> valuesOf (const std::vector<BulkCaptureInstrument>& rows)
    {
        std::vector<std::optional<int>> values;
        for (const auto& each : rows)
            values.push_back (each.controllerValue);
        return values;
    }

    // Matches the form of id the edits generate: exactly 32 lowercase hexadecimal characters.
    bool isNewMappingId (const juce::String& id)
    {
        return id.length() == 32 && id.containsOnly ("0123456789abcdef");
    }

    std::vector<juce::String> groupedNamesOf (const std::vector<BulkCaptureInstrument>& rows)
    {
        std::vector<juce::String> names;
        for (const auto& each : rows)
            names.push_back (each.name);
        return names;
    }
} // namespace

TEST (CaptureGrouping, KeysTellWhichRowsShareAPadAndWhichSoundsShareAMapping)
{
    struct Case
    {
        const char* what;
        BulkCaptureInstrument row;
        juce::String groupKey;
        juce::String mappingKey;
    };

    // A mapped key joins four parts: the length of the trimmed, lowercased name; that name;
    // ':mapped:'; and the trimmed articulation in its own case. The length prefix stops a name
    // holding ':mapped:' from reading as another split, as 'a:mapped:b' with prefix 10 shows. An
    // explicit group makes the group key 'group:' plus its id. Its mapping key uses the trimmed
    // pad name, or falls back to the group key when the articulation is blank. A row with neither
    // gets empty keys.
    const Case cases[] = {
        { "a hi-hat with a leading space", row (" Hi-Hat", 42, {}, "hihat bow"), "6:hi-hat:mapped:hihat bow", "6:hi-hat:mapped:hihat bow" },
        { "names differing in case and spaces", row (" snare ", 38, {}, "snare rimshot"), "5:snare:mapped:snare rimshot", "5:snare:mapped:snare rimshot" },
        { "articulations keep their case", row ("Snare", 38, {}, "Snare Rimshot"), "5:snare:mapped:Snare Rimshot", "5:snare:mapped:Snare Rimshot" },
        { "the articulation is trimmed", row ("Kick", 36, {}, "  kick "), "4:kick:mapped:kick", "4:kick:mapped:kick" },
        { "a name holding the separator", row ("a:mapped:b", 36, {}, "kick"), "10:a:mapped:b:mapped:kick", "10:a:mapped:b:mapped:kick" },
        { "an explicit group goes first for the table, the pad for the kit", row ("Hat 1", 42, {}, "hihat bow", "id7", " Hat "), "group:id7", "3:hat:mapped:hihat bow" },
        { "an unmapped explicit group", row ("Hat 1", 42, {}, " ", "id7", "Hat"), "group:id7", "group:id7" },
        { "a row alone", row ("Kick"), "", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (groupKey (c.row), c.groupKey) << c.what;
        EXPECT_EQ (mappingKey (c.row), c.mappingKey) << c.what;
    }
}

TEST (CaptureGrouping, GroupsFollowTableOrderAndAnEmptyKeyNeverJoins)
{
    const std::vector<BulkCaptureInstrument> rows {
        row ("Snare", 38, {}, "snare rimshot"),
        row ("Tom"),
        row (" snare ", 38, {}, "snare rimshot"),
        row ("Tom"),
        row ("Hat", 42, 0, "hihat bow", "g1", "Hat"),
        row ("Snare", 38, {}, "SNARE RIMSHOT"),
        row ("Hat open", 42, 127, "hihat bow", "g1", "Hat"),
    };

    // Groups appear in the order of their first row. Rows 0 and 2 match once names are trimmed and
    // lowercased. Row 5 differs only in articulation case, so it stands apart, and each
    // empty-keyed Tom is a group of its own.
    const auto groups = buildGroups (rows);
    ASSERT_EQ (groups.size(), 5u);
    EXPECT_EQ (groups[0].rows, (std::vector<int> { 0, 2 }));
    EXPECT_EQ (groups[1].rows, std::vector<int> { 1 });
    EXPECT_EQ (groups[2].rows, std::vector<int> { 3 });
    EXPECT_EQ (groups[3].key, "group:g1");
    EXPECT_EQ (groups[3].rows, (std::vector<int> { 4, 6 }));
    EXPECT_EQ (groups[4].rows, std::vector<int> { 5 });
}

TEST (CaptureGrouping, OrderingMakesGroupsContiguousAndDropsStalePadNames)
{
    std::vector<BulkCaptureInstrument> rows {
        row ("Hat", 42, 0, "hihat bow", "g1", "Hat"),
        row ("Kick", 36, {}, {}, {}, "Stale pad"),
        row ("Hat open", 42, 127, "hihat bow", "g1", "Hat"),
        row ("Ride", 51, {}, {}, "g2", "Ride pad"),
    };

    // Rows of a group become adjacent in table order. The unmapped Kick loses its leftover pad
    // name, while Ride keeps its pad name because its explicit group counts even when alone.
    orderRowsByGroup (rows);

    EXPECT_EQ (groupedNamesOf (rows), (std::vector<juce::String> { "Hat", "Hat open", "Kick", "Ride" }));
    EXPECT_EQ (rows[2].mappingGroupName, "");
    EXPECT_EQ (rows[3].mappingGroup, "g2");
    EXPECT_EQ (rows[3].mappingGroupName, "Ride pad");
}

TEST (CaptureGrouping, JoiningAMappingTakesItsIdPadArticulationAndAFreeValue)
{
    std::vector<BulkCaptureInstrument> rows { row ("Hat", 42, 10, "hihat bow"), row ("Open hat", 46, 10) };

    // Row 1 joins row 0, and both get one new id and row 0's name as pad name. Row 1 copies the
    // articulation, and its clashing value 10 moves to 127, the value farthest from 10.
    ASSERT_TRUE (moveRowIntoMapping (rows, 1, 0));

    EXPECT_TRUE (isNewMappingId (rows[0].mappingGroup)) << rows[0].mappingGroup;
    EXPECT_EQ (rows[1].mappingGroup, rows[0].mappingGroup);
    EXPECT_EQ (rows[1].mappingGroupName, "Hat");
    EXPECT_EQ (rows[0].mappingGroupName, "Hat");
    EXPECT_EQ (rows[1].articulation, "hihat bow");
    EXPECT_EQ (valuesOf (rows), (std::vector<std::optional<int>> { 10, 127 }));

    // Already together, the same row twice, or no such row.
    EXPECT_FALSE (moveRowIntoMapping (rows, 1, 0));
    EXPECT_FALSE (moveRowIntoMapping (rows, 0, 0));
    EXPECT_FALSE (moveRowIntoMapping (rows, 2, 0));
}

TEST (CaptureGrouping, ControllerValuesAreSpreadWhenRowsJoin)
{
    struct Case
    {
        const char* what;
        std::vector<std::optional<int>> values;
        std::vector<std::optional<int>> expected;
    };

    // A repeated value takes the point farthest from the values already kept, which here is the
    // first midpoint, 32. Values sitting too close are all spread evenly about 127/n apart, so
    // five rows step by about 25. A value outside 0 to 127 is replaced like a duplicate, and a row
    // without a value stays without one.
    const Case cases[] = {
        { "distinct values stay", { 0, 64, 127 }, { 0, 64, 127 } },
        { "a repeated value moves farthest from the others", { 0, 64, 127, 64 }, { 0, 64, 127, 32 } },
        { "values too close are re-spaced evenly", { 10, 11, 12, 13, 13 }, { 13, 38, 63, 89, 114 } },
        { "three rows", { 0, 1, 1 }, { 21, 63, 106 } },
        { "four rows", { 0, 1, 2, 2 }, { 16, 48, 79, 111 } },
        { "an out-of-range value is replaced", { 200, 0 }, { 127, 0 } },
        { "rows without a value are left alone", { std::nullopt, 5, 5 }, { std::nullopt, 5, 127 } },
    };

    for (const auto& c : cases)
    {
        std::vector<BulkCaptureInstrument> rows;
        std::vector<int> indices;

        for (const auto value : c.values)
        {
            indices.push_back ((int) rows.size());
            rows.push_back (row ("Hat", 42, value, "hihat bow"));
        }

        assignControllerValues (rows, indices);
        EXPECT_EQ (valuesOf (rows), c.expected) << c.what;
    }
}

TEST (CaptureGrouping, MoreThanFiftyValuedRowsKeepTheirNarrowValues)
{
    std::vector<BulkCaptureInstrument> rows;
    std::vector<int> indices;

    for (int value = 0; value < 51; ++value)
    {
        indices.push_back (value);
        rows.push_back (row ("Hat", 42, value, "hihat bow"));
    }

    rows.push_back (row ("Hat", 42, 0, "hihat bow"));
    indices.push_back (51);

    // With more than fifty valued rows no re-spacing happens: the distinct values 0 to 50 stay,
    // and only the duplicate 0 moves, to 127.
    assignControllerValues (rows, indices);

    for (int value = 0; value < 51; ++value)
        EXPECT_EQ (rows[(size_t) value].controllerValue, value);

    EXPECT_EQ (rows.back().controllerValue, 127);
}

TEST (CaptureGrouping, DetachingTakesARowOutOfASharedMappingOnly)
{
    std::vector<BulkCaptureInstrument> alone { row ("Snare", 38, {}, "snare") };
    EXPECT_FALSE (detachRow (alone, 0));
    EXPECT_EQ (alone[0].articulation, "snare");

    // Detaching from a shared pair clears only that row's articulation. A lone row with an
    // explicit group is reset to a plain row, losing its group, pad name and articulation.
    auto shared = sharedRows ("Hat", "hihat bow", { 0, 127 });
    EXPECT_TRUE (detachRow (shared, 1));
    EXPECT_EQ (shared[1].articulation, "");
    EXPECT_EQ (shared[0].articulation, "hihat bow");

    std::vector<BulkCaptureInstrument> explicitAlone { row ("Ride", 51, {}, "ride bell", "g1", "Ride") };
    EXPECT_TRUE (detachRow (explicitAlone, 0));
    EXPECT_EQ (explicitAlone[0], row ("Ride", 51));

    EXPECT_FALSE (detachRow (explicitAlone, 3));
}

TEST (CaptureGrouping, RenamingAPadHoldsItsGroupTogether)
{
    auto rows = sharedRows ("Hat", "hihat bow", { 0, 127 });
    rows.push_back (row ("Kick"));

    // Setting the pad name the group already shows changes nothing and creates no id. An
    // out-of-range row index also returns false.
    EXPECT_FALSE (setGroupPadName (rows, 0, "Hat"));
    EXPECT_EQ (rows[0].mappingGroup, "");
    EXPECT_FALSE (setGroupPadName (rows, 7, "Other"));

    // A real rename pins the pair under a new shared id with its own pad name. Each row's name and
    // the unrelated Kick stay as they were.
    ASSERT_TRUE (setGroupPadName (rows, 1, "Hi-hat"));
    EXPECT_TRUE (isNewMappingId (rows[0].mappingGroup));
    EXPECT_EQ (rows[1].mappingGroup, rows[0].mappingGroup);
    EXPECT_EQ (rows[0].destinationPadName(), "Hi-hat");
    EXPECT_EQ (rows[1].destinationPadName(), "Hi-hat");
    EXPECT_EQ (rows[0].name, "Hat");
    EXPECT_EQ (rows[2].mappingGroup, "");
}

TEST (CaptureGrouping, ChangingAnArticulationNeverSplitsAGroup)
{
    auto rows = sharedRows ("Hat", "hihat bow", { 0, 127 });
    rows.push_back (row ("Kick"));

    EXPECT_FALSE (setMappingArticulation (rows, 0, "hihat bow"));

    // Changing the shared articulation rewrites it on both rows and gives them an id, so the pair
    // remains one group beside Kick.
    ASSERT_TRUE (setMappingArticulation (rows, 0, "hihat edge"));
    EXPECT_EQ (rows[0].articulation, "hihat edge");
    EXPECT_EQ (rows[1].articulation, "hihat edge");
    EXPECT_TRUE (isNewMappingId (rows[0].mappingGroup));
    EXPECT_EQ (buildGroups (rows).size(), 2u);

    // A row alone changes alone, without an id.
    ASSERT_TRUE (setMappingArticulation (rows, 2, "kick"));
    EXPECT_EQ (rows[2].mappingGroup, "");
    EXPECT_EQ (rows[2].articulation, "kick");

    // A negative row index yields an empty id instead of creating one.
    EXPECT_EQ (ensureMappingGroup (rows, -1), "");
}
