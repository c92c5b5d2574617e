// Edits that change which group an articulation belongs to and where articulations are:
// ungrouping, sharing a mapping, reordering and moving to another instrument. Each case
// reads the kit file after the edit.

#include "KitEditTestSupport.h"

#include <functional>

using kitedittest::onDisk;
using kitedittest::Sound;
using kitviewtest::KitView;

namespace
{
    using Edit = std::function<bool (KitComponent&, std::uint64_t revision)>;

    // In each case, the kit is built from the Sound lists and pad 0 is selected. The edit then
    // runs with the revision read just before, and the saved file is checked afterwards.
    struct Case
    {
        const char* label;
        // One list of sounds per instrument, in file order.
        std::vector<std::vector<Sound>> kit;
        // Returns whether the edit changed the kit. It receives the current revision so a case can
        // pass a stale one instead.
        Edit edit;
        /** The instrument whose articulations are compared, as the kit file holds them. */
        rapidjson::SizeType instrument;
        /** The summary afterwards; empty when the edit must change nothing. */
        std::string expected;
        /** What the owner hears; empty for nothing. */
        juce::String report = {};
    };

    // Each case gets a fresh KitView, so no case sees another's file, revision or reports.
    void runCases (const std::vector<Case>& cases)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.label);
            KitView kit;
            kit.open (kitedittest::kitText (c.kit));
            kit.view.selectPadAt (0);
            // The file's bytes and the revision are kept to show that a refused edit wrote
            // nothing.
            const auto before = kit.kitBytes();
            const auto revision = kit.view.getRevision();

            const auto changed = c.edit (kit.view, revision);

            // The return value must be true exactly when a summary is expected.
            EXPECT_EQ (changed, ! c.expected.empty());
            // take() returns what the owner was told; a case expects either nothing or exactly its
            // one report.
            EXPECT_EQ (kit.take(), c.report.isEmpty() ? juce::StringArray() : juce::StringArray (c.report));

            if (c.expected.empty())
            {
                EXPECT_EQ (kit.kitBytes(), before);
                EXPECT_EQ (kit.view.getRevision(), revision);
            }
            else
            {
                // onDisk reads the instrument back from the written file, so the check covers what
                // was saved. Any change must also raise the revision.
                EXPECT_EQ (onDisk (kit, c.instrument), c.expected);
                EXPECT_GT (kit.view.getRevision(), revision);
            }
        }
    }

    // Three sounds sharing mapping x without saved ranges form a group whose ranges are spread
    // evenly, as [0,33], [33,67] and [67,100].
    const Sound a { "a", "x" }, b { "b", "x" }, c { "c", "x" };
} // namespace

TEST (KitViewGroupEdits, UngroupingClosesTheGapAndListsInDisplayOrder)
{
    // The arguments are instrument, articulation, revision and the list position the sound goes
    // to. The member after the removed one widens down over its range, as c going from [70,100] to
    // [20,100]. When the last member leaves, the one before widens up. The ungrouped sound loses
    // its mapping, and a group left with one member keeps the mapping but drops its range.
    runCases ({
        { "middle of three saved ranges", { { { "a", "x", "", { 0, 20 } }, { "b", "x", "", { 20, 70 } }, { "c", "x", "", { 70, 100 } } } }, [] (KitComponent& v, std::uint64_t r)
          { return v.ungroupArticulation (0, 1, r, 3); },
          0,
          "a m=x [0,20]; c m=x [20,100]; b" },
        { "one of two dissolves the group, position n puts it last", { { { "a", "x", "", { 0, 50 } }, { "b", "x", "", { 50, 100 } } } }, [] (KitComponent& v, std::uint64_t r)
          { return v.ungroupArticulation (0, 0, r, 2); },
          0,
          "b m=x; a" },
        { "middle of an even three, scattered in the file", { { a, { "d", "y" }, b, c } }, [] (KitComponent& v, std::uint64_t r)
          { return v.ungroupArticulation (0, 2, r, 4); },
          0,
          "a m=x [0,33]; c m=x [33,100]; d m=y; b" },
        { "last of an even three", { { a, b, c } }, [] (KitComponent& v, std::uint64_t r)
          { return v.ungroupArticulation (0, 2, r, 0); },
          0,
          "c; a m=x [0,33]; b m=x [33,100]" },
        { "first of an even three", { { a, b, c } }, [] (KitComponent& v, std::uint64_t r)
          { return v.ungroupArticulation (0, 0, r, 3); },
          0,
          "b m=x [0,67]; c m=x [67,100]; a" },
        { "a lone articulation", { { a, { "d", "y" } } }, [] (KitComponent& v, std::uint64_t r)
          { return v.ungroupArticulation (0, 1, r, 0); },
          0,
          "" },
        { "a stale revision", { { a, b } }, [] (KitComponent& v, std::uint64_t r)
          { return v.ungroupArticulation (0, 0, r - 1, 2); },
          0,
          "" },
    });
}

TEST (KitViewGroupEdits, SharingSplitsTheTargetsRange)
{
    // The arguments are instrument, the sound to move, the target and revision. The target keeps
    // the lower part of its range and the moved sound takes the upper part, placed right after it:
    // [40,42] splits into [40,41] and [41,42], while [40,41] cannot split and is reported. Two
    // unmapped sounds get a generated group name and halves of 0 to 100.
    runCases ({
        { "a target of [40, 41] is too narrow", { { { "a", "x", "", { 0, 40 } }, { "b", "x", "", { 40, 41 } }, { "c", "x", "", { 41, 100 } }, { "d", "y" } } }, [] (KitComponent& v, std::uint64_t r)
          { return v.shareArticulationMapping (0, 3, 1, r); },
          0,
          "",
          "Cannot share articulation mapping: This controller range is too narrow. Widen it before adding another sound." },
        { "a target of [40, 42] splits", { { { "a", "x", "", { 0, 40 } }, { "b", "x", "", { 40, 42 } }, { "c", "x", "", { 42, 100 } }, { "d", "y" } } }, [] (KitComponent& v, std::uint64_t r)
          { return v.shareArticulationMapping (0, 3, 1, r); },
          0,
          "a m=x [0,40]; b m=x [40,41]; d m=x [41,42]; c m=x [42,100]" },
        { "two unmapped sounds form a named group", { { { "a", "" }, { "b", "" } } }, [] (KitComponent& v, std::uint64_t r)
          { return v.shareArticulationMapping (0, 0, 1, r); },
          0,
          "b g [0,50]; a g [50,100]" },
        { "leaving a group of two dissolves it", { { { "a", "x", "", { 0, 30 } }, { "b", "x", "", { 30, 100 } }, { "d", "y" } } }, [] (KitComponent& v, std::uint64_t r)
          { return v.shareArticulationMapping (0, 1, 2, r); },
          0,
          "a m=x; d m=y [0,50]; b m=y [50,100]" },
        { "onto its own group", { { a, b } }, [] (KitComponent& v, std::uint64_t r)
          { return v.shareArticulationMapping (0, 0, 1, r); },
          0,
          "" },
    });

    // The new group's name is 32 lower-case hexadecimal digits, the same in both sounds.
    KitView kit;
    kit.open (kitedittest::kitText ({ { { "a", "" }, { "b", "" } } }));
    ASSERT_TRUE (kit.view.shareArticulationMapping (0, 0, 1, kit.view.getRevision()));
    const auto document = kit.kitOnDisk();
    // Both sounds must carry the same generated name.
    const std::string first = document["instruments"][0]["articulations"][0]["mappingGroup"].GetString();
    EXPECT_EQ (first, document["instruments"][0]["articulations"][1]["mappingGroup"].GetString());
    EXPECT_EQ (first.size(), 32u);
    EXPECT_EQ (first.find_first_not_of ("0123456789abcdef"), std::string::npos);
}

TEST (KitViewGroupEdits, ReorderingKeepsRangesWithThePlaces)
{
    // Five sounds, each with its own mapping, so only positions can change.
    const std::vector<Sound> five { { "a", "1" }, { "b", "2" }, { "c", "3" }, { "d", "4" }, { "e", "5" } };

    // With reorderArticulations, ranges stay with the places: after the swap, b has a's old
    // [0,30]. Positions count slots before the move, so index 0 to 3 lands before d, while
    // positions 0 and 1 leave it where it was. reorderSharedMapping gathers a group's members
    // together. Targeting the block right after the group, or one of its own members, changes
    // nothing.
    runCases ({
        { "swapping the members of a group", { { { "a", "x", "", { 0, 30 } }, { "b", "x", "", { 30, 100 } } } }, [] (KitComponent& v, std::uint64_t r)
          { return v.reorderArticulations (0, 1, 0, r); },
          0,
          "b m=x [0,30]; a m=x [30,100]" },
        { "index 0 to position 3 of five", { five }, [] (KitComponent& v, std::uint64_t r)
          { return v.reorderArticulations (0, 0, 3, r); },
          0,
          "b m=2; c m=3; a m=1; d m=4; e m=5" },
        { "index 0 to position 1", { five }, [] (KitComponent& v, std::uint64_t r)
          { return v.reorderArticulations (0, 0, 1, r); },
          0,
          "" },
        { "index 0 to position 0", { five }, [] (KitComponent& v, std::uint64_t r)
          { return v.reorderArticulations (0, 0, 0, r); },
          0,
          "" },
        { "a scattered group to the front", { { { "a", "y" }, b, { "c", "z" }, { "d", "x" } } }, [] (KitComponent& v, std::uint64_t r)
          { return v.reorderSharedMapping (0, 1, 0, r); },
          0,
          "b m=x; d m=x; a m=y; c m=z" },
        { "a group onto the block after it", { { b, { "d", "x" }, { "a", "y" } } }, [] (KitComponent& v, std::uint64_t r)
          { return v.reorderSharedMapping (0, 0, 2, r); },
          0,
          "" },
        { "a group onto one of its members", { { b, { "a", "y" }, { "d", "x" } } }, [] (KitComponent& v, std::uint64_t r)
          { return v.reorderSharedMapping (0, 0, 2, r); },
          0,
          "" },
    });

    // A group moved to the front is selected as a group, with no single row selected.
    KitView kit;
    kit.open (kitedittest::kitText ({ { { "a", "y" }, b, { "c", "z" }, { "d", "x" } } }));
    kit.view.selectPadAt (0);
    ASSERT_TRUE (kit.view.reorderSharedMapping (0, 1, 0, kit.view.getRevision()));
    // After the move the panel selects group 0 as a whole.
    EXPECT_EQ (kit.view.getArticulationPanel().getSelectedGroup(), 0);
    EXPECT_EQ (kit.view.getSelectedArticulation(), -1);
}

TEST (KitViewGroupEdits, MovingToAnotherInstrument)
{
    // The arguments are source instrument, articulation, destination, revision and whether the
    // whole group moves. A sound joining a destination group splits q's range: [50,100] becomes
    // [50,75], and the sound takes [75,100]. A partner of [99,100] is too narrow. A group is
    // refused when the destination already uses its mapping, but an unmapped group whose name is
    // taken moves under a new name.
    runCases ({
        { "a snare joins the destination's snares", { { { "s", "snare" }, { "t", "tom" } }, { { "p", "snare", "", { 0, 50 } }, { "q", "snare", "", { 50, 100 } } } }, [] (KitComponent& v, std::uint64_t r)
          { return v.moveArticulationToInstrument (0, 0, 1, r, false); },
          1,
          "p m=snare [0,50]; q m=snare [50,75]; s m=snare [75,100]" },
        { "onto a partner of [99, 100]", { { { "s", "snare" }, { "t", "tom" } }, { { "p", "snare", "", { 0, 99 } }, { "q", "snare", "", { 99, 100 } } } }, [] (KitComponent& v, std::uint64_t r)
          { return v.moveArticulationToInstrument (0, 0, 1, r, false); },
          1,
          "",
          "Cannot move articulation: The destination controller range is too narrow. Widen it before adding another sound." },
        { "a group whose mapping the destination uses", { { { "r1", "ride bell" }, { "r2", "ride bell" } }, { { "x", "ride bell" } } }, [] (KitComponent& v, std::uint64_t r)
          { return v.moveArticulationToInstrument (0, 0, 1, r, true); },
          1,
          "",
          "Cannot move articulation: The destination instrument already contains mapping 'ride bell'. Move individual sounds to combine their controller ranges." },
        { "an unmapped group whose name the destination uses", { { { "g1", "", "G", { 0, 40 } }, { "g2", "", "G", { 40, 100 } }, { "t", "tom" } }, { { "h", "", "G" } } }, [] (KitComponent& v, std::uint64_t r)
          { return v.moveArticulationToInstrument (0, 0, 1, r, true); },
          1,
          "h g; g1 g [0,40]; g2 g [40,100]" },
        { "onto its own instrument", { { { "s", "snare" }, { "t", "tom" } }, { { "p", "x" } } }, [] (KitComponent& v, std::uint64_t r)
          { return v.moveArticulationToInstrument (0, 0, 0, r, false); },
          0,
          "" },
    });

    // The moved group took a new name: G stays with the destination's own sound.
    KitView kit;
    kit.open (kitedittest::kitText ({ { { "g1", "", "G" }, { "g2", "", "G" }, { "t", "tom" } }, { { "h", "", "G" } } }));
    ASSERT_TRUE (kit.view.moveArticulationToInstrument (0, 0, 1, kit.view.getRevision(), true));
    const auto& moved = kit.instrument (1)["articulations"];
    // The destination's own sound stays first and keeps G. The two moved sounds share a new
    // 32-character name.
    EXPECT_STREQ (moved[0]["mappingGroup"].GetString(), "G");
    EXPECT_EQ (std::string (moved[1]["mappingGroup"].GetString()).size(), 32u);
    EXPECT_STREQ (moved[1]["mappingGroup"].GetString(), moved[2]["mappingGroup"].GetString());
}

TEST (KitViewGroupEdits, MovingTheOnlyArticulationRemovesItsInstrument)
{
    KitView kit;
    // Four instruments of one sound each, so moving a's only sound empties instrument 0.
    kit.open (kitedittest::kitText ({ { { "a", "1" } }, { { "b", "2" } }, { { "c", "3" } }, { { "d", "4" } } }));

    // Each pad previews a channel of its own.
    for (size_t i = 0; i < 4; ++i)
    {
        // Distinct channels per pad show whether the rebuild carries each channel with its
        // instrument.
        kit.pad (i).setTrackNames ({ "One", "Two", "Three", "Four" });
        kit.pad (i).setPreviewChannel (static_cast<int> (i));
    }

    // Pads 0 and 3 are marked before the move.
    kit.pad (0).setMultiSelected (true);
    kit.pad (3).setMultiSelected (true);

    // Instrument 0 is removed, so the destination, index 2 before, is index 1 afterwards, with a
    // added after c.
    ASSERT_TRUE (kit.view.moveArticulationToInstrument (0, 0, 2, kit.view.getRevision(), false));

    const auto document = kit.kitOnDisk();
    ASSERT_EQ (document["instruments"].Size(), 3u);
    EXPECT_EQ (kitedittest::summary (document["instruments"][1]), "c m=3; a m=1");
    // The moved sound is selected in its new place, and the marks are replaced by that instrument
    // alone.
    EXPECT_EQ (kit.view.getSelectedInstrument(), std::optional<size_t> (1));
    EXPECT_EQ (kit.view.getSelectedArticulation(), 1);
    EXPECT_EQ (kit.view.getSelectedInstrumentIndices(), std::vector<size_t> { 1 });

    // Each remaining pad keeps the channel of the instrument it shows, which was one index higher
    // before the removal.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (kit.pad (i).getPreviewChannel(), static_cast<int> (i) + 1) << i;
}
