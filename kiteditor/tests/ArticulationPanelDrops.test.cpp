// Where a row or group box dragged over the articulation list would land.

#include "kiteditor/tests/PanelTestSupport.h"

#include "testsupport/Snapshots.h"
#include "ui/style/StudioColours.h"

using namespace paneltest;

namespace
{
    /** In content coordinates (the list starts 74 pixels down the panel, unscrolled):
        row 0 "A" alone            8 .. 132
        group "ride" (expanded)  140 .. 470, rows 1 (234 .. 344) and 2 (352 .. 462)
        row 3 "D" unmapped       478 .. 602
        group "hat" (collapsed)  610 .. 696, rows 4 and 5 hidden */
    struct DropList : PanelFixture
    {
        // The default 420 by 1000 size matches the layout table above. The table's last unit ends
        // at content y 696, which is panel y 770, well inside 1000 pixels.
        explicit DropList (int width = 420, int height = 1000)
            : PanelFixture (width, height)
        {
            ArticulationPanel::ViewState state;
            // Only the ride group is expanded. The hat group therefore stays collapsed and hides
            // rows 4 and 5. "A" is the only sound mapped to "snare", so it shows as a row of its
            // own rather than a group.
            state.expandedGroups.add ("mapping:ride");
            show ({ entry ("A", "snare"), entry ("B", "ride"), entry ("C", "ride"), entry ("D", ""), entry ("E", "hat"), entry ("F", "hat") }, -1, state);
        }

        juce::DragAndDropTarget::SourceDetails over (juce::Component& source, int contentY, int x = 100)
        {
            // Content y becomes panel y by adding the list's 74-pixel offset. For example, content
            // y 540 (the middle of row "D") is sent as panel point (100, 614).
            return { juce::var ("kit-articulation"), &source, { x, contentY + 74 } };
        }

        /** What dropping there requests, after hovering there. */
        juce::StringArray drop (juce::Component& source, int contentY, int x = 100)
        {
            // Drops whatever was logged earlier, so the final take() holds only what this one drop
            // requested.
            take();
            const auto details = over (source, contentY, x);
            // The drop is preceded by a move to the same point, so it is judged after the panel
            // has hovered there, as in a real drag.
            panel.itemDragMove (details);
            panel.itemDropped (details);
            // Whether the drop is accepted or refused, the indicator must be gone afterwards.
            EXPECT_FALSE (panel.hasDropIndicator());
            return take();
        }
    };
} // namespace

TEST (ArticulationDrops, LandWhereThePointerSays)
{
    DropList fixture;
    // These layout guards back every y value in the cases below. Each box is 388 wide because it
    // is inset 16 pixels on both sides of the 420-pixel panel. If a bound moves, a case's y could
    // fall into another zone and the test would fail for the wrong reason.
    ASSERT_EQ (fixture.group (1).getBounds(), juce::Rectangle<int> (16, 140, 388, 330));
    ASSERT_EQ (fixture.row (3).getBounds(), juce::Rectangle<int> (16, 478, 388, 124));
    ASSERT_EQ (fixture.group (4).getBounds(), juce::Rectangle<int> (16, 610, 388, 86));

    struct Case
    {
        const char* name;
        juce::String source;
        int y;
        // A null request means the drop must log nothing; the loop compares it against an empty
        // array.
        const char* request; // null: nothing
    };

    // The ride header zone spans content y 154 to 211, that is, offsets 14 through 71 from the box
    // top at 140. Offset 13 falls just above it, and there row 0's own position right after itself
    // is refused. On row "D" (478 to 602), y 491 is 13 pixels into its top and counts as between
    // rows, while 540 counts as sharing. Y 606 lies in the gap between "D" and the hat box,
    // outside every group box.
    const Case cases[] = {
        { "a row onto another group's header zone shares with its last sound", "kit-articulation-row-0", 140 + 14, "drop in group 2" },
        { "the header zone ends 72 pixels down", "kit-articulation-row-0", 140 + 71, "drop in group 2" },
        { "above the zone the list takes it, but not beside itself", "kit-articulation-row-0", 140 + 13, nullptr },
        { "a row onto the middle of another row shares with it", "kit-articulation-row-0", 540, "drop in group 3" },
        { "onto a row's top edge is between rows", "kit-articulation-row-0", 478 + 13, "drop in list 3" },
        { "onto a collapsed group's header", "kit-articulation-row-0", 650, "drop in group 5" },
        { "below the last visible row", "kit-articulation-row-0", 800, "drop in list 4" },
        { "a grouped row onto its own group's header is never a target", "kit-articulation-row-1", 170, nullptr },
        { "nor onto a row of its own group: between rows in the box", "kit-articulation-row-1", 410, "drop in list 3" },
        { "a grouped row above itself in its box", "kit-articulation-row-2", 300, nullptr },
        { "a grouped row outside every group box leaves its group", "kit-articulation-row-1", 606, "drop out of group 4" },
        { "a grouped row above the first unit", "kit-articulation-row-2", 20, "drop out of group 0" },
        { "a hidden member onto its own collapsed group", "kit-articulation-row-4", 650, nullptr },
        { "a group box is never dropped onto a row", "kit-articulation-group-1", 540, "drop in list 4" },
        { "a group box above the first unit", "kit-articulation-group-1", 10, "drop in list 0" },
        { "a group box over itself", "kit-articulation-group-1", 300, nullptr },
        { "a group box just after itself", "kit-articulation-group-1", 500, nullptr },
        { "a collapsed group box before the first", "kit-articulation-group-4", 30, "drop in list 0" },
    };

    for (const auto& c : cases)
    {
        // The same fixture serves every case. This works because each drop first clears the log
        // and a drop never changes the entries here. The name labels the failing case.
        EXPECT_EQ (fixture.drop (fixture.find (c.source), c.y), c.request != nullptr ? lines ({ c.request }) : juce::StringArray()) << c.name;
    }
}

TEST (ArticulationDrops, NeedTheKitViewsInterestAndTheList)
{
    DropList fixture;
    auto& row = fixture.row (0);

    // Outside the list (in the header) or refused by the kit view: nothing.
    EXPECT_TRUE (fixture.drop (row, -20).isEmpty());
    // The fixture's interested flag stands in for the kit view's consent. With it off, the panel
    // refuses the source and a drop logs nothing. The flag is turned back on so the later checks
    // test other conditions.
    fixture.interested = false;
    EXPECT_FALSE (fixture.panel.isInterestedInDragSource (fixture.over (row, 540)));
    EXPECT_TRUE (fixture.drop (row, 540).isEmpty());
    fixture.interested = true;

    // Anything that is not one of the panel's rows or boxes is refused.
    juce::Component stranger;
    // The fixture stays interested here, so the refusal comes from the source alone: a component
    // outside the panel has no place in the list.
    EXPECT_FALSE (fixture.panel.isInterestedInDragSource (fixture.over (stranger, 540)));

    // Without a group drop the middle of a row is between rows; without an out-of-group
    // drop a grouped row outside its box is placed in the list.
    fixture.panel.onDropArticulationInGroup = nullptr;
    // With the group callback cleared, content y 540 (mid row "D", earlier "drop in group 3")
    // falls back to a between-rows placement.
    EXPECT_EQ (fixture.drop (row, 540), lines ({ "drop in list 4" }));
    fixture.panel.onDropArticulationOutOfGroup = nullptr;
    // With the out-of-group callback also gone, row 1 at y 606 (earlier "drop out of group 4") is
    // placed in the list instead.
    EXPECT_EQ (fixture.drop (fixture.row (1), 606), lines ({ "drop in list 4" }));

    // One articulation alone cannot be dragged anywhere.
    fixture.show ({ entry ("A", "snare") });
    // With one entry there is no other position to move to, so even the panel's own row is
    // refused.
    EXPECT_FALSE (fixture.panel.isInterestedInDragSource (fixture.over (fixture.row (0), 20)));
}

TEST (ArticulationDrops, TheIndicatorShowsTheLineOrTheTarget)
{
    DropList fixture;
    auto& panel = fixture.panel;

    // Content y 483 is 5 pixels into row "D"'s top edge, the between-rows zone, so entering there
    // must draw a line rather than an outline.
    panel.itemDragEnter (fixture.over (fixture.row (0), 478 + 5));
    ASSERT_TRUE (panel.hasDropIndicator());
    auto image = kalvor::testsupport::renderComponent (panel);
    // The line is drawn exactly at the row's top, panel y 74 + 478 = 552. It runs from the row's
    // left edge at x 16 across past x 200.
    EXPECT_TRUE (kalvor::testsupport::coloursMatch (image.getPixelAt (200, 74 + 478), StudioColours::accent)) << "the line at the row's top";
    EXPECT_TRUE (kalvor::testsupport::coloursMatch (image.getPixelAt (16, 74 + 478), StudioColours::accent));

    // Moving to mid row "D" switches the indicator from a line to an outline of the target row.
    panel.itemDragMove (fixture.over (fixture.row (0), 540));
    image = kalvor::testsupport::renderComponent (panel);
    kalvor::testsupport::saveSnapshot (image, "panel-drop-target");
    // One pixel inside the row's top (panel y 553) is accent within a tolerance of 8, while the
    // pixel just above the top must not be accent even at a tolerance of 40. Together these show
    // the outline sits on the row and no line remains above it.
    EXPECT_TRUE (kalvor::testsupport::coloursMatch (image.getPixelAt (200, 74 + 479), StudioColours::accent, 8)) << "the target's outline";
    EXPECT_FALSE (kalvor::testsupport::coloursMatch (image.getPixelAt (200, 74 + 478 - 1), StudioColours::accent, 40));

    panel.itemDragExit (fixture.over (fixture.row (0), 540));
    // Leaving the panel clears the indicator that the move set.
    EXPECT_FALSE (panel.hasDropIndicator());

    // Refilling the panel drops the indicator too.
    panel.itemDragMove (fixture.over (fixture.row (0), 540));
    // Refilling the entries must clear an indicator left over from the hover, since it points into
    // the old layout.
    fixture.show ({ entry ("A", "snare"), entry ("B", "ride") });
    EXPECT_FALSE (panel.hasDropIndicator());
}

TEST (ArticulationDrops, AutoScrollMovesTheListNearItsEdge)
{
    // At 400 pixels high, the list cannot show its 696 pixels of content, so it has room to
    // scroll.
    DropList fixture (420, 400);
    auto& panel = fixture.panel;
    // The panel is put on the desktop so that screen() converts panel points into real screen
    // coordinates, which autoScrollForDrag takes.
    panel.addToDesktop (0);
    panel.setVisible (true);

    const auto screen = [&panel] (int x, int y)
    { return panel.localPointToGlobal (juce::Point<int> (x, y)); };
    auto& viewport = fixture.viewport();
    // Five pixels above the viewport's bottom edge puts the pointer inside the list but next to
    // its lower edge.
    const auto bottom = viewport.getBottom() - 5;

    // From the top (view position 0), a pointer near the bottom must scroll down and report true.
    // The drag keeps its indicator while scrolling.
    EXPECT_TRUE (panel.autoScrollForDrag (fixture.over (fixture.row (0), 0), screen (100, bottom)));
    EXPECT_GT (viewport.getViewPositionY(), 0);
    EXPECT_TRUE (panel.hasDropIndicator());

    // Outside the list the indicator goes and nothing scrolls.
    EXPECT_FALSE (panel.autoScrollForDrag (fixture.over (fixture.row (0), 0), screen (100, 10)));
    EXPECT_FALSE (panel.hasDropIndicator());
    panel.removeFromDesktop();
}
