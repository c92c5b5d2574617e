/*
 * Exercises the output-mapping table through its fixture. Each test builds a mapping with
 * makeMapping or makeAssignedMapping and shows it. It then drives rows, header or grips with typed
 * text, clicks, synthetic mouse events or level readings, and checks the shown bus data, the row
 * controls and the fixture's changes counter. Editing rules, column layout, channel-mode texts,
 * peak holding, stereo detection, row reordering, auto-scroll, validation marks and a rendered
 * snapshot each get a test. Reorders take effect only after settle() pumps messages, so several
 * cases act between release and settle to prove a pending move is dropped.
 */
#include "pluginhost/screens/PluginOutputMappingComponent.h"

#include "pluginhost/screens/PluginOutputMappingHeader.h"
#include "pluginhost/screens/PluginOutputMappingRow.h"
#include "pluginhost/screens/PluginOutputMappingViewport.h"
#include "pluginhost/screens/tests/OutputMappingTableFixture.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/MouseEvents.h"
#include "testsupport/Snapshots.h"
#include "ui/style/MyLookAndFeel.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"
#include "ui/style/StyleProperties.h"

#include <cmath>
#include <functional>

using namespace kalvor::pluginhost;
using kalvor::testsupport::areaHasErrorText;
using kalvor::testsupport::coloursMatch;

namespace
{
    // The round-robin strings are compared whole: a row that could serve as a reference, while
    // none is set, is expected to show the hint, a space, then this tooltip.
    const juce::String roundRobinTooltip = "Use this output as a reference for round robin grouping. For each sound, the marked output with the loudest average attack level becomes its first track.";
    const juce::String roundRobinHint = "Choose one or more assigned outputs in the RR ref. column. No particular output is required.";
    // Expected tooltip of a mixer input box whose cell carries no validation mark.
    const juce::String mixerInputTooltip = "Assign this bus to a mixer input, or choose Unused to exclude it from capture.";
} // namespace

// Bus 1 has an empty name in the mapping, yet its name label and track editor both show "Output
// 2", so an empty name falls back to text built from the one-based bus number.
TEST_F (OutputMappingTableTest, ShowsOneRowPerBusWithItsLabelsAndControls)
{
    // Each pair passed to makeMapping gives a bus name and a channel count; here a two-channel
    // Kick and a nameless mono bus.
    show (makeMapping ({ { "Kick", 2 }, { "", 1 } }));

    ASSERT_EQ (table.countShownBuses(), 2);
    EXPECT_EQ (row (1).getBusNumberLabel().getText(), "Bus 2");
    EXPECT_EQ (row (1).getBusIdentifierLabel().getText(), "output-bus:1");
    EXPECT_EQ (row (1).getBusNameLabel().getText(), "Output 2");
    EXPECT_EQ (row (1).getTrackNameEditor().getText(), "Output 2");
    // The mixer input list is expected to hold 24 items, with "Unused" first and the item at index
    // 1 carrying ID 1.
    EXPECT_EQ (row (0).getMixerInputBox().getNumItems(), 24);
    EXPECT_EQ (row (0).getMixerInputBox().getItemText (0), "Unused");
    EXPECT_EQ (row (0).getMixerInputBox().getItemId (1), 1);
    EXPECT_EQ (row (0).getMixerInputBox().getItemText (23), "room-cymbals");
    EXPECT_EQ (row (0).getMixerInputBox().getTextWhenNothingSelected(), "Select mixer input...");
    // A fresh bus shows override ID 1, the same entry the multichannel case is held at.
    EXPECT_EQ (row (0).getOverrideBox().getSelectedId(), 1);

    // The controls the pages and the tests find by ID.
    EXPECT_EQ (kalvor::testsupport::findComponentById (table, "output-bus-drag-1"), &row (1).getGrip());
    EXPECT_EQ (row (1).getGrip().getTitle(), "Reorder output bus");
    EXPECT_EQ (row (1).getGrip().getTooltip(), "Drag to reorder this output bus.");
    EXPECT_EQ (row (0).getEnableToggle().getComponentID(), "output-enabled");
    EXPECT_EQ (row (0).getRoundRobinToggle().getComponentID(), "round-robin-reference");
    EXPECT_EQ (row (0).getRoundRobinToggle().getName(), "Round robin reference");

    // Rows sit below the header, 40 pixels apart, across the content width.
    EXPECT_EQ (table.getHeader().getBounds(), juce::Rectangle<int> (0, 0, table.getColumns().getPreferredWidth(), 28));
    // Row 1 starts at y 40 inside the rows container, and the viewport holding that container sits
    // right under the 28-pixel header.
    EXPECT_EQ (row (1).getBounds(), juce::Rectangle<int> (0, 40, table.getRowsContainer().getWidth(), 40));
    EXPECT_EQ (table.getViewport().getY(), 28);
}

// Every case starts from a fresh three-bus mapping of 2, 1 and 6 channels, optionally prepared,
// and counts only the changes caused by its act step.
TEST_F (OutputMappingTableTest, EditsFollowTheMappingRules)
{
    // One table-driven edit: prepare alters the mapping before it is shown, act drives a control,
    // check inspects bus and row, and expectedChanges is what the counter must read afterwards.
    struct Case
    {
        const char* name;
        std::function<void (PluginOutputMapping&)> prepare;
        std::function<void()> act;
        std::function<void()> check;
        int expectedChanges;
    };

    // Assigning an input also enables the bus, as the first case's check shows, so most cases
    // start from an enabled kick-in bus.
    const auto assignKick = [] (PluginOutputMapping& mapping)
    { mapping.outputs[0].setMixerInput ("kick-in"); };

    const std::vector<Case> cases {
        { "\"unused\" in lower case is an unknown name: nothing changes",
          assignKick,
          [this]
          { typeInto (row (0).getMixerInputBox(), "unused"); },
          [this]
          {
              // Matching is case-sensitive: the unknown text is dropped, the earlier assignment
              // stays and the box shows it again.
              EXPECT_EQ (bus (0).mixerInput, "kick-in");
              EXPECT_TRUE (bus (0).enabled);
              EXPECT_FALSE (bus (0).explicitlyUnused);
              EXPECT_EQ (row (0).getMixerInputBox().getText(), "kick-in");
          },
          0 },
        { "\" Unused \" marks the bus unused and ends its reference",
          [] (PluginOutputMapping& mapping)
          {
              mapping.outputs[0].setMixerInput ("kick-in");
              mapping.outputs[0].roundRobinReference = true;
          },
          [this]
          { typeInto (row (0).getMixerInputBox(), " Unused "); },
          [this]
          {
              // Surrounding spaces are trimmed before matching, so " Unused " selects the Unused
              // entry (ID 1000). This disables the bus, clears its input and reference, and makes
              // the reference toggle unavailable.
              EXPECT_TRUE (bus (0).explicitlyUnused);
              EXPECT_FALSE (bus (0).enabled);
              EXPECT_EQ (bus (0).mixerInput, "");
              EXPECT_FALSE (bus (0).roundRobinReference);
              EXPECT_EQ (row (0).getMixerInputBox().getSelectedId(), 1000);
              EXPECT_FALSE (row (0).getEnableToggle().getToggleState());
              EXPECT_FALSE (row (0).getRoundRobinToggle().isEnabled());
          },
          1 },
        { "\"kick-in\" typed enables the bus",
          {},
          [this]
          { typeInto (row (0).getMixerInputBox(), "kick-in"); },
          [this]
          {
              // A typed known name both assigns and enables the bus and makes it eligible as a
              // round-robin reference.
              EXPECT_TRUE (bus (0).enabled);
              EXPECT_EQ (bus (0).mixerInput, "kick-in");
              EXPECT_TRUE (row (0).getEnableToggle().getToggleState());
              EXPECT_TRUE (row (0).getRoundRobinToggle().isEnabled());
          },
          1 },
        { "clearing the text disables the bus",
          assignKick,
          [this]
          { typeInto (row (0).getMixerInputBox(), ""); },
          [this]
          {
              // Clearing an assigned bus leaves it disabled but not explicitly unused, unlike
              // choosing Unused.
              EXPECT_FALSE (bus (0).enabled);
              EXPECT_FALSE (bus (0).explicitlyUnused);
              EXPECT_EQ (bus (0).mixerInput, "");
              EXPECT_FALSE (row (0).getEnableToggle().getToggleState());
          },
          1 },
        { "clearing the text of an unassigned bus changes nothing",
          {},
          [this]
          { typeInto (row (0).getMixerInputBox(), "  "); },
          [this]
          { EXPECT_FALSE (bus (0).enabled); },
          0 },
        { "an unknown name is dropped",
          {},
          [this]
          { typeInto (row (0).getMixerInputBox(), "kick"); },
          [this]
          {
              // An unknown name on an unassigned bus leaves both the bus and the box text empty
              // and counts as no change.
              EXPECT_EQ (bus (0).mixerInput, "");
              EXPECT_EQ (row (0).getMixerInputBox().getText(), "");
          },
          0 },
        { "choosing an item assigns its input",
          {},
          [this]
          { row (0).getMixerInputBox().setSelectedId (5, juce::sendNotificationSync); },
          [this]
          {
              // Item ID 5 holds snare-top-dyn; a programmatic selection with a synchronous
              // notification is handled like a user choice and enables the bus.
              EXPECT_EQ (bus (0).mixerInput, "snare-top-dyn");
              EXPECT_TRUE (row (0).getEnableToggle().getToggleState());
          },
          1 },
        { "switching the enable toggle off marks the bus unused",
          [] (PluginOutputMapping& mapping)
          {
              mapping.outputs[0].setMixerInput ("kick-in");
              mapping.outputs[0].roundRobinReference = true;
          },
          [this]
          { clickToggle (row (0).getEnableToggle()); },
          [this]
          {
              // Switching the toggle off has the same outcome as choosing Unused: the flag is set,
              // the reference cleared and the box shows Unused.
              EXPECT_TRUE (bus (0).explicitlyUnused);
              EXPECT_FALSE (bus (0).roundRobinReference);
              EXPECT_EQ (row (0).getMixerInputBox().getText(), "Unused");
          },
          1 },
        { "switching it on without an input leaves the bus off",
          [] (PluginOutputMapping& mapping)
          { mapping.outputs[0].markUnused(); },
          [this]
          { clickToggle (row (0).getEnableToggle()); },
          [this]
          {
              // With no input to return to, the toggle only lifts the Unused mark. The bus stays
              // disabled and the box empties, yet this still counts as one change.
              EXPECT_FALSE (bus (0).enabled);
              EXPECT_FALSE (bus (0).explicitlyUnused);
              EXPECT_FALSE (row (0).getEnableToggle().getToggleState());
              EXPECT_EQ (row (0).getMixerInputBox().getText(), "");
          },
          1 },
        { "an assigned bus becomes a round-robin reference",
          assignKick,
          [this]
          { clickToggle (row (0).getRoundRobinToggle()); },
          [this]
          { EXPECT_TRUE (bus (0).roundRobinReference); },
          1 },
        { "a bus without a known input cannot be a reference",
          {},
          [this]
          { clickToggle (row (0).getRoundRobinToggle()); },
          [this]
          {
              // The toggle stays disabled for a bus with no input, so the click is ignored and
              // counts nothing.
              EXPECT_FALSE (row (0).getRoundRobinToggle().isEnabled());
              EXPECT_FALSE (bus (0).roundRobinReference);
          },
          0 },
        { "track names are stored trimmed, the editor keeps what was typed",
          {},
          [this]
          { typeTrackName (0, "  Kick In  "); },
          [this]
          {
              // Only the stored name is trimmed; the editor keeps the typed spaces.
              EXPECT_EQ (bus (0).trackName, "Kick In");
              EXPECT_EQ (row (0).getTrackNameEditor().getText(), "  Kick In  ");
          },
          1 },
        { "spaces added at the ends are no change",
          {},
          [this]
          { typeTrackName (0, " Kick  "); },
          [this]
          { EXPECT_EQ (bus (0).trackName, "Kick"); },
          0 },
        { "an override on a two-channel bus",
          {},
          [this]
          { row (0).getOverrideBox().setSelectedId (2, juce::sendNotificationSync); },
          [this]
          {
              // Override ID 2 on a two-channel bus stores mono; with no detection yet, the label
              // reads Unknown plus the override marker.
              EXPECT_EQ (bus (0).channelMode, OutputChannelMode::mono);
              EXPECT_EQ (row (0).getModeLabel().getText(), "Detected: Unknown\nImport: Mono (override)");
          },
          1 },
        { "a multichannel bus comes back automatic and keeps its override",
          [] (PluginOutputMapping& mapping)
          { mapping.outputs[2].channelMode = OutputChannelMode::stereo; },
          [this]
          { row (2).getOverrideBox().setSelectedId (2, juce::sendNotificationSync); },
          [this]
          {
              // Bus 2 has six channels. The stereo mode set in prepare is not kept, and the
              // override box stays on ID 1, disabled, with an explaining tooltip. The selection is
              // therefore ignored and no change is counted.
              EXPECT_EQ (bus (2).channelMode, OutputChannelMode::automatic);
              EXPECT_EQ (row (2).getOverrideBox().getSelectedId(), 1);
              EXPECT_FALSE (row (2).getOverrideBox().isEnabled());
              EXPECT_EQ (row (2).getOverrideBox().getTooltip(), "Multichannel buses are preserved without mono/stereo conversion.");
          },
          0 },
    };

    // Each case rebuilds the mapping, so state left by one case, such as a marked bus, never
    // reaches the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto mapping = makeMapping ({ { "Kick", 2 }, { "Snare", 1 }, { "Room", 6 } });
        if (c.prepare != nullptr)
            c.prepare (mapping);

        show (mapping);
        // Reset after show, so whatever showing the mapping did is not counted toward the case.
        changes = 0;
        c.act();
        c.check();
        EXPECT_EQ (changes, c.expectedChanges);
    }
}

TEST_F (OutputMappingTableTest, ColumnsFollowTheBusesAndTheToggleColumn)
{
    // An empty mapping shows no rows; the rows container keeps a height of 1 rather than 0, and
    // column 3 keeps its 77-pixel preferred width.
    show (makeMapping ({}));
    EXPECT_EQ (table.countShownBuses(), 0);
    EXPECT_EQ (table.getColumns().getSpec (3).preferredWidth, 77);
    EXPECT_EQ (table.getRowsContainer().getHeight(), 1);

    show (makeMapping ({ { "Kick", 2 } }));
    EXPECT_EQ (table.getColumns().getSpec (3).preferredWidth, 77);
    // Column 3 grows with the longest bus name: a short name stays at 77, a longer one lands
    // between 77 and 240, and ten repeats of a long phrase are capped at 240.
    show (makeMapping ({ { "Overheads left and right", 2 } }));
    EXPECT_GT (table.getColumns().getSpec (3).preferredWidth, 77);
    EXPECT_LT (table.getColumns().getSpec (3).preferredWidth, 240);
    show (makeMapping ({ { juce::String::repeatedString ("Very long bus name ", 10), 2 } }));
    EXPECT_EQ (table.getColumns().getSpec (3).preferredWidth, 240);

    show (makeMapping ({ { "Kick", 2 }, { "Snare", 2 } }));

    // Dragging a border in the header moves the cells of every row.
    auto& header = table.getHeader();
    // The drag is fed straight to the header's mouse handlers, starting on the divider after
    // column 2 at mid-height of the 28-pixel header.
    const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto nameX = row (1).getBusNameLabel().getX();
    const auto border = juce::Point<float> (static_cast<float> (table.getColumns().getDividerX (2, table.getColumns().getCellBounds (header.getLocalBounds()))), 14.0f);
    header.mouseDown (kalvor::testsupport::mouseEventAt (header, border, mods));
    header.mouseDrag (kalvor::testsupport::mouseDragEventAt (header, border, border.translated (30.0f, 0.0f), mods));
    header.mouseUp (kalvor::testsupport::mouseDragEventAt (header, border, border.translated (30.0f, 0.0f), mods));
    // Moving the divider 30 pixels right shifts the bus name cell of the rows by the same 30
    // pixels; a double-click on the moved divider restores the preferred layout.
    EXPECT_EQ (row (1).getBusNameLabel().getX(), nameX + 30);
    header.mouseDoubleClick (kalvor::testsupport::mouseEventAt (header, border.translated (30.0f, 0.0f), mods));
    EXPECT_EQ (row (1).getBusNameLabel().getX(), nameX);

    const auto widthWithToggles = table.getColumns().getPreferredWidth();
    table.hideToggleColumn();
    // Hiding the toggle column takes 64 plus 6 pixels off the preferred width, leaves cell 1 empty
    // and hides the enable toggle.
    EXPECT_EQ (table.getColumns().getPreferredWidth(), widthWithToggles - 64 - 6);
    EXPECT_TRUE (table.getColumns().getCellBounds (row (0).getLocalBounds())[1].isEmpty());
    EXPECT_FALSE (row (0).getEnableToggle().isVisible());

    // Read-only mode disables the track editor and grip; turning editing back on must not show or
    // enable the toggle of a hidden column.
    table.setEditable (false);
    EXPECT_FALSE (row (0).getTrackNameEditor().isEnabled());
    EXPECT_FALSE (row (0).getGrip().isEnabled());
    table.setEditable (true);
    EXPECT_TRUE (row (0).getTrackNameEditor().isEnabled());
    EXPECT_FALSE (row (0).getEnableToggle().isVisible());
    EXPECT_FALSE (row (0).getEnableToggle().isEnabled());

    // A rebuild keeps the column hidden.
    show (makeMapping ({ { "Kick", 2 } }));
    EXPECT_FALSE (row (0).getEnableToggle().isVisible());
}

// For each channel count and detection state, the two-line label and its one-line tooltip must
// read as listed.
TEST_F (OutputMappingTableTest, ModeTextsDescribeTheChannelLayout)
{
    struct Case
    {
        int channels;
        std::function<void (OutputBusMapping&)> prepare;
        const char* text;
        const char* tooltip;
    };

    // Tooltips repeat the label with the line break turned into a space. Only when a largest
    // stereo difference is known is it appended with six decimals, 0.001 becoming 0.001000.
    const std::vector<Case> cases {
        { 0, {}, "Source: unavailable\nImport: unavailable", "Source: unavailable Import: unavailable" },
        { 6, {}, "Source: 6 channels\nImport: preserve all channels", "Source: 6 channels Import: preserve all channels" },
        { 2, {}, "Detected: Unknown\nImport: Stereo", "Detected: Unknown Import: Stereo" },
        { 1, {}, "Detected: Mono\nImport: Mono", "Detected: Mono Import: Mono" },
        { 2, [] (OutputBusMapping& bus)
          {
              // A mono verdict with a stereo channel mode marks the import as an override; a
              // stereo verdict with no mode set does not.
              bus.stereoVerdict = OutputChannelMode::mono;
              bus.channelMode = OutputChannelMode::stereo;
          },
          "Detected: Mono\nImport: Stereo (override)",
          "Detected: Mono Import: Stereo (override)" },
        { 2, [] (OutputBusMapping& bus)
          {
              bus.stereoVerdict = OutputChannelMode::stereo;
              bus.largestStereoDifference = 0.001;
          },
          "Detected: Stereo\nImport: Stereo",
          "Detected: Stereo Import: Stereo (normalised L/R difference: 0.001000)" },
    };

    for (const auto& c : cases)
    {
        // Each case shows a fresh one-bus mapping, so the row under test is row 0.
        auto mapping = makeMapping ({ { "Bus", c.channels } });
        if (c.prepare != nullptr)
            c.prepare (mapping.outputs[0]);

        show (mapping);
        EXPECT_EQ (row (0).getModeLabel().getText(), c.text);
        EXPECT_EQ (row (0).getModeLabel().getTooltip(), c.tooltip);
    }
}

TEST_F (OutputMappingTableTest, LevelsHoldPeaksAndDetectionStaysStereo)
{
    // Buses of 2, 1 and 6 channels let detection be checked for stereo, mono and multichannel.
    show (makeMapping ({ { "Stereo", 2 }, { "Mono", 1 }, { "Surround", 6 } }));

    struct Reading
    {
        int busIndex;
        float level;
        float held0, held1;
    };

    // Readings in order: 1.0 sets bus 0's held peak to 1.0, and two silent readings decay it to
    // 0.65 and then 0.65 × 0.65 = 0.4225. For bus 1, 3.0 is held as 1.0 and -1.0 then decays it to
    // 0.65. Bus 42, beyond the three buses, changes nothing.
    for (const auto& r : { Reading { 0, 1.0f, 1.0f, 0.0f },
                           Reading { 0, 0.0f, 0.65f, 0.0f },
                           Reading { 0, 0.0f, 0.4225f, 0.0f },
                           Reading { 1, 3.0f, 0.4225f, 1.0f },
                           Reading { 1, -1.0f, 0.4225f, 0.65f },
                           Reading { 42, 1.0f, 0.4225f, 0.65f } })
    {
        table.setBusLevel (r.busIndex, r.level);
        EXPECT_FLOAT_EQ (row (0).getHeldLevel(), r.held0) << r.busIndex << " " << r.level;
        EXPECT_FLOAT_EQ (row (1).getHeldLevel(), r.held1) << r.busIndex << " " << r.level;
    }

    // The meter shows the held peak on a 60 dB scale: 0.65 is about -3.74 dB, so (-3.74 + 60) / 60
    // ≈ 0.938.
    EXPECT_NEAR (row (1).getLevelMeter().getLevel(), (20.0f * std::log10 (0.65f) + 60.0f) / 60.0f, 0.01f);
    // Resetting clears both the held peaks and the meter levels.
    table.resetLevelMeters();
    EXPECT_EQ (row (0).getHeldLevel(), 0.0f);
    EXPECT_EQ (row (1).getLevelMeter().getLevel(), 0.0f);

    struct Difference
    {
        int busIndex;
        double difference;
        bool changed;
        OutputChannelMode verdict;
    };

    // On bus 0, 0.000999 yields mono, 0.001 flips it to stereo, and a later 0.0001 leaves it
    // stereo and reports no change. Mono bus 1 keeps its verdict, six-channel bus 2 stays
    // automatic and bus 42 is ignored, all returning false.
    for (const auto& d : { Difference { 0, 0.000999, true, OutputChannelMode::mono },
                           Difference { 0, 0.001, true, OutputChannelMode::stereo },
                           Difference { 0, 0.0001, false, OutputChannelMode::stereo },
                           Difference { 1, 0.5, false, OutputChannelMode::mono },
                           Difference { 2, 0.5, false, OutputChannelMode::automatic },
                           Difference { 42, 0.5, false, OutputChannelMode::automatic } })
    {
        EXPECT_EQ (table.addChannelDifference (d.busIndex, d.difference), d.changed) << d.busIndex << " " << d.difference;
        // Index 42 has no bus, so only the first three are inspected.
        if (d.busIndex < 3)
        {
            EXPECT_EQ (bus (d.busIndex).stereoVerdict, d.verdict) << d.busIndex << " " << d.difference;
        }
    }

    // The tooltip reports the largest difference seen, 0.001, not the later smaller 0.0001.
    EXPECT_EQ (row (0).getModeLabel().getText(), "Detected: Stereo\nImport: Stereo");
    EXPECT_TRUE (row (0).getModeLabel().getTooltip().endsWith (" (normalised L/R difference: 0.001000)"));

    // Resetting detection clears the verdict and stored difference of the two-channel bus, while
    // the mono bus keeps its mono verdict; none of this counts as an edit.
    table.resetDetection();
    EXPECT_EQ (bus (0).stereoVerdict, OutputChannelMode::automatic);
    EXPECT_FALSE (bus (0).largestStereoDifference.has_value());
    EXPECT_EQ (bus (1).stereoVerdict, OutputChannelMode::mono);
    EXPECT_EQ (row (0).getModeLabel().getText(), "Detected: Unknown\nImport: Stereo");
    EXPECT_EQ (changes, 0); // measurements are not edits
}

// Each case shows a fresh assigned mapping, runs a grip gesture, pumps messages, then checks the
// bus order and the change count. It also checks that each row's index, grip, label, child
// position and y agree with that order.
TEST_F (OutputMappingTableTest, RowsReorderByDraggingTheirGrip)
{
    struct Case
    {
        const char* name;
        int buses;
        std::function<void()> gesture;
        std::vector<int> expectedOrder;
        int expectedChanges;
    };

    // Grip centre in table coordinates, used to move the pointer a few pixels from where the press
    // landed.
    const auto gripCentre = [this] (int rowIndex)
    {
        auto& grip = row (rowIndex).getGrip();
        return table.getLocalPoint (&grip, grip.getLocalBounds().getCentre());
    };

    // A full drag: press, move to the slot position, expect an active drag marking that slot,
    // release, and expect the drag row cleared. The move itself still waits for settle(); slots
    // run from 0 to the bus count, so slot 5 of five buses means after the last row.
    const auto dropRow = [this] (int rowIndex, int slot)
    {
        pressGrip (rowIndex);
        dragGripTo (rowIndex, slotPosition (slot));
        EXPECT_TRUE (table.isRowDragActive());
        EXPECT_EQ (table.getDropIndex(), slot);
        releaseGripAt (rowIndex, slotPosition (slot));
        EXPECT_EQ (table.getDragRow(), -1);
    };

    const std::vector<Case> cases {
        { "one bus starts no drag", 1, [this]
          {
              // With a single bus the press does not even record a drag row.
              pressGrip (0);
              EXPECT_EQ (table.getDragRow(), -1);
          },
          { 0 },
          0 },
        { "another button starts no drag", 5, [this]
          {
              pressGrip (0, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
              EXPECT_EQ (table.getDragRow(), -1);
          },
          { 0, 1, 2, 3, 4 },
          0 },
        { "a read-only table starts no drag", 5, [this]
          {
              table.setEditable (false);
              pressGrip (0);
              EXPECT_EQ (table.getDragRow(), -1);
              table.setEditable (true);
          },
          { 0, 1, 2, 3, 4 },
          0 },
        { "less than 5 pixels shows and moves nothing", 5, [this, gripCentre]
          {
              // Here the press records the drag row at once, but a 3,3 move is about 4.2 pixels,
              // below the 5-pixel threshold, so no drag becomes active.
              pressGrip (2);
              EXPECT_EQ (table.getDragRow(), 2);
              dragGripTo (2, gripCentre (2).translated (3, 3));
              EXPECT_FALSE (table.isRowDragActive());
              EXPECT_EQ (table.getDropIndex(), -1);
              releaseGripAt (2, gripCentre (2).translated (3, 3));
          },
          { 0, 1, 2, 3, 4 },
          0 },
        { "just above or below the dragged row there is no marker", 5, [this]
          {
              // For row 2, the gaps directly above (slot 2) and below (slot 3) would leave it in
              // place, so no drop index is shown and the release moves nothing.
              pressGrip (2);
              dragGripTo (2, slotPosition (2));
              EXPECT_TRUE (table.isRowDragActive());
              EXPECT_EQ (table.getDropIndex(), -1);
              dragGripTo (2, slotPosition (3));
              EXPECT_EQ (table.getDropIndex(), -1);
              releaseGripAt (2, slotPosition (3));
          },
          { 0, 1, 2, 3, 4 },
          0 },
        { "switching editing off ends a drag", 5, [this]
          {
              pressGrip (2);
              dragGripTo (2, slotPosition (0));
              EXPECT_TRUE (table.isRowDragActive());
              // Turning editing off mid-drag clears both drag row and drop index, so the later
              // release has nothing to apply.
              table.setEditable (false);
              EXPECT_EQ (table.getDragRow(), -1);
              EXPECT_EQ (table.getDropIndex(), -1);
              releaseGripAt (2, slotPosition (0));
              table.setEditable (true);
          },
          { 0, 1, 2, 3, 4 },
          0 },
        { "the third of five to slot 0 becomes first", 5, [dropRow]
          { dropRow (2, 0); },
          { 2, 0, 1, 3, 4 },
          1 },
        { "the first to slot 5 becomes last", 5, [dropRow]
          { dropRow (0, 5); },
          { 1, 2, 3, 4, 0 },
          1 },
        { "a new mapping between release and move drops the move", 5, [this, dropRow]
          {
              // Row 2 dropped at slot 0 would give 2, 0, 1, 3, 4, but showing a new mapping before
              // settle() cancels the pending move.
              dropRow (2, 0);
              show (makeAssignedMapping (5));
          },
          { 0, 1, 2, 3, 4 },
          0 },
        { "another drag between release and move drops the move", 5, [this, dropRow]
          {
              dropRow (2, 0);
              // A new press before settle() likewise drops the pending move and starts its own
              // drag on row 1.
              pressGrip (1);
              EXPECT_EQ (table.getDragRow(), 1);
          },
          { 0, 1, 2, 3, 4 },
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        show (makeAssignedMapping (c.buses));
        changes = 0;
        c.gesture();
        // Pumping messages lets a pending move run, so the order is checked only afterwards.
        settle();
        EXPECT_EQ (busOrder(), c.expectedOrder);
        EXPECT_EQ (changes, c.expectedChanges);

        for (int i = 0; i < table.countShownBuses(); ++i)
        {
            // Rows, grips and the order of the rows' children follow the buses.
            EXPECT_EQ (row (i).getRowIndex(), i);
            EXPECT_EQ (row (i).getGrip().getRowIndex(), i);
            EXPECT_EQ (row (i).getBus().busIndex, c.expectedOrder[static_cast<std::size_t> (i)]);
            EXPECT_EQ (row (i).getBusNumberLabel().getText(), "Bus " + juce::String (c.expectedOrder[static_cast<std::size_t> (i)] + 1));
            EXPECT_EQ (table.getRowsContainer().getIndexOfChildComponent (&row (i)), i);
            // Rows are 40 pixels tall and stacked from y 0 inside the rows container.
            EXPECT_EQ (row (i).getY(), i * 40);
        }
    }
}

TEST_F (OutputMappingTableTest, AutoScrollNearTheEdgesAndTheMarkerFollows)
{
    // The 28-pixel header leaves 200 pixels for the viewport, so 12 rows of 40 pixels (480) need
    // scrolling.
    table.setSize (table.getWidth(), 28 + 200);
    show (makeAssignedMapping (12));
    auto& viewport = table.getViewport();
    ASSERT_EQ (viewport.getViewPositionY(), 0);

    const auto visibleBottom = viewport.getY() + viewport.getMaximumVisibleHeight();
    // A point 5 pixels above the visible bottom sets off auto-scroll while the drag is held there.
    const juce::Point<int> nearBottom (300, visibleBottom - 5);

    pressGrip (0);
    dragGripTo (0, nearBottom);
    ASSERT_TRUE (table.isRowDragActive());
    const auto firstDrop = table.getDropIndex();
    // The drop index is the pointer's y below the header plus half a row, divided by the 40-pixel
    // row height. If the viewport shows all 200 pixels, y is 223 and (223 - 28 + 20) / 40 = 5.
    EXPECT_EQ (firstDrop, (nearBottom.y - 28 + 20) / 40);

    // The furthest scroll is content height minus visible height, 480 - 200 = 280 in that case;
    // messages are pumped until auto-scroll reaches it.
    const auto maximumScroll = table.getRowsContainer().getHeight() - viewport.getMaximumVisibleHeight();
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&viewport, maximumScroll]
                                                         { return viewport.getViewPositionY() == maximumScroll; }));

    // The marker stayed under the pointer while the rows moved.
    EXPECT_EQ (table.getDropIndex(), (nearBottom.y - 28 + maximumScroll + 20) / 40);
    // With scroll 280 the same point gives (223 - 28 + 280 + 20) / 40 = 12, the slot after the
    // last row.
    EXPECT_EQ (table.getDropIndex(), 12);

    releaseGripAt (0, nearBottom);
    settle();
    // Dropping bus 0 at slot 12 moves it to the end.
    EXPECT_EQ (busOrder().back(), 0);
    EXPECT_EQ (viewport.getViewPositionY(), maximumScroll); // the move keeps the view where it was

    // A new mapping of the same plug-in keeps the view; another plug-in's starts at the top.
    show (makeAssignedMapping (12));
    EXPECT_EQ (viewport.getViewPositionY(), maximumScroll);
    auto other = makeAssignedMapping (12);
    // Only the identifier differs here, which is enough for the table to treat the mapping as
    // another plug-in's.
    other.plugin.identifier = "VST3-Other-2";
    show (other);
    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (0, 0));
}

TEST_F (OutputMappingTableTest, CommitsBeforeADragMayReplaceOrDeleteTheTable)
{
    // The press commits a track name still on its way from the editor; the owner's
    // callback then replaces the mapping, and no drag may start on the old rows.
    show (makeAssignedMapping (3));
    // Setting the text with a notification leaves an edit in the editor that has not reached the
    // mapping yet.
    row (1).getTrackNameEditor().setText ("Renamed", true);
    // The callback swaps in a new mapping, so the rows the press started on are gone when onChange
    // returns.
    table.onChange = [this]
    { show (makeAssignedMapping (3)); };
    pressGrip (0);
    EXPECT_EQ (table.getDragRow(), -1);
    // The rename never reaches the new mapping: bus 1 keeps the name makeAssignedMapping gives it.
    EXPECT_EQ (bus (1).trackName, "Out 1");

    // Or the callback deletes the table while the press is being handled.
    auto owned = std::make_unique<PluginOutputMappingComponent>();
    owned->setMapping (makeAssignedMapping (3));
    // The callback destroys the component inside its own mouseDown; the row and grip references
    // are taken before the press.
    owned->onChange = [&owned]
    { owned.reset(); };
    auto* ownedRow = owned->getRow (1);
    ownedRow->getTrackNameEditor().setText ("Renamed", true);
    auto& grip = owned->getRow (0)->getGrip();
    grip.mouseDown (kalvor::testsupport::mouseEventAt (grip, grip.getLocalBounds().getCentre().toFloat()));
    // The press alone was enough to fire onChange and delete the table.
    EXPECT_EQ (owned, nullptr);
    settle(); // the editor's own change message finds nothing to do
}

TEST_F (OutputMappingTableTest, ValidationMarksTheCellsOfEveryProblem)
{
    // Bus 1 is left without an input and bus 2 gets an empty track name, so each has one problem
    // cell while bus 0 is complete.
    auto mapping = makeMapping ({ { "Kick", 2 }, { "Snare", 2 }, { "Room", 2 } });
    mapping.outputs[0].setMixerInput ("kick-in");
    mapping.outputs[2].setMixerInput ("room-stereo-front");
    mapping.outputs[2].trackName = "";
    show (mapping);

    // Renders the header and checks whether the round-robin title, cell 4, has text in the error
    // colour.
    const auto titleHasErrorColour = [this]
    {
        auto& header = table.getHeader();
        const auto cells = table.getColumns().getCellBounds (header.getLocalBounds());
        return areaHasErrorText (kalvor::testsupport::renderComponent (header), cells[4]);
    };

    // No reference yet: the title asks for one, and so do the eligible rows.
    EXPECT_TRUE (table.getHeader().hasRoundRobinAttention());
    EXPECT_TRUE (titleHasErrorColour());
    // Rows 0 and 2 have inputs and could be references, so their tooltips get the hint in front.
    // Row 1 has none and keeps the plain tooltip, and the toggle itself carries no error mark.
    EXPECT_EQ (row (0).getRoundRobinToggle().getTooltip(), roundRobinHint + " " + roundRobinTooltip);
    EXPECT_EQ (row (1).getRoundRobinToggle().getTooltip(), roundRobinTooltip);
    EXPECT_EQ (row (2).getRoundRobinToggle().getTooltip(), roundRobinHint + " " + roundRobinTooltip);
    EXPECT_FALSE (styleproperties::hasValidationError (row (0).getRoundRobinToggle()));

    // One control to check: whether it carries the validation mark, its expected tooltip, and the
    // colour IDs that must be set to the error colour exactly when marked.
    struct Cell
    {
        const char* name;
        juce::Component& control;
        bool marked;
        juce::String tooltip;
        std::vector<int> colourIds;
    };

    const auto checkCells = [] (const std::vector<Cell>& cells)
    {
        for (const auto& cell : cells)
        {
            SCOPED_TRACE (cell.name);
            EXPECT_EQ (styleproperties::hasValidationError (cell.control), cell.marked);
            EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient&> (cell.control).getTooltip(), cell.tooltip);

            for (const auto colourId : cell.colourIds)
            {
                // Unmarked controls must have no colour specified at all, so they follow the look
                // and feel instead of holding a set colour.
                EXPECT_EQ (cell.control.isColourSpecified (colourId), cell.marked);
                if (cell.marked)
                {
                    EXPECT_EQ (cell.control.findColour (colourId), StudioColours::error);
                }
            }
        }
    };

    // Colour IDs the marking sets on combo boxes and on text editors.
    const std::vector<int> boxColours { juce::ComboBox::textColourId, juce::ComboBox::outlineColourId, juce::ComboBox::focusedOutlineColourId };
    const std::vector<int> editorColours { juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId };

    checkCells ({
        { "assigned mixer input", row (0).getMixerInputBox(), false, mixerInputTooltip, boxColours },
        { "missing mixer input", row (1).getMixerInputBox(), true, "Assign a Kalvor mixer input to bus 2 or set it to Unused.", boxColours },
        { "named track", row (0).getTrackNameEditor(), false, "", editorColours },
        { "empty track name", row (2).getTrackNameEditor(), true, "Bus 3 needs a Kalvor track name.", editorColours },
    });
    // Only the empty, marked editor shows placeholder text; a named one shows none.
    EXPECT_EQ (row (2).getTrackNameEditor().getTextToShowWhenEmpty(), "Enter track name...");
    EXPECT_EQ (row (0).getTrackNameEditor().getTextToShowWhenEmpty(), "");

    // The hint inside the empty editor is drawn in the error colour (the outline, which
    // is red too, lies outside the inspected area).
    auto& emptyEditor = row (2).getTrackNameEditor();
    EXPECT_TRUE (areaHasErrorText (kalvor::testsupport::renderComponent (emptyEditor), emptyEditor.getLocalBounds().reduced (3)));

    // A reference ends the attention; fixing the cells clears their marks.
    clickToggle (row (0).getRoundRobinToggle());
    // One reference on row 0 ends the header attention and drops the hint from row 2's tooltip.
    EXPECT_FALSE (table.getHeader().hasRoundRobinAttention());
    EXPECT_FALSE (titleHasErrorColour());
    EXPECT_EQ (row (2).getRoundRobinToggle().getTooltip(), roundRobinTooltip);

    typeInto (row (1).getMixerInputBox(), "snare-top-dyn");
    typeTrackName (2, "Room");
    checkCells ({
        { "fixed mixer input", row (1).getMixerInputBox(), false, mixerInputTooltip, boxColours },
        { "fixed track name", row (2).getTrackNameEditor(), false, "", editorColours },
    });
    EXPECT_EQ (row (2).getTrackNameEditor().getTextToShowWhenEmpty(), "");
    // Three edits are counted: the reference click, the typed input and the typed track name.
    EXPECT_EQ (changes, 3);
}

TEST_F (OutputMappingTableTest, SnapshotOfADragInProgress)
{
    // The table is drawn with a local look and feel made the default; sendLookAndFeelChange makes
    // the table pick it up now.
    MyLookAndFeel lookAndFeel;
    installMonospacedTypeface (lookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    table.sendLookAndFeelChange();

    // Four buses cover an assigned reference, a plain assigned bus, an unused mono bus and a
    // six-channel bus whose empty track name gets marked.
    auto mapping = makeMapping ({ { "Kick", 2 }, { "Snare", 2 }, { "Hi-hat", 1 }, { "Room", 6 } });
    mapping.outputs[0].setMixerInput ("kick-in");
    mapping.outputs[0].roundRobinReference = true;
    mapping.outputs[1].setMixerInput ("snare-top-dyn");
    mapping.outputs[2].markUnused();
    mapping.outputs[3].setMixerInput ("room-stereo-front");
    mapping.outputs[3].trackName = ""; // the marked problem
    show (mapping);
    // Height for the header, four rows and 20 spare pixels, so all rows appear in the image.
    table.setSize (table.getWidth(), 28 + 4 * 40 + 20);
    table.setBusLevel (0, 0.8f);
    table.setBusLevel (1, 0.2f);
    // 0.02 is above the 0.001 stereo threshold, so bus 0 shows as detected stereo next to its
    // level meter.
    table.addChannelDifference (0, 0.02);

    pressGrip (0);
    dragGripTo (0, slotPosition (3));
    ASSERT_TRUE (table.isRowDragActive());
    ASSERT_EQ (table.getDropIndex(), 3);

    const auto image = kalvor::testsupport::renderComponent (table);
    kalvor::testsupport::saveSnapshot (image, "output-mapping-table-drag");

    // The insertion line at the slot, and the dragged row tinted.
    const auto markerY = 28 + 3 * 40;
    EXPECT_TRUE (coloursMatch (image.getPixelAt (500, markerY - 1), StudioColours::accent));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (500, markerY), StudioColours::accent));
    // The dragged row is the panel background with the accent at alpha 0x1f over it; the row below
    // keeps the header background colour.
    const auto tinted = StudioColours::panelBackground.overlaidWith (StudioColours::accent.withAlpha ((juce::uint8) 0x1f));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (26, 28 + 20), tinted));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (26, 28 + 40 + 20), StudioColours::headerBackground));
    EXPECT_TRUE (styleproperties::hasValidationError (row (3).getTrackNameEditor()));

    releaseGripAt (0, slotPosition (3));
    settle();
    // Row 0 dropped at slot 3 lands before the old row 3, giving 1, 2, 0, 3.
    EXPECT_EQ (busOrder(), (std::vector<int> { 1, 2, 0, 3 }));

    // The default look and feel is reset before the local one goes out of scope, and the table is
    // told again, so nothing keeps a pointer to it.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    table.sendLookAndFeelChange();
}
