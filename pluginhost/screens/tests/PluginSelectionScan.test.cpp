/*
 * Drives real plug-in scans through the page's scan menu and the framework's folder window, and
 * waits up to two minutes for each scan to finish. The first test checks that controls and
 * gestures are disabled during a scan, that instruments are listed and all plug-ins saved in sort
 * order, that the scan path is stored and the selected row's look is rendered, and that re-sorting
 * rewrites the saved file. The second runs two scans over a folder holding a file that is not a
 * plug-in. The first scan reports it; both leave it saved as failed.
 */
#include "pluginhost/screens/PluginSelectionComponent.h"

#include "app/Utf8Text.h"
#include "pluginhost/screens/tests/PickerTestHelpers.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/DrawnText.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/MouseEvents.h"
#include "testsupport/Snapshots.h"
#include "testsupport/TestFolder.h"
#include "testsupport/TestInstrument.h"

#include <gtest/gtest.h>

using kalvor::pluginhost::PluginSelectionComponent;
namespace testsupport = kalvor::testsupport;

namespace
{
    // Title of the alert window in which the framework asks which folders to scan.
    const juce::String folderWindowTitle = "Select folders to scan...";

    // The first open alert with that title, or nullptr when none is open.
    juce::AlertWindow* folderWindow()
    {
        const auto windows = testsupport::findAlertWindows (folderWindowTitle);
        return windows.empty() ? nullptr : windows.front();
    }

    /** Scans the stored folders through the menu, as the user would with the keys, and
        waits until the scan is over. */
    void scanTheStoredFolders (PluginSelectionComponent& page)
    {
        // The menu opens modally. Down highlights its item and Return chooses it, which starts the
        // framework's folder window.
        page.showPluginScanMenu();
        auto* menu = pickertest::waitForModalComponent();
        ASSERT_NE (menu, nullptr);
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

        ASSERT_TRUE (testsupport::pumpMessagesUntil ([]
                                                     { return folderWindow() != nullptr; }));
        // Clicking Scan accepts the offered folders and starts the scan.
        auto* scan = testsupport::findAlertButton (*folderWindow(), "Scan");
        ASSERT_NE (scan, nullptr);
        scan->triggerClick();
        // A real scan loads each plug-in, so the wait allows up to 120 seconds.
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                     { return ! page.getPluginListComponent()->isScanning(); },
                                                     std::chrono::seconds (120)));
    }
} // namespace

TEST (PluginSelectionScan, MenuRunsARealScanThatListsAndSavesTheFixture)
{
    testsupport::TestFolder folder ("picker");
    const juce::File settings (kalvor::studio::fileOf (folder.path()));
    // One saved instrument, plus the fixture folder stored as the scan path; the folder window
    // offers that path.
    pickertest::writeScanSettings (settings, { pickertest::otherMakersInstrument() }, testsupport::testPluginFolder().getFullPathName());

    pickertest::Selections selections;
    PluginSelectionComponent page (selections.callback(), settings);
    pickertest::settle();
    auto& list = *page.getPluginListComponent();
    auto& table = list.getTableListBox();
    // Row 0 is the saved instrument, selected so that Open is enabled before the scan and the
    // later checks show the scan turning it off.
    table.selectRow (0);
    ASSERT_TRUE (page.getOpenButton().isEnabled());

    // The scan button's menu holds one item, for the one format.
    page.showPluginScanMenu();
    auto* menu = pickertest::waitForModalComponent();
    ASSERT_NE (menu, nullptr);
    // One item, since VST3 is the only format.
    EXPECT_EQ (testsupport::drawnTextLines (*menu), juce::StringArray ("Scan for new or updated VST3 plug-ins"));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    // The framework asks for the folders, offering the stored ones.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([]
                                                 { return folderWindow() != nullptr; }));
    // The scan counts as running while the folder window is still up, and the table, the scan
    // button and Open are already disabled.
    ASSERT_TRUE (list.isScanning());
    EXPECT_FALSE (table.isEnabled());
    EXPECT_FALSE (list.getOptionsButton().isEnabled());
    EXPECT_FALSE (page.getOpenButton().isEnabled());

    // While it scans, no gesture opens anything and the menu stays shut.
    page.getOpenButton().onClick();
    table.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    table.getModel()->cellDoubleClicked (0, 1, testsupport::mouseEventAt (table, { 40.0f, 40.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 2));
    page.showPluginScanMenu();
    pickertest::settle();
    EXPECT_TRUE (selections.received.empty());
    EXPECT_FALSE (page.isSelectionPending());
    // The folder window is still the modal component, which shows that the menu did not open over
    // it.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), folderWindow());

    auto* scan = testsupport::findAlertButton (*folderWindow(), "Scan");
    ASSERT_NE (scan, nullptr);
    scan->triggerClick();

    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return ! list.isScanning(); },
                                                 std::chrono::seconds (120)));
    // The framework's "Scan complete" box appears only when some file failed to load; the next
    // test shows it for a broken file.
    EXPECT_TRUE (testsupport::findAlertWindows ("Scan complete").empty()) << "every fixture plug-in loads";

    // Instruments listed, the effect known but not shown. The known list is sorted by the
    // table's sort column, and saved, on the message loop after the scan has added to it.
    const auto rowNames = [&]
    {
        juce::StringArray names;
        for (int row = 0; row < table.getNumRows(); ++row)
            names.add (pickertest::rowTexts (list, row)[0]);
        return names;
    };
    const juce::StringArray instruments ({ "Aardvark Drums",
                                           "Kalvor Failing Names Test Instrument",
                                           "Kalvor Named Test Instrument",
                                           "Kalvor Plain Test Instrument",
                                           "Kalvor Split Named Test Instrument",
                                           "Kalvor Test Instrument" });
    // Rows are sorted on the message loop after the scan adds to the list, so this waits rather
    // than reading at once.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return rowNames() == instruments; }))
        << rowNames().joinIntoString (", ");
    EXPECT_EQ (pickertest::rowTexts (list, 2), juce::StringArray ({ "Kalvor Named Test Instrument", "VST3", "Kalvor Fixtures", "1.0.0" }));
    EXPECT_EQ (pickertest::rowTexts (list, 5), juce::StringArray ({ "Kalvor Test Instrument", "VST3", "Kalvor Fixtures", "1.0.0" }));

    // The saved list also holds the effect. By name it falls between "Kalvor Split Named..." and
    // "Kalvor Test Instrument", at index 5 of seven.
    auto known = instruments;
    known.insert (5, "Kalvor Test Effect");
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return pickertest::savedPluginNames (settings) == known; }))
        << pickertest::savedPluginNames (settings).joinIntoString (", ");
    // The pedal file may be missing or empty here; either way it names no plug-in.
    EXPECT_EQ (settings.getChildFile ("scan-dead-mans-pedal.txt").loadFileAsString().trim(), "") << "no plug-in crashed the scan";

    // The scan-paths file is an XML properties file whose lastPluginScanPath_VST3 key records the
    // folder just scanned.
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    EXPECT_EQ (juce::PropertiesFile (settings.getChildFile ("scan-paths.settings"), options).getValue ("lastPluginScanPath_VST3"),
               testsupport::testPluginFolder().getFullPathName());

    // The controls come back once the scan is over.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return table.isEnabled() && list.getOptionsButton().isEnabled(); }));

    // Row 2 is selected for the snapshot, and the look-and-feel change is sent so the page
    // repaints with its current colours before rendering.
    table.selectRow (2);
    EXPECT_TRUE (page.getOpenButton().isEnabled());
    page.sendLookAndFeelChange();
    const auto image = testsupport::renderComponent (page);
    testsupport::saveSnapshot (image, "plugin-picker");
    // The vertical middle of row 2: below the header, past two 32 px rows, and half a row (16 px)
    // down.
    const auto selectedRowY = page.getLocalPoint (&table, juce::Point<int> (0, table.getHeaderHeight() + 2 * 32 + 16));
    const auto rowLeft = page.getLocalPoint (&table, juce::Point<int>()).getX();
    // Two pixels of the selected row, 1 px and 6 px in from its left edge, must have these two
    // fixed colours.
    EXPECT_EQ (image.getPixelAt (rowLeft + 1, selectedRowY.getY()), juce::Colour (0xff3388ff));
    EXPECT_EQ (image.getPixelAt (rowLeft + 6, selectedRowY.getY()), juce::Colour (0xff222730));

    // Sorting by manufacturer reorders the known list, and so the saved file.
    table.getHeader().setSortColumnId (4, true);
    // "Zed Audio" sorts after "Kalvor Fixtures", so Aardvark Drums moves to the end: index 6 of
    // the seven saved plug-ins, row 5 of the six listed instruments.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return pickertest::savedPluginNames (settings).indexOf ("Aardvark Drums") == 6; }));
    EXPECT_EQ (pickertest::rowTexts (list, 5)[0], "Aardvark Drums");
}

// Two scans, each with a fresh page over the same settings folder. Broken.vst3 is plain text, so
// it fails to load. The first scan reports it in a box; the second passes it by, and after both
// the failed list names only that file.
TEST (PluginSelectionScan, AFileThatFailsToLoadIsRememberedAndNotReportedByLaterScans)
{
    testsupport::TestFolder folder ("picker");
    // Settings and plug-ins live in separate subfolders of the temporary folder.
    const juce::File settings (kalvor::studio::juceTextOf (folder / "settings"));
    const juce::File plugins (kalvor::studio::juceTextOf (folder / "plugins"));
    const auto broken = plugins.getChildFile ("Broken.vst3");
    plugins.createDirectory();
    ASSERT_TRUE (broken.replaceWithText ("not a plug-in"));
    // No saved plug-ins; the stored scan path is the folder holding only the broken file.
    pickertest::writeScanSettings (settings, {}, plugins.getFullPathName());

    for (const auto scan : { 1, 2 })
    {
        SCOPED_TRACE (scan);
        pickertest::Selections selections;
        PluginSelectionComponent page (selections.callback(), settings);
        pickertest::settle();
        scanTheStoredFolders (page);

        // The scan that finds it says so; it is saved as failed, and later scans pass it by.
        const auto reports = testsupport::findAlertWindows ("Scan complete");
        // One report on the first scan and none on the second, because the saved failed list makes
        // later scans skip the file.
        EXPECT_EQ (reports.size(), scan == 1 ? 1u : 0u);

        if (! reports.empty())
        {
            EXPECT_TRUE (testsupport::getAlertMessage (*reports.front()).contains (broken.getFileName())) << testsupport::getAlertMessage (*reports.front());
            // Dismisses the report so that no modal window is left over for the next step.
            reports.front()->exitModalState (0);
            pickertest::settle();
        }

        // The broken file never becomes a row.
        EXPECT_EQ (page.getPluginListComponent()->getTableListBox().getNumRows(), 0);
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                     { return pickertest::savedFailedPlugins (settings) == juce::StringArray (broken.getFullPathName()); }))
            << pickertest::savedFailedPlugins (settings).joinIntoString (", ");
    }
}
