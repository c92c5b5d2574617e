/*
 * Exercises the bulk-capture note table through its fixture. Rows are loaded with show. User
 * actions are simulated with clicks, typing, pop-up choices, wheel events and drags, and settle
 * lets posted work such as removals and rebuilds run before results are read. Each test reads the
 * model through instrument and names, and the widgets through rowAt and groupOf. The fixture's
 * changes counter and auditions list separate user edits from programmatic updates. Layout
 * expectations rest on 40-pixel rows, a 28-pixel column header, 60-pixel group headers and a strip
 * at the bottom kept for the actions row.
 */
#include "pluginhost/bulk/BulkCaptureNoteTableActions.h"
#include "pluginhost/bulk/BulkCaptureNoteTableViewport.h"
#include "pluginhost/bulk/tests/BulkNoteTableFixture.h"

#include "testsupport/ComponentQueries.h"
#include "testsupport/DrawnText.h"
#include "testsupport/MouseEvents.h"
#include "testsupport/Snapshots.h"
#include "ui/style/MyLookAndFeel.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StyleProperties.h"

using namespace kalvor::pluginhost;
using namespace kalvor::pluginhost::bulkfixtures;
using kalvor::testsupport::coloursMatch;
using kalvor::testsupport::findComponentById;

namespace
{
    // Validation tooltip texts, compared exactly by the tests below, so any wording change in the
    // table must be repeated here.
    const juce::String selectionMessage = "Select at least one instrument to capture.";
    const juce::String noteMessage = "Every instrument MIDI note must be between 0 and 127.";
    const juce::String controllerMessage = "Every instrument controller value must be between 0 and 127.";
    // The row enable toggle's normal tooltip, which comes back once the table-wide selection
    // problem is gone.
    const juce::String enabledTooltip = "Include this sound in the bulk capture.";

    /** A row of one pad and articulation, without a controller value. */
    BulkCaptureInstrument mapped (const juce::String& name, const juce::String& articulation, int note = 40)
    {
        // Note 40 unless given, with no controller value and no explicit mapping id or pad. Rows
        // made this way with the same name and articulation are the ones the group tests expect
        // under one shared-mapping header.
        return row (name, note, std::nullopt, articulation);
    }

    /** A row pinned to an explicit shared mapping. */
    BulkCaptureInstrument pinned (const juce::String& name, const juce::String& id, const juce::String& pad, const juce::String& articulation = "ride bell")
    {
        // Note 51 with an explicit mapping id and pad name. A pinned row gets a header even alone,
        // and pinned rows with one id but different pads or articulations raise validation
        // problems.
        return row (name, 51, std::nullopt, articulation, id, pad);
    }
} // namespace

TEST_F (BulkNoteTableTest, EmptyTableShowsItsHintAndAddInstrumentAppendsARow)
{
    auto& emptyLabel = table.getEmptyLabel();
    EXPECT_TRUE (emptyLabel.isVisible());
    // The empty hint is drawn in the error colour, because an empty list cannot be captured.
    EXPECT_EQ (emptyLabel.getText(), "No instruments configured. Click Add instrument and choose its MIDI note.");
    EXPECT_EQ (emptyLabel.findColour (juce::Label::textColourId), StudioColours::error);
    // A 900 by 400 table minus the 28-pixel header, the 36 pixels at the bottom and 12-pixel
    // margins: x 12, y 40, width 876, height 400-36-28-24 = 312.
    EXPECT_EQ (emptyLabel.getBounds(), juce::Rectangle<int> (12, 28 + 12, 900 - 24, 400 - 36 - 28 - 24));

    auto& enableAll = table.getEnableAllToggle();
    // With no rows the enable-all toggle is disabled and unchecked; it turns on only when at least
    // one row is enabled.
    EXPECT_FALSE (enableAll.isEnabled());
    EXPECT_FALSE (enableAll.getToggleState());
    EXPECT_EQ (findComponentById (table, "bulk-instruments-enabled-all"), &enableAll);
    EXPECT_EQ (enableAll.getName(), "Enable all instruments");
    EXPECT_EQ (enableAll.getTooltip(), "Enable or disable all instruments. Checked when any instrument is enabled.");

    const juce::StringArray captions { "Instrument name", "Articulation", "MIDI note", "CC value" };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (table.getCaption (k).getText(), captions[k]);
        bool clicks = true, childClicks = true;
        table.getCaption (k).getInterceptsMouseClicks (clicks, childClicks);
        // Neither a caption nor its children may take clicks.
        EXPECT_FALSE (clicks || childClicks);
    }

    // Three rows in a view that shows two and a half: "Add instrument" scrolls to the new row.
    setTableSize (900, 28 + 100 + 36);
    show ({ bulkfixtures::row ("Kick"), bulkfixtures::row ("Snare"), bulkfixtures::row ("Hat") });
    EXPECT_FALSE (emptyLabel.isVisible());
    // Loading rows through show is not a user edit, so no change is reported.
    EXPECT_EQ (changes, 0);

    auto& addButton = table.getActions().addButton;
    EXPECT_EQ (addButton.getButtonText(), "Add instrument");
    EXPECT_EQ (addButton.getBounds(), juce::Rectangle<int> (0, 0, 142, 30));
    // The actions row sits at the very bottom: y = 164 - 30 = 134 in a 164-pixel table.
    EXPECT_EQ (table.getActions().getBounds(), juce::Rectangle<int> (0, 164 - 30, 900, 30));
    click (addButton);

    // Add instrument names the row after the new row count, gives it note 60, enables it and
    // leaves CC, articulation and mapping empty. It reports exactly one change.
    ASSERT_EQ (table.countRows(), 4);
    const auto added = instrument (3);
    EXPECT_EQ (added.name, "Instrument 4");
    EXPECT_EQ (added.midiNote, 60);
    EXPECT_TRUE (added.enabled);
    EXPECT_EQ (added.controllerValue, std::nullopt);
    EXPECT_TRUE (added.articulation.isEmpty() && added.mappingGroup.isEmpty() && added.mappingGroupName.isEmpty());
    EXPECT_EQ (changes, 1);

    auto& viewport = table.getViewport();
    // Four rows of 40 make 160 pixels. With 100 visible, the view scrolls to 60, so the new last
    // row ends at the viewport's bottom.
    EXPECT_EQ (viewport.getViewPositionY(), 4 * 40 - viewport.getMaximumVisibleHeight());
    EXPECT_GT (viewport.getViewPositionY(), 0);

    // Once the page takes the actions row, the table no longer lays it out.
    auto& detached = table.detachActions();
    // The detached actions row has no parent, and the viewport grows to the table's full 164-pixel
    // height.
    EXPECT_EQ (detached.getParentComponent(), nullptr);
    EXPECT_EQ (table.getViewport().getBottom(), 164);
}

TEST_F (BulkNoteTableTest, NamesAreTrimmedOfSpacesAndNoBreakSpaces)
{
    // U+00A0 and U+202F are trimmed from the ends just like ASCII spaces, tabs and newlines.
    const juce::String nbsp = juce::String::charToString (0x00a0);
    const juce::String narrow = juce::String::charToString (0x202f);

    const struct
    {
        juce::String text;
        juce::String trimmed;
    } cases[] {
        { "  Kick  ", "Kick" },
        { "\tSnare\t\n", "Snare" },
        { nbsp + "Hat" + nbsp, "Hat" },
        { narrow + " Ride " + narrow, "Ride" },
        { "Floor" + nbsp + "Tom", "Floor" + nbsp + "Tom" },
        { " a  b ", "a  b" },
        { nbsp + narrow + "\t ", "" },
        { "", "" },
    };

    std::vector<BulkCaptureInstrument> rows;
    for (const auto& c : cases)
    {
        // trimName is checked directly and again after show, so loading rows trims the model and
        // the label the same way.
        EXPECT_EQ (Table::trimName (c.text), c.trimmed) << c.text;
        rows.push_back (bulkfixtures::row (c.text));
    }

    show (rows);
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_EQ (instrument ((int) i).name, cases[i].trimmed);
        EXPECT_EQ (rowAt ((int) i).getNameLabel().getText(), cases[i].trimmed);
    }
}

TEST_F (BulkNoteTableTest, GroupsCollapseExpandAndKeepTheirStateAcrossEdits)
{
    // The three identical Hat rows form one shared-mapping group. The single pinned Bell row still
    // gets a group of its own.
    show ({ mapped ("Kick", "kick"), mapped ("Hat", "hihat bow"), mapped ("Hat", "hihat bow"), mapped ("Hat", "hihat bow"), pinned ("Bell", "g1", "Ride") });

    ASSERT_EQ (table.countGroups(), 2);
    auto* hats = &groupOf (1);
    EXPECT_EQ (hats->getRows(), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (hats->getTitle(), "SHARED MAPPING  /  3 SOUNDS");
    EXPECT_EQ (groupOf (4).getTitle(), "MAPPING  /  1 SOUND");
    EXPECT_EQ (table.groupForRow (0), nullptr); // a single mapped row gets no header

    // Collapsed: a 60-pixel header, its rows hidden.
    EXPECT_TRUE (hats->isCollapsed());
    // A collapsed header is 60 high and full content width, placed at y 40 right after the Kick
    // row.
    EXPECT_EQ (hats->getBounds(), juce::Rectangle<int> (0, 40, table.getContent().getWidth(), 60));
    EXPECT_FALSE (rowAt (2).isVisible());
    // Only Kick is visible: the Hat members and the Bell row are hidden inside their collapsed
    // groups.
    EXPECT_EQ (table.getVisibleRows(), (std::vector<int> { 0 }));
    // The toggle's id carries the index of the group's first row, 1.
    auto* toggle = kalvor::testsupport::findComponentByIdAs<juce::TextButton> (table, "bulk-group-1-toggle");
    ASSERT_EQ (toggle, &hats->getToggleButton());
    EXPECT_EQ (toggle->getButtonText(), ">");
    EXPECT_EQ (toggle->getName(), "Expand shared mapping");

    click (*toggle);
    EXPECT_EQ (toggle->getButtonText(), "v");
    EXPECT_EQ (toggle->getName(), "Collapse shared mapping");
    EXPECT_TRUE (table.getExpandedGroupKeys().contains (hats->getKey()));
    // Expanded height is the 60-pixel header plus three 40-pixel rows: 60 + 120 = 180.
    EXPECT_EQ (hats->getHeight(), 180);

    for (int k = 0; k < 3; ++k)
    {
        EXPECT_TRUE (rowAt (1 + k).isVisible());
        // Member rows stack under the header at offsets 60, 100 and 140.
        EXPECT_EQ (rowAt (1 + k).getY() - hats->getY(), 60 + 40 * k);
        EXPECT_TRUE (rowAt (1 + k).isInGroup());
    }

    // Row 4 stays hidden because Bell's group is still collapsed.
    EXPECT_EQ (table.getVisibleRows(), (std::vector<int> { 0, 1, 2, 3 }));
    // The next group moves down by the expanded height: 40 + 180 = 220.
    EXPECT_EQ (groupOf (4).getY(), 40 + 180);

    // A member row's name sits in the articulation column, 12 pixels in, and its box is hidden.
    const auto cells = table.getColumns().getCellBounds (rowAt (2).getLocalBounds());
    // Inside a group the name moves into cell 3, indented 12 past the 3-pixel inset. Its width
    // loses 6 + 12, and it is 28 high at y 6 within the 40-pixel row.
    EXPECT_EQ (rowAt (2).getNameLabel().getBounds(), juce::Rectangle<int> (cells[3].getX() + 3 + 12, 6, cells[3].getWidth() - 6 - 12, 28));
    EXPECT_FALSE (rowAt (2).getArticulationBox().isVisible());
    EXPECT_EQ (rowAt (2).getNameLabel().getName(), "Articulation sound name");
    EXPECT_EQ (rowAt (2).getNameLabel().placeholder, "Enter articulation name...");
    EXPECT_EQ (rowAt (0).getNameLabel().getBounds().getX(), cells[2].getX() + 3);
    EXPECT_EQ (rowAt (0).getNameLabel().getName(), "Instrument name");

    // Other edits, and the rebuilds they cause, keep the group expanded.
    typeInto (rowAt (0).getNameLabel(), "Kick 2");
    settle();
    click (table.getActions().addButton);
    hats = &groupOf (1);
    EXPECT_FALSE (hats->isCollapsed());
    EXPECT_EQ (hats->getHeight(), 180);
    EXPECT_EQ (changes, 2);

    // Remove two of its rows: the group is gone, and so is its key.
    const auto key = hats->getKey();
    // Rows are now Kick 2, Hat, Hat, Hat, Bell and Instrument 6. Removing row 3 leaves two Hats,
    // which are still an expanded group.
    click (rowAt (3).getRemoveButton());
    settle();
    EXPECT_FALSE (groupOf (1).isCollapsed());
    // With one Hat left there is no shared mapping, so row 1 has no group and the stale key is
    // dropped.
    click (rowAt (2).getRemoveButton());
    settle();
    EXPECT_EQ (table.groupForRow (1), nullptr);
    EXPECT_FALSE (table.getExpandedGroupKeys().contains (key));
    EXPECT_EQ (names(), (std::vector<juce::String> { "Kick 2", "Hat", "Bell", "Instrument 6" }));

    // A new list shows every group collapsed.
    click (groupOf (2).getToggleButton());
    // Loading the same instruments again through show clears every expanded key, including the
    // Bell group just expanded.
    show (table.getInstruments());
    EXPECT_TRUE (groupOf (2).isCollapsed());
    EXPECT_TRUE (table.getExpandedGroupKeys().isEmpty());
}

TEST_F (BulkNoteTableTest, ControllerStepSizeIsClampedAndReachesEveryRow)
{
    // Kick has CC 20 and Snare has none. The step still reaches both rows, since it is a property
    // of the slider.
    show ({ bulkfixtures::row ("Kick", 36, 20), bulkfixtures::row ("Snare", 38) });

    const struct
    {
        int requested;
        int stored;
    } cases[] { { 0, 1 }, { -4, 1 }, { 500, 127 }, { 12, 12 } };

    for (const auto& c : cases)
    {
        table.setControllerStepSize (c.requested);
        EXPECT_EQ (table.getControllerStepSize(), c.stored);
        EXPECT_EQ (rowAt (0).getControllerControl().getStep(), c.stored);
        EXPECT_EQ (rowAt (1).getControllerControl().getStep(), c.stored);
    }

    // New rows take the step too.
    show ({ bulkfixtures::row ("Ride") });
    EXPECT_EQ (rowAt (0).getControllerControl().getStep(), 12);
    // Changing the step is not a user edit.
    EXPECT_EQ (changes, 0);
}

TEST_F (BulkNoteTableTest, OnChangeAndOnAuditionFireForUserEditsOnly)
{
    const auto rows = std::vector<BulkCaptureInstrument> { bulkfixtures::row ("Kick", 36), bulkfixtures::row ("Snare", 38, 20, "snare"), mapped ("Hat", "hihat bow"), mapped ("Hat", "hihat bow") };

    // Sends a press and release straight to the note control at the centre of its number box,
    // which opens the value pop-up that the pop-up case reads next.
    const auto numberBoxClick = [this] (int index)
    {
        auto& control = rowAt (index).getNoteControl();
        auto* box = control.getNumberBox();
        const auto centre = box->getLocalBounds().getCentre().toFloat();
        control.mouseDown (kalvor::testsupport::mouseEventAt (*box, centre));
        control.mouseUp (kalvor::testsupport::mouseEventAt (*box, centre));
    };

    // Finds the MidiValuePopup inside the call-out box. It throws so that a missing pop-up fails
    // the case with an exception rather than dereferencing null.
    const auto openPopup = [] (juce::CallOutBox* box) -> MidiValuePopup&
    {
        if (box == nullptr)
            throw std::logic_error ("no pop-up");
        for (auto* child : box->getChildren())
            if (auto* popup = dynamic_cast<MidiValuePopup*> (child))
                return *popup;
        throw std::logic_error ("no pop-up in the box");
    };

    const struct
    {
        const char* name;
        std::function<void()> act;
        int changes;
        std::vector<int> auditionedNotes;
    } cases[] {
        { "setInstruments", [&]
          { show (rows); },
          0,
          {} },
        { "setEditable", [&]
          { table.setEditable (false); table.setEditable (true); },
          0,
          {} },
        { "setControllerStepSize", [&]
          { table.setControllerStepSize (30); },
          0,
          {} },
        { "the enable toggle", [&]
          { click (rowAt (0).getEnabledToggle()); },
          1,
          {} },
        { "the note's + button, heard once the click ends", [&]
          { click (noteStepButton (rowAt (0).getNoteControl(), true)); },
          1,
          { 37 } },
        { "the note's - button", [&]
          { click (noteStepButton (rowAt (0).getNoteControl(), false)); },
          1,
          { 35 } },
        { "a note chosen in the pop-up", [&]
          {
              numberBoxClick (0);
              // setValue on the pop-up counts as a user choice: one change, and an audition of the
              // new note 45.
              openPopup (rowAt (0).getNoteControl().getPopupBox()).setValue (45);
          },
          1,
          { 45 } },
        { "a CC value chosen in the pop-up", [&]
          {
              click (rowAt (1).getControllerControl().getValueButton());
              // Row 1 is Snare at note 38 with CC 20. Choosing a CC value auditions the row's
              // note, 38.
              openPopup (rowAt (1).getControllerControl().getPopupBox()).setValue (90);
          },
          1,
          { 38 } },
        { "CC Off chosen in the pop-up", [&]
          {
              click (rowAt (1).getControllerControl().getValueButton());
              // Turning the CC off is a change but plays nothing.
              click (openPopup (rowAt (1).getControllerControl().getPopupBox()).getSendToggle());
          },
          1,
          {} },
        { "Enable all instruments", [&]
          { click (table.getEnableAllToggle()); },
          1,
          {} },
        { "Add instrument", [&]
          { click (table.getActions().addButton); },
          1,
          {} },
        { "a row's x", [&]
          { click (rowAt (0).getRemoveButton()); settle(); },
          1,
          {} },
        { "a name edit", [&]
          { typeInto (rowAt (0).getNameLabel(), "Kick 2"); settle(); },
          1,
          {} },
        { "an articulation choice", [&]
          { rowAt (0).getArticulationBox().setSelectedId (14, juce::sendNotificationSync); settle(); },
          1,
          {} },
        { "a pad name edit", [&]
          { typeInto (groupOf (2).getNameLabel(), "Hi-hat"); settle(); },
          1,
          {} },
        { "Play", [&]
          { click (rowAt (1).getAuditionButton()); },
          0,
          { 38 } },
        { "a drop", [&]
          {
              // Drags row 0's grip onto a point in the Hat group. A drop onto a row's centre
              // shares its mapping, and the drop reports one change once settled.
              dragAndDrop (rowAt (0).getGrip(), pointIn (groupOf (2), 5));
              settle();
          },
          1,
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a fresh load, closed pop-ups and cleared counters, so one case's
        // call-out box or posted work cannot leak into the next.
        show (rows);
        waitForPopupsToClose();
        changes = 0;
        auditions.clear();

        c.act();
        // Settle so posted removals and regrouping are counted before the expectations run.
        settle();

        EXPECT_EQ (changes, c.changes);
        std::vector<int> heard;
        for (const auto& each : auditions)
            heard.push_back (each.midiNote);
        EXPECT_EQ (heard, c.auditionedNotes);
    }

    // What was heard is the row as edited, with its controller value.
    show (rows);
    waitForPopupsToClose();
    auditions.clear();
    // Opening Snare's CC pop-up and choosing 70 auditions the edited row: its name, and the new CC
    // value already stored in the model.
    click (rowAt (1).getControllerControl().getValueButton());
    openPopup (rowAt (1).getControllerControl().getPopupBox()).setValue (70);
    ASSERT_EQ (auditions.size(), 1u);
    EXPECT_EQ (auditions[0].controllerValue, 70);
    EXPECT_EQ (auditions[0].name, "Snare");
    EXPECT_EQ (instrument (1).controllerValue, 70);
}

TEST_F (BulkNoteTableTest, RowsShowTheirInstrumentInTheirWidgets)
{
    // CC 300 is outside 0..127 and the row is disabled; both survive loading unchanged.
    auto loud = bulkfixtures::row ("Crash", 49, 300, "crash-1-bow");
    loud.enabled = false;
    show ({ loud, bulkfixtures::row ("China", 52, std::nullopt, "china"), bulkfixtures::row ("Tom", 45), bulkfixtures::row ("", 46) });

    const struct
    {
        int index;
        int selectedId;
        juce::String text;
    } boxes[] { { 0, 2, "crash-1-bow" }, { 1, 26, "china" }, { 2, 1, "Unmapped" } };

    for (const auto& c : boxes)
    {
        SCOPED_TRACE (c.index);
        auto& box = rowAt (c.index).getArticulationBox();
        EXPECT_EQ (findComponentById (table, "bulk-instrument-articulation-" + juce::String (c.index)), &box);
        EXPECT_EQ (box.getSelectedId(), c.selectedId);
        EXPECT_EQ (box.getText(), c.text);
        EXPECT_EQ (box.getNumItems(), c.index == 1 ? 26 : 25);
        EXPECT_EQ (box.getItemText (1), "crash-1-bow");
        EXPECT_EQ (box.getItemText (24), "floor tom rimshot");
    }

    EXPECT_EQ (findComponentById (table, "bulk-instrument-name-1"), &rowAt (1).getNameLabel());
    EXPECT_EQ (findComponentById (table, "bulk-instrument-enabled-2"), &rowAt (2).getEnabledToggle());
    EXPECT_EQ (findComponentById (table, "bulk-instrument-drag-3"), &rowAt (3).getGrip());
    EXPECT_EQ (rowAt (3).getGrip().getTitle(), "Move capture sound");
    EXPECT_EQ (rowAt (3).getAuditionButton().getButtonText(), "Play");
    EXPECT_EQ (rowAt (3).getRemoveButton().getButtonText(), "x");
    EXPECT_FALSE (rowAt (0).getEnabledToggle().getToggleState());
    EXPECT_EQ (rowAt (1).getNoteControl().getValue(), 52.0);

    // A CC value out of range shows as 127 while the model keeps it.
    EXPECT_EQ (rowAt (0).getControllerControl().getValueButton().getButtonText(), "127");
    EXPECT_EQ (instrument (0).controllerValue, 300);
    EXPECT_EQ (rowAt (2).getControllerControl().getValueButton().getButtonText(), "Off");

    // "Unmapped" clears a standard articulation; the entry already chosen changes nothing.
    rowAt (0).getArticulationBox().setSelectedId (2, juce::sendNotificationSync);
    // Selecting the already chosen entry reports nothing. Selecting Unmapped (id 1) clears the
    // articulation and reports one change.
    EXPECT_EQ (changes, 0);
    rowAt (0).getArticulationBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (instrument (0).articulation, "");
    EXPECT_EQ (changes, 1);

    // Row backgrounds alternate; the grip and its tooltip come from the capture tables.
    EXPECT_EQ (rowAt (1).getGrip().getTooltip(), "Drag above or below a row to reorder, or onto its centre to share its mapping.");
    const auto image = kalvor::testsupport::renderComponent (table.getContent());
    // Rows alternate backgrounds, y 2 in row 0 and y 42 in row 1. The last pixel line of row 0, y
    // 39, is drawn in the well colour between the rows.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (600, 2), StudioColours::panelBackground));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (600, 42), StudioColours::headerBackground));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (600, 39), StudioColours::wellBackground));
}

TEST_F (BulkNoteTableTest, RemovalRunsAfterTheClickAndNotOnceReadOnly)
{
    show ({ bulkfixtures::row ("A"), bulkfixtures::row ("B"), bulkfixtures::row ("C"), bulkfixtures::row ("D") });

    click (rowAt (2).getRemoveButton());
    // The remove button posts its removal instead of deleting its own row while that row's click
    // is still running.
    EXPECT_EQ (table.countRows(), 4); // the row's own click handler is still running
    settle();
    EXPECT_EQ (names(), (std::vector<juce::String> { "A", "B", "D" }));
    EXPECT_EQ (changes, 1);

    // Read-only before the posted removal runs: nothing goes.
    click (rowAt (0).getRemoveButton());
    // Going read-only before the posted removal runs stops it.
    table.setEditable (false);
    settle();
    EXPECT_EQ (names(), (std::vector<juce::String> { "A", "B", "D" }));

    // Nor after a rebuild.
    table.setEditable (true);
    click (rowAt (0).getRemoveButton());
    // show rebuilds the rows, so the removal posted by the old row removes nothing: three rows
    // remain and changes is still 1.
    show (table.getInstruments());
    settle();
    EXPECT_EQ (table.countRows(), 3);
    EXPECT_EQ (changes, 1);
}

TEST_F (BulkNoteTableTest, ReadOnlyDisablesEveryControl)
{
    // Read-only covers plain rows, group members and group headers.
    show ({ bulkfixtures::row ("Kick"), mapped ("Hat", "hihat bow"), mapped ("Hat", "hihat bow") });
    table.setEditable (false);

    EXPECT_FALSE (table.getActions().addButton.isEnabled());
    EXPECT_FALSE (table.getEnableAllToggle().isEnabled());
    EXPECT_FALSE (rowAt (0).isEnabled());
    EXPECT_FALSE (rowAt (0).getNameLabel().isEnabled());
    EXPECT_FALSE (groupOf (1).isEnabled());

    // Clicks on disabled controls do nothing: row 0 stays enabled, no row is added and no change
    // is reported.
    click (table.getEnableAllToggle());
    click (table.getActions().addButton);
    EXPECT_TRUE (instrument (0).enabled);
    EXPECT_EQ (table.countRows(), 3);
    EXPECT_EQ (changes, 0);

    // Rebuilt rows stay read-only; editable again, everything is back.
    show (table.getInstruments());
    // Rows rebuilt while read-only are created disabled, and setEditable (true) enables them
    // again.
    EXPECT_FALSE (rowAt (2).isEnabled());
    table.setEditable (true);
    EXPECT_TRUE (rowAt (2).isEnabled());
    EXPECT_TRUE (table.getEnableAllToggle().isEnabled());
    EXPECT_TRUE (table.getActions().addButton.isEnabled());
}

TEST_F (BulkNoteTableTest, ValidationMarksEveryProblemWhereItShows)
{
    // Copies an instrument with enabled cleared.
    auto off = [] (BulkCaptureInstrument instrument)
    {
        instrument.enabled = false;
        return instrument;
    };

    // Every row off: the selection problem concerns the whole table.
    show ({ off (bulkfixtures::row ("Kick")), off (mapped ("Hat", "hihat bow")), off (mapped ("Hat", "hihat bow")) });
    // With every row off, the selection problem marks the enable-all toggle and each row's enable
    // toggle.
    EXPECT_TRUE (styleproperties::hasValidationError (table.getEnableAllToggle()));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (styleproperties::hasValidationError (rowAt (i).getEnabledToggle()));
        EXPECT_EQ (rowAt (i).getEnabledToggle().getTooltip(), selectionMessage);
    }
    EXPECT_FALSE (groupOf (1).hasProblems()); // row -1 names no member
    EXPECT_FALSE (table.getEnableAllToggle().getToggleState());

    // Enabling one row clears the marks on every toggle, restores the normal tooltip, and checks
    // enable-all because at least one row is on.
    click (rowAt (0).getEnabledToggle());
    EXPECT_FALSE (styleproperties::hasValidationError (table.getEnableAllToggle()));
    EXPECT_FALSE (styleproperties::hasValidationError (rowAt (2).getEnabledToggle()));
    EXPECT_EQ (rowAt (2).getEnabledToggle().getTooltip(), enabledTooltip);
    EXPECT_TRUE (table.getEnableAllToggle().getToggleState());

    // A member's MIDI note marks no row control, only its group's tooltip and title.
    show ({ bulkfixtures::row ("Kick", 200), mapped ("Hat", "hihat bow", 300), mapped ("Hat", "hihat bow"), bulkfixtures::row ("Ride", 51, 300), bulkfixtures::row ("Bad/Name") });
    auto& hats = groupOf (1);
    EXPECT_TRUE (hats.hasProblems());
    EXPECT_EQ (hats.getTooltip(), noteMessage);
    EXPECT_EQ (hats.getToggleButton().getTooltip(), noteMessage);
    // The title band at y 6..25 is drawn with error text; the band below, y 26..55, is not.
    EXPECT_TRUE (kalvor::testsupport::areaHasErrorText (kalvor::testsupport::renderComponent (hats), { hats.getNameLabel().getX(), 6, 200, 20 }));
    EXPECT_FALSE (kalvor::testsupport::areaHasErrorText (kalvor::testsupport::renderComponent (hats), { hats.getNameLabel().getX(), 26, 200, 30 }));

    // Kick's note 200 is out of range too, yet none of these row controls is marked.
    for (auto* control : std::initializer_list<juce::Component*> { &rowAt (0).getEnabledToggle(), &rowAt (0).getNameLabel(), &rowAt (0).getArticulationBox(), &rowAt (0).getControllerControl().getValueButton(), &rowAt (1).getNameLabel() })
        EXPECT_FALSE (styleproperties::hasValidationError (*control)) << control->getComponentID();

    // A CC value out of range marks the CC control; a bad name the name label.
    EXPECT_TRUE (styleproperties::hasValidationError (rowAt (3).getControllerControl().getValueButton()));
    EXPECT_EQ (rowAt (3).getControllerControl().getValueButton().getTooltip(), controllerMessage);
    EXPECT_TRUE (styleproperties::hasValidationError (rowAt (4).getNameLabel()));
    // A bad name gets the name tooltip message and an error-coloured outline.
    EXPECT_EQ (rowAt (4).getNameLabel().getTooltip(), "Every selected instrument needs a valid name without path separators or reserved filename characters.");
    EXPECT_EQ (rowAt (4).getNameLabel().findColour (juce::Label::outlineColourId), StudioColours::error);
    EXPECT_EQ (rowAt (0).getNameLabel().getTooltip(), "Pad name; rows with the same instrument name become articulations in one pad.");
    EXPECT_EQ (rowAt (2).getNameLabel().getTooltip(), "Captured sound name within this shared mapping's pad.");

    // Pinned rows that disagree mark the group's box and name; an empty name shows its hint.
    show ({ pinned ("Bell", "g1", "Ride", "ride bell"), pinned ("Edge", "g1", "Ride 2", "ride edge"), bulkfixtures::row ("") });
    auto& ride = groupOf (0);
    EXPECT_TRUE (styleproperties::hasValidationError (ride.getArticulationBox()));
    EXPECT_TRUE (styleproperties::hasValidationError (ride.getNameLabel()));
    EXPECT_TRUE (ride.getTooltip().contains ("Rows in a shared mapping group must use the same articulation mapping."));
    EXPECT_TRUE (ride.getTooltip().contains ("Rows in a shared mapping group must use the same destination pad name."));
    EXPECT_EQ (ride.getTooltip().indexOf ("articulation mapping."), ride.getTooltip().lastIndexOf ("articulation mapping.")); // each message once

    auto& emptyName = rowAt (2).getNameLabel();
    EXPECT_TRUE (styleproperties::hasValidationError (emptyName));
    // An empty name draws only its placeholder, and in the error colour.
    const auto texts = kalvor::testsupport::drawnTexts (emptyName);
    ASSERT_EQ (texts.size(), 1u);
    EXPECT_EQ (texts[0].text, "Enter instrument name...");
    EXPECT_TRUE (coloursMatch (texts[0].colour, StudioColours::error));

    // Fixing the name clears it all.
    typeInto (emptyName, "Splash");
    settle();
    EXPECT_FALSE (styleproperties::hasValidationError (rowAt (2).getNameLabel()));
    // Once a name is typed, the mark is gone and the label still draws exactly one text.
    EXPECT_TRUE (kalvor::testsupport::drawnTexts (rowAt (2).getNameLabel()).size() == 1);
}

TEST_F (BulkNoteTableTest, TypedIdentityJoinsAMatchingPadAndKeepsMappings)
{
    // Ten rows in a view of three: the row typed into is at the bottom.
    setTableSize (900, 28 + 120 + 36);
    std::vector<BulkCaptureInstrument> rows { mapped ("Snare", "snare") };
    for (int i = 1; i < 9; ++i)
        rows.push_back (bulkfixtures::row ("Pad " + juce::String (i)));
    rows.push_back (mapped ("Tom", "snare"));
    show (rows);

    auto& viewport = table.getViewport();
    viewport.setViewPosition (0, 10 * 40);
    const auto scrolled = viewport.getViewPositionY();
    ASSERT_GT (scrolled, 0);

    // The plain row's new name matches the plain "Snare" with the same articulation. The
    // edit ends as focus moves on; the rows are rebuilt after it returns.
    startTyping (rowAt (9).getNameLabel(), "snare");
    // hideEditor ends the edit: the change reports at once, but the table regroups only after
    // settle.
    rowAt (9).getNameLabel().hideEditor (false);
    EXPECT_EQ (table.countGroups(), 0);
    EXPECT_EQ (changes, 1);
    settle();

    ASSERT_EQ (table.countGroups(), 1);
    auto& snares = groupOf (0);
    // Row 9 joined Snare's pad and now sits at index 1, next to row 0.
    EXPECT_EQ (snares.getRows(), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (instrument (1).name, "snare");
    // The joining row keeps its typed name, takes the pad name "Snare", and shares row 0's
    // non-empty mapping id.
    EXPECT_EQ (instrument (1).mappingGroupName, "Snare");
    EXPECT_EQ (instrument (1).mappingGroup, instrument (0).mappingGroup);
    EXPECT_TRUE (instrument (0).mappingGroup.isNotEmpty());
    EXPECT_EQ (viewport.getViewPositionY(), snares.getY()); // its header scrolled into view

    // Renaming a member keeps it in its mapping.
    click (snares.getToggleButton());
    typeInto (rowAt (1).getNameLabel(), "Snare rim");
    settle();
    ASSERT_NE (table.groupForRow (1), nullptr);
    EXPECT_EQ (groupOf (1).getRows(), (std::vector<int> { 0, 1 }));
    EXPECT_EQ (instrument (1).name, "Snare rim");
    EXPECT_FALSE (groupOf (0).isCollapsed());

    // The group's articulation goes to every row.
    groupOf (0).getArticulationBox().setSelectedId (17, juce::sendNotificationSync); // "snare rim"
    settle();
    // Choosing in the group's box sets the articulation on both member rows.
    EXPECT_EQ (instrument (0).articulation, "snare rim");
    EXPECT_EQ (instrument (1).articulation, "snare rim");
    EXPECT_FALSE (groupOf (0).isCollapsed());

    // A pad name differing only in case is a change; the same name is none.
    const auto before = changes;
    typeInto (groupOf (0).getNameLabel(), "Snare");
    settle();
    // A pad name equal to the current one reports no change.
    EXPECT_EQ (changes, before);
    typeInto (groupOf (0).getNameLabel(), "  SNARE ");
    settle();
    // The name is trimmed first. "SNARE" differs from "Snare" only in case, which still counts as
    // a change and is written to both rows.
    EXPECT_EQ (changes, before + 1);
    EXPECT_EQ (instrument (0).mappingGroupName, "SNARE");
    EXPECT_EQ (instrument (1).mappingGroupName, "SNARE");
    EXPECT_EQ (groupOf (0).getNameLabel().getText(), "SNARE");
    EXPECT_FALSE (groupOf (0).isCollapsed());
}

TEST_F (BulkNoteTableTest, EveryPadGetsAStableColour)
{
    const std::vector<juce::Colour> palette { juce::Colour (0xffff8833), juce::Colour (0xff3388ff), juce::Colour (0xff88ff33), juce::Colour (0xff8833ff), juce::Colour (0xffff3388), juce::Colour (0xffffff33) };

    // Nine rows but seven pads: " kick " trims to the Kick pad, and the empty name has no pad
    // colour.
    show ({ bulkfixtures::row ("Kick"), bulkfixtures::row ("Snare"), bulkfixtures::row ("Hat"), bulkfixtures::row ("Ride"), bulkfixtures::row ("Crash"), bulkfixtures::row ("Tom"), bulkfixtures::row ("China"), bulkfixtures::row (" kick "), bulkfixtures::row ("") });

    // Colours are stored by padKey, which is why lookups below use lower-case names.
    const auto colourOf = [this] (int index)
    { return table.getPadColours().at (Table::padKey (instrument (index))); };

    // The first six pads get the palette in row order.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (colourOf (i), palette[(size_t) i]) << i;

    // The seventh is the generated colour farthest from the six.
    EXPECT_EQ (colourOf (6), juce::Colour (0xffa6ffff));
    EXPECT_EQ (colourOf (7), palette[0]); // " kick " is the pad "Kick"
    // One entry per pad; the empty-named row adds none.
    EXPECT_EQ (table.getPadColours().size(), 7u);

    // The strips, read from the rows' pixels: 28 high, 2 wide at x 1.
    const auto stripPixel = [this] (int index, int y)
    { return kalvor::testsupport::renderComponent (rowAt (index)).getPixelAt (1, y); };
    // The pad strip is 2 wide at x 1 and covers y 6..33: y 6 is inside it, y 5 and y 34 are not.
    EXPECT_TRUE (coloursMatch (stripPixel (1, 20), palette[1]));
    // The empty-named row has no pad, so its strip is drawn in a different fixed colour.
    EXPECT_TRUE (coloursMatch (stripPixel (8, 20), juce::Colour (0xff343b45)));
    EXPECT_TRUE (coloursMatch (stripPixel (1, 6), palette[1]));
    EXPECT_FALSE (coloursMatch (stripPixel (1, 5), palette[1]));
    EXPECT_FALSE (coloursMatch (stripPixel (1, 34), palette[1]));

    // Removing the only row of "Snare" frees its colour for the next new pad; the others keep theirs.
    click (rowAt (1).getRemoveButton());
    settle();
    typeInto (rowAt (7).getNameLabel(), "Splash"); // the empty-named row
    settle();
    // Splash takes the freed palette[1]. China keeps its generated colour and Kick keeps
    // palette[0].
    EXPECT_EQ (table.getPadColours().at ("splash"), palette[1]);
    EXPECT_EQ (table.getPadColours().at ("china"), juce::Colour (0xffa6ffff));
    EXPECT_EQ (table.getPadColours().at ("kick"), palette[0]);

    // The colour picks themselves.
    EXPECT_EQ (Table::colourDistance (juce::Colour (0xff000000), juce::Colour (0xffffffff)), 9.0f);
    EXPECT_EQ (Table::colourDistance (juce::Colour (0x00ff0000), juce::Colour (0xffff0000)), 0.0f);
    EXPECT_EQ (Table::pickPadColour ({}), palette[0]);
    // The first palette entry not yet in use is picked; with none used, that is palette[0].
    EXPECT_EQ (Table::pickPadColour ({ { "a", palette[0] }, { "b", palette[2] } }), palette[1]);
}

TEST_F (BulkNoteTableTest, GroupHeadersShowTheirPadAndTitle)
{
    show ({ mapped ("Hat", "hihat bow"), mapped ("Hat", "hihat bow"), mapped ("Hat", "hihat bow"), pinned ("Bell", "g1", "Ride") });
    auto& hats = groupOf (0);

    // Group component ids use the group's first row index; member rows keep their own grip ids.
    EXPECT_EQ (findComponentById (table, "bulk-group-0"), &hats);
    EXPECT_EQ (findComponentById (table, "bulk-group-0-name"), &hats.getNameLabel());
    EXPECT_EQ (findComponentById (table, "bulk-group-0-articulation"), &hats.getArticulationBox());
    EXPECT_EQ (findComponentById (table, "bulk-group-0-drag"), &hats.getGrip());
    EXPECT_EQ (findComponentById (table, "bulk-instrument-drag-0"), &rowAt (0).getGrip());
    EXPECT_EQ (hats.getGrip().getTitle(), "Reorder shared mapping");
    EXPECT_EQ (hats.getNameLabel().getText(), "Hat");
    EXPECT_EQ (groupOf (3).getNameLabel().getText(), "Ride");
    EXPECT_EQ (hats.getArticulationBox().getText(), "hihat bow");
    EXPECT_EQ (hats.getArticulationBox().getName(), "Shared articulation mapping");

    // The title in the caption colour, above the pad name and the shared articulation.
    const auto texts = kalvor::testsupport::drawnTexts (hats);
    ASSERT_GE (texts.size(), 2u);
    // The title is drawn first, in the secondary text colour, above y 26. The next text holds the
    // pad name and then the shared articulation.
    EXPECT_EQ (texts[0].text, "SHARED MAPPING  /  3 SOUNDS");
    EXPECT_TRUE (coloursMatch (texts[0].colour, StudioColours::textSecondary));
    EXPECT_LT (texts[0].start.y, 26.0f);
    EXPECT_TRUE (texts[1].text.startsWith ("Hat ") && texts[1].text.endsWith (" hihat bow")) << texts[1].text;

    // The header's pad strip: 48 pixels high at x 1 of its 60.
    const auto image = kalvor::testsupport::renderComponent (hats);
    // The header's strip runs from y 6 to 53 at x 1, 48 pixels inside the 60-pixel header, and
    // uses the Hat pad's colour, palette[0].
    EXPECT_TRUE (coloursMatch (image.getPixelAt (1, 6), juce::Colour (0xffff8833)));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (1, 53), juce::Colour (0xffff8833)));
    EXPECT_FALSE (coloursMatch (image.getPixelAt (1, 54), juce::Colour (0xffff8833)));
}

TEST_F (BulkNoteTableTest, TheWheelOverANoteScrollsTheTable)
{
    setTableSize (900, 28 + 120 + 36);
    std::vector<BulkCaptureInstrument> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back (bulkfixtures::row ("Pad " + juce::String (i), 40 + i));
    show (rows);

    auto& note = rowAt (1).getNoteControl();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.5f;
    // A downward wheel event over a note control goes to the table's scrolling.
    note.mouseWheelMove (kalvor::testsupport::mouseEventAt (note, { 10.0f, 10.0f }, juce::ModifierKeys()), wheel);

    EXPECT_GT (table.getViewport().getViewPositionY(), 0);
    // The note's value stays 41, the model keeps 41, and no change is reported.
    EXPECT_EQ (note.getValue(), 41.0);
    EXPECT_EQ (instrument (1).midiNote, 41);
    EXPECT_EQ (changes, 0);
}

TEST_F (BulkNoteTableTest, ANarrowTableScrollsSidewaysWithItsHeader)
{
    setTableSize (400, 300);
    show ({ bulkfixtures::row ("Kick"), bulkfixtures::row ("Snare") });

    const auto preferred = table.getPreferredWidth();
    ASSERT_GT (preferred, 400);
    // When the preferred width is larger than the view, the content, header and rows all take the
    // preferred width and scroll sideways.
    EXPECT_EQ (table.getContent().getWidth(), preferred);
    EXPECT_EQ (table.getHeader().getWidth(), preferred);
    EXPECT_EQ (rowAt (1).getWidth(), preferred);

    table.getViewport().setViewPosition (100, 0);
    // The header follows the horizontal scroll, moving to x -100.
    EXPECT_EQ (table.getHeader().getX(), -100);

    // A column border dragged wider widens the rows with it.
    auto& header = table.getHeader();
    const auto cells = table.getColumns().getCellBounds (header.getLocalBounds());
    // Presses on the border after column 4 and drags it 40 pixels right.
    const auto border = table.getColumns().getDividerX (4, cells);
    const juce::Point<float> press ((float) border, 14.0f);
    header.mouseDown (kalvor::testsupport::mouseEventAt (header, press));
    header.mouseDrag (kalvor::testsupport::mouseDragEventAt (header, press, press + juce::Point<float> (40.0f, 0.0f), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    header.mouseUp (kalvor::testsupport::mouseDragEventAt (header, press, press + juce::Point<float> (40.0f, 0.0f), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));

    // The preferred width grows by the full 40. The note control fills its column, now 90 + 40
    // wide, minus the 3-pixel inset on each side.
    EXPECT_EQ (table.getPreferredWidth(), preferred + 40);
    EXPECT_EQ (rowAt (0).getWidth(), preferred + 40);
    EXPECT_EQ (rowAt (0).getNoteControl().getWidth(), 90 + 40 - 6);
}
