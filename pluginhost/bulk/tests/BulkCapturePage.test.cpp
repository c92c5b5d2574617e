/*
 * Exercises the bulk capture page through BulkCapturePageTest: building it, loading the test
 * instrument into the page's own session, and following the status line, counts caption, problem
 * label and enabled controls as the tables change. Several tests open a preset chooser and leave
 * it unanswered to hold the page busy, then check what the busy state disables and what still
 * works. Other tests cover the plug-in view choice, the back button's text, destroying the page
 * while a chooser or box is open, and when live stereo evidence is collected.
 */
#include "pluginhost/bulk/tests/BulkCapturePageFixture.h"

#include "pluginhost/bulk/tests/BulkFixtures.h"
#include "pluginhost/screens/PluginOutputMappingRow.h"
#include "testsupport/Exceptions.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestInstrument.h"

using namespace kalvor;
using namespace kalvor::pluginhost;

namespace
{
    // The instrument name as the page shows it in its title, status lines and default
    // configuration name.
    const juce::String instrumentName { std::string (testinstrument::instrumentName) };
    // The status expected once the plug-in has loaded and no preset has been chosen.
    const juce::String noPresetHint = "Choose a preset or add instruments in table A. Assign every bus in table B to a mixer input or choose Unused; silent assigned buses create no track.";

    // The controls that edit the configuration or the presets.
    std::vector<juce::Component*> editingControls (BulkPluginCaptureComponent& page)
    {
        // Each control in this list is expected to be enabled when the page is idle and disabled
        // while a chooser is open; the save, delete, detect, back and start buttons are checked
        // separately from this list.
        return { &page.getPresetCombo(), &page.getNewPresetButton(), &page.getLoadPresetButton(), &page.getSaveAsPresetButton(), &page.getPassesSlider(), &page.getMaxRoundRobinsSlider(), &page.getRemoveDuplicatesToggle(), &page.getProcessingModeCombo(), &page.getControllerSlider(), &page.getControllerStepSlider(), &page.getShowPluginButton(), &page.getPluginViewCombo() };
    }
} // namespace

TEST_F (BulkCapturePageTest, AMissingCatalogueIsRefused)
{
    // The third constructor argument is null, and construction has to throw with exactly this
    // message.
    EXPECT_EQ (testsupport::messageOf ([&]
                                       { Page (device.deviceManager, kitFile, nullptr, instrument, {}, {}, BulkCapturePresetStore (userFolder, { factoryFolder }), {}); }),
               "Bulk capture requires a plug-in catalogue");
}

TEST_F (BulkCapturePageTest, LoadsThePluginIntoItsOwnSessionAndHintsWithoutAPreset)
{
    // The plug-in loads asynchronously, so straight after construction the page reports busy and
    // keeps its preset controls disabled.
    makePage();
    EXPECT_TRUE (page->isBusy());
    EXPECT_EQ (status(), "Loading " + instrumentName + "...");
    EXPECT_EQ (page->getTitleLabel().getText(), "Capture kit from " + instrumentName);
    EXPECT_EQ (page->getCountsCaption().getText(), "0 instruments  /  0 outputs");
    EXPECT_FALSE (page->getPresetCombo().isEnabled());
    EXPECT_EQ (page->getProblemLabel().getText(), "");
    EXPECT_EQ (page->getStartButton().getTooltip(), "Loading plug-in...");

    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return ! page->isBusy(); }));
    ASSERT_NE (page->getSession().getPluginInstance(), nullptr);
    EXPECT_EQ (status(), noPresetHint);
    EXPECT_EQ (page->getPresetCombo().getSelectedId(), 0);
    // Every bus of the test instrument is listed, and the caption counts them as 5 outputs.
    EXPECT_EQ (page->getOutputTable().countShownBuses(), testinstrument::busCount);
    EXPECT_EQ (page->getCountsCaption().getText(), "0 instruments  /  5 outputs");
    EXPECT_EQ (page->getConfiguration().name, instrumentName + " bulk capture");

    for (auto* control : editingControls (*page))
        EXPECT_TRUE (control->isEnabled()) << control->getComponentID();

    EXPECT_TRUE (page->getNoteTable().isEditable());
    EXPECT_TRUE (page->getOutputTable().isEditable());
    EXPECT_TRUE (page->getBackButton().isEnabled());
    EXPECT_FALSE (page->getCancelButton().isVisible());
    EXPECT_FALSE (page->getDetectButton().isEnabled()); // no rows yet
    EXPECT_EQ (page->getProblemLabel().getText(), ""); // the empty table says so itself
}

TEST_F (BulkCapturePageTest, APluginThatCannotBeCreatedIsReported)
{
    // A copy of the test bundle is described and then deleted, which leaves a description pointing
    // at a bundle that no longer exists.
    const auto bundleFolder = root.getChildFile ("removed");
    const auto bundle = bundleFolder.getChildFile (testsupport::testInstrumentBundle().getFileName());
    ASSERT_TRUE (testsupport::testInstrumentBundle().copyDirectoryTo (bundle));
    const auto description = testsupport::describeTestPlugin (bundle);
    ASSERT_TRUE (bundleFolder.deleteRecursively());

    loadPage (description);
    EXPECT_TRUE (status().startsWith ("Could not load the plug-in: ")) << status();
    EXPECT_EQ (page->getStatusLabel().findColour (juce::Label::textColourId), juce::Colour (0xffe27d73));
    EXPECT_EQ (page->getProblemLabel().getText(), "No plug-in is loaded.");
    EXPECT_FALSE (page->getPresetCombo().isEnabled());
    EXPECT_FALSE (page->getNoteTable().isEditable());
    // The back button stays usable, so a page whose plug-in failed to load can still be left.
    EXPECT_TRUE (page->getBackButton().isEnabled());

    click (page->getBackButton());
    EXPECT_EQ (backs, 1);
}

TEST_F (BulkCapturePageTest, CountsAndProblemsFollowTheTables)
{
    loadPage();
    auto& table = page->getNoteTable();

    struct Case
    {
        std::vector<BulkCaptureInstrument> rows;
        juce::String counts;
    };

    // The caption uses the singular for exactly one instrument and the plural otherwise, zero
    // included.
    for (const auto& c : std::vector<Case> { { { bulkfixtures::row ("Kick") }, "1 instrument  /  5 outputs" },
                                             { { bulkfixtures::row ("Kick"), bulkfixtures::row ("Snare", 38) }, "2 instruments  /  5 outputs" },
                                             { {}, "0 instruments  /  5 outputs" } })
    {
        table.setInstruments (c.rows);
        // The test calls onChange itself after each setInstruments, because the page updates its
        // caption and labels from that callback.
        table.onChange();
        EXPECT_EQ (page->getCountsCaption().getText(), c.counts);
    }

    // A row without a name is marked by the table; the problem line waits for Start.
    table.setInstruments ({ bulkfixtures::row ("") });
    table.onChange();
    EXPECT_EQ (page->getProblemLabel().getText(), "");
    EXPECT_TRUE (page->getDetectButton().isEnabled());
    EXPECT_TRUE (page->getStartButton().isEnabled());
    EXPECT_NE (page->getStartButton().getTooltip(), "");
    click (page->getStartButton());
    // After Start is clicked, the problem label shows the same text as the Start button's tooltip.
    EXPECT_EQ (page->getProblemLabel().getText(), page->getStartButton().getTooltip());

    // A problem the tables do not show appears at once.
    click (page->getNewPresetButton());
    ASSERT_FALSE (page->isShowingTableProblems());
    // Deleting the target kit file creates a problem that neither table can show, so it has to
    // appear in the problem label straight away.
    ASSERT_TRUE (kitFile.deleteFile());
    table.onChange();
    EXPECT_EQ (page->getProblemLabel().getText(), "Save or reopen the target kit before capturing.");
}

TEST_F (BulkCapturePageTest, AnOpenChooserDisablesEditingAndTheWayBack)
{
    loadPage();
    page->getNoteTable().setInstruments ({ bulkfixtures::row ("Kick") });
    page->getNoteTable().onChange();
    ASSERT_TRUE (page->getDetectButton().isEnabled());

    click (page->getLoadPresetButton());
    // The fixture records the chooser and leaves it unanswered, which keeps the page busy for the
    // checks below.
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_TRUE (page->isBusy());

    for (auto* control : editingControls (*page))
        EXPECT_FALSE (control->isEnabled()) << control->getComponentID();

    for (juce::Component* control : { (juce::Component*) &page->getSavePresetButton(), (juce::Component*) &page->getDeletePresetButton(), (juce::Component*) &page->getDetectButton(), (juce::Component*) &page->getBackButton(), (juce::Component*) &page->getStartButton() })
        EXPECT_FALSE (control->isEnabled());

    EXPECT_FALSE (page->getNoteTable().isEditable());
    EXPECT_FALSE (page->getOutputTable().isEditable());
    EXPECT_EQ (page->getProblemLabel().getText(), "");

    // Changing the view while busy puts the choice back and opens nothing.
    page->getPluginViewCombo().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (page->getPluginViewCombo().getSelectedId(), 1);
    EXPECT_FALSE (page->isEmbeddedMode());
    EXPECT_EQ (page->getEmbeddedEditor().getEditor(), nullptr);
    EXPECT_EQ (page->getEditorWindow().getWindow(), nullptr);

    // Answering with no file closes the chooser and ends the busy state, which enables back and
    // detect again.
    choosers.back().answer ({});
    EXPECT_FALSE (page->isBusy());
    EXPECT_TRUE (page->getBackButton().isEnabled());
    EXPECT_TRUE (page->getDetectButton().isEnabled());
}

TEST_F (BulkCapturePageTest, TheViewChoiceNeedsAPlugin)
{
    makePage();
    // Before the plug-in has loaded, the embedded choice is refused in the same way.
    page->getPluginViewCombo().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (page->getPluginViewCombo().getSelectedId(), 1);
    EXPECT_FALSE (page->getEmbeddedEditor().isVisible());

    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return ! page->isBusy(); }));
    // Once the plug-in is loaded, view 2 shows the editor inside the page and view 1 opens it in a
    // separate window.
    page->getPluginViewCombo().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (page->isEmbeddedMode());
    EXPECT_TRUE (page->getEmbeddedEditor().isVisible());
    EXPECT_TRUE (page->getPluginCaption().isVisible());
    EXPECT_TRUE (page->getOutputsDivider().isVisible());
    EXPECT_NE (page->getEmbeddedEditor().getInstance(), nullptr);

    page->getPluginViewCombo().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (page->getEmbeddedEditor().isVisible());
    EXPECT_NE (page->getEditorWindow().getWindow(), nullptr);
}

TEST_F (BulkCapturePageTest, TheBackButtonNamesItsDestination)
{
    makePage();
    EXPECT_EQ (page->getBackButton().getComponentID(), "capture-back");

    // An empty destination is shown as Kit; any other name is shown as given.
    for (const auto& [name, shown] : std::vector<std::pair<juce::String, juce::String>> { { "", "Kit" }, { "Library", "Library" } })
    {
        page->setBackDestination (name);
        // The button text is a fixed prefix followed by the shown destination.
        EXPECT_EQ (page->getBackButton().getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x90 ")) + shown);
        EXPECT_EQ (page->getBackButton().getTooltip(), "Return to " + shown);
    }
}

TEST_F (BulkCapturePageTest, DestroyingThePageWithAChooserOrBoxOpenIsHarmless)
{
    loadPage();
    click (page->getLoadPresetButton());
    ASSERT_EQ (choosers.size(), 1u);
    // The page is destroyed while the chooser is still open; answering it afterwards and
    // delivering the posted messages must not reach the destroyed page.
    page.reset();
    choosers.back().answer (root.getChildFile ("late.json"));
    EXPECT_TRUE (testsupport::deliverPostedMessages());

    loadPage();
    click (page->getNewPresetButton());
    assignFirstBus();
    click (page->getSavePresetButton());
    ASSERT_NE (page->getOpenBox(), nullptr);
    page.reset();
    // Destroying the page while the save box is open writes no preset file to the user folder.
    EXPECT_TRUE (testsupport::deliverPostedMessages());
    EXPECT_TRUE (userFolder.findChildFiles (juce::File::findFiles, false, "*.json").isEmpty());
}

TEST_F (BulkCapturePageTest, LiveStereoEvidenceIsTakenOnlyWhileIdleAndMetersAlwaysMove)
{
    loadPage();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return page->getSession().isLivePlaying(); }));
    auto* mainRow = page->getOutputTable().getRow (testinstrument::mainBus);
    ASSERT_NE (mainRow, nullptr);
    // Reads the main bus's largest stereo difference, which stays empty until stereo evidence has
    // been taken.
    const auto mainDifference = [this]
    { return page->getOutputTable().getMapping().findOutput (testinstrument::mainBus)->largestStereoDifference; };
    ASSERT_FALSE (mainDifference().has_value());

    // The open chooser keeps the page busy while the note below plays.
    click (page->getLoadPresetButton());
    ASSERT_TRUE (page->isBusy());
    page->getSession().sendLiveMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127));
    // The meter follows the note even while the page is busy.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return mainRow->getHeldLevel() > 0.01f; }));
    page->getSession().sendLiveMidiMessage (juce::MidiMessage::noteOff (1, 60));
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return mainRow->getHeldLevel() < 1.0e-4f; }));
    // While busy, no stereo evidence is recorded.
    EXPECT_FALSE (mainDifference().has_value());

    choosers.back().answer ({});
    ASSERT_FALSE (page->isBusy());
    page->getSession().sendLiveMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127));
    // Once the page is idle, a new note records a difference on the main bus.
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                 { return mainDifference().has_value(); }));
    // Releases the note so that nothing is left sounding after the test.
    page->getSession().sendLiveMidiMessage (juce::MidiMessage::noteOff (1, 60));
}
