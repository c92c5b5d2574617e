// Capturing a kit from the in-tree test instrument on the real main screen: the picker for
// the open kit, the bulk capture page shown in place of the kit view and its way back, the
// main screen held while the page works, and finished sounds committed into the open kit.

#include "main/tests/MainScreenCaptureFixture.h"

#include "app/StoredPaths.h"
#include "app/Utf8Text.h"
#include "kit/SoundProjectName.h"
#include "pluginhost/bulk/BulkCapturePresetJson.h"
#include "pluginhost/bulk/tests/ShortRunPreset.h"
#include "pluginhost/engine/PluginHostFolders.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/ScopedHome.h"

#include <algorithm>
#include <regex>

using kalvor::testsupport::pumpMessagesUntil;
using namespace capturescreentest;

namespace
{
    using BulkPage = kalvor::pluginhost::BulkPluginCaptureComponent;
    // The time limit handed to pumpMessagesUntil for a whole capture run to reach its summary box,
    // so a slow run fails the wait instead of hanging the suite.
    constexpr auto runDeadline = std::chrono::minutes (3);

    // Reads a kit file as a juce::var; fileOf turns the std::filesystem path into a juce::File
    // first, so names outside ASCII reach JSON::parse unchanged.
    juce::var readJson (const std::filesystem::path& file)
    {
        return juce::JSON::parse (kalvor::studio::fileOf (file));
    }

    /** The instrument of the kit named so, or a void var. */
    juce::var instrumentNamed (const juce::var& kit, const juce::String& name)
    {
        // Returns the first instrument whose "name" matches exactly; a document without an
        // "instruments" array, or with no match, gives a void var, which callers test with
        // isObject.
        if (auto* instruments = kit["instruments"].getArray())
            for (const auto& instrument : *instruments)
                if (instrument["name"].toString() == name)
                    return instrument;

        return {};
    }
} // namespace

// The fixture keeps the kit under test in its kit field: openKitCapturePage writes and opens it,
// and capturedSound and commit both build on it, so one of them (or a direct assignment) must set
// it first.
class MainScreenKitCapture : public MainScreenCapture
{
protected:
    /** Opens the example kit (of that name, in that folder) and the bulk capture page for
        the test instrument, loaded. */
    BulkPage* openKitCapturePage (const std::string& kitName = "Drums", const std::filesystem::path& parent = {})
    {
        // The example kit goes into the fixture's folder unless a parent is given, as the name
        // tests do to place it inside a scoped home.
        kit = kalvor::testsupport::writeExampleKitFolder (parent.empty() ? folder.path() : parent, kitName);
        mainScreen->openKitInEditor (kit.kitFile);
        mainScreen->menuItemSelected (captureCommand, 0);
        // waitForPicker can give null when no picker appeared; the page is then null too, and each
        // caller stops on ASSERT_NE.
        auto* picker = waitForPicker();
        if (picker == nullptr)
            return nullptr;

        // The picker is opened for the kit, so its title and the recorded capture kit file must
        // already be set before any instrument is chosen.
        EXPECT_EQ (mainScreen->getPluginPickerWindow()->getName(), "Capture kit: choose an instrument plug-in");
        EXPECT_EQ (mainScreen->getBulkCaptureKitFile(), kit.kitFile);
        chooseTestInstrument (*picker);
        // The page appears only after the choice is handled, so the wait polls for it; the wait's
        // result is not checked here, and a null page simply reaches the caller.
        pumpMessagesUntil ([this]
                           { return mainScreen->getBulkCaptureView() != nullptr; });
        auto* page = mainScreen->getBulkCaptureView();
        if (page != nullptr)
            pumpMessagesUntil ([page]
                               { return ! page->isBusy(); });
        return page;
    }

    /** A preset (by default "Run": the hi-hat pair at CC 0 and 64 and a snare) in the user's
        preset folder, which the page picks as it loads. */
    static void writeRunPreset (const juce::String& name = "Run", std::optional<std::vector<kalvor::pluginhost::BulkCaptureInstrument>> rows = {})
    {
        namespace bulk = kalvor::pluginhost::bulkfixtures;
        // The preset goes into the user's preset folder, under the given name plus ".json", so the
        // page finds it there as it loads.
        const auto file = kalvor::pluginhost::userBulkCapturePresetDirectory().getChildFile (name + ".json");
        // The helper returns void because gtest's ASSERT macros only work in void functions; a
        // failed write ends the calling test.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (kalvor::pluginhost::writeBulkCapturePresetJson (bulk::shortRunConfiguration (name, rows.value_or (bulk::hiHatPairAndSnare (0, 64))))));
    }

    /** Presses Start at once (a posted press could land after a short run ended) and waits
        for the summary, keeping every status line shown on the way. */
    juce::StringArray runToTheSummary (BulkPage& page, const std::function<void()>& whileRunning = {})
    {
        juce::StringArray lines;
        // Calling onClick directly starts the run synchronously, so the busy check right after
        // sees the run already under way.
        page.getStartButton().onClick();
        EXPECT_TRUE (page.isBusy()) << page.getStatusLabel().getText();

        if (whileRunning != nullptr)
            whileRunning();

        EXPECT_TRUE (pumpMessagesUntil ([&]
                                        {
                                            // Each poll records the status text then shown, once
                                            // per distinct text; a line that appears and is
                                            // replaced between two polls is not collected.
                                            lines.addIfNotAlreadyThere (page.getStatusLabel().getText());
                                            // The run has ended once the page shows a box, either
                                            // the completion summary or the stopped message.
                                            return page.getOpenBox() != nullptr; },
                                        runDeadline));
        return lines;
    }

    /** A sound project in the kit folder, as a finished capture leaves it. */
    juce::File capturedSound (const std::string& name)
    {
        // The project goes into the kit's "captured" folder, the place the kit later refers to as
        // "captured/<name>.k-studio".
        const auto file = kit.folder / "captured" / (name + ".k-studio");
        kalvor::testsupport::writeFile (file, kalvor::testsupport::soundProjectText (name, "[]"));
        return kalvor::studio::fileOf (file);
    }

    juce::Result commit (const juce::File& sound,
                         const kalvor::pluginhost::BulkCaptureInstrument& row,
                         std::vector<BulkPage::CapturedControllerSound> group = {},
                         std::optional<std::uint64_t> generation = {})
    {
        // Without an explicit generation the commit claims the screen's current one, so it counts
        // as coming from the live request; tests pass another value to mimic a request that is no
        // longer current.
        return mainScreen->finishKitCapture (generation.value_or (mainScreen->getCaptureGeneration()),
                                             kalvor::studio::fileOf (kit.kitFile),
                                             sound,
                                             row,
                                             group);
    }

    // The example kit opened last; its folder and kitFile are what the helpers and checks resolve
    // against.
    kalvor::testsupport::ExampleKitFolder kit;
};

TEST_F (MainScreenKitCapture, ThePageTakesTheKitViewsPlaceHoldsTheScreenWhileBusyAndLeadsBack)
{
    auto* page = openKitCapturePage();
    ASSERT_NE (page, nullptr);
    EXPECT_TRUE (page->isVisible());
    EXPECT_FALSE (mainScreen->getKitView().isVisible());
    EXPECT_FALSE (mainScreen->isShowingSoundEditor());
    // The page fills the kit view's area, the same rectangle the kit view gets back once the page
    // goes.
    EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (2, 26, mainScreen->getWidth() - 4, mainScreen->getHeight() - 28));
    EXPECT_EQ (page->getBackButton().getTooltip(), "Return to Drums");
    EXPECT_FALSE (menu (0).contains ("Kit capture in progress")) << menu (0);

    // An open preset chooser keeps the page busy: the menus, the close request, the sound
    // question and a new capture request all wait for it.
    page->getLoadPresetButton().onClick();
    ASSERT_TRUE (page->isBusy());

    for (int index = 0; index < mainScreen->getMenuBarNames().size(); ++index)
    {
        const auto isHelp = mainScreen->getMenuBarNames()[index] == "Help";
        // While the page is busy every menu except Help shows only the "(Kit capture in progress)"
        // entry, and Help keeps its normal items.
        EXPECT_EQ (menu (index) == "(Kit capture in progress)", ! isHelp) << menu (index);
    }

    // Loading the example kit's snare sound must be refused while the chooser keeps the page busy.
    expectLeavingRefused (kit.folder / "sounds" / "Snare" / "Snare.k-studio");

    mainScreen->menuItemSelected (captureCommand, 0);
    // Posted messages are delivered so that a deferred picker would already exist; none should,
    // and the same page stays.
    EXPECT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_EQ (mainScreen->getPluginPickerWindow(), nullptr);
    EXPECT_EQ (mainScreen->getBulkCaptureView(), page);

    // The preset chooser is the current modal component; pressing its Cancel closes it and lets
    // the page become idle again.
    auto* chooser = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (chooser, nullptr);
    auto* cancel = mainscreentest::findButtonTexted (*chooser, "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([page]
                                    { return ! page->isBusy(); }));

    // A choice from a picker that is no longer current opens nothing.
    const auto generation = mainScreen->getCaptureGeneration();
    // One less than the current generation stands for a picker that has since been replaced, so
    // even a valid plug-in description must leave the page as it is.
    mainScreen->bulkPluginSelectedForCapture (generation - 1, kalvor::studio::fileOf (kit.kitFile), nullptr, kalvor::testsupport::describeTestPlugin());
    EXPECT_EQ (mainScreen->getBulkCaptureView(), page);

    // The back button leads to the kit at once; the page goes in a later step.
    page->getBackButton().triggerClick();
    // The page is deleted in a later message, so the test waits for it to be gone before it checks
    // the kit view and the cleared capture kit file.
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return mainScreen->getBulkCaptureView() == nullptr; }));
    EXPECT_TRUE (mainScreen->getKitView().isVisible());
    EXPECT_TRUE (mainScreen->getBulkCaptureKitFile().empty());
    EXPECT_EQ (mainScreen->getKitView().getBounds(), juce::Rectangle<int> (2, 26, mainScreen->getWidth() - 4, mainScreen->getHeight() - 28));
}

TEST_F (MainScreenKitCapture, LoadingASoundOrSavingTheKitClosesTheIdlePageFirst)
{
    // Passed to menuItemSelected as the Save Kit As command.
    constexpr int saveKitAsCommand = 1004;

    /** Notes whether the kit's copy existed when the page went. */
    struct PageWatcher : juce::ComponentListener
    {
        // The watcher is attached for the whole case, so it sees the page's deletion whichever way
        // the case leaves the page.
        PageWatcher (juce::Component& watchedPage, std::filesystem::path kitCopy)
            : page (&watchedPage), copy (std::move (kitCopy))
        {
            watchedPage.addComponentListener (this);
        }

        ~PageWatcher() override
        {
            // The SafePointer is null once the page is gone, so the destructor removes the
            // listener only from a page that still exists.
            if (page != nullptr)
                page->removeComponentListener (this);
        }

        void componentBeingDeleted (juce::Component& deleted) override
        {
            // Records whether the copy's folder existed at the moment the page was deleted; if the
            // page is never deleted the optional stays empty, so expecting false also proves the
            // page went.
            copyExistedWhenClosed = std::filesystem::exists (copy);
            deleted.removeComponentListener (this);
        }

        juce::Component::SafePointer<juce::Component> page;
        std::filesystem::path copy;
        std::optional<bool> copyExistedWhenClosed;
    };

    struct Case
    {
        const char* label;
        std::function<void()> leave;
        std::function<bool()> done;
    };

    const Case cases[] = {
        { "a sound loaded on its own", [this]
          {
              const auto wav = folder / "elsewhere" / "Tom.wav";
              kalvor::testsupport::writeRecording (wav, soundtest::hitsAt ({ 4800 }, { 0.0f }, 9600));
              DrumImporter sound (false);
              sound.addTrack ({ soundtest::urlOf (wav) }, DrumImporter::TrackImportMode::longWav, soundtest::cutsAt ({ 4800 }));
              sound.projectFile = wav.parent_path() / "Tom.k-studio";
              sound.projectFolder = wav.parent_path();
              sound.name = "Tom";
              // An empty string from saveSoundProject means the sound project was written.
              ASSERT_TRUE (sound.saveSoundProject().isEmpty());
              mainScreen->loadChopping (sound.projectFile, true); },
          [this]
          { return ! mainScreen->getCurrentSoundFile().empty() && ! mainScreen->isLoadingSound(); } },
        { "the kit saved as a copy", [this]
          {
              mainScreen->menuItemSelected (saveKitAsCommand, 0);
              answerKitSaveWindow ("Save Kit As", "Copy"); },
          [this]
          { return mainScreen->getCurrentKitFile().filename() == "Copy.k-studio-kit"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto* page = openKitCapturePage();
        ASSERT_NE (page, nullptr);

        // The path watched for the copy that Save Kit As makes; the sound case never creates it.
        PageWatcher watcher (*page, kit.folder.parent_path() / "Copy");

        c.leave();
        ASSERT_TRUE (pumpMessagesUntil (c.done));
        EXPECT_EQ (mainScreen->getBulkCaptureView(), nullptr);
        EXPECT_EQ (watcher.copyExistedWhenClosed, std::optional<bool> (false)) << "the page went before the kit was copied";

        const auto width = mainScreen->getWidth(), height = mainScreen->getHeight();
        // Which view is left showing decides the expected layout: the sound editor spans the full
        // width below the top 24 pixels, while the kit view keeps the inset rectangle the page
        // had.
        if (mainScreen->isShowingSoundEditor())
            EXPECT_EQ (mainScreen->getSoundEditor().getBounds(), juce::Rectangle<int> (0, 24, width, height - 24));
        else
            EXPECT_EQ (mainScreen->getKitView().getBounds(), juce::Rectangle<int> (2, 26, width - 4, height - 28));
    }
}

TEST_F (MainScreenKitCapture, FinishedSoundsGoIntoTheOpenKitUntilItIsNoLongerOpen)
{
    // No page is opened here: sounds are committed straight through finishKitCapture, as the page
    // does for each finished sound.
    kit = openExampleKit();
    const auto generation = mainScreen->getCaptureGeneration();

    kalvor::pluginhost::BulkCaptureInstrument alone;
    alone.name = "Kick";
    alone.articulation = "kick";

    kalvor::pluginhost::BulkCaptureInstrument closed, open;
    closed.name = "Hat closed";
    open.name = "Hat open";
    closed.articulation = open.articulation = "hihat";
    // Both hat rows carry the same group id and group name, which is what places them on one
    // shared pad.
    closed.mappingGroup = open.mappingGroup = "0f9e8d7c-6b5a-4948-a736-251403f2e1d0";
    closed.mappingGroupName = open.mappingGroupName = "Cymbal";

    // A row of a shared mapping goes under the mapping's pad name, a row alone under its own.
    const auto kick = capturedSound ("Kick");
    const auto first = capturedSound ("Hat closed");
    const auto second = capturedSound ("Hat open");
    // Commits run in order and the group list grows with them: the second hat commit carries both
    // sounds, with controller values 0 and 64.
    for (const auto& result : { commit (kick, alone), commit (first, closed, { { first, 0 } }), commit (second, open, { { first, 0 }, { second, 64 } }) })
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    const auto document = readJson (kit.kitFile);
    const auto kickPad = instrumentNamed (document, "Kick");
    ASSERT_TRUE (kickPad.isObject()) << juce::JSON::toString (document);
    EXPECT_EQ (kickPad["articulations"].size(), 1);
    const auto cymbal = instrumentNamed (document, "Cymbal");
    ASSERT_TRUE (cymbal.isObject()) << juce::JSON::toString (document);
    ASSERT_EQ (cymbal["articulations"].size(), 2);
    // Articulations follow commit order, and each sound path is stored relative to the kit's
    // folder.
    EXPECT_EQ (cymbal["articulations"][0]["soundPath"].toString(), "captured/Hat closed.k-studio");
    EXPECT_EQ (cymbal["articulations"][1]["soundPath"].toString(), "captured/Hat open.k-studio");
    // A grouped row adds no pad under its own name.
    EXPECT_FALSE (instrumentNamed (document, "Hat closed").isObject());

    struct Case
    {
        const char* label;
        std::function<void()> arrange;
        kalvor::pluginhost::BulkCaptureInstrument row;
        std::vector<BulkPage::CapturedControllerSound> group;
        std::uint64_t generation;
        juce::String failure;
    };

    kalvor::pluginhost::BulkCaptureInstrument unmapped;
    unmapped.name = "Tom";

    const auto tom = capturedSound ("Tom");
    // The rename case comes last because it moves the kit file away; the check after the loop then
    // reads the renamed file to show no case added a Tom pad.
    const Case cases[] = {
        // The kit view's own sentence reaches the run.
        { "refused by the kit view", [] {}, unmapped, { { tom, 3 } }, generation, "Controller capture ranges require an articulation mapping or shared group" },
        { "a request that is no longer current", [] {}, unmapped, {}, generation + 1, "The destination kit is no longer open." },
        { "the kit file renamed", [this]
          { std::filesystem::rename (kit.kitFile, kit.folder / "Renamed.k-studio-kit"); },
          unmapped,
          {},
          generation,
          "The destination kit is no longer open." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        c.arrange();
        const auto result = commit (tom, c.row, c.group, c.generation);
        EXPECT_EQ (result.getErrorMessage(), c.failure);
    }

    // The renamed file still holds the kit as it was, so no refused commit wrote to it.
    EXPECT_FALSE (instrumentNamed (readJson (kit.folder / "Renamed.k-studio-kit"), "Tom").isObject());
}

TEST_F (MainScreenKitCapture, ABulkRunPutsEverySoundIntoTheOpenKit)
{
    writeRunPreset();
    auto* page = openKitCapturePage();
    ASSERT_NE (page, nullptr);
    // A mismatch here means the page did not pick the written preset; the status text is printed
    // to show why.
    ASSERT_EQ (page->getConfiguration().name, "Run") << page->getStatusLabel().getText();

    const auto lines = runToTheSummary (*page, [this]
                                        { EXPECT_EQ (menu (0), "(Kit capture in progress)"); });

    // The status during the second of the three rows: any note, velocity 126 or 127, on the only
    // pass.
    static const std::regex progressLine (R"(.+ \(2 / 3\) - note \d+, velocity 12[67] / 127, pass 1 / 1\.)");
    EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), [] (const juce::String& line)
                              { return std::regex_match (line.toStdString(), progressLine); }))
        << lines.joinIntoString ("\n");
    // The count matches the preset's three rows.
    EXPECT_EQ (page->getStatusLabel().getText(), "Finished: 3 sounds added to the kit.");
    auto* box = page->getOpenBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Bulk capture complete");
    EXPECT_TRUE (kalvor::testsupport::getAlertMessage (*box).startsWith ("Sounds added to the kit: 3 / 3\n\nSamples generated: "))
        << kalvor::testsupport::getAlertMessage (*box);

    // The shared pair lands on one pad, ranged by its CC values; a mapped pair is held
    // together by its mapping, and the preset's group ids never reach the kit.
    const auto document = readJson (kit.kitFile);
    const auto hiHat = instrumentNamed (document, "Hi-hat");
    ASSERT_TRUE (hiHat.isObject()) << juce::JSON::toString (document);
    ASSERT_EQ (hiHat["articulations"].size(), 2);
    // The pair's two controller ranges meet at 25 and together cover 0 to 100, with the second hat
    // sound taking the upper range.
    EXPECT_EQ (juce::JSON::toString (hiHat["articulations"][0]["ctrlRange"], true), "[0, 25]");
    EXPECT_EQ (juce::JSON::toString (hiHat["articulations"][1]["ctrlRange"], true), "[25, 100]");
    EXPECT_EQ (hiHat["articulations"][1]["mapping"].toString(), "CTRL");
    // Group ids written in the preset, such as those beginning "preset-", must not appear anywhere
    // in the kit document.
    EXPECT_FALSE (juce::JSON::toString (document).contains ("preset-"));
    EXPECT_TRUE (instrumentNamed (document, "Snare hit").isObject()) << juce::JSON::toString (document);

    // Back in the kit view the new pads are there.
    const auto padsBefore = mainScreen->getKitView().getPads().size();
    page->getBackButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return mainScreen->getBulkCaptureView() == nullptr; }));
    EXPECT_TRUE (mainScreen->getKitView().isVisible());
    EXPECT_EQ (mainScreen->getKitView().getPads().size(), padsBefore);
    EXPECT_EQ (padsBefore, static_cast<std::size_t> (document["instruments"].size()));
}

TEST_F (MainScreenKitCapture, ARunStopsWhenItsKitIsNoLongerOpen)
{
    writeRunPreset();
    auto* page = openKitCapturePage();
    ASSERT_NE (page, nullptr);
    // The kit's bytes before the run, compared with the renamed file once the run stops.
    const auto before = kalvor::testsupport::readFile (kit.kitFile);

    runToTheSummary (*page, [this]
                     { std::filesystem::rename (kit.kitFile, kit.folder / "Renamed.k-studio-kit"); });

    auto* box = page->getOpenBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Bulk capture stopped");
    const auto message = kalvor::testsupport::getAlertMessage (*box);
    EXPECT_TRUE (message.startsWith ("Sounds added to the kit: 0 / 3\n\nThe destination kit is no longer open.")) << message;
    EXPECT_TRUE (page->getStatusLabel().getText().startsWith ("Stopped after 0 completed sounds.\n")) << page->getStatusLabel().getText();

    // The sound that could not be committed stays where the message says.
    const auto saved = message.fromFirstOccurrenceOf ("available at:\n", false, false).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (juce::File (saved).existsAsFile()) << message;
    // Nothing of the run reached the kit: the renamed file is byte for byte the kit as it was
    // before.
    EXPECT_EQ (kalvor::testsupport::readFile (kit.folder / "Renamed.k-studio-kit"), before);
}

namespace
{
    // One parameter set: the name of the user's home folder and the kit, preset and pad names,
    // each as UTF-8; the label names the test instance.
    struct CaptureNames
    {
        const char* label;
        std::string home, kit, preset, pad;
    };

    // Makes gtest print only the label when it reports a parameter, not the raw name bytes.
    void PrintTo (const CaptureNames& names, std::ostream* out)
    {
        *out << names.label;
    }

    class KitCaptureNames : public MainScreenKitCapture,
                            public ::testing::WithParamInterface<CaptureNames>
    {
    };
} // namespace

// A capture into a kit whose folder, kit, preset and pad are named in any language: the
// page picks the preset from the user's folder and the captured sound lands on its pad.
TEST_P (KitCaptureNames, ACaptureLandsInTheKitUnderItsNames)
{
    const auto& names = GetParam();
    // The kit is written into this scoped home's Documents folder, so every folder on the kit's
    // path carries a name in the case's script.
    const kalvor::testsupport::ScopedHome home (folder.path(), names.home, "Documents");
    const auto text = [] (const std::string& utf8)
    { return kalvor::studio::juceText (utf8); };

    // The preset has a single snare row whose pad name is the case's own, so the pad found
    // afterwards can only come from this row.
    writeRunPreset (text (names.preset), std::vector { kalvor::pluginhost::bulkfixtures::row ("Snare", kalvor::testinstrument::snareNote, std::nullopt, {}, "preset-solo", text (names.pad)) });
    auto* page = openKitCapturePage (names.kit, home.documents);
    ASSERT_NE (page, nullptr);
    ASSERT_EQ (page->getConfiguration().name, text (names.preset)) << page->getStatusLabel().getText();

    runToTheSummary (*page);
    // The summary keeps the plain "sounds" wording even for a count of one.
    EXPECT_EQ (page->getStatusLabel().getText(), "Finished: 1 sounds added to the kit.");

    const auto document = readJson (kit.kitFile);
    const auto pad = instrumentNamed (document, text (names.pad));
    ASSERT_TRUE (pad.isObject()) << juce::JSON::toString (document);
    // The stored sound path is relative and is resolved against the kit's folder before it is
    // checked on disk.
    const auto sound = kitdocument::resolveStoredPath (pad["articulations"][0]["soundPath"].toString().toStdString(), kit.folder);
    EXPECT_TRUE (std::filesystem::is_regular_file (sound)) << sound;
    // A name read back shows the file is a readable sound project, not just any file at that path.
    EXPECT_TRUE (kitdocument::readSoundProjectName (sound).has_value());
}

// Instance names come from each label, since gtest accepts only ASCII letters, digits and
// underscores in test names.
INSTANTIATE_TEST_SUITE_P (EveryScript,
                          KitCaptureNames,
                          ::testing::Values (CaptureNames { "ascii", "drummer", "Drums", "Run", "Snare" },
                                             CaptureNames { "latin", "Zo\xc3\xab", "R\xc3\xa4"
                                                                                   "de",
                                                            "Vorlage-\xc3\x9f",
                                                            "Bater\xc3\xad"
                                                            "a" },
                                             CaptureNames { "japanese", "\xe3\x82\xbe\xe3\x83\xbc\xe3\x82\xa4", "\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0", "\xe3\x83\x97\xe3\x83\xaa\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88", "\xe5\xa4\xaa\xe9\xbc\x93" }),
                          [] (const ::testing::TestParamInfo<CaptureNames>& naming)
                          { return std::string (naming.param.label); });
