#include "pluginhost/bulk/tests/BulkCapturePageFixture.h"

#include "pluginhost/bulk/BulkCapturePresetJson.h"
#include "pluginhost/bulk/tests/BulkFixtures.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/MessageLoop.h"

using namespace kalvor;
using namespace kalvor::pluginhost;

namespace
{
    const juce::String noPresetHint = "Choose a preset or add instruments in table A. Assign every bus in table B to a mixer input or choose Unused; silent assigned buses create no track.";

    // A configuration for another build of the plug-in: same name and manufacturer.
    BulkCaptureConfiguration otherBuildConfiguration (BulkCaptureConfiguration c)
    {
        c.mapping.plugin.identifier = "VST3-Other-1234";
        c.mapping.plugin.uniqueId = 1234;
        return c;
    }

    // A configuration for another plug-in than the one on the page.
    BulkCaptureConfiguration foreignConfiguration (BulkCaptureConfiguration c)
    {
        c = otherBuildConfiguration (std::move (c));
        c.mapping.plugin.manufacturer = "Someone Else";
        return c;
    }
} // namespace

TEST_F (BulkCapturePageTest, APresetForThePluginIsChosenAsItLoads)
{
    struct Case
    {
        juce::String label;
        std::function<void()> write;
        juce::String expectedName; // empty: the hint and nothing selected
    };

    const auto base = instrumentConfiguration ("Drums");

    for (const auto& c : std::vector<Case> {
             { "exact user preset", [&]
               { writePreset (userFolder.getChildFile ("Mine.json"), base); writePreset (factoryFolder.getChildFile ("A.json"), foreignConfiguration (base)); },
               "Drums" },
             { "same name and maker", [&]
               { auto f = otherBuildConfiguration (base); f.name = "Factory kit"; writePreset (factoryFolder.getChildFile ("F.json"), f); },
               "Factory kit" },
             { "nothing fits", [&]
               { writePreset (factoryFolder.getChildFile ("F.json"), foreignConfiguration (base)); writePreset (userFolder.getChildFile ("U.json"), otherBuildConfiguration (base)); },
               "" },
         })
    {
        userFolder.deleteRecursively();
        factoryFolder.deleteRecursively();
        userFolder.createDirectory();
        factoryFolder.createDirectory();
        c.write();
        loadPage();

        if (c.expectedName.isEmpty())
        {
            EXPECT_EQ (status(), noPresetHint) << c.label;
            EXPECT_EQ (page->getPresetCombo().getSelectedId(), 0) << c.label;
        }
        else
        {
            EXPECT_TRUE (status().startsWith ("Loaded preset '" + c.expectedName + "' from ")) << c.label << ": " << status();
            EXPECT_EQ (page->getPresetCombo().getText().upToFirstOccurrenceOf (" (factory)", false, false), c.expectedName) << c.label;
            EXPECT_EQ (page->getConfiguration().name, c.expectedName);
        }

        page.reset();
    }
}

TEST_F (BulkCapturePageTest, FactoryPresetsListFirstAndRemoteFilesAreRemembered)
{
    writePreset (userFolder.getChildFile ("Kit.json"), foreignConfiguration (instrumentConfiguration ("Kit")));
    writePreset (factoryFolder.getChildFile ("Kit.json"), foreignConfiguration (instrumentConfiguration ("Kit")));
    loadPage();
    EXPECT_EQ (presetItems(), juce::StringArray ({ "Kit (factory)", "Kit" }));

    const auto remote = writePreset (root.getChildFile ("shared").getChildFile ("Shared.json"), instrumentConfiguration ("Shared"));
    click (page->getLoadPresetButton());
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].title, "Load capture preset");
    choosers[0].answer (remote);
    EXPECT_EQ (status(), "Loaded preset 'Shared' from " + remote.getFullPathName() + ".");
    EXPECT_EQ (page->getCurrentPresetFile(), remote);
    EXPECT_EQ (presetItems(), juce::StringArray ({ "Kit (factory)", "Kit", "Shared" }));
    EXPECT_EQ (page->getPresetCombo().getText(), "Shared");

    // "Delete" leaves factory and remote presets alone.
    for (const auto& item : { "Kit (factory)", "Shared" })
    {
        page->getPresetCombo().setSelectedId (presetItems().indexOf (item) + 1, juce::dontSendNotification);
        page->getDeletePresetButton().onClick();
        EXPECT_EQ (page->getOpenBox(), nullptr) << item;
    }

    page.reset();
    loadPage();
    EXPECT_TRUE (presetItems().contains ("Shared"));
    EXPECT_EQ (page->getConfiguration().name, "Shared"); // it names this plug-in

    page.reset();
    remote.replaceWithText ("not a preset");
    loadPage();
    EXPECT_EQ (presetItems(), juce::StringArray ({ "Kit (factory)", "Kit" }));
    EXPECT_EQ (status(), noPresetHint);
}

TEST_F (BulkCapturePageTest, BusesThePluginLacksAreReported)
{
    loadPage();
    auto c = instrumentConfiguration ("Eight buses");
    c.mapping.outputs.front().trackName = "Room mics";

    for (int index = 5; index < 8; ++index)
    {
        auto bus = c.mapping.outputs[1];
        bus.busIndex = index;
        bus.busIdentifier = "output-bus:" + juce::String (index);
        bus.pluginBusName = "Extra " + juce::String (index + 1);
        bus.trackName = bus.pluginBusName;
        c.mapping.outputs.push_back (bus);
    }

    const auto file = writePreset (root.getChildFile ("eight.json"), foreignConfiguration (c));
    click (page->getLoadPresetButton());
    choosers.back().answer (file);
    EXPECT_TRUE (status().endsWith (" Unavailable plug-in buses were not applied: 6, 7, 8.")) << status();
    EXPECT_EQ (page->getStatusLabel().findColour (juce::Label::textColourId), juce::Colour (0xffe27d73));
    EXPECT_EQ (page->getOutputTable().countShownBuses(), 5);
    EXPECT_EQ (page->getOutputTable().getMapping().outputs.size(), 5u);
    EXPECT_EQ (page->getOutputTable().getMapping().findOutput (0)->trackName, "Room mics");
}

TEST_F (BulkCapturePageTest, NewThenSaveAsksForANameAndSavesIntoTheUserFolder)
{
    loadPage();
    click (page->getNewPresetButton());
    EXPECT_EQ (status(), "New preset. Add instruments and assign buses, then Save to give it a name.");
    assignFirstBus();
    page->getNoteTable().setInstruments ({ bulkfixtures::row ("Kick") });
    page->getNoteTable().onChange();
    EXPECT_EQ (page->getSavePresetButton().getTooltip(), "Choose a name and save this new preset.");
    click (page->getSavePresetButton());

    auto* box = page->getOpenBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Save bulk capture preset");
    box->getTextEditor ("name")->setText ("  My Kit  ");
    box->exitModalState (1);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return status().startsWith ("Saved"); }));
    EXPECT_EQ (status(), "Saved preset 'My Kit'.");
    const auto saved = page->getCurrentPresetFile();
    EXPECT_EQ (saved.getParentDirectory(), userFolder);
    EXPECT_EQ (page->getPresetCombo().getText(), "My Kit");
    EXPECT_EQ (readBulkCapturePresetJson (saved).instruments.size(), 1u);
    EXPECT_TRUE (page->getDeletePresetButton().isEnabled());
    EXPECT_EQ (page->getSavePresetButton().getTooltip(), "Save changes to the loaded preset: My Kit");

    // Deleting the loaded preset keeps the tables and forgets the file.
    click (page->getDeletePresetButton());
    auto* confirm = page->getOpenBox();
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->getName(), "Delete preset?");
    EXPECT_EQ (testsupport::getAlertMessage (*confirm), "Delete the preset \"My Kit\"?\n\nThis cannot be undone.");
    testsupport::findAlertButton (*confirm, "Delete")->triggerClick();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return status().startsWith ("Deleted"); }));
    EXPECT_EQ (status(), "Deleted preset 'My Kit'. The current configuration is unchanged.");
    EXPECT_FALSE (saved.exists());
    EXPECT_EQ (page->getCurrentPresetFile(), juce::File());
    EXPECT_EQ (page->getNoteTable().countRows(), 1);
}

TEST_F (BulkCapturePageTest, SaveNeedsASavablePresetAndSaveAsAChosenJsonFile)
{
    writePreset (factoryFolder.getChildFile ("Factory.json"), instrumentConfiguration ("Factory"));
    loadPage();
    ASSERT_EQ (page->getPresetCombo().getText(), "Factory (factory)");
    assignFirstBus();
    page->getSavePresetButton().onClick();
    EXPECT_EQ (status(), "Load the selected preset before saving changes, or use Save As to create a new preset.");

    const auto target = root.getChildFile ("out");
    target.createDirectory();

    // The test's home folder has no Documents folder: the first chooser starts where a
    // file can be saved, the next one in the folder chosen last.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_TRUE (home.isDirectory());
    ASSERT_FALSE (home.getChildFile ("Documents").exists());

    struct Case
    {
        juce::String initialName;
        juce::File initialFolder;
        juce::File answer;
        juce::String expectedStatus;
        juce::File written;
    };

    for (const auto& c : std::vector<Case> {
             { "Factory.json", home, target.getChildFile ("Bare"), "Saved preset 'Bare' to " + target.getChildFile ("Bare.json").getFullPathName() + ".", target.getChildFile ("Bare.json") },
             { "Bare2.json", target, target.getChildFile ("Wrong.txt"), "Choose a .json filename for the capture preset.", {} },
         })
    {
        click (page->getSaveAsPresetButton());
        EXPECT_EQ (choosers.back().title, "Save capture preset as...");
        EXPECT_EQ (choosers.back().initialFile.getFileName(), c.initialName);
        EXPECT_EQ (choosers.back().initialFile.getParentDirectory().getFullPathName(), c.initialFolder.getFullPathName());
        choosers.back().answer (c.answer);
        EXPECT_EQ (status(), c.expectedStatus);

        if (c.written != juce::File())
        {
            EXPECT_EQ (readBulkCapturePresetJson (c.written).name, "Bare");
            EXPECT_EQ (page->getCurrentPresetFile(), c.written);
        }
    }

    EXPECT_FALSE (target.getChildFile ("Wrong.txt").exists());

    // An existing file is replaced only when the user agrees.
    const auto before = target.getChildFile ("Bare.json").loadFileAsString();
    page->getPassesSlider().setValue (3, juce::sendNotificationSync);
    click (page->getSaveAsPresetButton());
    choosers.back().answer (target.getChildFile ("Bare.json"));
    auto* box = page->getOpenBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Replace capture preset?");
    EXPECT_TRUE (page->isBusy());
    testsupport::findAlertButton (*box, "Cancel")->triggerClick();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return ! page->isBusy(); }));
    EXPECT_EQ (target.getChildFile ("Bare.json").loadFileAsString(), before);
}

TEST_F (BulkCapturePageTest, AChooserResultAfterAnotherChooserOpenedIsIgnored)
{
    const auto first = writePreset (root.getChildFile ("first.json"), foreignConfiguration (instrumentConfiguration ("First")));
    loadPage();
    click (page->getLoadPresetButton());
    choosers.back().answer ({});
    click (page->getLoadPresetButton());
    ASSERT_EQ (choosers.size(), 2u);

    choosers[0].answer (first);
    EXPECT_EQ (page->getCurrentPresetFile(), juce::File());
    EXPECT_TRUE (page->isBusy());

    choosers[1].answer (first);
    EXPECT_EQ (page->getCurrentPresetFile(), first);
    EXPECT_FALSE (page->isBusy());
}
