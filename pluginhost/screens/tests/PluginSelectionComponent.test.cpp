/*
 * Exercises PluginSelectionComponent through its table, its Open button and its selection
 * callback, over temporary settings folders. PickerOverSavedList writes a saved scan into a fresh
 * folder, builds the page over it, then turns the message loop so the table has sorted its rows by
 * name. The tests then select rows, press keys, double-click or call selectInstrument, and read
 * what pickertest::Selections received. A choice reaches the callback only after posted messages
 * run, so gestures are followed by settle() before the record is checked. Other tests cover the
 * default host folder and layout, row text and tooltips, the dead-man's-pedal file, and dialogs
 * that are hidden or covered.
 */
#include "pluginhost/screens/PluginSelectionComponent.h"

#include "app/Utf8Text.h"
#include "pluginhost/engine/PluginHostFolders.h"
#include "pluginhost/screens/tests/PickerTestHelpers.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/MouseEvents.h"
#include "testsupport/TestFolder.h"
#include "testsupport/TestInstrument.h"

#include <gtest/gtest.h>

#include <functional>

using kalvor::pluginhost::PluginSelectionComponent;
namespace testsupport = kalvor::testsupport;

namespace
{
    // The page's tooltip text. It ends every row tooltip, and it stands alone where a row has no
    // description or lies outside the list.
    const juce::String hint = "Select a plug-in and click Open or press Enter. You can also double-click it.";

    // Turns the temporary folder's path into the juce::File that the page takes as its settings
    // folder.
    juce::File fileOf (const testsupport::TestFolder& folder)
    {
        return kalvor::studio::fileOf (folder.path());
    }

    // The table inside the page's plug-in list. The tests select rows, send keys and read rows and
    // headers through it.
    juce::TableListBox& tableOf (PluginSelectionComponent& page)
    {
        return page.getPluginListComponent()->getTableListBox();
    }

    /** The fixture's two instruments and its effect, as an earlier scan saved them. */
    std::vector<juce::PluginDescription> scannedFixture()
    {
        // Two instruments and one effect. The page lists only the two instruments, so the effect
        // shows up only in the saved known list.
        return { testsupport::describeTestPlugin (testsupport::testInstrumentBundle()),
                 testsupport::describeTestPlugin (testsupport::plainTestInstrumentBundle()),
                 testsupport::describeTestPlugin (testsupport::testEffectBundle()) };
    }

    // Calls the table model's double-click handler directly with a synthetic two-click mouse event
    // in column 1 (Name). The modifiers decide whether it counts: with left and right buttons both
    // down, nothing is handed over.
    void doubleClickRow (PluginSelectionComponent& page, int row, juce::ModifierKeys mods)
    {
        auto& table = tableOf (page);
        table.getModel()->cellDoubleClicked (row, 1, testsupport::mouseEventAt (table, { 40.0f, 40.0f }, mods, 2));
    }

    // The modifier set for a plain left-button double-click.
    const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);

    /** A picker over a folder in which an earlier session saved these plug-ins, once its
        table has sorted them by name (on the first turn of the message loop). */
    struct PickerOverSavedList
    {
        // Members are built in declaration order, so folder and selections exist before page's
        // initializer uses them; page must stay the last member. Without a callback the page gets
        // a default SelectionCallback and keeps Open disabled.
        explicit PickerOverSavedList (const std::vector<juce::PluginDescription>& saved, bool withCallback = true)
            : page (withCallback ? selections.callback() : PluginSelectionComponent::SelectionCallback(), prepare (folder, saved))
        {
            // Lets the table sort the saved list by its Name column before any test reads a row.
            pickertest::settle();
        }

        // Static so that it can run inside the member initializer list. The settings are written
        // only for a non-empty list, so the "no saved list" case gets a folder with no saved scan
        // at all.
        static juce::File prepare (const testsupport::TestFolder& folder, const std::vector<juce::PluginDescription>& saved)
        {
            if (! saved.empty())
                pickertest::writeScanSettings (fileOf (folder), saved);

            return fileOf (folder);
        }

        testsupport::TestFolder folder { "picker" };
        pickertest::Selections selections;
        PluginSelectionComponent page;
    };
} // namespace

// An empty File sends the page to the host's data folder. Deleting that folder first proves the
// constructor creates it, and the checks after the inner scope show what is left on disk once the
// page is gone.
TEST (PluginSelectionComponent, EmptyFolderMeansThePluginHostFolder)
{
    // The folder lies in this program's own home folder; an earlier run of this test in
    // the same program made it.
    const auto hostFolder = kalvor::pluginhost::pluginHostDataDirectory();
    // An earlier run leaves the folder behind, so without this the isDirectory check below would
    // pass even if the constructor created nothing.
    hostFolder.deleteRecursively();
    ASSERT_FALSE (hostFolder.exists());
    pickertest::Selections selections;

    {
        // The inner scope ends the page's life before the file checks at the end of the test.
        PluginSelectionComponent page (selections.callback(), juce::File());
        EXPECT_TRUE (hostFolder.isDirectory());

        EXPECT_EQ (page.getWidth(), 760);
        EXPECT_EQ (page.getHeight(), 480);
        auto* list = page.getPluginListComponent();
        EXPECT_EQ (list->getOptionsButton().getButtonText(), "Scan plug-ins...");
        // The list is inset 12 px on each side of the 760 by 480 page: 760 - 24 = 736 wide, 480 -
        // 24 = 456 high.
        EXPECT_EQ (list->getBounds(), juce::Rectangle<int> (12, 12, 736, 456));
        EXPECT_EQ (tableOf (page).getNumRows(), 0);
        EXPECT_FALSE (page.getOpenButton().isEnabled());

        // The columns and the table's look.
        auto& header = tableOf (page).getHeader();
        ASSERT_EQ (header.getNumColumns (true), 4);
        // Visible column ids in order. Id 3 is not among them, so positions and ids differ from
        // the third column on.
        const std::vector<std::pair<int, juce::String>> columns { { 1, "Name" }, { 2, "Format" }, { 4, "Manufacturer" }, { 5, "Version" } };
        for (int index = 0; index < 4; ++index)
        {
            EXPECT_EQ (header.getColumnIdOfIndex (index, true), columns[(size_t) index].first);
            EXPECT_EQ (header.getColumnName (columns[(size_t) index].first), columns[(size_t) index].second);
        }
        // Rows start out sorted forwards by column 1, Name, which is why the saved lists show up
        // alphabetically.
        EXPECT_EQ (header.getSortColumnId(), 1);
        EXPECT_TRUE (header.isSortedForwards());
        EXPECT_TRUE (header.isStretchToFitActive());
        EXPECT_EQ (tableOf (page).getRowHeight(), 32);
        EXPECT_EQ (tableOf (page).getHeaderHeight(), 28);

        // Open sits at the right end of the scan button's row.
        auto& open = page.getOpenButton();
        // The scan button's bounds converted from the list's coordinates into the page's, so that
        // they compare with Open's bounds.
        const auto scanButton = page.getLocalArea (list, list->getOptionsButton().getBounds());
        // Open is 100 px wide and ends 2 px inside the list's right edge: x = right - 102. It
        // shares the scan button's top and height.
        EXPECT_EQ (open.getBounds(), juce::Rectangle<int> (list->getRight() - 102, scanButton.getY(), 100, scanButton.getHeight()));
        EXPECT_EQ (open.getTooltip(), "Open the selected instrument plug-in.");
        EXPECT_TRUE (static_cast<bool> (open.getProperties()["studio.primaryAction"]));
    }

    // After the page is gone, the folder holds the scan-paths settings and a saved known-plugin
    // list that names nothing, since no scan ran.
    EXPECT_TRUE (hostFolder.getChildFile ("scan-paths.settings").existsAsFile());
    EXPECT_NE (pickertest::savedKnownPluginList (hostFolder), nullptr);
    EXPECT_TRUE (pickertest::savedPluginNames (hostFolder).isEmpty());
}

// The saved list decides the rows. No list and an effect-only list both give an empty table. The
// fixture gives its two instruments in name order, "Plain" before "Test".
TEST (PluginSelectionComponent, ListsOnlyTheInstrumentsOfTheSavedList)
{
    struct Case
    {
        const char* name;
        std::vector<juce::PluginDescription> saved;
        juce::StringArray rows;
    };

    const std::vector<Case> cases {
        { "no saved list", {}, {} },
        { "only an effect", { testsupport::describeTestPlugin (testsupport::testEffectBundle()) }, {} },
        { "the scanned fixture", scannedFixture(), { "Kalvor Plain Test Instrument", "Kalvor Test Instrument" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PickerOverSavedList picker (c.saved);
        auto& page = picker.page;

        // An ASSERT here returns from the whole test, so a wrong row count stops the later cases
        // from running.
        ASSERT_EQ (tableOf (page).getNumRows(), c.rows.size());
        for (int row = 0; row < c.rows.size(); ++row)
            EXPECT_EQ (pickertest::rowTexts (*page.getPluginListComponent(), row)[0], c.rows[row]);

        // Nothing selected yet: Open stays off.
        EXPECT_FALSE (page.getOpenButton().isEnabled());
    }
}

TEST (PluginSelectionComponent, RowsShowTheDescriptionAndExplainHowToOpen)
{
    // The other maker's instrument is passed second but shows first, because "Aardvark" sorts
    // before "Kalvor".
    PickerOverSavedList picker ({ testsupport::describeTestPlugin(), pickertest::otherMakersInstrument() });
    auto& page = picker.page;
    auto& model = *tableOf (page).getModel();

    // Row text is read in column order: Name, Format, Manufacturer, Version.
    EXPECT_EQ (pickertest::rowTexts (*page.getPluginListComponent(), 0), juce::StringArray ({ "Aardvark Drums", "VST3", "Zed Audio", "2.4.1" }));
    EXPECT_EQ (pickertest::rowTexts (*page.getPluginListComponent(), 1), juce::StringArray ({ "Kalvor Test Instrument", "VST3", "Kalvor Fixtures", "1.0.0" }));

    struct Case
    {
        int row;
        juce::String tooltip;
    };

    // Row 0's plug-in has a description, so its tooltip is "name: description", a newline, then
    // the hint. Row 1 adds nothing before the hint, and the out-of-range rows -1 and 2 give the
    // hint alone.
    for (const auto& c : { Case { 0, "Aardvark Drums: acoustic kits\n" + hint }, Case { 1, hint }, Case { -1, hint }, Case { 2, hint } })
        EXPECT_EQ (model.getCellTooltip (c.row, 1), c.tooltip) << c.row;

    // Rows outside the list draw nothing.
    EXPECT_EQ (pickertest::rowTexts (*page.getPluginListComponent(), 2), juce::StringArray ({ "", "", "", "" }));
}

// Runs with and without a saved list. Constructing the page consumes the pedal file and adds the
// named plug-in to the blacklist. Saving happens later on the message loop, and the alert waits
// until the page is on screen.
TEST (PluginSelectionComponent, DeadMansPedalMarksTheCrashedPluginAsFailedAndNamesIt)
{
    for (const auto withSavedList : { false, true })
    {
        SCOPED_TRACE (withSavedList ? "with a saved list" : "without a saved list");
        testsupport::TestFolder folder ("picker");
        const auto settings = fileOf (folder);
        // A broken plug-in called Crasher inside the settings folder; its full path is what the
        // pedal file names.
        const auto crashed = testsupport::writeBrokenTestPlugin (settings.getChildFile ("plugins"), "Crasher");

        if (withSavedList)
            pickertest::writeScanSettings (settings, { testsupport::describeTestPlugin() });

        // As the framework's scanner leaves it when the plug-in it tests ends the process:
        // the plug-in's path, in UTF-16 with a byte-order mark.
        const auto pedal = settings.getChildFile ("scan-dead-mans-pedal.txt");
        ASSERT_TRUE (pedal.replaceWithText (crashed.getFullPathName(), true, true));

        pickertest::Selections selections;
        PluginSelectionComponent page (selections.callback(), settings);
        // The constructor removes the pedal file once it has read it, so a later page does not
        // report the same crash again.
        EXPECT_FALSE (pedal.exists());
        EXPECT_TRUE (page.getCatalog()->getKnownPlugins().getBlacklistedFiles().contains (crashed.getFullPathName()));

        // Saved as failed as soon as the list reports its change, the rebuilt list kept.
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                     { return pickertest::savedFailedPlugins (settings).contains (crashed.getFullPathName()); }));
        // Blacklisting leaves the saved instruments alone: the one saved instrument stays, and
        // with no saved list the names stay empty.
        EXPECT_EQ (pickertest::savedPluginNames (settings), withSavedList ? juce::StringArray ("Kalvor Test Instrument") : juce::StringArray());

        // Once the page shows, a box says which plug-in stopped the scan.
        EXPECT_TRUE (testsupport::findAlertWindows ("Plug-in scan stopped").empty());
        // The alert waits until the page is on the desktop and visible; before this point none
        // exists.
        page.addToDesktop (0);
        page.setVisible (true);
        // Exactly one alert is expected, so the crash is reported once.
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([]
                                                     { return testsupport::findAlertWindows ("Plug-in scan stopped").size() == 1u; }));
        // The message gives both the bundle's file name and its full path.
        EXPECT_EQ (testsupport::getAlertMessage (*testsupport::findAlertWindows ("Plug-in scan stopped")[0]),
                   "Studio closed while the last plug-in scan was testing Crasher.vst3 (" + crashed.getFullPathName() + "). That plug-in is now left out of plug-in scans.\n\n"
                       + "Scan again to find the plug-ins that the last scan did not reach.");
    }
}

// Each case starts from a fresh picker with row 1 selected and applies one gesture. The callback
// must fire exactly once for a valid choice and never otherwise; after a hand-over the page stays
// locked.
TEST (PluginSelectionComponent, OpenDoubleClickAndReturnHandOverTheChosenInstrumentOnce)
{
    struct Case
    {
        const char* name;
        std::function<void (PluginSelectionComponent&)> gesture;
        bool handsOver;
    };

    const std::vector<Case> cases {
        { "Open", [] (auto& page)
          { page.getOpenButton().triggerClick(); },
          true },
        { "Open twice before the posted call", [] (auto& page)
          {
              // Calls the click handler directly twice before the message loop runs; only one
              // hand-over may result.
              page.getOpenButton().onClick();
              page.getOpenButton().onClick();
          },
          true },
        { "a double-click", [] (auto& page)
          { doubleClickRow (page, 1, leftButton); },
          true },
        { "Return", [] (auto& page)
          { tableOf (page).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); },
          true },
        { "a double-click with the right button down too", [] (auto& page)
          { doubleClickRow (page, 1, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier)); },
          false },
        { "Return without a selection", [] (auto& page)
          {
              // With no row selected, Return has nothing to open.
              tableOf (page).deselectAllRows();
              tableOf (page).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
          },
          false },
        { "a row beyond the list", [] (auto& page)
          { page.selectInstrument (2); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PickerOverSavedList picker (scannedFixture());
        auto& page = picker.page;
        auto& selections = picker.selections;

        // Row 1 is "Kalvor Test Instrument"; row 0 is the plain instrument, which sorts before it
        // by name.
        tableOf (page).selectRow (1);
        ASSERT_TRUE (page.getOpenButton().isEnabled());

        // The gesture only starts the choice; the callback runs on a later turn of the message
        // loop.
        c.gesture (page);
        pickertest::settle();
        pickertest::settle(); // a click posts its own message first

        if (c.handsOver)
        {
            ASSERT_EQ (selections.received.size(), 1u);
            // The callback gets the page's own catalog along with the chosen description, whose
            // fileOrIdentifier is the instrument bundle's plug-in file.
            EXPECT_EQ (selections.received[0].catalog, page.getCatalog());
            EXPECT_EQ (selections.received[0].description.name, "Kalvor Test Instrument");
            EXPECT_EQ (selections.received[0].description.fileOrIdentifier, testsupport::testPluginFile (testsupport::testInstrumentBundle()).getFullPathName());

            // The owner closes the page now; until then nothing can be chosen again.
            EXPECT_TRUE (page.isSelectionPending());
            // While a selection is pending, Open and the table stay disabled until the owner takes
            // the page away.
            EXPECT_FALSE (page.getOpenButton().isEnabled());
            EXPECT_FALSE (tableOf (page).isEnabled());
        }
        else
        {
            // Gestures that are refused leave nothing received and no selection pending.
            EXPECT_TRUE (selections.received.empty());
            EXPECT_FALSE (page.isSelectionPending());
        }
    }
}

// With no callback, selecting a row leaves Open disabled, and a direct selectInstrument call is
// ignored.
TEST (PluginSelectionComponent, PageWithoutCallbackNeverOpens)
{
    PickerOverSavedList picker (scannedFixture(), false);
    auto& page = picker.page;

    tableOf (page).selectRow (0);
    EXPECT_FALSE (page.getOpenButton().isEnabled());
    page.selectInstrument (0);
    EXPECT_FALSE (page.isSelectionPending());
}

// The dialog must still be visible and the foremost modal window both when the choice is made and
// when the posted call runs. Any case that hides or covers it at either moment gets no hand-over,
// and the page's controls are re-enabled.
TEST (PluginSelectionComponent, DialogThatIsHiddenOrNotForemostRefusesTheChoice)
{
    /** A modal window in front of the picker's dialog. */
    struct Blocker : public juce::Component
    {
        // A small window that enters modal state on the desktop, so the picker's dialog is no
        // longer the foremost modal component.
        Blocker()
        {
            setSize (50, 50);
            addToDesktop (0);
            enterModalState (false);
        }

        // Leaves modal state when destroyed, so the next case starts with no modal window left
        // over.
        ~Blocker() override { exitModalState (0); }
    };

    struct Case
    {
        const char* name;
        std::function<void (juce::DialogWindow&, std::unique_ptr<Blocker>&)> beforeChoice;
        std::function<void (juce::DialogWindow&, std::unique_ptr<Blocker>&)> beforePostedCall;
        bool handsOver;
    };

    // Hooks for the two moments around the choice: this one changes nothing.
    const auto nothing = [] (juce::DialogWindow&, std::unique_ptr<Blocker>&) {};
    const auto hide = [] (juce::DialogWindow& dialog, std::unique_ptr<Blocker>&)
    { dialog.setVisible (false); };
    const auto block = [] (juce::DialogWindow&, std::unique_ptr<Blocker>& blocker)
    { blocker = std::make_unique<Blocker>(); };

    const std::vector<Case> cases {
        { "visible and foremost", nothing, nothing, true },
        { "hidden", hide, nothing, false },
        { "behind another modal window", block, nothing, false },
        { "hidden before the posted call", nothing, hide, false },
        { "covered before the posted call", nothing, block, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PickerOverSavedList picker (scannedFixture());
        auto& page = picker.page;
        auto& selections = picker.selections;

        // As the main screen shows it, but kept when it is hidden (the launched form
        // deletes itself then) so that the page can be looked at afterwards.
        juce::DialogWindow dialog ("Capture sound: choose an instrument plug-in", juce::Colours::black, true);
        // The dialog shows the page without owning it, since the picker struct owns the page. The
        // dialog is declared after the picker, so it is destroyed first while the page still
        // exists.
        dialog.setContentNonOwned (&page, true);
        dialog.centreWithSize (dialog.getWidth(), dialog.getHeight());
        // Modal, taking focus, with no callback and not deleted on dismissal, so it outlives the
        // case's checks.
        dialog.enterModalState (true, nullptr, false);

        std::unique_ptr<Blocker> blocker;
        tableOf (page).selectRow (0);
        c.beforeChoice (dialog, blocker);
        // The choice is made between the two hooks. The first hook acts before the page checks its
        // dialog; the second acts before the posted call.
        page.selectInstrument (0);
        c.beforePostedCall (dialog, blocker);
        pickertest::settle();

        // Only the visible, foremost case hands over a choice.
        EXPECT_EQ (selections.received.size(), c.handsOver ? 1u : 0u);

        if (! c.handsOver)
        {
            // Refused: the controls come back.
            EXPECT_FALSE (page.isSelectionPending());
            EXPECT_TRUE (tableOf (page).isEnabled());
            EXPECT_TRUE (page.getOpenButton().isEnabled());
        }

        // The blocker leaves modal state before the dialog does, so modal windows unwind in the
        // reverse order they were entered.
        blocker.reset();
        dialog.exitModalState (0);
    }
}
