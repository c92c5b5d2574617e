/*
 * Tests the hi-hat discovery panel: its defaults, and how availability and running state switch
 * its sliders and its single button between starting a discovery and cancelling one. It also
 * covers how progress, reports and setting changes drive the status line and its tooltip, the
 * clamping of the page's note, the row-wrapping layout at falling widths, and rendered snapshots.
 * The `Panel` helper wires both request callables so a test can see which note, controller and
 * velocity a start carried and how many cancels were asked.
 */
#include "pluginhost/screens/HiHatDiscoveryComponent.h"

#include "pluginhost/screens/tests/StudioLookForTests.h"
#include "testsupport/Snapshots.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

using kalvor::pluginhost::HiHatDiscoveryComponent;

namespace
{
    const juce::String ready = "Ready to discover hi-hat openings.";
    const juce::String starting = "Starting hi-hat opening discovery...";

    /** A panel whose owner records what the panel asked of it. */
    struct Panel
    {
        Panel()
        {
            panel.onDiscoverRequested = [this] (int note, int controller, int velocity)
            { starts.emplace_back (note, controller, velocity); };
            panel.onCancelRequested = [this]
            { ++cancels; };
        }

        // Calls `onClick` directly, which skips the button's enabled check. The panel's own
        // handler must then ignore a click it cannot act on, which the first test checks.
        void click() { panel.getDiscoverButton().onClick(); }

        HiHatDiscoveryComponent panel;
        std::vector<std::tuple<int, int, int>> starts;
        int cancels = 0;
    };
} // namespace

TEST (HiHatDiscoveryComponent, StartsIdleWithItsDefaultsAndNothingToRun)
{
    Panel owner;
    auto& panel = owner.panel;

    EXPECT_EQ (panel.getWidth(), 736);
    EXPECT_EQ (panel.getHeight(), 184);
    // Defaults are note 42, controller 4 and velocity 100. The controller tops out at 119 and the
    // velocity starts at 1.
    EXPECT_EQ (panel.getNoteSlider().getValue(), 42.0);
    EXPECT_EQ (panel.getControllerSlider().getValue(), 4.0);
    EXPECT_EQ (panel.getVelocitySlider().getValue(), 100.0);
    EXPECT_EQ (panel.getControllerSlider().getMaximum(), 119.0);
    EXPECT_EQ (panel.getVelocitySlider().getMinimum(), 1.0);
    EXPECT_EQ (panel.getStatusLabel().getText(), ready);
    EXPECT_EQ (panel.getDiscoverButton().getButtonText(), "Discover openings");

    // Unavailable: nothing is enabled and a click does nothing.
    EXPECT_FALSE (panel.getNoteSlider().isEnabled());
    EXPECT_FALSE (panel.getDiscoverButton().isEnabled());
    owner.click();
    EXPECT_TRUE (owner.starts.empty());
    EXPECT_EQ (owner.cancels, 0);
    EXPECT_EQ (panel.getStatusLabel().getText(), ready);
}

TEST (HiHatDiscoveryComponent, ButtonStartsOrCancelsAsThePanelsStateSays)
{
    Panel owner;
    auto& panel = owner.panel;

    // Availability alone enables the sliders and the button while nothing runs.
    panel.setDiscoveryAvailable (true);
    EXPECT_TRUE (panel.getVelocitySlider().isEnabled());
    EXPECT_TRUE (panel.getDiscoverButton().isEnabled());

    panel.getControllerSlider().setValue (11.0);
    panel.getVelocitySlider().setValue (127.0);
    // A report set beforehand shows that starting a run clears it.
    panel.setResultText ("Old report");
    owner.click();
    ASSERT_EQ (owner.starts.size(), 1u);
    // The note keeps its default of 42, while the two changed sliders report 11 and 127.
    EXPECT_EQ (owner.starts[0], std::make_tuple (42, 11, 127));
    EXPECT_EQ (panel.getStatusLabel().getText(), starting);
    EXPECT_EQ (panel.getResultText(), "");

    // Running: sliders off, the button cancels and starts nothing.
    panel.setRunning (true);
    EXPECT_FALSE (panel.getNoteSlider().isEnabled());
    EXPECT_EQ (panel.getDiscoverButton().getButtonText(), "Cancel");
    EXPECT_EQ (panel.getDiscoverButton().getTooltip(), "Cancel hi-hat opening discovery.");
    owner.click();
    // The same button now counts a cancel, and the start count stays at 1.
    EXPECT_EQ (owner.cancels, 1);
    EXPECT_EQ (owner.starts.size(), 1u);

    // Running even while no new discovery could start: Cancel stays usable.
    panel.setDiscoveryAvailable (false);
    EXPECT_TRUE (panel.getDiscoverButton().isEnabled());
}

TEST (HiHatDiscoveryComponent, StatusLineFollowsProgressReportsAndSettings)
{
    struct Case
    {
        const char* name;
        std::function<void (HiHatDiscoveryComponent&)> act;
        juce::String expectedStatus;
        juce::String expectedResult;
    };

    // The literal is split because a hex escape takes every hex digit after it, so "127" written
    // straight on would join the escape.
    const juce::String scanning = juce::CharPointer_UTF8 ("Scanning CC 0\xe2\x80\x93"
                                                          "127");

    // Progress clamps to its total (200 of 128 shows 128 / 128). With no total, a given status
    // shows alone, and otherwise the running or ready text shows. A setting change replaces the
    // status only while a report is shown.
    const std::vector<Case> cases {
        { "progress with a status", [&] (auto& p)
          { p.setRunning (true); p.setProgress (3, 128, scanning); },
          scanning + " - 3 / 128",
          "" },
        { "progress beyond the total and without a status", [] (auto& p)
          { p.setRunning (true); p.setProgress (200, 128, ""); },
          "128 / 128",
          "" },
        { "no total while running", [] (auto& p)
          { p.setRunning (true); p.setProgress (0, 0, ""); },
          "Discovering hi-hat openings...",
          "" },
        { "no total while idle", [] (auto& p)
          { p.setProgress (5, 0, ""); },
          ready,
          "" },
        { "no total with a status", [] (auto& p)
          { p.setProgress (0, 0, "Measuring"); },
          "Measuring",
          "" },
        { "a report", [] (auto& p)
          { p.setRunning (true); p.setResultText ("Opening ranges: 0-63, 64-127"); },
          "Discovery result",
          "Opening ranges: 0-63, 64-127" },
        { "an empty report leaves the status", [] (auto& p)
          { p.setProgress (0, 0, "Measuring"); p.setResultText (""); },
          "Measuring",
          "" },
        { "a stop without a report", [] (auto& p)
          { p.setRunning (true); p.setProgress (7, 128, ""); p.setRunning (false); },
          ready,
          "" },
        { "a stop with a report keeps the last status", [] (auto& p)
          { p.setRunning (true); p.setResultText ("Report"); p.setRunning (false); },
          "Discovery result",
          "Report" },
        { "a new run clears the report", [] (auto& p)
          { p.setResultText ("Report"); p.setRunning (true); },
          starting,
          "" },
        { "a slider change clears a shown report", [] (auto& p)
          { p.setResultText ("Report"); p.getVelocitySlider().setValue (90.0, juce::sendNotificationSync); },
          "Settings changed - run discovery again.",
          "" },
        { "a slider change without a report leaves the status", [] (auto& p)
          { p.setProgress (0, 0, "Measuring"); p.getControllerSlider().setValue (8.0, juce::sendNotificationSync); },
          "Measuring",
          "" },
        { "the page's note choice counts as a change", [] (auto& p)
          { p.setResultText ("Report"); p.setMidiNote (46); },
          "Settings changed - run discovery again.",
          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a fresh, available panel, so no state carries over from an earlier case.
        HiHatDiscoveryComponent panel;
        panel.setDiscoveryAvailable (true);
        c.act (panel);

        EXPECT_EQ (panel.getStatusLabel().getText(), c.expectedStatus);
        // In every case the status label's tooltip equals its text.
        EXPECT_EQ (panel.getStatusLabel().getTooltip(), c.expectedStatus);
        EXPECT_EQ (panel.getResultText(), c.expectedResult);
    }
}

TEST (HiHatDiscoveryComponent, NoteFromThePageIsClampedToMidiNotes)
{
    HiHatDiscoveryComponent panel;

    // Notes outside 0–127 are clamped to the nearest end, for example 200 becomes 127 and −5
    // becomes 0.
    for (const auto& [given, shown] : { std::pair { 46, 46 }, std::pair { 200, 127 }, std::pair { -5, 0 } })
    {
        panel.setMidiNote (given);
        EXPECT_EQ (panel.getNoteSlider().getValue(), shown) << given;
    }
}

TEST (HiHatDiscoveryComponent, ControlsWrapOntoMoreRowsAsThePanelNarrows)
{
    struct Case
    {
        int width;
        int preferredHeight;
        juce::Rectangle<int> button;
        juce::Point<int> velocitySlider;
    };

    // Rows 32 high from y 40, 6 apart; the button at most 164 wide.
    const std::vector<Case> cases {
        { 736, 184, { 736 - 8 - 164, 40, 164, 32 }, { 8 + 150 + 8 + 180 + 8 + 64 + 4, 40 } },
        { 660, 184, { 660 - 8 - 164, 40, 164, 32 }, { 8 + 150 + 8 + 180 + 8 + 64 + 4, 40 } },
        { 659, 222, { 659 - 8 - 164, 78, 164, 32 }, { 8 + 64 + 4, 78 } },
        { 560, 222, { 560 - 8 - 164, 78, 164, 32 }, { 8 + 64 + 4, 78 } },
        { 559, 240, { 559 - 8 - 164, 78, 164, 32 }, { 8 + 64 + 4, 78 } },
        { 380, 240, { 380 - 8 - 164, 78, 164, 32 }, { 8 + 64 + 4, 78 } },
        { 379, 278, { 379 - 8 - 164, 116, 164, 32 }, { 8 + 64 + 4, 116 } },
        { 316, 278, { 316 - 8 - 164, 116, 164, 32 }, { 8 + 64 + 4, 116 } },
        { 315, 316, { 8, 154, 315 - 16, 32 }, { 8 + 64 + 4, 116 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        HiHatDiscoveryComponent panel;
        EXPECT_EQ (HiHatDiscoveryComponent::getPreferredHeight (c.width), c.preferredHeight);

        // The panel is sized to its own preferred height, so the layout is checked at the size the
        // panel asks for.
        panel.setSize (c.width, c.preferredHeight);
        EXPECT_EQ (panel.getDiscoverButton().getBounds(), c.button);
        EXPECT_EQ (panel.getVelocitySlider().getPosition(), c.velocitySlider);
        EXPECT_LE (panel.getVelocitySlider().getWidth(), 84);
    }

    // A panel smaller than anything it holds lays out without negative sizes.
    HiHatDiscoveryComponent tiny;
    tiny.setSize (10, 10);
    // Every child is checked, not only the named ones.
    for (auto* child : tiny.getChildren())
    {
        EXPECT_GE (child->getWidth(), 0);
        EXPECT_GE (child->getHeight(), 0);
    }
}

TEST (HiHatDiscoveryComponent, SnapshotsAtFourWidths)
{
    // The look is created before the loop, so it outlives every panel painted with it.
    StudioLookForTests look;

    for (const auto width : { 736, 500, 340, 300 })
    {
        SCOPED_TRACE (width);
        HiHatDiscoveryComponent panel;
        panel.sendLookAndFeelChange();
        panel.setDiscoveryAvailable (true);
        panel.setResultText ("Opening ranges (CC 4, note 42):\n  0-63  closed, rings 0.40 s\n  64-127  open, rings 0.80 s");
        // The height follows the width, so each snapshot shows the layout that width wraps to.
        panel.setSize (width, HiHatDiscoveryComponent::getPreferredHeight (width));

        const auto image = kalvor::testsupport::renderComponent (panel);
        kalvor::testsupport::saveSnapshot (image, "hihat-discovery-panel-" + std::to_string (width));

        // The panel's background and the rule under the title.
        EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xff2b2e35));
        EXPECT_EQ (image.getPixelAt (width / 2, 32), juce::Colour (0xff343b45));
    }
}
