/*
 * Tests what an importer tells its listeners and its user after each change. An editor importer,
 * made with true, queues its notifications on the message loop, so listeners hear nothing until
 * deliverPostedMessages runs; an importer made with false posts nothing and opens no alert window.
 * The tests check the order of postings for each change, that one cut edit spread over every track
 * is heard once, how listeners join and leave during a round, that tracks cut off from their
 * importer stop calling it, and that warnings and calculation failures appear as one alert window
 * that goes with its importer.
 */
#include "SoundTestSupport.h"

#include <gtest/gtest.h>

using namespace soundtest;
using kalvor::testsupport::TestFolder;
using Events = std::vector<std::string>;

namespace
{
    /** All alert windows on screen. */
    std::vector<juce::AlertWindow*> alertWindows()
    {
        // Every top-level window is checked, and only the AlertWindows are kept, so a test can see
        // whether a warning reached the screen.
        std::vector<juce::AlertWindow*> windows;

        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                windows.push_back (alert);

        return windows;
    }

    std::vector<juce::String> buttonTexts (juce::AlertWindow& window)
    {
        std::vector<juce::String> texts;

        // Only Button children are kept, giving the texts of the buttons a warning box offers.
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child))
                texts.push_back (button->getButtonText());

        return texts;
    }

    /** An editor importer (notifications on) with one long-WAV track of three hits, the
    postings of the set-up already delivered. */
    struct EditorSound
    {
        EditorSound()
        {
            // The listener is registered before the track is added; the set-up's postings are then
            // delivered and cleared, so each test's log starts empty.
            importer->addListener (&listener);
            addLongWavTrack (*importer, folder, "take.wav", hitsAt ({ 0, 10000, 20000 }, { 0.0f, -3.0f, -9.0f }, 30000), { 0, 10000, 20000 });
            deliverPostedMessages();
            listener.events.clear();
        }

        ~EditorSound()
        {
            // A test may drop the importer itself, so the listener is removed only while an
            // importer is still held.
            if (importer != nullptr)
                importer->listeners.remove (&listener);
        }

        TestFolder folder;
        RecordingListener listener;
        std::shared_ptr<DrumImporter> importer = std::make_shared<DrumImporter> (true);
    };
} // namespace

TEST (DrumImporterListeners, ANewImporterIsAnEmptySound)
{
    const auto importer = std::make_shared<DrumImporter> (true);

    EXPECT_EQ (importer->sampleRate, -1.0);
    EXPECT_EQ (importer->roundRobinGrouping, 1);
    EXPECT_EQ (importer->silenceDb, -85.0f);
    EXPECT_EQ (importer->sampleFadeOutMs, 20);
    EXPECT_EQ (importer->separationDb, 2.0f);
    EXPECT_EQ (importer->rmsWindowMs, 50);
    EXPECT_EQ (importer->maxRoundRobins, 0);
    EXPECT_EQ (importer->fileExportType, "wav24bit");
    EXPECT_EQ (importer->renderFolderName, "render");
    EXPECT_EQ (importer->stats, nullptr);
    EXPECT_TRUE (importer->tracks->empty());
    EXPECT_TRUE (importer->fatSamples->empty());
    EXPECT_TRUE (importer->projectDocument->IsObject());
    // A fresh importer's JSON equals its saved text, so a new sound reports nothing unsaved.
    EXPECT_EQ (importer->savedProjectText, importer->toJson()) << "nothing unsaved";
}

TEST (DrumImporterListeners, PostingsOfEachChangeInOrder)
{
    EditorSound sound;
    auto& importer = *sound.importer;

    // Adding a track: the recalculation's statistics and samples, then tracks and info.
    addLongWavTrack (importer, sound.folder, "room.wav", hitsAt ({ 0, 10000, 20000 }, { -6.0f, -9.0f, -15.0f }, 30000), { 0, 10000, 20000 });
    // The track was added but its postings are still queued; delivery happens only when the
    // message loop runs.
    EXPECT_TRUE (sound.listener.events.empty()) << "nothing arrives before the message loop runs";
    deliverPostedMessages();
    EXPECT_EQ (sound.listener.events, (Events { "stats 3", "samples 3", "tracks 2 30000", "info" }));
    EXPECT_EQ (sound.listener.lastFadeOutSeconds, 0.02f);
    EXPECT_EQ (sound.listener.lastReserved, 0.0);

    sound.listener.events.clear();
    // Naming a track posts only the track list: no recalculation follows a metadata change.
    importer.setTrackMetadata (1, "Room", "room-mono-front");
    deliverPostedMessages();
    EXPECT_EQ (sound.listener.events, (Events { "tracks 2 30000" }));

    // The track list travels as the shared list: a listener sees it as it is on delivery.
    sound.listener.events.clear();
    // Removing a track recalculates, so statistics and samples come before the track list and
    // info, as when adding one.
    importer.removeTrack (1);
    deliverPostedMessages();
    EXPECT_EQ (sound.listener.events, (Events { "stats 3", "samples 3", "tracks 1 30000", "info" }));

    sound.listener.events.clear();
    importer.removeTrack (0);
    deliverPostedMessages();
    EXPECT_EQ (sound.listener.events, (Events { "stats 0", "samples 0", "tracks 0 0", "info" }));

    sound.listener.events.clear();
    // A clear posts in its own order, info before samples, and no track list.
    importer.clear();
    deliverPostedMessages();
    EXPECT_EQ (sound.listener.events, (Events { "stats 0", "info", "samples 0" }));

    sound.listener.events.clear();
    // Enabling notifications posts every kind again, in yet another order.
    importer.enableNotifications();
    deliverPostedMessages();
    EXPECT_EQ (sound.listener.events, (Events { "info", "tracks 0 0", "stats 0", "samples 0" }));
}

TEST (DrumImporterListeners, ACutEditOnEveryTrackIsHeardOnce)
{
    EditorSound sound;
    auto& importer = *sound.importer;
    addLongWavTrack (importer, sound.folder, "room.wav", hitsAt ({ 0, 10000, 20000 }, { -6.0f, -9.0f, -15.0f }, 30000), { 0, 10000, 20000 });
    deliverPostedMessages();
    sound.listener.events.clear();

    // As the waveforms do it: every other track applies the edit silently, the one the
    // user acted on tells the importer.
    importer.tracks->at (1)->setCutActive (10000, false);
    importer.tracks->at (0)->setCutActive (10000, true);
    deliverPostedMessages();

    EXPECT_EQ (sound.listener.events, (Events { "stats 2", "samples 3" }));
    EXPECT_FALSE (sound.listener.lastSamples->at (1)->active);
}

TEST (DrumImporterListeners, BackgroundImportersPostNothing)
{
    TestFolder folder;
    RecordingListener listener;
    auto importer = std::make_shared<DrumImporter> (false);
    importer->addListener (&listener);

    addLongWavTrack (*importer, folder, "take.wav", hitsAt ({ 0, 10000 }, { 0.0f, -3.0f }, 20000), { 0, 10000 });
    importer->tracks->at (0)->setCutActive (0, true);
    // Each of these calls would post or show something on an editor importer.
    importer->setSeparationDb (1.0f);
    importer->updateInfo();
    importer->showWarning ("Samples calculation error", "nobody sees this");
    importer->clear();
    // Whatever was queued is drained here; the log and the screen must both stay empty.
    deliverPostedMessages();

    EXPECT_TRUE (listener.events.empty());
    EXPECT_TRUE (alertWindows().empty());
    importer->listeners.remove (&listener);
}

TEST (DrumImporterListeners, ListenersRegisterOnce)
{
    RecordingListener listener;
    auto importer = std::make_shared<DrumImporter> (true);
    importer->addListener (&listener);
    // A second registration of the same listener and a null one are both ignored, leaving one
    // listener.
    importer->addListener (&listener);
    importer->addListener (nullptr);
    EXPECT_EQ (importer->listeners.size(), 1);

    importer->updateInfo();
    deliverPostedMessages();
    EXPECT_EQ (listener.events, (Events { "info" }));
    importer->listeners.remove (&listener);
}

TEST (DrumImporterListeners, NothingArrivesAfterTheImporterIsGone)
{
    RecordingListener listener;
    auto importer = std::make_shared<DrumImporter> (true);
    importer->addListener (&listener);

    importer->updateInfo();
    importer->updateFatSamples();
    // The postings queued before the importer is dropped must not reach the listener afterwards.
    importer->listeners.remove (&listener);
    importer.reset();
    deliverPostedMessages();

    EXPECT_TRUE (listener.events.empty());
}

TEST (DrumImporterListeners, ARoundCallsTheListenersOfItsStartInRegistrationOrder)
{
    struct Calling : DrumImporter::Listener
    {
        Calling (std::string nameToUse, Events& logToUse) : name (std::move (nameToUse)), log (logToUse) {}

        void infoUpdated (DrumImporter* importer) override
        {
            log.push_back (name);

            if (action)
                action (*importer);
        }

        std::string name;
        Events& log;
        std::function<void (DrumImporter&)> action;
    };

    Events log;
    Calling first ("first", log), second ("second", log), third ("third", log), late ("late", log);
    auto importer = std::make_shared<DrumImporter> (true);

    for (auto* listener : { &first, &second, &third })
        importer->addListener (listener);

    // Within a round, a removal takes effect at once, so second is skipped; late joins only the
    // next round, because a round calls the listeners registered at its start.
    first.action = [&] (DrumImporter& i)
    {
        i.listeners.remove (&second);
        i.addListener (&late);
    };

    importer->updateInfo();
    deliverPostedMessages();
    EXPECT_EQ (log, (Events { "first", "third" }));

    log.clear();
    first.action = nullptr;
    importer->updateInfo();
    deliverPostedMessages();
    EXPECT_EQ (log, (Events { "first", "third", "late" }));

    // A listener that lets go of the last owner ends the round.
    log.clear();
    // Dropping the last owner from inside the first callback stops the round before third is
    // called.
    first.action = [&] (DrumImporter&)
    { importer.reset(); };
    importer->updateInfo();
    deliverPostedMessages();
    EXPECT_EQ (log, (Events { "first" }));
}

TEST (DrumImporterListeners, TracksThatLeaveTheirImporterNoLongerCallIt)
{
    EditorSound sound;
    const auto removed = sound.importer->tracks->at (0);
    sound.importer->removeTrack (0);
    // Removal clears the track's delegate, so its later edits log a warning instead of reaching
    // the importer.
    EXPECT_EQ (removed->delegate, nullptr);

    removed->setCutActive (0, true);
    EXPECT_TRUE (logged ("[warn]: can't update cuts, delegate was not set!"));

    // A track kept by a view outlives its importer.
    EditorSound other;
    const auto kept = other.importer->tracks->at (0);
    other.importer->listeners.remove (&other.listener);
    // Destroying the importer also clears the delegate of a track still held elsewhere; the track
    // keeps working on its own, its chop's round-robin shift going from 0 to 1.
    other.importer.reset();
    EXPECT_EQ (kept->delegate, nullptr);
    kept->shiftChop (0, true, true);
    EXPECT_EQ (kept->chops->at (0)->rrShift, 1);
}

TEST (DrumImporterListeners, OnlyTheLatestWarningStaysOnScreen)
{
    EditorSound sound;
    sound.importer->showWarning ("First", "one");
    sound.importer->showWarning ("Second", "two");
    // Two warnings are queued before delivery; the first box is replaced, leaving only the second.
    ASSERT_TRUE (deliverPostedMessages());

    auto windows = alertWindows();
    ASSERT_EQ (windows.size(), 1u);
    EXPECT_EQ (windows[0]->getName(), "Second");
    // The button text carries a trailing space, and the test expects it exactly.
    EXPECT_EQ (buttonTexts (*windows[0]), (std::vector<juce::String> { "ok " }));

    // Resetting the last owner takes the box away at once, without running the message loop.
    sound.importer.reset();
    EXPECT_TRUE (alertWindows().empty()) << "the box goes with its importer";
}

TEST (DrumImporterListeners, CalculationFailuresOfTheEditorAreShownNotThrown)
{
    EditorSound sound;
    auto& chops = *sound.importer->tracks->at (0)->chops;
    // A chop starting at 30000, the very end of the 30000-sample take, makes the recalculation
    // fail; the editor importer must show that failure rather than throw it.
    chops[30000] = std::make_shared<Track::Chop>();
    chops[30000]->start = 30000;

    sound.importer->tracks->at (0)->notifyCutsChanged (true);
    deliverPostedMessages();

    const auto windows = alertWindows();
    ASSERT_EQ (windows.size(), 1u);
    EXPECT_EQ (windows[0]->getName(), "Samples calculation error");
    EXPECT_TRUE (sound.listener.events.empty()) << "nothing is posted";

    // Dismissing the box with its button removes it.
    windows[0]->exitModalState (0);
    EXPECT_TRUE (kalvor::testsupport::pumpMessagesUntil ([]
                                                         { return alertWindows().empty(); }));
}
