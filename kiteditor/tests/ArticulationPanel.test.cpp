/*
 * Checks ArticulationPanel through PanelFixture: show fills the panel with entries, an optional
 * selection, a view state and an instrument name; find looks up children by component ID; and the
 * panel's callbacks note lines in a log that take() hands back. Layout checks use the fixture's
 * default 420 by 1000 panel, whose viewport starts at 74 below the header. Button clicks arrive
 * asynchronously, so those checks pump the message loop until a log line or visible change
 * appears. Keyboard focus, label editors and accessibility need a real window, which OnDesktop
 * provides.
 */
#include "kiteditor/tests/PanelTestSupport.h"

#include "testsupport/DrawnText.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/MouseEvents.h"
#include "testsupport/Snapshots.h"
#include "ui/style/StudioColours.h"

using namespace paneltest;
using kalvor::testsupport::drawnTextLines;
using kalvor::testsupport::mouseDragEventAt;
using kalvor::testsupport::mouseEventAt;
using kalvor::testsupport::pumpMessagesUntil;

namespace
{
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    // A right press selects a row without opening it; the left modifier is passed to drags so they
    // count as left-button drags.
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

    /** Three sounds sharing "ride" without ranges, then a snare on its own. */
    std::vector<ArticulationPanel::Entry> rideGroupAndSnare()
    {
        // The three rides share "ride" and form one group at index 0; the snare stays a lone row
        // at index 3.
        return { entry ("Ride 1", "ride"), entry ("Ride 2", "ride"), entry ("Ride 3", "ride"), entry ("Snare", "snare") };
    }

    /** Puts the panel in a window, for keyboard focus, editors and accessibility. */
    struct OnDesktop
    {
        explicit OnDesktop (juce::Component& c) : component (c)
        {
            // Style flags 0 give a plain native window, enough for focus and text editors; the
            // destructor removes it when the scope ends.
            component.addToDesktop (0);
            component.setVisible (true);
        }

        ~OnDesktop() { component.removeFromDesktop(); }

        void focus (juce::Component& target)
        {
            component.toFront (true);
            // A new window may not accept focus at once, so this keeps trying while messages are
            // processed.
            ASSERT_TRUE (pumpMessagesUntil ([&target]
                                            {
                                                target.grabKeyboardFocus();
                                                return target.hasKeyboardFocus (false); }));
        }

        juce::Component& component;
    };
} // namespace

TEST (ArticulationPanels, WithoutAnInstrumentInviteASelection)
{
    PanelFixture fixture;
    const auto texts = drawnTextLines (fixture.panel);

    EXPECT_TRUE (texts.contains ("Articulations"));
    EXPECT_TRUE (texts.contains ("Select an instrument"));
    EXPECT_TRUE (texts.contains ("Its articulations will appear here."));
    EXPECT_FALSE (fixture.find ("kit-articulation-toolbar").isVisible());
    EXPECT_FALSE (fixture.find ("kit-instrument-name").isVisible());
    // Without an instrument, the toolbar and name are hidden and the list starts higher, at 64.
    EXPECT_EQ (fixture.viewport().getY(), 64);
    EXPECT_FALSE (fixture.panel.hasInstrument());

    // Clearing after an instrument returns to the same state.
    fixture.show (rideGroupAndSnare());
    // Clearing must drop the rows as well as hiding the toolbar.
    fixture.panel.clear();
    EXPECT_FALSE (fixture.exists ("kit-articulation-row-0"));
    EXPECT_FALSE (fixture.find ("kit-articulation-toolbar").isVisible());
    EXPECT_TRUE (drawnTextLines (fixture.panel).contains ("Select an instrument"));
}

TEST (ArticulationPanels, HeaderToolbarAndListFollowTheArticulations)
{
    PanelFixture fixture;

    // No entries, no selection, a default view state, and the name "Kick".
    fixture.show ({}, -1, {}, "Kick");
    kalvor::testsupport::saveSnapshot (kalvor::testsupport::renderComponent (fixture.panel), "panel-no-articulations");
    auto texts = drawnTextLines (fixture.panel);
    EXPECT_TRUE (texts.contains ("Kick"));
    EXPECT_TRUE (texts.contains ("0 articulations"));
    EXPECT_TRUE (texts.contains ("No articulations yet"));
    EXPECT_TRUE (texts.contains ("Add a sound and choose what triggers it."));
    EXPECT_FALSE (texts.contains ("DOUBLE-CLICK TO EDIT  /  SPACE TO PREVIEW"));

    auto& toolbar = fixture.find ("kit-articulation-toolbar");
    EXPECT_TRUE (toolbar.isVisible());
    EXPECT_EQ (toolbar.getWidth(), 132);
    // Four visible 32-wide buttons plus 2 pixels on each side make 132. Placed 16 from the
    // 420-wide panel's right edge, it starts at x 272.
    EXPECT_EQ (toolbar.getBounds(), juce::Rectangle<int> (420 - 132 - 16, 19, 132, 36));
    EXPECT_TRUE (fixture.button ("kit-add-articulation").isEnabled());
    EXPECT_FALSE (fixture.button ("kit-selected-articulation-play").isEnabled());
    EXPECT_FALSE (fixture.button ("kit-selected-articulation-open").isEnabled());
    EXPECT_FALSE (fixture.button ("kit-selected-articulation-remove").isEnabled());
    EXPECT_FALSE (fixture.button ("kit-link-ctrl-ranges").isVisible());
    // With no rows the viewport ends 8 above the panel's bottom; with rows it ends 32 above,
    // leaving room for the edit and preview hint.
    EXPECT_EQ (fixture.viewport().getBounds(), juce::Rectangle<int> (0, 74, 420, 1000 - 74 - 8));

    fixture.button ("kit-add-articulation").triggerClick();
    // triggerClick delivers the click through the message queue, so the log stays empty until
    // messages are pumped.
    EXPECT_TRUE (pumpMessagesUntil ([&fixture]
                                    { return ! fixture.log.isEmpty(); }));
    EXPECT_EQ (fixture.take(), lines ({ "add kit-add-articulation" }));

    fixture.show ({ entry ("Kick", "kick") });
    texts = drawnTextLines (fixture.panel);
    EXPECT_TRUE (texts.contains ("1 articulation"));
    EXPECT_TRUE (texts.contains ("DOUBLE-CLICK TO EDIT  /  SPACE TO PREVIEW"));
    EXPECT_EQ (fixture.viewport().getBounds(), juce::Rectangle<int> (0, 74, 420, 1000 - 74 - 32));
    // Rows keep a 16-pixel margin each side (420 - 32 = 388) and start 8 down.
    EXPECT_EQ (fixture.row (0).getBounds(), juce::Rectangle<int> (16, 8, 388, 124));

    // Buttons are 32 wide from the left while room lasts.
    toolbar.setSize (100, 36);
    // The third button starts at 2 + 2 * 32 = 66. The fourth would need x 98 to 130 in a 100-wide
    // bar, so it gets width 0.
    EXPECT_EQ (fixture.button ("kit-selected-articulation-open").getBounds(), juce::Rectangle<int> (66, 2, 32, 32));
    EXPECT_EQ (fixture.button ("kit-selected-articulation-remove").getWidth(), 0);

    // A group brings the link button; a narrow panel stacks the toolbar under the count.
    PanelFixture narrow (250, 800);
    narrow.show (rideGroupAndSnare());
    EXPECT_TRUE (narrow.button ("kit-link-ctrl-ranges").isVisible());
    // With the link button, five buttons give 5 * 32 + 4 = 164. The toolbar moves under the count
    // at x 16, and the list starts at 118.
    EXPECT_EQ (narrow.find ("kit-articulation-toolbar").getBounds(), juce::Rectangle<int> (16, 70, 164, 36));
    EXPECT_EQ (narrow.viewport().getY(), 118);
}

TEST (ArticulationPanels, SoundsSharingAMappingFormACollapsedGroupWithEvenRanges)
{
    PanelFixture fixture;
    fixture.show (rideGroupAndSnare());

    auto& group = fixture.group (0);
    EXPECT_TRUE (group.isVisible());
    EXPECT_EQ (group.getBounds(), juce::Rectangle<int> (16, 8, 388, 86));
    EXPECT_EQ (fixture.find<juce::Button> ("kit-articulation-group-collapse-0").getButtonText(), ">");
    EXPECT_FALSE (fixture.row (0).isVisible());
    EXPECT_TRUE (fixture.row (3).isVisible());
    // The snare follows the 86-high collapsed group after an 8-pixel gap.
    EXPECT_EQ (fixture.row (3).getY(), 8 + 86 + 8);
    EXPECT_FALSE (fixture.exists ("kit-articulation-group-3"));
    // Three sounds split 0 to 100 evenly: 33.3 rounds to 33 and 66.7 to 67.
    EXPECT_EQ (fixture.upperLimits ({ 0, 1, 2 }), lines ({ "33%", "67%", "100%" }));

    const auto& entries = fixture.panel.getEntries();
    const std::pair<int, int> ranges[] = { { 0, 33 }, { 33, 67 }, { 67, 100 } };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (entries[static_cast<size_t> (i)].hasCtrlRange);
        // The panel fills in ranges for grouped entries given without them, and the lone snare
        // gets none.
        EXPECT_EQ (std::make_pair (entries[static_cast<size_t> (i)].ctrlLower, entries[static_cast<size_t> (i)].ctrlUpper), ranges[i]) << i;
    }
    EXPECT_FALSE (entries[3].hasCtrlRange);

    auto& last = fixture.upperLabel (2);
    // The group's last upper limit is fixed at 100, so its label cannot be edited.
    EXPECT_FALSE (last.isEditableOnSingleClick() || last.isEditableOnDoubleClick());
    EXPECT_EQ (last.getTooltip(), "The last sound always ends at 100%");
    EXPECT_TRUE (fixture.upperLabel (0).isEditableOnSingleClick());
    EXPECT_EQ (fixture.upperLabel (0).getTooltip(), "Upper controller limit");

    // Empty keys never group, however many there are; a shared "mappingGroup" does.
    fixture.show ({ entry ("A", ""), entry ("B", ""), entry ("C", "", "7f3a"), entry ("D", "", "7f3a") });
    EXPECT_FALSE (fixture.exists ("kit-articulation-group-0"));
    EXPECT_TRUE (fixture.exists ("kit-articulation-group-2"));
    EXPECT_EQ (ArticulationPanel::entryMappingKey (fixture.panel.getEntries()[2]), "group:7f3a");
}

TEST (ArticulationPanels, TypedUpperLimitsAreClampedAndCommitted)
{
    PanelFixture fixture;
    ArticulationPanel::ViewState expanded;
    expanded.expandedGroups.add ("mapping:ride");
    fixture.show (rideGroupAndSnare(), -1, expanded);

    fixture.upperLabel (0).setText ("250", juce::sendNotificationSync);
    // 250 is clamped to 66 so the next sound, whose upper is 67, keeps at least 1 percent. The
    // next sound's lower follows, as the check below shows.
    EXPECT_EQ (fixture.take(), lines ({ "range 0: 0-66 upper" }));
    EXPECT_EQ (fixture.upperLimits ({ 0, 1, 2 }), lines ({ "66%", "67%", "100%" }));
    EXPECT_EQ (fixture.panel.getEntries()[1].ctrlLower, 66);

    // An empty edit asks for 0, which the neighbour refuses: the stored range is reported.
    fixture.upperLabel (1).setText ("", juce::sendNotificationSync);
    // The empty text asks for 0, below sound 1's lower of 66; clamped to 67, the range stays as
    // stored but is still reported.
    EXPECT_EQ (fixture.take(), lines ({ "range 1: 66-67 upper" }));
    EXPECT_EQ (fixture.upperLabel (1).getText(), "67%");

    // The group's outer edges never move.
    const auto generation = fixture.panel.getGeneration();
    fixture.panel.controllerLimitMoved (generation, 0, true, 10, true);
    fixture.panel.controllerLimitMoved (generation, 2, false, 50, true);
    // The first two calls move the group's fixed outer limits; the third carries an old
    // generation. None of the three may report.
    fixture.panel.controllerLimitMoved (generation - 1, 1, true, 50, true);
    EXPECT_TRUE (fixture.take().isEmpty());

    // A preview moves the strips but reports nothing; a commit reports.
    fixture.panel.controllerLimitMoved (generation, 1, true, 40, false);
    EXPECT_TRUE (fixture.take().isEmpty());
    // Sound 1's lower and sound 0's upper move together, so sound 0's label shows the previewed
    // 40.
    EXPECT_EQ (fixture.upperLabel (0).getText(), "40%");
    fixture.panel.controllerLimitMoved (generation, 1, true, 40, true);
    EXPECT_EQ (fixture.take(), lines ({ "range 1: 40-67 lower" }));

    // The editor takes at most three digits and starts with the limit selected.
    OnDesktop window (fixture.panel);
    auto& label = fixture.upperLabel (1);
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "67");
    EXPECT_EQ (editor->getHighlightedText(), "67");
    editor->insertTextAtCaret ("9x87");
    EXPECT_EQ (editor->getText(), "987");
    label.hideEditor (false);
    // 987 is clamped to 99, one below the last sound's fixed 100. hideEditor with false keeps the
    // typed text, so the change is committed.
    EXPECT_EQ (fixture.take(), lines ({ "range 1: 40-99 upper" }));
}

TEST (ArticulationPanels, GroupsExpandAndKeepTheirStateThroughAViewState)
{
    PanelFixture fixture;
    fixture.show (rideGroupAndSnare());

    auto& collapse = fixture.find<juce::Button> ("kit-articulation-group-collapse-0");
    EXPECT_EQ (collapse.getName(), "Expand ride");
    collapse.triggerClick();
    // The collapse click is asynchronous like every triggerClick, so this waits for the member row
    // to appear.
    ASSERT_TRUE (pumpMessagesUntil ([&fixture]
                                    { return fixture.row (0).isVisible(); }));
    EXPECT_EQ (fixture.take(), lines ({ "group 0" }));
    EXPECT_EQ (collapse.getButtonText(), "v");
    EXPECT_EQ (collapse.getName(), "Collapse ride");
    EXPECT_EQ (fixture.panel.getSelectedGroup(), 0);
    // Expanded members are indented to x 50 and 342 wide, below a 94-high header.
    EXPECT_EQ (fixture.row (0).getBounds(), juce::Rectangle<int> (50, 8 + 94, 342, 110));
    // Each member takes 110 plus an 8-pixel gap, so the group is 94 + 3 * 118 = 448 high.
    EXPECT_EQ (fixture.group (0).getBounds(), juce::Rectangle<int> (16, 8, 388, 94 + 3 * 118));
    EXPECT_EQ (fixture.panel.getViewState().expandedGroups, lines ({ "mapping:ride" }));

    fixture.panel.selectArticulation (3);
    fixture.panel.setPreviewChannels (3, lines ({ "Snare Top", "Snare Bottom" }), 1);
    fixture.panel.refreshControllerRanges();
    const auto image = kalvor::testsupport::renderComponent (fixture.panel);
    kalvor::testsupport::saveSnapshot (image, "panel-expanded-group");
    // Panel coordinates: viewport top 74, plus the list's 8-pixel top gap, plus 200 into the
    // group, at x 38 beside the member rows.
    EXPECT_TRUE (kalvor::testsupport::coloursMatch (image.getPixelAt (16 + 22, 74 + 8 + 200), StudioColours::hoverOutline)) << "the line along the members";

    // A refill with the state restores the expanded group; without it the group is new.
    auto state = fixture.panel.getViewState();
    fixture.show (rideGroupAndSnare(), 3, state);
    EXPECT_TRUE (fixture.row (1).isVisible());
    EXPECT_EQ (fixture.panel.getSelectedArticulation(), 3);
    // Without the view state the group starts collapsed again.
    fixture.show (rideGroupAndSnare());
    EXPECT_FALSE (fixture.row (1).isVisible());
}

TEST (ArticulationPanels, MappingBoxesOfferTheChoicesAndReportRealChanges)
{
    PanelFixture fixture;
    fixture.show (rideGroupAndSnare());

    auto& box = fixture.find<juce::ComboBox> ("kit-articulation-mapping-3");
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (juce::String (box.getItemId (i)) + " " + box.getItemText (i));
    // "Unmapped" takes ID 1 and the choices follow from ID 2 in the order they were given.
    EXPECT_EQ (items, lines ({ "1 Unmapped", "2 snare", "3 ride", "4 kick", "5 hihat" }));
    EXPECT_EQ (box.getText(), "snare");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Unmapped");
    EXPECT_EQ (box.getName(), "Mapping for Snare");

    box.setSelectedId (1, juce::sendNotificationSync);
    // Choosing "Unmapped" reports the empty mapping.
    EXPECT_EQ (fixture.take(), lines ({ "mapping 3 ''" }));
    EXPECT_EQ (fixture.panel.getEntries()[3].mapping, "");
    box.setText (" ride ", juce::sendNotificationSync);
    EXPECT_EQ (fixture.take(), lines ({ "mapping 3 'ride'" }));
    EXPECT_EQ (box.getText(), "ride");
    box.setText ("ride", juce::sendNotificationSync);
    // takeChangedMapping compares with the held mapping, so setting the same text again reports
    // nothing.
    EXPECT_TRUE (fixture.take().isEmpty()) << "the mapping it already holds";

    // The group's box speaks for its first articulation; the kit view's answer renames it.
    auto& shared = fixture.find<juce::ComboBox> ("kit-articulation-group-mapping-0");
    shared.setText ("ride-bell", juce::sendNotificationSync);
    EXPECT_EQ (fixture.take(), lines ({ "mapping 0 'ride-bell'" }));
    // Renaming follows the kit view's confirmation through setArticulationMapping, not the box's
    // own change.
    fixture.panel.setArticulationMapping (0, "ride-bell");
    EXPECT_EQ (fixture.group (0).getName(), "Shared mapping: ride-bell");
    EXPECT_EQ (shared.getName(), "Shared mapping for ride-bell");
}

TEST (ArticulationPanels, ToolbarNamesAndExplainsWhatItWouldDo)
{
    PanelFixture fixture;
    auto entries = rideGroupAndSnare();
    // An articulation with no name and no sound, used for the disabled preview and open buttons.
    entries.push_back (entry ("", "tom", "", ""));
    fixture.show (entries);

    auto& preview = fixture.button ("kit-selected-articulation-play");
    auto& open = fixture.button ("kit-selected-articulation-open");
    auto& remove = fixture.button ("kit-selected-articulation-remove");

    EXPECT_EQ (preview.getTooltip(), "Select an articulation to preview it");
    EXPECT_EQ (open.getTooltip(), "Select an articulation to open its sound editor");
    EXPECT_EQ (remove.getTooltip(), "Select an articulation to remove it");

    fixture.panel.selectArticulation (3);
    EXPECT_EQ (preview.getName(), "Preview Snare");
    EXPECT_EQ (preview.getTooltip(), "Preview Snare through the first/reference track. Choose the preview channel in the instrument pad's menu.");
    EXPECT_EQ (open.getTooltip(), "Open sound editor for Snare");
    EXPECT_EQ (remove.getName(), "Remove Snare");
    EXPECT_EQ (remove.getTooltip(), "Remove articulation: Snare");

    fixture.panel.setPreviewChannels (3, lines ({ "Snare Top", "Snare Bottom" }), 7);
    // Index 7 lies past the two channel names, yet the tooltip names the last one, Snare Bottom.
    EXPECT_EQ (preview.getTooltip(), "Preview Snare through Snare Bottom. Choose the preview channel in the instrument pad's menu.");

    fixture.panel.setArticulationName (3, "Snare Top");
    EXPECT_EQ (preview.getName(), "Preview Snare Top");
    EXPECT_EQ (fixture.row (3).getName(), "Snare Top");
    EXPECT_EQ (fixture.find ("kit-articulation-mapping-3").getName(), "Mapping for Snare Top");

    fixture.panel.selectArticulation (4);
    EXPECT_FALSE (preview.isEnabled());
    EXPECT_FALSE (open.isEnabled());
    EXPECT_TRUE (remove.isEnabled());
    EXPECT_EQ (preview.getTooltip(), "This articulation has no sound assigned");

    // A row without a sound says so, in the secondary colour.
    auto& empty = fixture.row (4);
    EXPECT_TRUE (dynamic_cast<juce::SettableTooltipClient&> (empty).getTooltip().startsWith ("\nDrag onto a sound"));
    const auto texts = kalvor::testsupport::drawnTexts (empty);
    const auto noSound = std::find_if (texts.begin(), texts.end(), [] (const auto& text)
                                       { return text.text == "No sound assigned"; });
    ASSERT_NE (noSound, texts.end());
    EXPECT_EQ (noSound->colour, StudioColours::textDim);

    fixture.panel.selectGroup (1);
    // Articulation 1 belongs to the ride group, so selecting group 1 selects that group, indexed
    // by its first member 0.
    EXPECT_EQ (fixture.panel.getSelectedGroup(), 0);
    EXPECT_EQ (preview.getTooltip(), "Select a sound inside this group to preview it");
    EXPECT_EQ (open.getTooltip(), "Select a sound inside this group to open its sound editor");
    // Remove stays disabled while a group is selected.
    EXPECT_FALSE (remove.isEnabled());

    auto& link = fixture.button ("kit-link-ctrl-ranges");
    EXPECT_TRUE (link.getToggleState());
    link.triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&fixture]
                                    { return ! fixture.log.isEmpty(); }));
    EXPECT_EQ (fixture.take(), lines ({ "link off" }));
    fixture.panel.setLinkCtrlRanges (true);
    EXPECT_TRUE (link.getToggleState());
    // Setting the toggle from outside does not report back.
    EXPECT_TRUE (fixture.take().isEmpty());
}

TEST (ArticulationPanels, RowsTurnClicksAndKeysIntoActions)
{
    PanelFixture fixture;
    auto entries = rideGroupAndSnare();
    entries.push_back (entry ("Tom", "tom"));
    entries.push_back (entry ("", "rim", "", ""));
    fixture.show (entries);
    OnDesktop window (fixture.panel);

    auto& snare = fixture.row (3);
    const juce::Point<float> inside (200.0f, 40.0f);

    snare.mouseDown (mouseEventAt (snare, inside, right));
    snare.mouseUp (mouseEventAt (snare, inside, right));
    EXPECT_EQ (fixture.take(), lines ({ "selected 3" }));

    snare.mouseDown (mouseEventAt (snare, inside, left, 2));
    snare.mouseUp (mouseEventAt (snare, inside, left, 2));
    // A double click selects first, then asks to open.
    EXPECT_EQ (fixture.take(), lines ({ "selected 3", "open 3" }));

    // A double click on a row without a sound only selects it (its first click does).
    auto& empty = fixture.row (5);
    for (const auto clicks : { 1, 2 })
    {
        empty.mouseDown (mouseEventAt (empty, inside, left, clicks));
        empty.mouseUp (mouseEventAt (empty, inside, left, clicks));
    }
    // A row without a sound only selects on its first click; its double click opens nothing.
    EXPECT_EQ (fixture.take(), lines ({ "selected 5" }));

    // A drag past 5 pixels selects the row and starts an articulation drag.
    snare.mouseDown (mouseEventAt (snare, inside));
    snare.mouseDrag (mouseDragEventAt (snare, inside, inside + juce::Point<float> (5.0f, 0.0f), left));
    EXPECT_TRUE (fixture.take().isEmpty());
    snare.mouseDrag (mouseDragEventAt (snare, inside, inside + juce::Point<float> (6.0f, 0.0f), left));
    // The drag begins only past 5 pixels and selects the row first; its release adds nothing.
    EXPECT_EQ (fixture.take(), lines ({ "selected 3", "drag 3 kit-articulation-row-3" }));
    snare.mouseUp (mouseDragEventAt (snare, inside, inside + juce::Point<float> (6.0f, 0.0f), left));
    EXPECT_TRUE (fixture.take().isEmpty());

    window.focus (snare);
    const std::pair<juce::KeyPress, const char*> keys[] = {
        { juce::KeyPress (juce::KeyPress::spaceKey), "preview 3" },
        { juce::KeyPress (juce::KeyPress::returnKey), "open 3" },
        { juce::KeyPress (juce::KeyPress::deleteKey), "remove 3" },
        { juce::KeyPress (juce::KeyPress::backspaceKey), "remove 3" },
    };

    for (const auto& [key, request] : keys)
    {
        EXPECT_TRUE (snare.keyPressed (key)) << request;
        const auto taken = fixture.take();
        // Only the last line is compared, since focus handling may add a selection line before it.
        EXPECT_EQ (taken[taken.size() - 1], request);
    }

    // Shift+space and unknown keys are not consumed, so they pass on.
    EXPECT_FALSE (snare.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (snare.keyPressed (juce::KeyPress ('a')));

    // Up and down walk the visible rows (the collapsed group's are not) and stop at the ends.
    EXPECT_TRUE (snare.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    // The collapsed group's rows are hidden, so up from the first visible row stays on it and
    // reselects it.
    EXPECT_EQ (fixture.take(), lines ({ "selected 3" }));
    EXPECT_TRUE (fixture.row (3).hasKeyboardFocus (false));
    EXPECT_TRUE (snare.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (fixture.take(), lines ({ "selected 4" }));
    EXPECT_TRUE (fixture.row (4).hasKeyboardFocus (false));
    EXPECT_EQ (fixture.panel.getSelectedArticulation(), 4);

    // The panel's own keys act on the selected articulation.
    window.focus (fixture.panel);
    EXPECT_TRUE (fixture.panel.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    // The panel selects before previewing, so the log shows both lines.
    EXPECT_EQ (fixture.take(), lines ({ "selected 4", "preview 4" }));
    fixture.panel.selectGroup (0);
    // With a group selected there is no articulation to open, so Return is not consumed.
    EXPECT_FALSE (fixture.panel.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (fixture.take().isEmpty());
}

TEST (ArticulationPanels, AnActionWhoseSelectionRefilledThePanelDoesNotRun)
{
    PanelFixture fixture;
    fixture.show (rideGroupAndSnare());

    // The kit view refills the panel when told of the selection.
    fixture.panel.onArticulationSelected = [&fixture] (int a)
    {
        fixture.note ("selected " + juce::String (a));
        // Refilling during the selection callback changes the panel's generation, which should
        // cancel the action that caused the selection.
        fixture.panel.setInstrument ("Ride", rideGroupAndSnare(), standardChoices, a, {});
    };

    const auto generation = fixture.panel.getGeneration();
    fixture.panel.runAction (generation, 3, ArticulationPanel::Action::openSoundEditor);
    // Only the selection is logged; opening the sound editor never runs.
    EXPECT_EQ (fixture.take(), lines ({ "selected 3" }));
    EXPECT_EQ (fixture.panel.getSelectedArticulation(), 3);

    // A stale row's event does nothing at all.
    fixture.panel.runAction (generation, 3, ArticulationPanel::Action::remove);
    fixture.panel.groupClicked (generation, 0);
    fixture.panel.rowMappingChanged (generation, 3, "kick");
    // All three calls carry the old generation and are ignored.
    EXPECT_TRUE (fixture.take().isEmpty());

    // Remove does not select first.
    fixture.panel.runAction (fixture.panel.getGeneration(), 1, ArticulationPanel::Action::remove);
    // Remove acts with no selection line first.
    EXPECT_EQ (fixture.take(), lines ({ "remove 1" }));
}

TEST (ArticulationPanels, TheNameLabelRenamesOnlyToAnotherName)
{
    PanelFixture fixture;
    fixture.show (rideGroupAndSnare(), -1, {}, "Ride");
    auto& name = fixture.find<juce::Label> ("kit-instrument-name");
    EXPECT_TRUE (name.isVisible());
    EXPECT_EQ (name.getTooltip(), "Click to rename this instrument");

    name.setText ("Ride", juce::sendNotificationSync);
    EXPECT_TRUE (fixture.take().isEmpty());
    name.setText ("Ride Cymbal", juce::sendNotificationSync);
    EXPECT_EQ (fixture.take(), lines ({ "rename 'Ride Cymbal'" }));
    fixture.panel.setInstrumentName ("Ride Cymbal");
    name.setText ("Ride Cymbal", juce::sendNotificationSync);
    // After setInstrumentName the new name is the held one, so setting it again reports nothing.
    EXPECT_TRUE (fixture.take().isEmpty());
}

TEST (ArticulationPanels, GroupHeadersSelectAndStartGroupDrags)
{
    PanelFixture fixture;
    ArticulationPanel::ViewState expanded;
    expanded.expandedGroups.add ("mapping:ride");
    fixture.show (rideGroupAndSnare(), -1, expanded);
    OnDesktop window (fixture.panel);
    auto& group = fixture.group (0);

    // Beside the member rows a press selects the group but arms no drag.
    const juce::Point<float> beside (20.0f, 200.0f);
    group.mouseDown (mouseEventAt (group, beside));
    group.mouseDrag (mouseDragEventAt (group, beside, beside + juce::Point<float> (0.0f, 30.0f), left));
    // x 20 lies in the strip beside the member rows. The press selects the group, but the 30-pixel
    // drag starts nothing.
    EXPECT_EQ (fixture.take(), lines ({ "group 0" }));

    // On the header a drag past 5 pixels carries a faded picture of the header at twice the size.
    const juce::Point<float> header (200.0f, 20.0f);
    group.mouseDown (mouseEventAt (group, header));
    group.mouseDrag (mouseDragEventAt (group, header, header + juce::Point<float> (0.0f, 5.0f), left));
    EXPECT_EQ (fixture.take(), lines ({ "group 0" }));
    group.mouseDrag (mouseDragEventAt (group, header, header + juce::Point<float> (0.0f, 6.0f), left));
    // The picture is the 388 by 86 header doubled to 776 by 172.
    EXPECT_EQ (fixture.take(), lines ({ "drag group 0 kit-articulation-group-0 776x172" }));
    EXPECT_EQ (fixture.panel.getSelectedGroup(), 0);
    // Selecting a group clears the articulation selection.
    EXPECT_EQ (fixture.panel.getSelectedArticulation(), -1);
}

TEST (ArticulationPanels, SelectionScrollsIntoViewAndTheViewStateKeepsThePosition)
{
    PanelFixture fixture (420, 400);
    ArticulationPanel::ViewState expanded;
    expanded.expandedGroups.add ("mapping:ride");
    fixture.show (rideGroupAndSnare(), 3, expanded);
    auto& viewport = fixture.viewport();
    // The view state's default position of 0 is restored even though row 3 is selected.
    EXPECT_EQ (viewport.getViewPositionY(), 0) << "the view state's position wins over the selection";

    // Row 3 lies below the 294 visible pixels: selecting it scrolls until its bottom shows.
    fixture.panel.selectArticulation (3);
    // Scrolls just enough for the row's bottom to meet the view's bottom.
    EXPECT_EQ (viewport.getViewPositionY(), fixture.row (3).getBottom() - viewport.getViewHeight());

    fixture.panel.selectArticulation (0);
    // Scrolling up puts the row's top at the view's top.
    EXPECT_EQ (viewport.getViewPositionY(), fixture.row (0).getY());

    expanded.viewPosition = { 0, 60 };
    fixture.show (rideGroupAndSnare(), -1, expanded);
    // A view state's stored position is applied when the panel is refilled and read back by
    // getViewState.
    EXPECT_EQ (viewport.getViewPositionY(), 60);
    EXPECT_EQ (fixture.panel.getViewState().viewPosition, juce::Point<int> (0, 60));
}
