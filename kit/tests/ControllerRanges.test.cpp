/*
 * Tests the helpers that give each articulation sharing a mapping a percentage slice of the
 * controller's 0 to 100 travel. Covered are the even split, reading effective ranges, writing one
 * range, normalising an instrument, moving a boundary alone or across linked groups, and turning
 * captured CC values into ranges. Most tests are parameter tables, with PrintTo naming each case
 * by its label.
 */
#include "kit/ControllerRanges.h"
#include "kit/CaptureGrouping.h"
#include "kit/KitDocument.h"

#include "kit/tests/KitTestHelpers.h"

#include <optional>

using kitdocument::CtrlRange;
using kittest::kit;
using kittest::messageOf;
using Ranges = std::vector<CtrlRange>;

namespace
{
    // Each articulation's saved "ctrlRange" as "[l,u]", or "-" without one, e.g. "[0,50] [50,100] -".
    std::string savedRangesOf (const rapidjson::Value& instrument)
    {
        std::string text;
        for (const auto& articulation : instrument["articulations"].GetArray())
        {
            text += text.empty() ? "" : " ";
            // Only a present member is printed, so a range that is merely implied never shows up
            // as numbers.
            text += articulation.HasMember ("ctrlRange") ? kittest::compact (articulation["ctrlRange"]) : "-";
        }
        return text;
    }

    std::string articulations (std::initializer_list<const char*> entries)
    {
        std::string text;
        for (const auto* entry : entries)
            text += std::string (text.empty() ? "" : ",") + "{'soundPath':'s','mapping':" + entry + "}";
        return text;
    }
} // namespace

TEST (EvenControllerRanges, SplitsIntoWholePercentages)
{
    EXPECT_TRUE (kitdocument::evenControllerRanges (0).empty());
    EXPECT_EQ (kitdocument::evenControllerRanges (1), (Ranges { { 0, 100 } }));
    EXPECT_EQ (kitdocument::evenControllerRanges (2), (Ranges { { 0, 50 }, { 50, 100 } }));
    // The expected boundaries are i*100/n rounded to the nearest whole number. For 3, 33.3 gives
    // 33 and 66.7 gives 67; for 7, 14.29, 28.57 and 42.86 give 14, 29 and 43.
    EXPECT_EQ (kitdocument::evenControllerRanges (3), (Ranges { { 0, 33 }, { 33, 67 }, { 67, 100 } }));
    EXPECT_EQ (kitdocument::evenControllerRanges (7), (Ranges { { 0, 14 }, { 14, 29 }, { 29, 43 }, { 43, 57 }, { 57, 71 }, { 71, 86 }, { 86, 100 } }));

    // With 100 sounds each range is exactly one percent wide. A 101st would need a slice narrower
    // than that, which is refused.
    const auto hundred = kitdocument::evenControllerRanges (100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (hundred[static_cast<size_t> (i)], (CtrlRange { i, i + 1 }));

    EXPECT_EQ (messageOf ([]
                          { kitdocument::evenControllerRanges (101); }),
               "A controller mapping can contain at most 100 sounds with distinct percentage ranges.");
}

// One row: an instrument's articulations and the range expected for each of them, in order.
struct EffectiveRangeCase
{
    const char* label;
    std::string articulations;
    Ranges expected; // one per articulation
};

// Lets googletest name a failing parameter by its label instead of dumping the struct's bytes.
void PrintTo (const EffectiveRangeCase& c, std::ostream* os) { *os << c.label; }

class EffectiveRangeTable : public ::testing::TestWithParam<EffectiveRangeCase>
{
};

TEST_P (EffectiveRangeTable, ReadsSavedRangesOrTheEvenSplit)
{
    const auto& c = GetParam();
    const auto instrument = kit ("{'articulations':[" + c.articulations + "]}");
    // Each articulation is queried by index; its group is worked out from the whole instrument.
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ (kitdocument::effectiveControllerRange (instrument, static_cast<int> (i)), c.expected[i]) << "articulation " << i;
}

// Going by the rows, a mapping's members without saved ranges split evenly, even when they are not
// adjacent. Saved ranges are kept, but the last is stretched to 100. Saved ranges that do not
// start at 0 fall back to the even split. An articulation alone on its mapping, or alone in a
// mappingGroup, spans 0 to 100 whatever it saved.
INSTANTIATE_TEST_SUITE_P (
    Groups,
    EffectiveRangeTable,
    ::testing::Values (
        EffectiveRangeCase { "two without ranges", articulations ({ "'hh'", "'hh'" }), { { 0, 50 }, { 50, 100 } } },
        EffectiveRangeCase { "three without ranges", articulations ({ "'hh'", "'hh'", "'hh'" }), { { 0, 33 }, { 33, 67 }, { 67, 100 } } },
        EffectiveRangeCase { "saved ranges end at 100", "{'mapping':'hh','ctrlRange':[0,30]},{'mapping':'hh','ctrlRange':[30,60]}", { { 0, 30 }, { 30, 100 } } },
        EffectiveRangeCase { "saved ranges not from 0", "{'mapping':'hh','ctrlRange':[10,50]},{'mapping':'hh','ctrlRange':[50,100]}", { { 0, 50 }, { 50, 100 } } },
        EffectiveRangeCase { "lone and grouped", "{'mapping':'kick','ctrlRange':[0,40]},{'mapping':'hh'},{'mapping':'','mappingGroup':'g'},{'mapping':'hh'}", { { 0, 100 }, { 0, 50 }, { 0, 100 }, { 50, 100 } } }));

TEST (EffectiveControllerRange, IsWholeTravelOutsideTheInstrument)
{
    const auto instrument = kit ("{'articulations':[{'mapping':'hh'},{'mapping':'hh'}]}");
    // Indices past the end or below zero give the whole travel instead of throwing.
    EXPECT_EQ (kitdocument::effectiveControllerRange (instrument, 2), (CtrlRange { 0, 100 }));
    EXPECT_EQ (kitdocument::effectiveControllerRange (instrument, -1), (CtrlRange { 0, 100 }));
}

TEST (SetControllerRange, WritesOnlyADifferentRangeInItsPlace)
{
    // Row 0 already holds [0,50], so the first call reports no change. Row 1's non-array ctrlRange
    // is replaced where it stands, keeping its key position. Row 2 gains the member at the end.
    auto document = kit ("[{'ctrlRange':[0,50],'color':'ff'},{'ctrlRange':'odd','mapping':''},{'mapping':''}]");
    auto& allocator = document.GetAllocator();

    EXPECT_FALSE (kitdocument::setControllerRange (document[0], { 0, 50 }, allocator));
    EXPECT_TRUE (kitdocument::setControllerRange (document[0], { 0, 60 }, allocator));
    EXPECT_TRUE (kitdocument::setControllerRange (document[1], { 50, 100 }, allocator));
    EXPECT_TRUE (kitdocument::setControllerRange (document[2], { 7, 3 }, allocator)); // written as given

    EXPECT_EQ (kittest::compact (document), "[{'ctrlRange':[0,60],'color':'ff'},{'ctrlRange':[50,100],'mapping':''},{'mapping':'','ctrlRange':[7,3]}]");
}

struct NormaliseCase
{
    const char* label;
    std::string before;
    std::string after;
    bool changed;
};

void PrintTo (const NormaliseCase& c, std::ostream* os) { *os << c.label; }

class NormaliseTable : public ::testing::TestWithParam<NormaliseCase>
{
};

TEST_P (NormaliseTable, GivesGroupsExplicitRangesAndStripsTheRest)
{
    const auto& c = GetParam();
    auto instrument = kit (c.before);
    // Going by the rows, normalising gives explicit ranges to every group of two or more and
    // stretches the last saved range to 100. A lone articulation loses both ctrlRange and
    // mappingGroup. An articulation with a non-empty mapping loses only its mappingGroup. The
    // return value says whether anything was rewritten.
    EXPECT_EQ (kitdocument::normaliseControllerRanges (instrument, instrument.GetAllocator()), c.changed);
    EXPECT_EQ (kittest::compact (instrument), c.after);
}

// Removing a member moves the object's last member into its place, which the key orders show.
INSTANTIATE_TEST_SUITE_P (
    Instruments,
    NormaliseTable,
    ::testing::Values (
        NormaliseCase { "no articulations", "{'name':'x'}", "{'name':'x'}", false },
        NormaliseCase { "lone group name loses range and group",
                        "{'articulations':[{'soundPath':'a','mapping':'','mappingGroup':'g','ctrlRange':[0,100],'color':'ff'}]}",
                        "{'articulations':[{'soundPath':'a','mapping':'','color':'ff'}]}",
                        true },
        NormaliseCase { "mapped members lose their group name",
                        "{'articulations':[{'mappingGroup':'g','mapping':'hh','color':'1'},{'mapping':'hh'}]}",
                        "{'articulations':[{'color':'1','mapping':'hh','ctrlRange':[0,50]},{'mapping':'hh','ctrlRange':[50,100]}]}",
                        true },
        NormaliseCase { "saved ranges kept, last reaching 100",
                        "{'articulations':[{'mapping':'','mappingGroup':'g','ctrlRange':[0,30]},{'mapping':'','mappingGroup':'g','ctrlRange':[30,60]}]}",
                        "{'articulations':[{'mapping':'','mappingGroup':'g','ctrlRange':[0,30]},{'mapping':'','mappingGroup':'g','ctrlRange':[30,100]}]}",
                        true },
        NormaliseCase { "already normal",
                        "{'articulations':[{'mapping':'hh','ctrlRange':[0,30]},{'mapping':'kick'},{'mapping':'hh','ctrlRange':[30,100]}]}",
                        "{'articulations':[{'mapping':'hh','ctrlRange':[0,30]},{'mapping':'kick'},{'mapping':'hh','ctrlRange':[30,100]}]}",
                        false }));

TEST (NormaliseControllerRanges, RefusesAGroupOfMoreThan100)
{
    std::string members;
    // 101 articulations on one mapping exceed the 100 one-percent slices, so normalising throws
    // the same message as the even split does.
    for (int i = 0; i < 101; ++i)
        members += std::string (i == 0 ? "" : ",") + "{'mapping':'hh'}";

    auto instrument = kit ("{'articulations':[" + members + "]}");
    EXPECT_EQ (messageOf ([&]
                          { kitdocument::normaliseControllerRanges (instrument, instrument.GetAllocator()); }),
               "A controller mapping can contain at most 100 sounds with distinct percentage ranges.");
}

// index and lowerEdge pick the boundary. The upper edge of articulation i and the lower edge of
// the next group member are the same boundary, so "upper edge of 0" and "lower edge of 1" move one
// value.
struct MoveCase
{
    const char* label;
    std::string instrument;
    int index;
    bool lowerEdge;
    int value;
    bool changed;
    std::string ranges; // savedRangesOf after the move
};

void PrintTo (const MoveCase& c, std::ostream* os) { *os << c.label; }

class MoveBoundaryTable : public ::testing::TestWithParam<MoveCase>
{
};

TEST_P (MoveBoundaryTable, ClampsAndWritesOnlyChangedGroups)
{
    const auto& c = GetParam();
    auto instrument = kit (c.instrument);
    // The result says whether any saved range changed. savedRangesOf then shows what was written,
    // including groups that had only implied ranges before.
    EXPECT_EQ (kitdocument::moveControllerBoundary (instrument, c.index, c.lowerEdge, c.value, instrument.GetAllocator()), c.changed);
    EXPECT_EQ (savedRangesOf (instrument), c.ranges);
}

namespace
{
    const std::string twoSaved = "{'articulations':[{'mapping':'hh','ctrlRange':[0,50]},{'mapping':'hh','ctrlRange':[50,100]}]}";

    // Two groups of three (a: 0,1,2 with boundary 2 at 60; b: 3,4,5 even) and a group of two.
    std::string threeGroups (const char* link)
    {
        // In "linked limit is the tighter one", boundary 2 moves to 25. That needs at least 21 in
        // a (above its 20) and at least 34 in b (above its implied 33), so both land on 34.
        return std::string ("{") + link + "'articulations':["
               + "{'mapping':'a','ctrlRange':[0,20]},{'mapping':'a','ctrlRange':[20,60]},{'mapping':'a','ctrlRange':[60,100]},"
               + "{'mapping':'b'},{'mapping':'b'},{'mapping':'b'},{'mapping':'c'},{'mapping':'c'},{'mapping':'solo'}]}";
    }
} // namespace

// Every range stays at least one percent wide, so an upper edge of 100 clamps to 99 and a lower
// edge of 0 clamps to 1. The first lower edge and last upper edge are fixed. A lone articulation
// or an index past the end changes nothing, and moving an implied even split writes out the whole
// group.
INSTANTIATE_TEST_SUITE_P (
    Boundaries,
    MoveBoundaryTable,
    ::testing::Values (
        MoveCase { "upper edge to 80", twoSaved, 0, false, 80, true, "[0,80] [80,100]" },
        MoveCase { "lower edge of the second", twoSaved, 1, true, 30, true, "[0,30] [30,100]" },
        MoveCase { "100 clamps to 99", twoSaved, 0, false, 100, true, "[0,99] [99,100]" },
        MoveCase { "0 clamps to 1", twoSaved, 1, true, 0, true, "[0,1] [1,100]" },
        MoveCase { "same value", twoSaved, 0, false, 50, false, "[0,50] [50,100]" },
        MoveCase { "first lower edge", twoSaved, 0, true, 10, false, "[0,50] [50,100]" },
        MoveCase { "last upper edge", twoSaved, 1, false, 90, false, "[0,50] [50,100]" },
        MoveCase { "even split written on move", "{'articulations':[{'mapping':'hh'},{'mapping':'hh'}]}", 0, false, 70, true, "[0,70] [70,100]" },
        MoveCase { "lone articulation", "{'articulations':[{'mapping':'hh'},{'mapping':'kick'}]}", 1, true, 30, false, "- -" },
        MoveCase { "outside the instrument", twoSaved, 5, true, 30, false, "[0,50] [50,100]" },
        // Linked: boundary 2 of a (60) and of b (67) both go to 70, within a's [21, 99] and b's
        // [34, 99]; c has no boundary 2 and keeps its implicit ranges.
        MoveCase { "linked groups move together", threeGroups (""), 1, false, 70, true, "[0,20] [20,70] [70,100] [0,33] [33,70] [70,100] - - -" },
        MoveCase { "linked limit is the tighter one", threeGroups (""), 2, true, 25, true, "[0,20] [20,34] [34,100] [0,33] [33,34] [34,100] - - -" },
        MoveCase { "unlinked group moves alone", threeGroups ("'linkCtrlRanges':false,"), 1, false, 70, true, "[0,20] [20,70] [70,100] - - - - - -" },
        MoveCase { "linked boundary 1 includes a group of two", threeGroups (""), 3, false, 10, true, "[0,10] [10,60] [60,100] [0,10] [10,67] [67,100] [0,10] [10,100] -" }));

TEST (ClampControllerBoundary, RefusesIncompleteGroupsAndImpossibleMoves)
{
    std::vector<Ranges> groups { { { 0, 50 }, { 50, 90 } } };
    // Going by the calls, the second argument picks the group, the third the boundary, then the
    // wanted value and whether groups are linked.
    EXPECT_FALSE (clampControllerBoundary (groups, 0, 1, 70, false)); // does not reach 100

    groups = { { { 0, 1 }, { 1, 2 }, { 2, 100 } } };
    // Boundary 1 must lie above 0 and below 2, so 1 is its only place and it is already there.
    EXPECT_FALSE (clampControllerBoundary (groups, 0, 1, 5, false)); // only 1 is allowed, where it already is
    // A group index past the end, or a boundary number past the last inner boundary, is refused.
    EXPECT_FALSE (clampControllerBoundary (groups, 1, 1, 5, false));
    EXPECT_FALSE (clampControllerBoundary (groups, 0, 3, 5, false));

    // Linked limits that do not overlap: boundary 2 needs >= 51 in one group, <= 2 in the other.
    groups = { { { 0, 50 }, { 50, 60 }, { 60, 100 } }, { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 100 } } };
    const auto before = groups;
    // Group 0 allows boundary 2 only within [51, 99], and group 1 only at 2, since it lies between
    // 1 and 3.
    EXPECT_FALSE (clampControllerBoundary (groups, 0, 2, 55, true));
    EXPECT_EQ (groups, before);

    // Linked groups whose boundaries differ still all move, and report a change.
    groups = { { { 0, 40 }, { 40, 100 } }, { { 0, 60 }, { 60, 100 } } };
    // Group 1 is already at 60, but group 0 moves from 40, so the call reports a change.
    EXPECT_TRUE (clampControllerBoundary (groups, 0, 1, 60, true));
    EXPECT_EQ (groups, (std::vector<Ranges> { { { 0, 60 }, { 60, 100 } }, { { 0, 60 }, { 60, 100 } } }));
}

// An empty message means the call must succeed with exactly these ranges. Otherwise it must throw
// that message and leave ranges empty.
struct CapturedCase
{
    const char* label;
    std::vector<std::optional<int>> values;
    Ranges ranges;
    std::string message;
};

void PrintTo (const CapturedCase& c, std::ostream* os) { *os << c.label; }

class CapturedValuesTable : public ::testing::TestWithParam<CapturedCase>
{
};

TEST_P (CapturedValuesTable, GivesRangesOrTheRefusal)
{
    const auto& c = GetParam();
    Ranges ranges;
    const auto message = messageOf ([&]
                                    { ranges = kitdocument::controllerRangesForCapturedValues (c.values); });
    // messageOf yields "<no exception>" when the call returns, so an empty expected message is
    // compared against that text.
    EXPECT_EQ (message, c.message.empty() ? "<no exception>" : c.message);
    EXPECT_EQ (ranges, c.ranges);
}

namespace
{
    const std::string narrowMessage = "Captured CC positions create a controller range narrower than 2%. Space the CC values farther apart before capturing.";
    const std::string outOfRangeMessage = "Captured controller values must be between 0 and 127.";

    // All but the last value are 0, 1, 2 and so on, and the last is missing; for example, 3 gives
    // {0, 1, nullopt}.
    std::vector<std::optional<int>> withOneMissing (size_t count)
    {
        std::vector<std::optional<int>> values (count);
        for (size_t i = 0; i + 1 < count; ++i)
            values[i] = static_cast<int> (i);
        return values;
    }
} // namespace

// The boundaries are each neighbouring sorted pair's midpoint as a rounded percentage of 127. For
// 10 and 30, 20/127*100 ≈ 15.7 gives 16. For 64 and 65, 64.5/127*100 ≈ 50.8 gives 51. A missing
// value discards the captured positions for an even split, yet values are still range-checked.
// That split refuses 51 sounds, since they could not all be 2% wide.
INSTANTIATE_TEST_SUITE_P (
    Values,
    CapturedValuesTable,
    ::testing::Values (
        CapturedCase { "none", {}, {}, "" },
        CapturedCase { "single", { 64 }, { { 0, 100 } }, "" },
        CapturedCase { "extremes", { 0, 127 }, { { 0, 50 }, { 50, 100 } }, "" },
        CapturedCase { "neighbours 10 and 11", { 10, 11 }, { { 0, 8 }, { 8, 100 } }, "" },
        CapturedCase { "neighbours 64 and 65", { 64, 65 }, { { 0, 51 }, { 51, 100 } }, "" },
        CapturedCase { "sorted by value", { 30, 10, 90 }, { { 0, 16 }, { 16, 47 }, { 47, 100 } }, "" },
        CapturedCase { "repeated value", { 5, 5 }, {}, "Sounds sharing an articulation mapping need different captured CC values." },
        CapturedCase { "narrower than 2%", { 0, 1, 2 }, {}, narrowMessage },
        CapturedCase { "negative", { 3, -1 }, {}, outOfRangeMessage },
        CapturedCase { "above 127 with gaps", { std::nullopt, 128 }, {}, outOfRangeMessage },
        CapturedCase { "a missing value splits evenly", { 100, std::nullopt, 0 }, { { 0, 33 }, { 33, 67 }, { 67, 100 } }, "" },
        CapturedCase { "fifty with a gap", withOneMissing (50), kitdocument::evenControllerRanges (50), "" },
        CapturedCase { "fifty-one with a gap", withOneMissing (51), {}, "A shared mapping can contain at most 50 sounds with CTRL ranges at least 2% wide." }));

TEST (ControllerRangesFromValues, CheckValuesInSortedOrder)
{
    using kalvor::pluginhost::capturegrouping::controllerRangesFromValues;
    // Sorted, -1 comes first, so the range message wins over the repetition.
    EXPECT_EQ (messageOf ([]
                          { controllerRangesFromValues ({ 5, 5, -1 }); }),
               outOfRangeMessage);
    // The ranges come out in ascending value order, so this gives the same result as the table's
    // {30, 10, 90}.
    EXPECT_EQ (controllerRangesFromValues ({ 90, 30, 10 }), (Ranges { { 0, 16 }, { 16, 47 }, { 47, 100 } }));
}

TEST (StandardArticulationNames, AreTheTwentyFourMappingsInOrder)
{
    const auto& names = kalvor::pluginhost::capturegrouping::standardArticulationNames();
    ASSERT_EQ (names.size(), 24u);
    EXPECT_EQ (names.front(), "crash-1-bow");
    EXPECT_EQ (names[4], "hihat chick");
    EXPECT_EQ (names[12], "kick");
    EXPECT_EQ (names[15], "snare rim");
    EXPECT_EQ (names.back(), "floor tom rimshot");
    // The same list object comes back on each call, not a fresh copy.
    EXPECT_EQ (&names, &kalvor::pluginhost::capturegrouping::standardArticulationNames());
}
