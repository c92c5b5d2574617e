/*
 * Drives the note table's drag-and-drop through the BulkNoteTableTest fixture: a press on a row or
 * group grip, a drag to a point and a release, after which the table's drag state, the row order
 * and the mapping groups are checked once the message loop has run the queued move. The geometry
 * these tests rely on is a 28-pixel band above the rows in the rendered table and 40-pixel rows,
 * so a point 5 pixels into a row asks for an insert above it, 11 or 20 pixels in asks to join it,
 * and 35 pixels in asks for an insert below it. Further tests cover the drawn marker and outline,
 * cancelled drags and stale drops, edits committed by a press, auto-scroll at an edge, and a saved
 * snapshot of a grouped table.
 */
#include "pluginhost/bulk/BulkCaptureNoteTableViewport.h"
#include "pluginhost/bulk/tests/BulkNoteTableFixture.h"

#include "testsupport/ComponentQueries.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/Snapshots.h"
#include "ui/style/MyLookAndFeel.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"
#include "ui/style/StyleProperties.h"

#include <functional>

using namespace kalvor::pluginhost;
using kalvor::testsupport::coloursMatch;

namespace
{
    // A row built from only a name and a MIDI note, 36 unless another is given.
    BulkCaptureInstrument plain (const juce::String& name, int note = 36)
    {
        return bulkfixtures::row (name, note);
    }

    // Each hat row shares the name "Hat" and the articulation "hihat bow", which is what lets
    // consecutive hats show as one mapping group in the cases below.
    BulkCaptureInstrument hat (int note, std::optional<int> controllerValue = std::nullopt)
    {
        return bulkfixtures::row ("Hat", note, controllerValue, "hihat bow");
    }

    // Builds count rows named A, B, C and so on, with notes rising from 36, so plainRows (5) gives
    // notes 36 to 40 and any reorder shows up directly in the note list.
    std::vector<BulkCaptureInstrument> plainRows (int count)
    {
        std::vector<BulkCaptureInstrument> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back (plain (juce::String::charToString ((juce::juce_wchar) ('A' + i)), 36 + i));
        return rows;
    }

    /** Every value a scroll bar moved to, to see the steps of an auto-scroll. */
    struct ScrollSteps : juce::ScrollBar::Listener
    {
        // Records each new range start in order, so the test can measure how far every auto-scroll
        // tick moved the view.
        void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override { starts.push_back (newRangeStart); }
        std::vector<double> starts;
    };
} // namespace

TEST_F (BulkNoteTableTest, DragsReorderJoinAndLeaveSharedMappings)
{
    // One drag scenario: the rows to show, an optional setup step, the grip to press, the pointer
    // target, the state expected while the pointer is still down (insert index and merge target,
    // with -1 meaning none), and a check run after the move has settled.
    struct Case
    {
        const char* name;
        std::vector<BulkCaptureInstrument> rows;
        std::function<void()> prepare;
        std::function<juce::Component&()> grip;
        std::function<juce::Point<int>()> target;
        bool dragging;
        int insertIndex;
        int mergeTarget;
        bool leaving;
        std::function<void()> check;
    };

    // Reads the MIDI note of each row in table order, which is the quickest way to see where a
    // dragged row ended up.
    const auto notes = [this]
    {
        std::vector<int> result;
        for (const auto& each : table.getInstruments())
            result.push_back (each.midiNote);
        return result;
    };

    // Returns a setup step rather than clicking at once, because the group has to be expanded
    // after show() has built the rows for that case.
    const auto expand = [this] (int index)
    { return [this, index]
      { click (groupOf (index).getToggleButton()); }; };

    // A drop where a row already is, such as index 1 or 2 for row 1, reports no insert index. A
    // group drag never joins anything, so 20 pixels into row 0, which would join for a plain row,
    // becomes insert index (20 + 20) / 40 = 1.
    const std::vector<Case> cases {
        { "a press without 5 pixels of movement", plainRows (5), {}, [this]() -> juce::Component&
          { return rowAt (1).getGrip(); },
          [this]
          { return table.getLocalPoint (&rowAt (1).getGrip(), rowAt (1).getGrip().getLocalBounds().getCentre()) + juce::Point<int> (0, 4); },
          false,
          -1,
          -1,
          false,
          [&]
          { EXPECT_EQ (notes(), (std::vector<int> { 36, 37, 38, 39, 40 })); } },
        { "just above itself", plainRows (5), {}, [this]() -> juce::Component&
          { return rowAt (1).getGrip(); },
          [this]
          { return pointIn (rowAt (1), 5); },
          true,
          -1,
          -1,
          false,
          [&]
          { EXPECT_EQ (notes(), (std::vector<int> { 36, 37, 38, 39, 40 })); } },
        { "just below itself", plainRows (5), {}, [this]() -> juce::Component&
          { return rowAt (1).getGrip(); },
          [this]
          { return pointIn (rowAt (1), 35); },
          true,
          -1,
          -1,
          false,
          [&]
          { EXPECT_EQ (notes(), (std::vector<int> { 36, 37, 38, 39, 40 })); } },
        { "row 1 into the upper half of row 4", plainRows (5), {}, [this]() -> juce::Component&
          { return rowAt (1).getGrip(); },
          [this]
          { return pointIn (rowAt (4), 5); },
          true,
          4,
          -1,
          false,
          [&]
          {
              // Row 1 (note 37) is taken out and placed before the old row 4 (note 39), which is
              // index 3 once row 1 has left, giving 36, 38, 39, 37, 40.
              EXPECT_EQ (notes(), (std::vector<int> { 36, 38, 39, 37, 40 }));
              EXPECT_EQ (changes, 1);
          } },
        { "the middle 20 pixels of a row join it", { plain ("A"), plain ("B"), plain ("C"), bulkfixtures::row ("Snare", 38, std::nullopt, "snare"), plain ("E") }, {}, [this]() -> juce::Component&
          { return rowAt (0).getGrip(); },
          [this]
          { return pointIn (rowAt (3), 11); },
          true,
          -1,
          3,
          false,
          [&]
          {
              // A moves from the top to just after Snare and takes over Snare's articulation,
              // group name and mapping group, so the two rows form a group at rows 2 and 3 that is
              // shown collapsed.
              EXPECT_EQ (names(), (std::vector<juce::String> { "B", "C", "Snare", "A", "E" }));
              const auto joined = instrument (3);
              EXPECT_EQ (joined.articulation, "snare");
              EXPECT_EQ (joined.mappingGroupName, "Snare");
              EXPECT_EQ (joined.mappingGroup, instrument (2).mappingGroup);
              EXPECT_EQ (groupOf (3).getRows(), (std::vector<int> { 2, 3 }));
              EXPECT_TRUE (groupOf (3).isCollapsed());
          } },
        { "the header band of an expanded group joins it", { hat (40), hat (41), plain ("C"), plain ("D") }, expand (0), [this]() -> juce::Component&
          { return rowAt (2).getGrip(); },
          [this]
          { return pointIn (groupOf (0), 30); },
          true,
          -1,
          0,
          false,
          [&]
          {
              // Joining through the header band puts C after the two hats, at row 2, and leaves
              // the group expanded as it was.
              EXPECT_EQ (groupOf (0).getRows(), (std::vector<int> { 0, 1, 2 }));
              EXPECT_EQ (instrument (2).name, "C");
              EXPECT_EQ (instrument (2).articulation, "hihat bow");
              EXPECT_EQ (instrument (2).mappingGroupName, "Hat");
              EXPECT_FALSE (groupOf (0).isCollapsed());
          } },
        { "a member row between its group's rows", { hat (40), hat (41), hat (42) }, expand (0), [this]() -> juce::Component&
          { return rowAt (0).getGrip(); },
          [this]
          { return pointIn (rowAt (2), 5); },
          true,
          2,
          -1,
          false,
          [&]
          {
              // Insert index 2 is before the third hat, so the first hat lands between the other
              // two and all three stay in the group.
              EXPECT_EQ (notes(), (std::vector<int> { 41, 40, 42 }));
              EXPECT_EQ (groupOf (0).getRows(), (std::vector<int> { 0, 1, 2 }));
          } },
        { "a member row above its group's header band leaves it", { plain ("Kick"), hat (40), hat (41), hat (42) }, expand (1), [this]() -> juce::Component&
          { return rowAt (2).getGrip(); },
          [this]
          { return pointIn (groupOf (1), 3); },
          true,
          1,
          -1,
          true,
          [&]
          {
              // The second hat is inserted at index 1, above the group's header band, which clears
              // its articulation and mapping group; the two remaining hats, now at rows 2 and 3,
              // still form the group.
              EXPECT_EQ (notes(), (std::vector<int> { 36, 41, 40, 42 }));
              EXPECT_EQ (instrument (1).articulation, "");
              EXPECT_EQ (instrument (1).mappingGroup, "");
              EXPECT_EQ (table.groupForRow (1), nullptr);
              EXPECT_EQ (groupOf (2).getRows(), (std::vector<int> { 2, 3 }));
          } },
        { "a member row below its group leaves it", { hat (40), hat (41), hat (42), plain ("Kick") }, expand (0), [this]() -> juce::Component&
          { return rowAt (0).getGrip(); },
          [this]
          { return pointIn (rowAt (3), 35); },
          true,
          4,
          -1,
          true,
          [&]
          {
              // Insert index 4 is past the Kick row, so the first hat ends up last, outside the
              // group, with its articulation cleared.
              EXPECT_EQ (notes(), (std::vector<int> { 41, 42, 36, 40 }));
              EXPECT_EQ (instrument (3).articulation, "");
          } },
        { "a group moves as a block to the top", { plain ("A"), plain ("B"), hat (40), hat (41), plain ("E") }, {}, [this]() -> juce::Component&
          { return groupOf (2).getGrip(); },
          [this]
          { return pointIn (rowAt (0), 5); },
          true,
          0,
          -1,
          false,
          [&]
          { EXPECT_EQ (names(), (std::vector<juce::String> { "Hat", "Hat", "A", "B", "E" })); } },
        { "a group just after itself stays", { plain ("A"), plain ("B"), hat (40), hat (41), plain ("E") }, {}, [this]() -> juce::Component&
          { return groupOf (2).getGrip(); },
          [this]
          { return pointIn (rowAt (4), 5); },
          true,
          -1,
          -1,
          false,
          [&]
          { EXPECT_EQ (names(), (std::vector<juce::String> { "A", "B", "Hat", "Hat", "E" })); } },
        { "a group is never joined to a row", { plain ("A"), plain ("B"), hat (40), hat (41), plain ("E") }, {}, [this]() -> juce::Component&
          { return groupOf (2).getGrip(); },
          [this]
          { return pointIn (rowAt (0), 20); },
          true,
          1,
          -1,
          false,
          [&]
          { EXPECT_EQ (names(), (std::vector<juce::String> { "A", "Hat", "Hat", "B", "E" })); } },
        { "a lone plain row does not drag", { plain ("Solo") }, {}, [this]() -> juce::Component&
          { return rowAt (0).getGrip(); },
          [this]
          { return pointIn (rowAt (0), 150); },
          false,
          -1,
          -1,
          false,
          [&]
          { EXPECT_EQ (table.getDragIndex(), -1); } },
        { "a lone row of a mapping can leave it", { bulkfixtures::row ("Solo", 51, std::nullopt, "ride bell", "g1", "Ride") }, expand (0), [this]() -> juce::Component&
          { return rowAt (0).getGrip(); },
          [this]
          { return pointIn (groupOf (0), 120); },
          true,
          1,
          -1,
          true,
          [&]
          {
              // The group's only row leaves it, so no group remains and the row's mapping group
              // and articulation are both cleared.
              EXPECT_EQ (table.countGroups(), 0);
              EXPECT_EQ (instrument (0).mappingGroup, "");
              EXPECT_EQ (instrument (0).articulation, "");
          } },
    };

    // Each case starts from a freshly shown table, and changes is zeroed after the optional setup
    // so that only notifications caused by the drag are counted.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        show (c.rows);
        if (c.prepare != nullptr)
            c.prepare();
        changes = 0;

        pressGrip (c.grip());
        dragTo (c.target());
        EXPECT_EQ (table.isDragging(), c.dragging);
        EXPECT_EQ (table.getInsertIndex(), c.insertIndex);
        EXPECT_EQ (table.getMergeTarget(), c.mergeTarget);
        EXPECT_EQ (table.isLeavingGroup(), c.leaving);

        // Worked out from the expected drag state, because the table clears that state on release.
        const auto moves = c.insertIndex >= 0 || c.mergeTarget >= 0;
        releaseAt (c.target());
        // The release ends the drag at once, but the move itself is only queued.
        EXPECT_EQ (table.getDragIndex(), -1);
        EXPECT_EQ (changes, 0); // the move runs from the message loop
        // settle() runs the queued move; afterwards one change is reported for a real move and
        // none for a press that never dragged or a drop on a no-op target.
        settle();

        EXPECT_EQ (changes, moves ? 1 : 0);
        c.check();
    }
}

TEST_F (BulkNoteTableTest, DragShowsItsMarkerAndTintsTheDraggedRow)
{
    show (plainRows (5));
    pressGrip (rowAt (1).getGrip());
    dragTo (pointIn (rowAt (4), 5));
    ASSERT_EQ (table.getInsertIndex(), 4);
    // Insert index 4 draws the marker at 4 * 40 = 160 in row coordinates.
    EXPECT_EQ (table.getMarkerY(), 160);

    auto image = kalvor::testsupport::renderComponent (table);
    // The render includes the 28-pixel band above the rows, so row y 160 is image y 188; the
    // marker is two pixels thick and covers 187 and 188 but not 189.
    const auto markerY = 28 + 160;
    EXPECT_TRUE (coloursMatch (image.getPixelAt (600, markerY - 1), StudioColours::accent));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (600, markerY), StudioColours::accent));
    EXPECT_FALSE (coloursMatch (image.getPixelAt (600, markerY + 1), StudioColours::accent));

    // The dragged row (odd, so on the darker background) is tinted at 0x26.
    const auto tinted = StudioColours::headerBackground.overlaidWith (StudioColours::accent.withAlpha ((juce::uint8) 0x26));
    // 28 + 40 + 2 is two pixels into the dragged row 1, which spans row coordinates 40 to 80.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (600, 28 + 40 + 2), tinted));

    // Over the middle of a row the target is outlined instead.
    dragTo (pointIn (rowAt (3), 20));
    ASSERT_EQ (table.getMergeTarget(), 3);
    image = kalvor::testsupport::renderComponent (table);
    // Row 3 spans row coordinates 120 to 160, and its outline is checked one pixel inside its top
    // and two pixels inside its bottom.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (600, 28 + 120 + 1), StudioColours::accent));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (600, 28 + 160 - 2), StudioColours::accent));
    // Releasing and settling lets the merge run, so the test ends with no drag or queued move left
    // behind.
    releaseAt (pointIn (rowAt (3), 20));
    settle();
}

TEST_F (BulkNoteTableTest, ReadOnlyOrARebuildCancelsADragAndStaleDropsAreIgnored)
{
    const auto rows = plainRows (5);
    const auto original = std::vector<juce::String> { "A", "B", "C", "D", "E" };

    // The ways a drag can be disturbed; beforeRelease chooses between acting while the pointer is
    // still down and acting after the release has queued the drop but before settle() runs it.
    const struct
    {
        const char* name;
        std::function<void()> interfere;
        bool beforeRelease;
    } cases[] {
        { "read-only during the drag", [this]
          { table.setEditable (false); },
          true },
        { "a rebuild during the drag", [&]
          { show (rows); },
          true },
        { "a rebuild before the drop runs", [&]
          { show (rows); },
          false },
        { "another drag before the drop runs", [this]
          {
              // A second press and release on row 3 while the first drag's drop is still queued.
              pressGrip (rowAt (3).getGrip());
              releaseAt (pointIn (rowAt (3), 20));
          },
          false },
        { "read-only before the drop runs", [this]
          { table.setEditable (false); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Editability is restored at the start of each case, because two of the cases leave the
        // table read-only.
        table.setEditable (true);
        show (rows);
        changes = 0;
        // Cancelling during a drag must raise the serial read here.
        const auto serial = table.getDragSerial();

        pressGrip (rowAt (0).getGrip());
        dragTo (pointIn (rowAt (4), 5));
        ASSERT_TRUE (table.isDragging());

        if (c.beforeRelease)
        {
            c.interfere();
            EXPECT_FALSE (table.isDragging());
            EXPECT_EQ (table.getDragIndex(), -1);
            EXPECT_EQ (table.getInsertIndex(), -1);
            EXPECT_GT (table.getDragSerial(), serial);
        }

        releaseAt (pointIn (rowAt (4), 5));

        if (! c.beforeRelease)
            c.interfere();

        settle();
        // Whatever the disturbance, the rows keep their original order A to E and no change is
        // reported.
        EXPECT_EQ (names(), original);
        EXPECT_EQ (changes, 0);
    }
}

TEST_F (BulkNoteTableTest, APressCommitsOpenNameEditorsAndStillDrags)
{
    show (plainRows (3));
    // Leaves a name editor open on row 2 with text that has not been committed.
    startTyping (rowAt (2).getNameLabel(), "Crash");

    // The press first commits the open edit, which counts as one change, and still records row 0
    // as the drag source.
    pressGrip (rowAt (0).getGrip());
    EXPECT_EQ (instrument (2).name, "Crash");
    EXPECT_EQ (rowAt (2).getNameLabel().getCurrentTextEditor(), nullptr);
    EXPECT_EQ (table.getDragIndex(), 0);
    EXPECT_EQ (changes, 1);

    // 35 pixels into the last row asks for an insert after it, so A moves to the end; that move is
    // the second change.
    dragTo (pointIn (rowAt (2), 35));
    releaseAt (pointIn (rowAt (2), 35));
    settle();
    EXPECT_EQ (names(), (std::vector<juce::String> { "B", "Crash", "A" }));
    EXPECT_EQ (changes, 2);
}

TEST_F (BulkNoteTableTest, NearAnEdgeTheViewScrollsAndTheMarkerFollows)
{
    // The height is 200 pixels of rows plus the 28 and 36 pixels around them, which is room for
    // five 40-pixel rows out of twenty, so the view has to scroll.
    setTableSize (900, 28 + 200 + 36);
    show (plainRows (20));

    auto& viewport = table.getViewport();
    ScrollSteps steps;
    viewport.getVerticalScrollBar().addListener (&steps);

    const auto visibleBottom = viewport.getY() + viewport.getMaximumVisibleHeight();
    // Four pixels above the visible bottom lies inside the lower edge zone, so holding the pointer
    // there keeps the view scrolling.
    const juce::Point<int> nearBottom (400, visibleBottom - 4);
    pressGrip (rowAt (0).getGrip());
    dragTo (nearBottom);
    ASSERT_TRUE (table.isDragging());

    // The view can scroll no further than the content height minus the visible height, and the
    // pump waits until it gets there.
    const auto maximum = table.getContent().getHeight() - viewport.getMaximumVisibleHeight();
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&viewport, maximum]
                                                         { return viewport.getViewPositionY() == maximum; }));
    viewport.getVerticalScrollBar().removeListener (&steps);

    // Never more than 12 pixels a tick.
    double previous = 0.0;
    // previous starts at 0 because the view begins at the top; every recorded step has to move
    // down by more than 0 and by no more than 12 pixels.
    for (const auto start : steps.starts)
    {
        EXPECT_LE (start - previous, 12.0);
        EXPECT_GT (start - previous, 0.0);
        previous = start;
    }
    // At 12 pixels a step, a maximum of 600, for example, takes at least 50 steps.
    EXPECT_GE (steps.starts.size(), (size_t) (maximum / 12));

    // The marker is under the pointer in the scrolled rows.
    const auto contentY = nearBottom.y - viewport.getY() + maximum;
    // Adding half a row before dividing by 40 picks the nearest row boundary; for example, content
    // y 790 gives (790 + 20) / 40 = 20.
    EXPECT_EQ (table.getInsertIndex(), (contentY + 20) / 40);
    EXPECT_EQ (table.getMarkerY(), table.getInsertIndex() * 40);

    releaseAt (nearBottom);
    settle();
    EXPECT_EQ (viewport.getViewPositionY(), maximum); // the move keeps the view where it was
    // With all twenty rows present, A dropped near the bottom lands at index 19; the ternary keeps
    // the index in range if rows are missing.
    EXPECT_EQ (instrument (table.getInstruments().size() > 19 ? 19 : 0).name, "A");
}

TEST_F (BulkNoteTableTest, SnapshotOfATableWithAGroupAndAnOpenPopup)
{
    MyLookAndFeel lookAndFeel;
    installMonospacedTypeface (lookAndFeel);
    // The default look and feel points at a local object, so it is cleared again at the end,
    // before that object is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    page.sendLookAndFeelChange();

    // Room for nine 40-pixel rows between the 28- and 36-pixel bands.
    setTableSize (760, 28 + 9 * 40 + 36);
    // A backdrop placed behind the table fills the page with the window colour, so the snapshot
    // has a defined background.
    kalvor::testsupport::Backdrop backdrop (StudioColours::windowBackground);
    backdrop.setBounds (page.getLocalBounds());
    page.addAndMakeVisible (backdrop);
    backdrop.toBack();

    // Two repeated CC values in the hats' shared articulation: a CC problem of the group.
    show ({ bulkfixtures::row ("Kick", 36, std::nullopt, "kick"),
            bulkfixtures::row ("Snare", 38, std::nullopt, "snare"),
            hat (42, 20),
            hat (44, 20),
            hat (46, 90),
            bulkfixtures::row ("Ride", 51, std::nullopt, "ride bell"),
            bulkfixtures::row ("", 49) });
    // Expanding the hat group at display index 2 shows its three hats as rows 2, 3 and 4.
    click (groupOf (2).getToggleButton());
    ASSERT_TRUE (groupOf (2).hasProblems());
    // Row 3 is the second hat, whose CC value 20 repeats the first hat's, so its value button
    // carries the validation-error style.
    ASSERT_TRUE (styleproperties::hasValidationError (rowAt (3).getControllerControl().getValueButton()));

    // Lets any popup left over from the earlier click close before the popup on row 1 is opened.
    waitForPopupsToClose();
    click (rowAt (1).getControllerControl().getValueButton());
    ASSERT_TRUE (rowAt (1).getControllerControl().isPopupOpen());

    const auto image = kalvor::testsupport::renderComponent (page);
    // The popup can reach beyond the table, so the saved image is clipped to the union of the
    // table and the popup box.
    const auto shown = table.getBounds().getUnion (rowAt (1).getControllerControl().getPopupBox()->getBounds());
    const auto file = kalvor::testsupport::saveSnapshot (image.getClippedImage (shown), "bulk-instrument-table");
    EXPECT_TRUE (std::filesystem::exists (file));

    // The pad strips: the hats share the third palette colour; the unnamed row has none.
    const auto stripAt = [&] (const juce::Component& component)
    { return image.getPixelAt (1, page.getLocalPoint (&component, juce::Point<int> (0, 20)).y); };
    EXPECT_TRUE (coloursMatch (stripAt (rowAt (0)), juce::Colour (0xffff8833)));
    EXPECT_TRUE (coloursMatch (stripAt (groupOf (2)), juce::Colour (0xff88ff33)));
    EXPECT_TRUE (coloursMatch (stripAt (rowAt (3)), juce::Colour (0xff88ff33)));
    EXPECT_TRUE (coloursMatch (stripAt (rowAt (6)), juce::Colour (0xff343b45)));

    rowAt (1).getControllerControl().closePopup();
    // The popup is closed and the default cleared before lookAndFeel goes out of scope, and the
    // page is told of the change so that nothing goes on using it.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    page.sendLookAndFeelChange();
}
