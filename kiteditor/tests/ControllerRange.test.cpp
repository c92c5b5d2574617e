// The controller-range strips of a shared mapping group's rows, driven through the panel
// that owns them: each thumb asks for a value, the panel clamps it and reports commits.

#include "kiteditor/tests/PanelTestSupport.h"

#include "testsupport/MouseEvents.h"

using namespace paneltest;
using kalvor::testsupport::mouseDragEventAt;
using kalvor::testsupport::mouseEventAt;

namespace
{
    /** Three expanded ride sounds with even ranges: [0, 33], [33, 67], [67, 100]. */
    struct RideGroup : PanelFixture
    {
        RideGroup()
        {
            ArticulationPanel::ViewState state;
            state.expandedGroups.add ("mapping:ride");
            // The strips belong to the rows of an expanded shared mapping, so the group is
            // expanded here. No ranges are passed, and the three sounds show the even ranges
            // listed in the comment above.
            show ({ entry ("Ride 1", "ride"), entry ("Ride 2", "ride"), entry ("Ride 3", "ride") }, -1, state);

            // A pressed thumb takes the keyboard focus, which needs a window.
            panel.addToDesktop (0);
            // The fixture stays on the desktop for its whole life; the destructor takes it off
            // again.
            panel.setVisible (true);
        }

        ~RideGroup() { panel.removeFromDesktop(); }

        void key (juce::Component& thumb, int code, juce::ModifierKeys mods = {})
        {
            // Every key sent through this helper must be handled. A thumb that refuses the key
            // fails here rather than silently logging nothing.
            EXPECT_TRUE (thumb.keyPressed (juce::KeyPress (code, mods, 0)));
        }
    };
} // namespace

TEST (ControllerRangeStrips, FixedAndMovableThumbsSayWhatTheyAre)
{
    RideGroup fixture;

    struct Case
    {
        int articulation;
        bool lower;
        bool movable;
        const char* name;
        const char* tooltip;
    };

    // Only the first sound's lower limit and the last sound's upper limit are fixed, at 0 and 100.
    // Every interior limit is movable and tied to its neighbour.
    const Case cases[] = {
        { 0, true, false, "Fixed lower controller limit: 0 percent", "The first sound always starts at 0%" },
        { 0, false, true, "Upper controller limit", "Upper controller limit. Also changes the next sound's lower limit." },
        { 1, true, true, "Lower controller limit", "Lower controller limit. Also changes the previous sound's upper limit." },
        { 2, false, false, "Fixed upper controller limit: 100 percent", "The last sound always ends at 100%" },
    };

    for (const auto& c : cases)
    {
        auto& thumb = c.lower ? fixture.lowerThumb (c.articulation) : fixture.upperThumb (c.articulation);
        EXPECT_EQ (thumb.isEnabled(), c.movable) << c.name;
        EXPECT_EQ (thumb.getName(), c.name);
        EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient&> (thumb).getTooltip(), c.tooltip);
        // A movable thumb shows the left-right resize cursor; a fixed one shows a different
        // cursor.
        EXPECT_EQ (thumb.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor), c.movable) << c.name;
    }

    EXPECT_EQ (fixture.strip (1).getName(), "Controller range for Ride 2");

    // Keys and presses on a fixed thumb do nothing.
    auto& fixed = fixture.lowerThumb (0);
    // The fixed thumb refuses keys: Home returns false.
    EXPECT_FALSE (fixed.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)));
    fixed.mouseDown (mouseEventAt (fixed, { 9.0f, 13.0f }));
    fixed.mouseDrag (mouseDragEventAt (fixed, { 9.0f, 13.0f }, { 60.0f, 13.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    fixed.mouseUp (mouseEventAt (fixed, { 60.0f, 13.0f }));
    // A press, a 51-pixel drag to the right and a release on the fixed thumb leave the log empty.
    EXPECT_TRUE (fixture.take().isEmpty());
}

TEST (ControllerRangeStrips, KeysCommitAtOnceAndThePanelClamps)
{
    RideGroup fixture;
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

    struct Case
    {
        const char* name;
        int articulation;
        bool lower;
        int key;
        juce::ModifierKeys mods;
        const char* report;
    };

    // Each case starts from the even ranges.
    const Case cases[] = {
        { "Home on a movable lower limit asks for 0: the previous sound keeps 1 %", 1, true, juce::KeyPress::homeKey, {}, "range 1: 1-67 lower" },
        { "End asks for 100: the sound itself keeps 1 %", 1, true, juce::KeyPress::endKey, {}, "range 1: 66-67 lower" },
        { "Left", 1, true, juce::KeyPress::leftKey, {}, "range 1: 32-67 lower" },
        { "Down", 1, true, juce::KeyPress::downKey, {}, "range 1: 32-67 lower" },
        { "Shift+Left", 1, true, juce::KeyPress::leftKey, shift, "range 1: 23-67 lower" },
        { "Right", 0, false, juce::KeyPress::rightKey, {}, "range 0: 0-34 upper" },
        { "Shift+Up", 0, false, juce::KeyPress::upKey, shift, "range 0: 0-43 upper" },
    };

    // The worked numbers run as follows. Home on sound 1's lower limit asks for 0, and the panel
    // clamps it to 1 so sound 0 keeps [0, 1]. End asks for 100, clamped to 66 so sound 1 keeps
    // [66, 67]. Left and Down each step 33 to 32. With Shift a step is 10, so 33 becomes 23 or 43.
    // Right on sound 0's upper limit steps 33 to 34.
    for (const auto& c : cases)
    {
        // Every key commits at once, so each case builds a fresh group to start from the even
        // ranges.
        RideGroup fresh;
        fresh.key (c.lower ? fresh.lowerThumb (c.articulation) : fresh.upperThumb (c.articulation), c.key, c.mods);
        EXPECT_EQ (fresh.take(), lines ({ c.report })) << c.name;
    }

    // Shift+Up on an upper limit at 95 asks for 105, which the panel clamps.
    PanelFixture nearTheTop;
    ArticulationPanel::ViewState state;
    state.expandedGroups.add ("mapping:ride");
    // The ranges are [0, 95] and [95, 100], so sound 0's upper limit starts at 95.
    nearTheTop.show ({ withRange (entry ("Ride 1", "ride"), 0, 95), withRange (entry ("Ride 2", "ride"), 95, 100) }, -1, state);
    EXPECT_TRUE (nearTheTop.upperThumb (0).keyPressed (juce::KeyPress (juce::KeyPress::upKey, shift, 0)));
    // 95 + 10 = 105 is clamped to 99, which leaves Ride 2 its minimal [99, 100] and mirrors the
    // End case above.
    EXPECT_EQ (nearTheTop.take(), lines ({ "range 0: 0-99 upper" }));
    // An ordinary character key is not handled: it returns false and logs nothing.
    EXPECT_FALSE (nearTheTop.upperThumb (0).keyPressed (juce::KeyPress ('a')));
}

TEST (ControllerRangeStrips, DragsPreviewAndCommitOnReleaseWhileAClickCommitsNothing)
{
    RideGroup fixture;
    auto& thumb = fixture.lowerThumb (1);
    auto& strip = fixture.strip (1);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    // Track 230 pixels long, 9 in from each end: 33 % puts the thumb's left edge at 76.
    ASSERT_EQ (strip.getWidth(), 248);
    // The thumb is 18 pixels wide. Its centre sits at 9 + 0.33 × 230 ≈ 85, so its left edge is 85
    // − 9 = 76.
    ASSERT_EQ (thumb.getX(), 76);

    const juce::Point<float> centre (9.0f, 13.0f);
    thumb.mouseDown (mouseEventAt (thumb, centre));
    // A press and release without movement is a click and commits nothing.
    thumb.mouseUp (mouseEventAt (thumb, centre));
    EXPECT_TRUE (fixture.take().isEmpty());

    thumb.mouseDown (mouseEventAt (thumb, centre));
    // A 23-pixel drag is 23 / 230 = 10 %, which takes 33 to 43. Sound 0's upper limit follows as a
    // preview, and the thumb moves to 76 + 23 = 99, yet no report is made.
    thumb.mouseDrag (mouseDragEventAt (thumb, centre, centre + juce::Point<float> (23.0f, 0.0f), left));
    EXPECT_TRUE (fixture.take().isEmpty()) << "a drag only previews";
    EXPECT_EQ (fixture.upperLimits ({ 0 }), lines ({ "43%" }));
    EXPECT_EQ (thumb.getX(), 99);

    // Back to where it started (the thumb has moved under the pointer): the stored value commits.
    thumb.mouseDrag (mouseDragEventAt (thumb, centre, { 85.0f - 99.0f, 13.0f }, left));
    // The drag's end point is given relative to the thumb at 99, so 85 − 99 = −14 lands at strip x
    // 85. The release is then given relative to the thumb back at 76. The value equals where it
    // started, but a release after a drag still commits it, unlike the plain click above.
    thumb.mouseUp (mouseEventAt (thumb, { 85.0f - 76.0f, 13.0f }));
    EXPECT_EQ (fixture.take(), lines ({ "range 1: 33-67 lower" }));
}

TEST (ControllerRangeStrips, OverlappingThumbsSplitAtTheirMidpoint)
{
    RideGroup fixture;
    fixture.panel.setArticulationRange (1, 33, 35);
    // Sound 1 now spans [33, 35], so its two thumbs overlap on the strip.
    fixture.panel.setArticulationRange (2, 35, 100);
    auto& strip = fixture.strip (1);

    // Left edges at 76 and 80 (80.5 rounds to even), centres 85 and 89, midpoint 87.
    EXPECT_EQ (fixture.lowerThumb (1).getX(), 76);
    EXPECT_EQ (fixture.upperThumb (1).getX(), 80);
    // The boundary falls at the midpoint of the two centres, 87. Strip x 86 goes to the lower
    // thumb and x 87 to the upper. X 78 lies only under the lower thumb (76 to 94), and x 96 only
    // under the upper (80 to 98).
    EXPECT_EQ (strip.getComponentAt (86, 13), &fixture.lowerThumb (1));
    EXPECT_EQ (strip.getComponentAt (87, 13), &fixture.upperThumb (1));
    EXPECT_EQ (strip.getComponentAt (78, 13), &fixture.lowerThumb (1));
    EXPECT_EQ (strip.getComponentAt (96, 13), &fixture.upperThumb (1));

    // A strip no wider than a thumb has a one-pixel track: limits up to 50 sit at 0.
    fixture.panel.setArticulationRange (1, 33, 67);
    // At 18 wide the track has width 18 − 18 = 0, widened to one pixel. Lower 33 therefore rounds
    // to x 0 and upper 67 to x 1.
    strip.setSize (18, 26);
    EXPECT_EQ (fixture.lowerThumb (1).getX(), 0);
    EXPECT_EQ (fixture.upperThumb (1).getX(), 1);
}

TEST (ControllerRangeStrips, AccessibilitySetsMovableLimits)
{
    RideGroup fixture;
    auto* handler = fixture.lowerThumb (1).getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_FALSE (value->isReadOnly());
    EXPECT_EQ (value->getCurrentValue(), 33.0);
    EXPECT_EQ (value->getRange().getMinimumValue(), 0.0);
    EXPECT_EQ (value->getRange().getMaximumValue(), 100.0);
    EXPECT_EQ (value->getRange().getInterval(), 1.0);
    // The accessible range is 0 to 100 in steps of 1. Setting 40.4 commits 40 as the new lower
    // limit, and sound 0's upper limit follows.
    value->setValue (40.4);
    EXPECT_EQ (fixture.take(), lines ({ "range 1: 40-67 lower" }));

    auto* fixed = fixture.upperThumb (2).getAccessibilityHandler();
    ASSERT_NE (fixed, nullptr);
    EXPECT_TRUE (fixed->getValueInterface()->isReadOnly());
    // Sound 2's upper limit is the fixed 100. Its value interface is read-only, and setting it
    // through that interface logs nothing.
    fixed->getValueInterface()->setValue (50.0);
    EXPECT_TRUE (fixture.take().isEmpty());
}
