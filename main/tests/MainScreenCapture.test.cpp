// Capturing a sound from the in-tree test instrument on the real main screen: the capture
// request from each view, the instrument picker window, the capture page shown in place of
// the sound editor, and a finished sweep imported as the sound's tracks.

#include "main/tests/MainScreenCaptureFixture.h"

#include "app/MixerInputs.h"
#include "app/Utf8Text.h"
#include "main/ScreenFiles.h"
#include "pluginhost/engine/AutomaticSamplingResult.h"
#include "pluginhost/screens/PluginCaptureComponent.h"
#include "pluginhost/screens/PluginSelectionComponent.h"
#include "pluginhost/screens/tests/BusAssignment.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/NativeWindows.h"
#include "testsupport/TestInstrument.h"

using kalvor::testsupport::findAlertButton;
using kalvor::testsupport::findAlertWindows;
using kalvor::testsupport::getAlertMessage;
using kalvor::testsupport::pumpMessagesUntil;
using mainscreentest::findButtonTexted;
using mainscreentest::findDescendant;
using namespace capturescreentest;

TEST_F (MainScreenCapture, CaptureRequestsAreRefusedOutsideAnEmptySavedSound)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        const char* message;
    };

    // Each case arranges a state in which capture must be refused, requests capture, answers the
    // refusal box carrying the expected message, and checks that no picker window opened.
    const Case cases[] = {
        { "kit view without a kit", [this]
          { mainScreen->showKitView (true); },
          "Open a saved kit or create an empty kalvor sound before starting a plug-in capture." },
        { "sound with a track", [this]
          { showSoundWithSelectedTrack(); },
          "Plugin capture starts from an empty sound. Remove its tracks or create a new sound first." },
    };

    for (const auto& testCase : cases)
    {
        // Labels any failure inside this iteration with the case name.
        SCOPED_TRACE (testCase.name);
        testCase.arrange();
        mainScreen->menuItemSelected (captureCommand, 0);
        answerBox ("Cannot capture plug-in", testCase.message);
        EXPECT_EQ (mainScreen->getPluginPickerWindow(), nullptr);
    }
}

TEST_F (MainScreenCapture, AnUnsavedSoundIsSavedFirstAndThePickerServesOneRequestAtATime)
{
    // A new sound has no file yet, so the capture request first asks where to save it; the chooser
    // is answered with sounds/Snare.
    mainScreen->menuItemSelected (newSoundCommand, 0);
    mainScreen->menuItemSelected (captureCommand, 0);
    answerSaveChooser (folder / "sounds", "Snare");

    // No second click: the save opens the picker.
    auto* picker = waitForPicker();
    // The failure message prints the sound file, the view and whether a picker window exists, to
    // show which step stopped.
    ASSERT_NE (picker, nullptr) << mainScreen->getCurrentSoundFile() << " editor " << mainScreen->isShowingSoundEditor() << " window " << (mainScreen->getPluginPickerWindow() != nullptr);
    auto* window = mainScreen->getPluginPickerWindow();
    EXPECT_EQ (window->getName(), "Capture sound: choose an instrument plug-in");
    EXPECT_TRUE (std::filesystem::is_regular_file (folder / "sounds" / "Snare.k-studio"));
    // The screen records the saved file as the sound this capture belongs to.
    EXPECT_EQ (mainScreen->getPluginCaptureSoundFile(), folder / "sounds" / "Snare.k-studio");

    // A second request only brings the same picker to the front.
    mainScreen->menuItemSelected (captureCommand, 0);
    // Delivering posted messages lets any deferred handling of the second request run before the
    // window pointer is compared.
    EXPECT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_EQ (mainScreen->getPluginPickerWindow(), window);

    // A choice still on its way when its picker is replaced finds a newer request and is dropped.
    picker->getCatalog()->getKnownPlugins().addType (kalvor::testsupport::describeTestPlugin());
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return picker->getPluginListComponent()->getTableListBox().getNumRows() == 1; }));
    // The choice is handled later. The picker is closed and a new request opened before that
    // happens, so the choice arrives stale.
    picker->selectInstrument (0);
    mainScreen->closePluginPicker();
    mainScreen->menuItemSelected (captureCommand, 0);
    ASSERT_NE (waitForPicker(), nullptr);
    EXPECT_TRUE (kalvor::testsupport::deliverPostedMessages());
    // The stale choice opened no capture page, and the new request's picker stays open.
    EXPECT_EQ (mainScreen->getPluginCaptureView(), nullptr);
    EXPECT_NE (mainScreen->getPluginPickerWindow(), nullptr);

    // Leaving the sound closes the picker with it.
    mainScreen->showKitView (true);
    EXPECT_TRUE (kalvor::testsupport::deliverPostedMessages());
    // Switching to the kit view closes the picker once posted messages have run.
    EXPECT_EQ (mainScreen->getPluginPickerWindow(), nullptr);
}

TEST_F (MainScreenCapture, ThePickersScanWindowComesUpInFrontOfThePicker)
{
    mainScreen->menuItemSelected (newSoundCommand, 0);
    mainScreen->menuItemSelected (captureCommand, 0);
    answerSaveChooser (folder / "sounds", "Snare");
    auto* picker = waitForPicker();
    ASSERT_NE (picker, nullptr);
    auto* pickerWindow = mainScreen->getPluginPickerWindow();

    // The scan asks for its folders in a window of the framework's own.
    picker->showPluginScanMenu();
    juce::Component* menu = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        menu = juce::Component::getCurrentlyModalComponent();
                                        return menu != nullptr && menu != pickerWindow; }));
    // Down then Return chooses the highlighted menu item, which leads to the folder box waited for
    // below.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpMessagesUntil ([]
                                    { return ! findAlertWindows ("Select folders to scan...").empty(); }));
    auto* folders = findAlertWindows ("Select folders to scan...").front();

    const auto nativeWindowOf = [] (juce::Component& window)
    { return window.getPeer()->getNativeHandle(); };
    // The folder box's native window must be transient for the picker's native window and stacked
    // above it. Both can settle after the box appears, so they are polled.
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return kalvor::testsupport::nativeTransientFor (nativeWindowOf (*folders)) == nativeWindowOf (*pickerWindow)
                                             && kalvor::testsupport::isNativeWindowAbove (nativeWindowOf (*folders), nativeWindowOf (*pickerWindow)); }));

    // Closes the folder box and waits until the scan stops, so the test ends with no scan running.
    folders->exitModalState (0);
    ASSERT_TRUE (pumpMessagesUntil ([picker]
                                    { return ! picker->getPluginListComponent()->isScanning(); }));
}

TEST_F (MainScreenCapture, AFinishedSweepOfThreeBusesBecomesTheSoundsTracks)
{
    auto* page = openCapturePage();
    ASSERT_NE (page, nullptr);
    EXPECT_TRUE (page->isVisible());
    EXPECT_FALSE (mainScreen->isShowingSoundEditor());
    // The page fills the screen inside a 2-pixel border below a 26-pixel top margin: 2 + 2 comes
    // off the width and 26 + 2 off the height.
    EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (2, 26, mainScreen->getWidth() - 4, mainScreen->getHeight() - 28));

    // Combo box ids are the note plus one, since JUCE does not use id 0 for an item.
    page->getMidiNoteBox().setSelectedId (kalvor::testinstrument::kickNote + 1, juce::sendNotificationSync);
    capturetest::assignBuses (page->getOutputTable(), { kalvor::testinstrument::mainBus, kalvor::testinstrument::kickBus, kalvor::testinstrument::unnamedBus });
    // If the start button is disabled, its tooltip is printed with the failure.
    ASSERT_TRUE (page->getStartSweepButton().isEnabled()) << page->getStartSweepButton().getTooltip();
    page->getStartSweepButton().triggerClick();

    // Waiting for the result, the box of the import comes.
    pumpMessagesUntil ([&]
                       { return ! findAlertWindows ("Sample similarity").empty(); },
                       sweepTimeout);
    // The wait's own result is not checked; this check fails instead and prints the page's status
    // label.
    ASSERT_FALSE (findAlertWindows ("Sample similarity").empty()) << page->getStatusLabel().getText();

    const auto& tracks = *mainScreen->getImporter()->tracks;
    // One track per assigned bus, in the order the buses were assigned.
    ASSERT_EQ (tracks.size(), 3u);
    // A bus without a name of its own is named as the plug-in names it.
    const char* names[] = { "Main", "Kick", "Output 4" };
    for (std::size_t index = 0; index < tracks.size(); ++index)
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (tracks[index]->name, names[index]);
        // Each track takes the mixer input name at its own position.
        EXPECT_EQ (tracks[index]->mixerInput, std::string (mixerInputNames[index]));
        // All buses captured the same hits, so every track must hold as many files as the first,
        // and at least one.
        EXPECT_EQ (tracks[index]->files.size(), tracks[0]->files.size());
        EXPECT_GT (tracks[index]->files.size(), 0u);
    }

    // The instrument's kick plays above full scale on its own bus at the top velocities:
    // the sound is imported as captured, and the box warns that the files clipped.
    auto* similarityBox = findAlertWindows ("Sample similarity").back();
    const auto summary = getAlertMessage (*similarityBox);
    EXPECT_EQ (similarityBox->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE (summary.contains (" went above full scale (peak +") && summary.endsWith (" and were clipped. Turn the plug-in's output down and capture again."))
        << summary;
    // The similarity box is answered with the very summary it showed.
    answerBox ("Sample similarity", summary);

    // The page went in a later step, and the sound editor is back.
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return mainScreen->getPluginCaptureView() == nullptr; }));
    EXPECT_TRUE (mainScreen->isShowingSoundEditor());
    // Once the page is gone, no sound file stays tied to a capture.
    EXPECT_TRUE (mainScreen->getPluginCaptureSoundFile().empty());

    // The captured WAV files stay where the capture wrote them.
    const auto captureFolder = folder / "sounds" / "Snare-plugin-capture";
    EXPECT_FALSE (kalvor::studio::fileOf (captureFolder).findChildFiles (juce::File::findFiles, true, "*.wav").isEmpty());

    // A sound with tracks now refuses a second capture.
    mainScreen->menuItemSelected (captureCommand, 0);
    // The same refusal as for any sound with tracks.
    answerBox ("Cannot capture plug-in", "Plugin capture starts from an empty sound. Remove its tracks or create a new sound first.");
}

TEST_F (MainScreenCapture, ABusyPageHoldsOffLeavingAndAForeignResultIsNotImported)
{
    auto* page = openCapturePage();
    ASSERT_NE (page, nullptr);
    // Before the sweep the Capture item is enabled; the bars on both sides keep the match from
    // landing inside a longer item text.
    EXPECT_TRUE (menu (1).contains ("|Capture VST|")) << menu (1);

    // A real-time sweep paces every capture, so it runs far longer than these checks.
    page->getMidiNoteBox().setSelectedId (kalvor::testinstrument::snareNote + 1, juce::sendNotificationSync);
    capturetest::assignBuses (page->getOutputTable(), { kalvor::testinstrument::snareBus });
    page->getRenderModeBox().setSelectedId (2, juce::sendNotificationSync);
    page->getStartSweepButton().triggerClick();
    // The sweep starts asynchronously, so the test waits until the page reports busy.
    ASSERT_TRUE (pumpMessagesUntil ([page]
                                    { return page->isBusy(); }));

    // While the page is busy, the Capture item is disabled.
    EXPECT_TRUE (menu (1).contains ("(Capture VST)")) << menu (1);
    // expectLeavingRefused tries to leave for another sound; afterwards the page must still be
    // shown and busy.
    expectLeavingRefused (folder / "sounds" / "Other.k-studio");
    EXPECT_EQ (mainScreen->getPluginCaptureView(), page);
    EXPECT_TRUE (page->isBusy());

    // A capture request while the page works changes nothing.
    mainScreen->menuItemSelected (captureCommand, 0);
    EXPECT_EQ (mainScreen->getPluginPickerWindow(), nullptr);
    EXPECT_EQ (mainScreen->getPluginCaptureView(), page);

    // Cancels and waits for the sweep to stop, allowing up to the sweep timeout.
    page->getCancelButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([page]
                                    { return ! page->isBusy(); },
                                    sweepTimeout));

    // A result that no longer belongs to the open request changes nothing.
    kalvor::pluginhost::AutomaticSamplingResult result;
    result.captureDirectory = kalvor::studio::fileOf (folder / "elsewhere" / "capture");
    // Generation 0 and a sound file under 'elsewhere' are passed instead of the open request's.
    // The refusal message ends with the result's capture directory, so the WAVs can still be
    // found.
    mainScreen->importPluginCapture (0, kalvor::studio::fileOf (folder / "elsewhere" / "Other.k-studio"), std::move (result));
    answerBox ("Plugin capture was not imported",
               "The active sound changed while the plug-in was being captured.\n\nThe captured WAV files are available at:\n"
                   + kalvor::studio::fileOf (folder / "elsewhere" / "capture").getFullPathName());
    // Nothing was imported and the page stays open.
    EXPECT_TRUE (mainScreen->getImporter()->tracks->empty());
    EXPECT_EQ (mainScreen->getPluginCaptureView(), page);

    // The page's back button names the sound and leads back to it.
    EXPECT_EQ (page->getBackButton().getTooltip(), "Return to Snare");
    page->getBackButton().triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return mainScreen->getPluginCaptureView() == nullptr; }));
    EXPECT_TRUE (mainScreen->isShowingSoundEditor());
}

TEST_F (MainScreenCapture, AResultThatCannotBeImportedLeavesTheSoundAsItWasAndThePageOpen)
{
    auto* page = openCapturePage();
    ASSERT_NE (page, nullptr);
    // Sets a round-robin limit of 3, so the checks can see it untouched after each failed import
    // and replaced by the result's 2 after the clean one.
    mainScreen->getImporter()->setMaxRoundRobins (3);

    const auto captureFolder = folder / "sounds" / "Snare-plugin-capture";

    /** A sweep of 127 velocities over two buses, every capture retained; the second bus
        as the case spoils it. */
    auto makeResult = [&] (const std::function<void (kalvor::pluginhost::AutomaticSamplingResult::OutputBus&)>& spoil)
    {
        kalvor::pluginhost::AutomaticSamplingResult result;
        result.passes = 1;
        result.maxRoundRobins = 2;
        result.captureDirectory = kalvor::studio::fileOf (captureFolder);
        result.outputBuses.resize (2);

        // Velocities run down from 127 to 1 while the level falls 0.3 dB per capture: capture 0 is
        // velocity 127 at 0 dB, and capture 126 is velocity 1 at -37.8 dB.
        for (int capture = 0; capture < 127; ++capture)
        {
            const auto velocity = 127 - capture;
            result.captureVelocities.push_back (velocity);
            result.retainedCaptureIndices.push_back (capture);

            for (std::size_t bus = 0; bus < 2; ++bus)
            {
                const auto file = captureFolder / ("bus" + std::to_string (bus) + "-" + std::to_string (velocity) + ".wav");
                // Files are written only when missing, so every later call to makeResult reuses
                // the same recordings.
                if (! std::filesystem::exists (file))
                    kalvor::testsupport::writeRecording (file, soundtest::hitsAt ({ 0 }, { -0.3f * static_cast<float> (capture) }, 4800));
                result.outputBuses[bus].retainedVelocities.push_back (velocity);
                result.outputBuses[bus].retainedFiles.add (kalvor::studio::fileOf (file));
            }
        }

        result.outputBuses[0].pluginBusName = "A";
        result.outputBuses[1].pluginBusName = "B";
        // Only bus B is spoiled, so bus A is always valid.
        spoil (result.outputBuses[1]);
        return result;
    };

    struct Case
    {
        const char* name;
        std::function<void (kalvor::pluginhost::AutomaticSamplingResult::OutputBus&)> spoil;
        juce::String error; // empty: the reader's own words
    };

    std::filesystem::create_directories (captureFolder);
    // A text file with a .wav name, used to make the second bus unreadable.
    const auto notAudio = captureFolder / "not-audio.wav";
    kalvor::studio::fileOf (notAudio).replaceWithText ("not audio");

    const Case cases[] = {
        { "second bus short of files", [] (auto& bus)
          { bus.retainedFiles.removeLast();
            // Dropping one file and its velocity leaves bus B with 126 hits against A's 127.
            bus.retainedVelocities.pop_back(); },
          "Output bus 'B' does not contain the same retained hits as the other tracks" },
        { "second bus unreadable after the first became a track", [&] (auto& bus)
          {
              // Every file of bus B points at the text file, so reading fails after bus A has
              // already been read.
              for (auto& file : bus.retainedFiles)
                  file = kalvor::studio::fileOf (notAudio);
          },
          {} },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // The current generation and the current sound file make this result belong to the open
        // request, so the import is attempted.
        mainScreen->importPluginCapture (mainScreen->getCaptureGeneration(), kalvor::studio::fileOf (mainScreen->getCurrentSoundFile()), makeResult (testCase.spoil));

        pumpMessagesUntil ([&]
                           { return ! findAlertWindows ("Cannot import plug-in capture").empty(); });
        const auto boxes = findAlertWindows ("Cannot import plug-in capture");
        ASSERT_FALSE (boxes.empty());
        const auto message = getAlertMessage (*boxes.back());
        const auto tail = "\n\nThe captured WAV files are available at:\n" + kalvor::studio::fileOf (captureFolder).getFullPathName();
        // Every failure message ends by naming the capture folder; only the short-bus case also
        // pins the exact text before it.
        EXPECT_TRUE (message.endsWith (tail)) << message;
        if (testCase.error.isNotEmpty())
        {
            EXPECT_EQ (message, testCase.error + tail);
        }
        answerBox ("Cannot import plug-in capture", message);

        // A failed import leaves the sound as it was: no tracks, the old round-robin limit, the
        // page open and the captured files kept, even though the first bus had already been read.
        EXPECT_TRUE (mainScreen->getImporter()->tracks->empty());
        EXPECT_EQ (mainScreen->getSoundEditor().getNumTracks(), 0);
        EXPECT_EQ (mainScreen->getImporter()->maxRoundRobins, 3);
        EXPECT_EQ (mainScreen->getPluginCaptureView(), page);
        EXPECT_TRUE (page->isVisible());
        // bus0-127.wav is bus A's first capture, velocity 127.
        EXPECT_TRUE (std::filesystem::exists (captureFolder / "bus0-127.wav"));
    }

    // The same sweep without a fault imports, and its sound then takes individual WAVs.
    mainScreen->importPluginCapture (mainScreen->getCaptureGeneration(), kalvor::studio::fileOf (mainScreen->getCurrentSoundFile()), makeResult ([] (auto&) {}));
    // The clean import reports no duplicates among the captured files.
    answerBox ("Sample similarity", "0 duplicates found.");
    EXPECT_EQ (mainScreen->getImporter()->tracks->size(), 2u);
    // The limit now comes from the result's maxRoundRobins.
    EXPECT_EQ (mainScreen->getImporter()->maxRoundRobins, 2);
    // The second track takes bus B's plug-in bus name.
    EXPECT_EQ ((*mainScreen->getImporter()->tracks)[1]->name, "B");
}
