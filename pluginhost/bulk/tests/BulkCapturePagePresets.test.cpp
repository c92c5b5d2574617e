/*
 * Tests how the bulk capture page chooses, lists, loads, saves and deletes capture presets, and
 * how it recovers from faults. Presets are written into the fixture's user and factory folders or
 * elsewhere in the test folder. Load, Save As and delete flows are driven by answering the
 * recorded chooser requests and the page's open dialog boxes, pumping messages until the status
 * line shows the result. A parameterised suite repeats the flows with folder and preset names in
 * several scripts. A second suite injects a fault at each page edge, before or half-way through
 * its step, and checks that the page reports it and stays usable.
 */
#include "pluginhost/bulk/tests/BulkCapturePageFixture.h"

#include "pluginhost/bulk/BulkCapturePresetJson.h"
#include "pluginhost/bulk/tests/BulkFixtures.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/ScopedHome.h"

#include "app/LogHistory.h"
#include "app/Utf8Text.h"
#include "app/WorkflowEdge.h"
#include "app/platform/PlatformFolders.h"

using namespace kalvor;
using namespace kalvor::pluginhost;

namespace
{
    // This is the status line the page shows when no preset fits the plug-in.
    const juce::String choosePresetHint = "Choose a preset or add instruments in table A. Assign every bus in table B to a mixer input or choose Unused; silent assigned buses create no track.";

    // A configuration for another build of the plug-in: same name and manufacturer.
    BulkCaptureConfiguration otherBuildConfiguration (BulkCaptureConfiguration c)
    {
        // Only the identifier and unique id change; the name and manufacturer still match the
        // page's plug-in.
        c.mapping.plugin.identifier = "VST3-Other-1234";
        c.mapping.plugin.uniqueId = 1234;
        return c;
    }

    // A configuration for another plug-in than the one on the page.
    BulkCaptureConfiguration foreignConfiguration (BulkCaptureConfiguration c)
    {
        // Starting from the other build and changing the manufacturer leaves nothing that matches
        // the plug-in.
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

    // An exact user preset is chosen over a foreign factory one. Failing that, a factory preset
    // with the same name and maker is chosen. Presets that match only in part, or not at all,
    // select nothing.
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
        // Each case starts with empty folders, so only its own presets are on disk when the page
        // loads.
        userFolder.deleteRecursively();
        factoryFolder.deleteRecursively();
        userFolder.createDirectory();
        factoryFolder.createDirectory();
        c.write();
        loadPage();

        if (c.expectedName.isEmpty())
        {
            EXPECT_EQ (status(), choosePresetHint) << c.label;
            EXPECT_EQ (page->getPresetCombo().getSelectedId(), 0) << c.label;
        }
        else
        {
            EXPECT_TRUE (status().startsWith ("Loaded preset '" + c.expectedName + "' from ")) << c.label << ": " << status();
            // Factory presets carry a " (factory)" suffix in the combo, which is cut off before
            // comparing.
            EXPECT_EQ (page->getPresetCombo().getText().upToFirstOccurrenceOf (" (factory)", false, false), c.expectedName) << c.label;
            EXPECT_EQ (page->getConfiguration().name, c.expectedName);
        }

        // The page is destroyed so the next case loads a fresh one over its own folders.
        page.reset();
    }
}

TEST_F (BulkCapturePageTest, FactoryPresetsListFirstAndRemoteFilesAreRemembered)
{
    // Both presets are foreign, so neither is picked as the page loads; this test looks only at
    // their order.
    writePreset (userFolder.getChildFile ("Kit.json"), foreignConfiguration (instrumentConfiguration ("Kit")));
    writePreset (factoryFolder.getChildFile ("Kit.json"), foreignConfiguration (instrumentConfiguration ("Kit")));
    loadPage();
    EXPECT_EQ (presetItems(), juce::StringArray ({ "Kit (factory)", "Kit" }));

    const auto remote = writePreset (root.getChildFile ("shared").getChildFile ("Shared.json"), instrumentConfiguration ("Shared"));
    click (page->getLoadPresetButton());
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].title, "Load capture preset");
    // The chooser is answered with a file outside both preset folders.
    choosers[0].answer (remote);
    EXPECT_EQ (status(), "Loaded preset 'Shared' from " + remote.getFullPathName() + ".");
    EXPECT_EQ (page->getCurrentPresetFile(), remote);
    EXPECT_EQ (presetItems(), juce::StringArray ({ "Kit (factory)", "Kit", "Shared" }));
    EXPECT_EQ (page->getPresetCombo().getText(), "Shared");

    // "Delete" leaves factory and remote presets alone.
    for (const auto& item : { "Kit (factory)", "Shared" })
    {
        // Combo ids here are the item's index plus one; id 0 means nothing is selected.
        page->getPresetCombo().setSelectedId (presetItems().indexOf (item) + 1, juce::dontSendNotification);
        // onClick is called directly because click would fail on a disabled button; no
        // confirmation box may open for these presets.
        page->getDeletePresetButton().onClick();
        EXPECT_EQ (page->getOpenBox(), nullptr) << item;
    }

    page.reset();
    loadPage();
    EXPECT_TRUE (presetItems().contains ("Shared"));
    // The remembered remote preset names this plug-in, so a new page picks it as it loads.
    EXPECT_EQ (page->getConfiguration().name, "Shared"); // it names this plug-in

    page.reset();
    // Once the remembered file is no longer a valid preset, the next page drops it from the list
    // and falls back to the hint.
    remote.replaceWithText ("not a preset");
    loadPage();
    EXPECT_EQ (presetItems(), juce::StringArray ({ "Kit (factory)", "Kit" }));
    EXPECT_EQ (status(), choosePresetHint);
}

TEST_F (BulkCapturePageTest, BusesThePluginLacksAreReported)
{
    loadPage();
    auto c = instrumentConfiguration ("Eight buses");
    c.mapping.outputs.front().trackName = "Room mics";

    // Copies of bus 1 are added at indices 5 to 7; the plug-in has 5 buses, so these cannot apply.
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
    // The unavailable buses are reported one-based, so indices 5, 6 and 7 appear as 6, 7, 8.
    EXPECT_TRUE (status().endsWith (" Unavailable plug-in buses were not applied: 6, 7, 8.")) << status();
    EXPECT_EQ (page->getStatusLabel().findColour (juce::Label::textColourId), juce::Colour (0xffe27d73));
    // Only the plug-in's 5 buses remain. The first bus still takes the preset's track name even
    // though the preset names another plug-in.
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
    // With no file loaded, Save means choosing a name for a new preset.
    EXPECT_EQ (page->getSavePresetButton().getTooltip(), "Choose a name and save this new preset.");
    click (page->getSavePresetButton());

    auto* box = page->getOpenBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Save bulk capture preset");
    // The name is entered with spaces around it; the status and combo below show it trimmed.
    box->getTextEditor ("name")->setText ("  My Kit  ");
    // Result 1 stands for the box's confirming answer.
    box->exitModalState (1);
    // The save completes after the box closes, so the test waits for the status to change.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return status().startsWith ("Saved"); }))
        << status();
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
    // The one row added before saving is still in table A after the delete.
    EXPECT_EQ (page->getNoteTable().countRows(), 1);
}

TEST_F (BulkCapturePageTest, SaveNeedsASavablePresetAndSaveAsAChosenJsonFile)
{
    writePreset (factoryFolder.getChildFile ("Factory.json"), instrumentConfiguration ("Factory"));
    loadPage();
    ASSERT_EQ (page->getPresetCombo().getText(), "Factory (factory)");
    assignFirstBus();
    // A factory preset cannot be saved over, so Save only explains what to do. onClick is used in
    // case the button is disabled.
    page->getSavePresetButton().onClick();
    EXPECT_EQ (status(), "Load the selected preset before saving changes, or use Save As to create a new preset.");

    const auto target = root.getChildFile ("out");
    target.createDirectory();

    // The first chooser starts in the Documents folder or, when the system names one that
    // does not exist, in the home folder, where a file can be saved; the next one in the
    // folder chosen last. The test's home on Linux has no Documents folder; Wine gives its
    // users one (a link to the Unix home).
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_TRUE (home.isDirectory());
    const auto documents = kalvor::studio::fileOf (kalvor::studio::platform::documentsFolder());
#if ! defined(_WIN32)
    ASSERT_FALSE (documents.exists());
#endif
    const auto firstFolder = documents.isDirectory() ? documents : home;

    struct Case
    {
        juce::String initialName;
        juce::File initialFolder;
        juce::File answer;
        juce::String expectedStatus;
        juce::File written;
    };

    // First case: the answer has no extension, so ".json" is added and the file is written. Second
    // case: the chooser opens in the folder used last, and a non-.json answer is refused without
    // writing anything.
    for (const auto& c : std::vector<Case> {
             { "Factory.json", firstFolder, target.getChildFile ("Bare"), "Saved preset 'Bare' to " + target.getChildFile ("Bare.json").getFullPathName() + ".", target.getChildFile ("Bare.json") },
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
    // Changing passes makes the new save differ from the file on disk, so a replaced file would
    // show.
    page->getPassesSlider().setValue (3, juce::sendNotificationSync);
    click (page->getSaveAsPresetButton());
    choosers.back().answer (target.getChildFile ("Bare.json"));
    auto* box = page->getOpenBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Replace capture preset?");
    // The page stays busy while the replace box waits for an answer.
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
    // The first chooser is cancelled before a second one opens.
    choosers.back().answer ({});
    click (page->getLoadPresetButton());
    ASSERT_EQ (choosers.size(), 2u);

    // The answer from the older chooser is ignored, and the page keeps waiting for the newer one.
    choosers[0].answer (first);
    EXPECT_EQ (page->getCurrentPresetFile(), juce::File());
    EXPECT_TRUE (page->isBusy());

    choosers[1].answer (first);
    EXPECT_EQ (page->getCurrentPresetFile(), first);
    EXPECT_FALSE (page->isBusy());
}

namespace
{
    struct PresetNames
    {
        const char* label;
        std::string home, documents, folder, preset, saved;
    };

    // gtest prints a parameter with this function, so failures show the label instead of raw
    // bytes.
    void PrintTo (const PresetNames& names, std::ostream* out)
    {
        *out << names.label;
    }

    class BulkPresetNames : public BulkCapturePageTest,
                            public ::testing::WithParamInterface<PresetNames>
    {
    };

    // Converts the UTF-8 names to juce strings, so the expected texts are built the same way as
    // the page's.
    juce::String text (const std::string& utf8)
    {
        return studio::juceText (utf8);
    }
} // namespace

// The user's folders and presets named in any language: the choosers start in the
// Documents folder, a preset loads from its folder, stays listed and is picked again by the
// next page, and saves and deletes under its name.
TEST_P (BulkPresetNames, PresetsLoadSaveAndDeleteUnderTheirNames)
{
    const auto& names = GetParam();
    // The home and Documents folders get this case's names for the scope of the test.
    const testsupport::ScopedHome home (folder.path(), names.home, names.documents);
    loadPage();

    click (page->getLoadPresetButton());
    ASSERT_EQ (choosers.size(), 1u) << status();
#if defined(_WIN32)
    // The shell names the Documents folder of the process's user, whatever the environment
    // says (testsupport/IsolatedHome.h).
    EXPECT_EQ (choosers[0].initialFile, studio::fileOf (studio::platform::documentsFolder()));
#else
    EXPECT_EQ (choosers[0].initialFile, studio::fileOf (home.documents));
#endif

    // The preset lies in a subfolder of Documents, outside both preset folders.
    const auto shared = writePreset (studio::fileOf (home.documents / studio::pathFromUtf8 (names.folder) / studio::pathFromUtf8 (names.preset + ".json")),
                                     instrumentConfiguration (text (names.preset)));
    choosers[0].answer (shared);
    EXPECT_EQ (status(), "Loaded preset '" + text (names.preset) + "' from " + shared.getFullPathName() + ".");
    EXPECT_EQ (page->getPresetCombo().getText(), text (names.preset));

    page.reset();
    choosers.clear();
    // A fresh page finds the remembered preset, lists it and selects it again.
    loadPage();
    EXPECT_TRUE (presetItems().contains (text (names.preset))) << presetItems().joinIntoString ("|");
    EXPECT_EQ (page->getConfiguration().name, text (names.preset));
    EXPECT_EQ (page->getCurrentPresetFile(), shared);

    click (page->getSaveAsPresetButton());
    ASSERT_EQ (choosers.size(), 1u) << status();
    // Save As writes a sibling file under the saved name in the same folder.
    const auto savedAs = shared.getSiblingFile (text (names.saved + ".json"));
    choosers[0].answer (savedAs);
    EXPECT_EQ (status(), "Saved preset '" + text (names.saved) + "' to " + savedAs.getFullPathName() + ".");
    EXPECT_EQ (readBulkCapturePresetJson (savedAs).name, text (names.saved));

    // New, one bus and one row, then Save, which asks for a name and writes into the user folder.
    click (page->getNewPresetButton());
    assignFirstBus();
    page->getNoteTable().setInstruments ({ bulkfixtures::row ("Kick") });
    page->getNoteTable().onChange();
    click (page->getSavePresetButton());
    auto* box = page->getOpenBox();
    ASSERT_NE (box, nullptr);
    box->getTextEditor ("name")->setText (text (names.saved));
    box->exitModalState (1);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return status().startsWith ("Saved"); }))
        << status();
    EXPECT_EQ (status(), "Saved preset '" + text (names.saved) + "'.");
    const auto userPreset = page->getCurrentPresetFile();
    EXPECT_EQ (userPreset.getParentDirectory(), userFolder);
    EXPECT_EQ (readBulkCapturePresetJson (userPreset).name, text (names.saved));

    click (page->getDeletePresetButton());
    auto* confirm = page->getOpenBox();
    ASSERT_NE (confirm, nullptr);
    testsupport::findAlertButton (*confirm, "Delete")->triggerClick();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return status().startsWith ("Deleted"); }));
    EXPECT_EQ (status(), "Deleted preset '" + text (names.saved) + "'. The current configuration is unchanged.");
    EXPECT_FALSE (userPreset.exists());

    // A preset that fails to load is reported with its name as it is spelt.
    const auto broken = shared.getSiblingFile (text (names.preset + "-kaputt.json"));
    ASSERT_TRUE (broken.replaceWithText ("not a preset"));
    choosers.clear();
    click (page->getLoadPresetButton());
    ASSERT_EQ (choosers.size(), 1u) << status();
    choosers[0].answer (broken);
    EXPECT_TRUE (status().startsWith ("Invalid bulk capture preset: " + broken.getFullPathName() + ": ")) << status();
}

// Each case names the home, Documents, shared folder, loaded preset and saved preset. In the latin
// case the saved name is split into two literals so the hex escape ends before the letter that
// follows; the two literals join into one string.
INSTANTIATE_TEST_SUITE_P (EveryScript,
                          BulkPresetNames,
                          ::testing::Values (PresetNames { "ascii", "drummer", "Documents", "shared", "Studio", "Studio Live" },
                                             PresetNames { "latin", "Zo\xc3\xab", "Dokumente-\xc3\xa4", "geteilt-\xc3\xa4", "Vorlage-\xc3\x9f", "Bater\xc3\xad"
                                                                                                                                                "a" },
                                             PresetNames { "japanese", "\xe3\x82\xbe\xe3\x83\xbc\xe3\x82\xa4", "\xe6\x9b\xb8\xe9\xa1\x9e", "\xe5\x85\xb1\xe6\x9c\x89", "\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88", "\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0" }),
                          [] (const ::testing::TestParamInfo<PresetNames>& naming)
                          { return std::string (naming.param.label); });

namespace workflowedge
{
    // Defined in the enum's namespace so gtest finds it by argument-dependent lookup when printing
    // the fault place.
    inline void PrintTo (FaultPlace place, std::ostream* out)
    {
        *out << (place == FaultPlace::afterStep ? "half-way" : "before the step");
    }
} // namespace workflowedge

namespace
{
    struct PageEdge
    {
        const char* edge;
        /** Brings the page to the edge; the loaded page where `loaded` is set. */
        std::function<void (BulkPluginCaptureComponent&, std::function<void (juce::File)>&)> trigger;
        /** False where the page only logs the failure (its timer). */
        bool shown = true;
        // False only where the fault must hit the plug-in load itself, so the page is made inside
        // the fault's scope.
        bool loaded = true;
        /** Whether the step, once it ran, has a chooser open that waits for the user. */
        bool opensChooser = false;
    };

    void PrintTo (const PageEdge& edge, std::ostream* out)
    {
        *out << edge.edge;
    }

    class BulkPageEdges : public BulkCapturePageTest,
                          public ::testing::WithParamInterface<std::tuple<PageEdge, workflowedge::FaultPlace>>
    {
    };

    // Test names may hold only letters, digits and underscores, so spaces and hyphens become
    // underscores; half-way runs get a suffix.
    std::string nameOf (const ::testing::TestParamInfo<std::tuple<PageEdge, workflowedge::FaultPlace>>& test)
    {
        const auto name = juce::String (std::get<0> (test.param).edge).replaceCharacter (' ', '_').replaceCharacter ('-', '_');
        return (name + (std::get<1> (test.param) == workflowedge::FaultPlace::afterStep ? "_half_way" : "")).toStdString();
    }

    bool loggedLine (const std::string& line)
    {
        // An exact match against one whole line in the log history is required.
        const auto lines = LogHistory::getInstance().snapshot();
        return std::find (lines.begin(), lines.end(), line) != lines.end();
    }
} // namespace

// A fault at an edge of the page (a button, a chooser's or a box's answer, its timer),
// before its step or half-way, shows on the status line and leaves the page idle and working.
TEST_P (BulkPageEdges, AFaultIsShownAndThePageGoesOn)
{
    const auto& [edge, place] = GetParam();
    // The user preset gives the page something to select and delete in the delete case.
    writePreset (userFolder.getChildFile ("Mine.json"), instrumentConfiguration ("Mine"));
    if (edge.loaded)
        loadPage();
    const std::string name = edge.edge;
    const auto sentence = "Injected fault at the " + name;

    {
        // Throws when the page reaches the step named by this edge, either before the step or
        // after it has run, depending on the place. The fault is removed when this block ends.
        const workflowedge::ScopedFault fault ([name, sentence] (std::string_view at)
                                               {
                                                   if (at == name)
                                                       throw std::runtime_error (sentence); },
                                               place);
        // Answers the most recently recorded chooser, so triggers can reply without knowing the
        // index.
        std::function<void (juce::File)> chooserAnswer = [this] (juce::File file)
        { choosers.back().answer (file); };
        if (! edge.loaded)
            makePage();
        // Edges with an empty trigger are reached by the page on its own: its timer or its plug-in
        // load.
        edge.trigger (*page, chooserAnswer);

        if (edge.shown)
        {
            EXPECT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                         { return status() == juce::String (sentence); }))
                << status();
        }

        // Every edge logs the failure, including the timer, whose fault is not shown on the status
        // line.
        EXPECT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                     { return loggedLine ("[error]: " + name + " failed: " + sentence); }));
    }

    // A chooser the step opened is still the user's to answer; the user cancels it.
    if (place == workflowedge::FaultPlace::afterStep && edge.opensChooser)
    {
        ASSERT_EQ (choosers.size(), 1u);
        choosers.back().answer ({});
    }

    // Whatever failed, the page must return to idle.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return ! page->isBusy(); }));

    // A page with its plug-in takes presets; one without still has its way back.
    if (edge.loaded)
    {
        choosers.clear();
        click (page->getLoadPresetButton());
        EXPECT_EQ (choosers.size(), 1u) << status();
    }
    else
    {
        click (page->getBackButton());
        EXPECT_EQ (backs, 1);
    }
}

// Six edges run with each of the two fault places, giving twelve tests. Only the load preset
// button opens a chooser, only the timer is not shown, and only the plug-in load result runs
// without a loaded page.
INSTANTIATE_TEST_SUITE_P (
    EveryEdge,
    BulkPageEdges,
    ::testing::Combine (::testing::Values (
                            PageEdge { "load preset button", [] (auto& page, auto&)
                                       { page.getLoadPresetButton().triggerClick(); },
                                       true,
                                       true,
                                       true },
                            PageEdge { "preset chooser", [] (auto& page, auto& choosers)
                                       {
                                           page.getLoadPresetButton().triggerClick();
                                           // Delivering posted messages lets the chooser request
                                           // be recorded before it is answered empty.
                                           testsupport::deliverPostedMessages();
                                           choosers ({});
                                       } },
                            PageEdge { "preset delete answer", [] (auto& page, auto&)
                                       {
                                           // Id 1 selects the first listed preset, the user preset
                                           // written by the test, so Delete asks for confirmation.
                                           page.getPresetCombo().setSelectedId (1, juce::sendNotificationSync);
                                           page.getDeletePresetButton().triggerClick();
                                           testsupport::deliverPostedMessages();
                                           testsupport::findAlertButton (*page.getOpenBox(), "Delete")->triggerClick();
                                       } },
                            PageEdge { "setting change", [] (auto& page, auto&)
                                       { page.getPassesSlider().setValue (7, juce::sendNotificationSync); } },
                            PageEdge { "kit capture page timer", [] (auto&, auto&) {}, false },
                            PageEdge { "plug-in load result", [] (auto&, auto&) {}, true, false }),
                        ::testing::Values (workflowedge::FaultPlace::beforeStep, workflowedge::FaultPlace::afterStep)),
    nameOf);
