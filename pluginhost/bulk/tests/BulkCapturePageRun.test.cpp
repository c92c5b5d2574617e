// Bulk runs started, shown and cancelled on the page: the test instrument on the paced
// silent device, into a kit folder on disk, with the owner's commit recorded.

#include "pluginhost/bulk/tests/BulkCapturePageFixture.h"

#include "pluginhost/bulk/tests/ShortRunPreset.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestInstrument.h"

#include <regex>

using namespace kalvor;
using namespace kalvor::pluginhost;
using bulkfixtures::hiHatPairAndSnare;
using bulkfixtures::row;
using Progress = BulkPluginCaptureRunner::Progress;
using Completion = BulkPluginCaptureRunner::Completion;

namespace
{
    constexpr auto pageRunDeadline = std::chrono::minutes (3);
    const juce::Colour runErrorColour { 0xffe27d73 };

    /** One commit as the owner's function saw it. */
    struct Commit
    {
        juce::File soundFile;
        BulkCaptureInstrument row;
        std::vector<BulkPluginCaptureComponent::CapturedControllerSound> sounds;
        juce::String status;
    };

    bool isDashedUuid (const juce::String& text)
    {
        static const std::regex form ("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
        return std::regex_match (text.toStdString(), form);
    }
} // namespace

class BulkCapturePageRunTest : public BulkCapturePageTest
{
protected:
    /** Writes a preset of the rows that the page picks as it loads: Main captured as the
        round-robin reference, every other bus unused, two velocities of short notes. */
    void loadPageWithRows (std::vector<BulkCaptureInstrument> rows, int lowestVelocity = 126)
    {
        const auto configuration = bulkfixtures::shortRunConfiguration ("Run", std::move (rows), lowestVelocity);
        writePreset (userFolder.getChildFile ("Run.json"), configuration);

        // Set before loadPage() so the hook is in place when the page is built. Each call records
        // one commit and hands back commitAnswer, so a test makes the owner refuse a sound by
        // setting commitAnswer to a failure before pressing Start.
        commitSound = [this] (const juce::File& file, const BulkCaptureInstrument& committed, const std::vector<Page::CapturedControllerSound>& sounds)
        {
            // status() is read at the moment of the call, so each Commit keeps what the page was
            // showing while that sound was being added, not the final summary text.
            commits.push_back ({ file, committed, sounds, status() });
            return commitAnswer;
        };

        loadPage();
        ASSERT_EQ (page->getConfiguration().name, "Run");
    }

    /** Presses Start as the user would, handled at once so that the press cannot land after
        a short run has already ended. */
    void pressStart() { page->getStartButton().onClick(); }

    // The summary box opens only when a run ends, so its appearance marks the end. Returns false
    // if pageRunDeadline passes first, which lets the caller's ASSERT fail instead of hanging.
    bool waitForSummary()
    {
        return testsupport::pumpMessagesUntil ([this]
                                               { return page->getOpenBox() != nullptr; },
                                               pageRunDeadline);
    }

    // Filled by the commit hook in call order, so index 0 is the first sound the page handed over.
    std::vector<Commit> commits;
    juce::Result commitAnswer = juce::Result::ok();
};

// Runs twice: once with both hi-hat rows given a controller value, and once with the open row left
// without one. In the second case neither sound is expected to carry a value, yet the closed row
// keeps its own value of 0.
TEST_F (BulkCapturePageRunTest, EveryFinishedSoundIsCommittedWithItsSharedMapping)
{
    struct Case
    {
        juce::String label;
        std::optional<int> closedValue, openValue;
        bool valuesPassed;
    };

    for (const auto& c : std::vector<Case> { { "both rows valued", 0, 64, true },
                                             { "one row without a value", 0, std::nullopt, false } })
    {
        // Clears the commits and the preset folder so the next case loads only its own preset and
        // starts counting from zero.
        commits.clear();
        userFolder.deleteRecursively();
        userFolder.createDirectory();
        loadPageWithRows (hiHatPairAndSnare (c.closedValue, c.openValue));
        EXPECT_TRUE (page->getDeletePresetButton().isEnabled()) << "the loaded user preset may be deleted";

        pressStart();
        EXPECT_TRUE (page->isBusy()) << c.label << ": " << status();
        EXPECT_TRUE (page->getProgressBar().isVisible());
        EXPECT_TRUE (page->getCancelButton().isVisible());
        EXPECT_FALSE (page->getBackButton().isEnabled());

        // Every preset control rests while the run goes on.
        for (auto* button : { &page->getNewPresetButton(), &page->getLoadPresetButton(), &page->getSavePresetButton(), &page->getSaveAsPresetButton(), &page->getDeletePresetButton() })
            EXPECT_FALSE (button->isEnabled()) << button->getButtonText();
        ASSERT_TRUE (waitForSummary()) << c.label << ": " << status();
        // Three commits in table order: closed hat, open hat, then snare.
        ASSERT_EQ (commits.size(), 3u) << c.label;

        const auto& closed = commits[0];
        const auto& open = commits[1];
        const auto& snare = commits[2];
        // With valuesPassed false, both sounds expect no value. For example, closed 0 with open
        // unset gives std::nullopt for both sounds, not 0 for the closed one.
        const auto closedValue = c.valuesPassed ? c.closedValue : std::nullopt;
        const auto openValue = c.valuesPassed ? c.openValue : std::nullopt;

        // The "(1 / 3)" and "(3 / 3)" parts give the sound's position among all three sounds. The
        // note is the row's MIDI note, 42 for the closed hat and 38 for the snare.
        EXPECT_EQ (closed.status, "Hat closed (1 / 3) - note 42, adding sound to kit.") << c.label;
        EXPECT_EQ (snare.status, "Snare (3 / 3) - note 38, adding sound to kit.") << c.label;

        ASSERT_EQ (closed.sounds.size(), 1u) << c.label;
        EXPECT_EQ (closed.sounds[0].soundFile, closed.soundFile);
        EXPECT_EQ (closed.sounds[0].controllerValue, closedValue) << c.label;

        // The open hat's commit carries the whole pair: first the closed hat's already-saved file
        // with its value, then its own file. The mapping that this commit describes therefore
        // covers both sounds.
        ASSERT_EQ (open.sounds.size(), 2u) << c.label;
        EXPECT_EQ (open.sounds[0].soundFile, closed.soundFile);
        EXPECT_EQ (open.sounds[0].controllerValue, closedValue) << c.label;
        EXPECT_EQ (open.sounds[1].soundFile, open.soundFile);
        EXPECT_EQ (open.sounds[1].controllerValue, openValue) << c.label;

        // Fresh group ids: one for the pair, another for the row alone, none from the preset.
        EXPECT_TRUE (isDashedUuid (closed.row.mappingGroup)) << closed.row.mappingGroup;
        EXPECT_EQ (open.row.mappingGroup, closed.row.mappingGroup);
        // A row outside any pair is committed with an empty sounds list, but it still gets a fresh
        // group id of its own.
        EXPECT_TRUE (snare.sounds.empty());
        EXPECT_TRUE (isDashedUuid (snare.row.mappingGroup)) << snare.row.mappingGroup;
        EXPECT_NE (snare.row.mappingGroup, closed.row.mappingGroup);
        EXPECT_EQ (closed.row.name, "Hat closed");
        EXPECT_EQ (closed.row.controllerValue, c.closedValue);

        // Each committed file must still be on disk once the run has finished.
        for (const auto& commit : commits)
            EXPECT_TRUE (commit.soundFile.existsAsFile()) << commit.soundFile.getFullPathName();

        EXPECT_EQ (status(), "Finished: 3 sounds added to the kit.");
        // A finished run leaves the bar exactly full. Compare the stopped and cancelled cases,
        // where it stays short of 1.0.
        EXPECT_EQ (BulkCapturePageAccess::progressValue (*page), 1.0);
        auto* box = page->getOpenBox();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), "Bulk capture complete");
        EXPECT_TRUE (testsupport::getAlertMessage (*box).startsWith ("Sounds added to the kit: 3 / 3\n\nSamples generated: ")) << testsupport::getAlertMessage (*box);
        EXPECT_FALSE (page->isBusy());
        EXPECT_FALSE (page->getCancelButton().isVisible());
        EXPECT_TRUE (page->getBackButton().isEnabled());
        // Destroys the page before the next case so that loadPageWithRows builds a fresh one
        // against the rebuilt folder.
        page.reset();
    }
}

// Presses Start three times on the same page. Each step undoes its own setup first: the name is
// restored and the kit file is moved back, so the final press reaches an actual run.
TEST_F (BulkCapturePageRunTest, ATableProblemIsMarkedAndAFailedCommitStopsTheRun)
{
    loadPageWithRows ({ row ("Kick", testinstrument::kickNote), row ("Snare", testinstrument::snareNote) });
    auto& table = page->getNoteTable();
    auto rows = table.getInstruments();

    // A row without a name: Start shows the problem on the page and opens no box.
    rows[1].name = "";
    // setInstruments alone does not raise the table's change callback, so onChange is called by
    // hand, as a user edit would trigger it.
    table.setInstruments (rows);
    table.onChange();
    // The problem label stays empty until Start is pressed, so the check below proves that Start
    // is what reports the nameless row.
    ASSERT_EQ (page->getProblemLabel().getText(), "");
    pressStart();
    EXPECT_NE (page->getProblemLabel().getText(), "");
    EXPECT_FALSE (page->isBusy());
    EXPECT_EQ (page->getOpenBox(), nullptr);

    // A kit file that vanished is reported before anything runs.
    rows[1].name = "Snare";
    table.setInstruments (rows);
    table.onChange();
    // Moves the kit file aside so that the target is missing when Start is pressed. It is moved
    // back below.
    ASSERT_TRUE (kitFile.moveFileTo (kitFile.withFileExtension ("moved")));
    pressStart();
    EXPECT_EQ (status(), "The target kit is no longer available");
    EXPECT_EQ (page->getStatusLabel().findColour (juce::Label::textColourId), runErrorColour);
    EXPECT_FALSE (page->isBusy());
    // Restores the kit file under its own name so the next Start can run.
    ASSERT_TRUE (kitFile.withFileExtension ("moved").moveFileTo (kitFile));

    // The owner refuses the first sound: the run stops and says where the sound is.
    commitAnswer = juce::Result::fail ("The destination kit is no longer open.");
    pressStart();
    ASSERT_TRUE (waitForSummary()) << status();
    // Only one commit is made: after the owner refuses the kick, the snare is never offered.
    ASSERT_EQ (commits.size(), 1u);
    auto* box = page->getOpenBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Bulk capture stopped");
    const auto text = testsupport::getAlertMessage (*box);
    // The refused sound is not counted as added, which gives 0 / 2. The owner's failure message
    // follows the count.
    EXPECT_TRUE (text.startsWith ("Sounds added to the kit: 0 / 2\n\nThe destination kit is no longer open.")) << text;
    // The stopped summary names the refused sound's file path. The file is left on disk, as the
    // last line of the test checks.
    EXPECT_TRUE (text.contains (commits[0].soundFile.getFullPathName())) << text;
    EXPECT_TRUE (text.contains ("\n\nSample totals for sounds added to the kit:\nSamples generated: 0")) << text;
    EXPECT_TRUE (status().startsWith ("Stopped after 0 completed sounds.\nThe destination kit is no longer open.")) << status();
    EXPECT_EQ (page->getStatusLabel().findColour (juce::Label::textColourId), runErrorColour);
    EXPECT_LT (BulkCapturePageAccess::progressValue (*page), 1.0);
    EXPECT_TRUE (commits[0].soundFile.existsAsFile());
}

// Runs the cancel path twice: once as a normal cancel, and once with the run marked outdated
// first. Whatever the run reports after being outdated must then leave the page alone.
TEST_F (BulkCapturePageRunTest, CancelIsAskedOnceAndALateRunShowsNothing)
{
    for (const auto outdated : { false, true })
    {
        commits.clear();
        userFolder.deleteRecursively();
        userFolder.createDirectory();
        // A long sweep, so that the run is still capturing when Cancel is pressed.
        loadPageWithRows ({ row ("Kick", testinstrument::kickNote), row ("Snare", testinstrument::snareNote) }, 5);
        pressStart();
        ASSERT_TRUE (page->isBusy()) << status();

        // Makes the running operation stale in the page's eyes before the cancel, so its later
        // progress and completion count as late arrivals.
        if (outdated)
            BulkCapturePageAccess::outdateRun (*page);

        const auto before = status();
        auto& cancel = page->getCancelButton();
        cancel.onClick();
        EXPECT_EQ (status(), "Cancelling the current operation...");
        EXPECT_EQ (cancel.getButtonText(), "Cancelling...");
        EXPECT_FALSE (cancel.isEnabled());
        // Records the bar at the moment of the cancel. A normal cancel is expected to leave it
        // exactly here, not fill it.
        const auto progress = BulkCapturePageAccess::progressValue (*page);

        cancel.onClick(); // a second press changes nothing and does not leave the page
        EXPECT_EQ (status(), "Cancelling the current operation...");
        // backs counts the fixture's back-navigation calls. It must stay 0 even after the second
        // Cancel press.
        EXPECT_EQ (backs, 0);

        // Waits for the run to stop being busy, then delivers any messages still posted, so that
        // late progress or completion reaches the page before the checks.
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                     { return ! page->isBusy(); },
                                                     pageRunDeadline));
        ASSERT_TRUE (testsupport::deliverPostedMessages());

        if (outdated)
        {
            // The run's progress and completion belong to an operation the page left behind.
            EXPECT_EQ (page->getOpenBox(), nullptr);
            // In the outdated case the status still shows the cancelling text, which proves the
            // late completion wrote nothing.
            EXPECT_EQ (status(), "Cancelling the current operation...") << before;
        }
        else
        {
            auto* box = page->getOpenBox();
            ASSERT_NE (box, nullptr);
            EXPECT_EQ (box->getName(), "Bulk capture cancelled");
            EXPECT_TRUE (testsupport::getAlertMessage (*box).startsWith ("Sounds added to the kit: 0 / 2\n\nSample totals for sounds added to the kit:\n"));
            EXPECT_EQ (status(), "Cancelled. 0 completed sounds remain in the kit.");
            EXPECT_EQ (BulkCapturePageAccess::progressValue (*page), progress);
            EXPECT_EQ (cancel.getButtonText(), "Cancel");
            // Cancelled before the kick finished, so the owner was never asked to add a sound.
            EXPECT_TRUE (commits.empty());
        }

        page.reset();
    }
}

// Feeds hand-made Progress and Completion records straight to the page through
// BulkCapturePageAccess, with no runner. Each expected bar value and text can then be tied to
// known numbers.
TEST_F (BulkCapturePageRunTest, ProgressAndSummaryShowTheRunnersRecords)
{
    loadPage();
    // Sets four passes so that the capture-phase text can show "pass 2 / 4". The change is sent
    // synchronously, so it applies before the first record.
    page->getPassesSlider().setValue (4, juce::sendNotificationSync);

    // Every record shares the same item counts: 3 of 6 captured and 5 of 10 analysed. Only the
    // phase and the sound counts vary between cases.
    const auto progressOf = [] (int phase, std::size_t completed, std::size_t total)
    {
        Progress p;
        p.phase = phase;
        p.completedSounds = completed;
        p.totalSounds = total;
        p.instrumentName = "Snare";
        p.soundName = "Snare-note-38";
        p.midiNote = 38;
        p.velocity = 96;
        p.pass = 2;
        p.capturedItems = 3;
        p.totalItems = 6;
        p.analysisDone = 5;
        p.analysisTotal = 10;
        return p;
    };

    struct ProgressCase
    {
        Progress progress;
        double bar;
        juce::String status;
    };

    // Without a sound name, the text is expected to fall back to the instrument name "Snare".
    auto unnamed = progressOf (2, 0, 1);
    unnamed.soundName = {};
    // With no items and no sounds, the expected bar is 0.0 and the counter reads "(1 / 0)".
    auto noItems = progressOf (0, 0, 0);
    noItems.totalItems = 0;

    // The expected bar is (completed + part)/total. Phase 0 with 3 of 6 items gives part 0.45, so
    // 2 completed of 12 gives 2.45/12. Phase 1 gives 0.94, phase 2 gives 0.99, phase 3 gives
    // 0.995. Phase 7 is expected to give 0.45 and an empty step text.
    for (const auto& c : std::vector<ProgressCase> {
             { progressOf (0, 2, 12), (2 + 0.45) / 12, "Snare-note-38 (3 / 12) - note 38, velocity 96 / 127, pass 2 / 4." },
             { progressOf (1, 1, 3), (1 + 0.94) / 3, "Snare-note-38 (2 / 3) - note 38, analysing sample similarity." },
             { unnamed, 0.99, "Snare (1 / 1) - note 38, saving sound." },
             { progressOf (3, 0, 2), 0.995 / 2, "Snare-note-38 (1 / 2) - note 38, adding sound to kit." },
             { progressOf (7, 1, 2), (1 + 0.45) / 2, "Snare-note-38 (2 / 2) - note 38, ." },
             { noItems, 0.0, "Snare-note-38 (1 / 0) - note 38, velocity 96 / 127, pass 2 / 4." },
         })
    {
        BulkCapturePageAccess::showProgress (*page, c.progress);
        EXPECT_NEAR (BulkCapturePageAccess::progressValue (*page), c.bar, 1.0e-12) << c.status;
        EXPECT_EQ (status(), c.status);
    }

    struct SummaryCase
    {
        Completion completion;
        juce::String title, status, text;
        bool error, barFull;
    };

    // Fixed totals for every summary: 40 generated, 6 removed as duplicates, 4 above the
    // round-robin limit, 30 kept.
    const auto completionOf = [] (juce::String message, bool cancelled)
    {
        Completion completion;
        completion.message = std::move (message);
        completion.cancelled = cancelled;
        completion.completedSounds = 2;
        completion.totalSounds = 3;
        completion.samplesGenerated = 40;
        completion.samplesRemovedAsDuplicates = 6;
        completion.samplesAboveMaxRoundRobins = 4;
        completion.samplesKept = 30;
        return completion;
    };
    const juce::String totals = "Samples generated: 40\nRemoved as duplicates: 6\nAbove Max round robins: 4\nSamples kept: 30";

    // Committed sounds that the plug-in played above full scale (peak 1.5 is +3.52 dBFS).
    const auto clippedOf = [&] (juce::String message, bool cancelled, juce::StringArray sounds)
    {
        // Adds clipping data on top of completionOf: 67 samples in 15 files, peak 1.5, with the
        // given sound names.
        auto completion = completionOf (std::move (message), cancelled);
        completion.clippedSounds = std::move (sounds);
        completion.clippedFiles = 15;
        completion.clippedSamples = 67;
        completion.peak = 1.5f;
        return completion;
    };
    // One clipped sound is named in full, and the advice says "capture it again".
    const juce::String clippedKick = "67 samples in 15 files of 1 sound (Kick-note-36) went above full scale (peak +3.52 dBFS) and were clipped. "
                                     "Turn the plug-in's output down and capture it again.";
    // For ten clipped sounds the text names eight of them, then "and 2 more", and the advice
    // switches to "capture them again".
    const juce::String clippedMany = "67 samples in 15 files of 10 sounds (a, b, c, d, e, f, g, h and 2 more) went above full scale (peak +3.52 dBFS) and were clipped. "
                                     "Turn the plug-in's output down and capture them again.";

    // A cancel without a message is not an error. A message marks the run as stopped, and as an
    // error even though cancelled is set. Clipping also marks an error on a complete run. Only
    // completed runs fill the bar.
    for (const auto& c : std::vector<SummaryCase> {
             { completionOf ({}, false), "Bulk capture complete", "Finished: 2 sounds added to the kit.", "Sounds added to the kit: 2 / 3\n\n" + totals, false, true },
             { completionOf ({}, true), "Bulk capture cancelled", "Cancelled. 2 completed sounds remain in the kit.", "Sounds added to the kit: 2 / 3\n\nSample totals for sounds added to the kit:\n" + totals, false, false },
             { completionOf ("Disk full", true), "Bulk capture stopped", "Stopped after 2 completed sounds.\nDisk full", "Sounds added to the kit: 2 / 3\n\nDisk full\n\nSample totals for sounds added to the kit:\n" + totals, true, false },
             { clippedOf ({}, false, { "Kick-note-36" }), "Bulk capture complete", "Finished: 2 sounds added to the kit.\n" + clippedKick, "Sounds added to the kit: 2 / 3\n\n" + clippedKick + "\n\n" + totals, true, true },
             { clippedOf ({}, true, { "a", "b", "c", "d", "e", "f", "g", "h", "i", "j" }), "Bulk capture cancelled", "Cancelled. 2 completed sounds remain in the kit.\n" + clippedMany, "Sounds added to the kit: 2 / 3\n\n" + clippedMany + "\n\nSample totals for sounds added to the kit:\n" + totals, true, false },
         })
    {
        // Sets the bar to (1 + 0.94)/3 before each summary, so cases that must not fill the bar
        // are checked against that known value.
        BulkCapturePageAccess::showProgress (*page, progressOf (1, 1, 3));
        BulkCapturePageAccess::showSummary (*page, c.completion);
        EXPECT_EQ (status(), c.status);
        // Compares against runErrorColour to tell error summaries from plain ones, without
        // depending on the label's normal colour.
        EXPECT_EQ (page->getStatusLabel().findColour (juce::Label::textColourId) == runErrorColour, c.error) << c.title;
        EXPECT_NEAR (BulkCapturePageAccess::progressValue (*page), c.barFull ? 1.0 : (1 + 0.94) / 3, 1.0e-12) << c.title;

        auto* box = page->getOpenBox();
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getName(), c.title);
        EXPECT_EQ (testsupport::getAlertMessage (*box), c.text);
    }
}
