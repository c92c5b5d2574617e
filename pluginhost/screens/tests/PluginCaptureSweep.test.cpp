/*
 * Drives the plug-in capture page through velocity sweeps, using the CapturePageTest fixture. The
 * fixture supplies the page, helpers to pick a note and assign buses, a status reader, and records
 * of completions and returns to the sound. A full offline sweep of the snare's two buses is run to
 * its end and checked for its progress, the result it hands over, and the capture folder it
 * commits, including beside an earlier capture. Further tests cover a paced real-time sweep
 * cancelled midway, failures from a missing target or a file size limit, and a page destroyed
 * mid-sweep. In each of these the page must hand over no completion and leave no capture folder.
 */
#include "pluginhost/screens/tests/CapturePageFixture.h"

#include "testsupport/FileSizeLimit.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/Snapshots.h"
#include "testsupport/TestInstrument.h"

using namespace kalvor;
using namespace kalvor::pluginhost;

namespace
{
    // Upper bound for every wait that spans rendering or winding a sweep down, rather than a
    // single status change.
    constexpr auto sweepTimeout = std::chrono::minutes (4);
} // namespace

/** The capture page's whole sweep of the snare's two buses over every velocity. */
class CapturePageFullSweep : public CapturePageTest
{
protected:
    /** Runs the sweep and checks what the page shows and hands over on its way. */
    void runFullSnareSweep()
    {
        // The note and buses are chosen before Start is checked; if Start stays disabled, its
        // tooltip is printed as the reason.
        loadPage();
        selectNote (testinstrument::snareNote);
        assignBuses ({ testinstrument::snareBus, testinstrument::mainBus });

        ASSERT_TRUE (page->getStartSweepButton().isEnabled()) << page->getStartSweepButton().getTooltip();
        page->getStartSweepButton().triggerClick();
        // One offline pass makes 127 items, one per MIDI velocity, and the sweep starts from
        // velocity 127.
        ASSERT_TRUE (waitForStatus ("Rendering MIDI velocity 127, pass 1/1 (1/127) offline..."));
        EXPECT_TRUE (page->isBusy());
        EXPECT_TRUE (page->getProgressBar().isVisible());
        EXPECT_FALSE (page->getBackButton().isEnabled());

        // Waits for the fixture to record a handed-over result, and prints the last status if that
        // never happens.
        ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                     { return ! completions.empty(); },
                                                     sweepTimeout))
            << status();
        EXPECT_EQ (status(), "Velocity sweep complete. Adding captured buses to the sound...");
        EXPECT_EQ (page->getProgressText(), "127 / 127");
        // The page is no longer busy once it has handed the result over, yet its status still
        // reports the buses being added.
        EXPECT_FALSE (page->isBusy());
        // Flushes messages posted after the completion, so a second completion would show up in
        // the count that follows.
        EXPECT_TRUE (testsupport::deliverPostedMessages());
        ASSERT_EQ (completions.size(), 1u);
        EXPECT_EQ (completions.back().target, soundFile);
        // One capture velocity for each of the 127 rendered items.
        EXPECT_EQ (completions.back().result.captureVelocities.size(), 127u);
    }
};

TEST_F (CapturePageFullSweep, CommitsItsFolderAndHandsItsResultOver)
{
    runFullSnareSweep();
    // Exactly one folder remains after the commit, so no staging folder is left beside it.
    EXPECT_EQ (captureFolders(), juce::StringArray { "Snare-plugin-capture" });
}

TEST_F (CapturePageFullSweep, BesideAnEarlierCaptureCommitsANewFolderAndLeavesTheEarlierOne)
{
    // An existing folder takes the name the first sweep commits to, and holds a file named like
    // one of its captures.
    const auto earlier = soundFile.getSiblingFile ("Snare-plugin-capture");
    ASSERT_TRUE (earlier.createDirectory());
    ASSERT_TRUE (earlier.getChildFile ("Snare-v127.wav").replaceWithText ("an earlier capture"));

    runFullSnareSweep();
    // The new capture takes the next free name, with a 2 suffix, instead of merging into the
    // earlier folder or replacing it.
    EXPECT_EQ (captureFolders(), (juce::StringArray { "Snare-plugin-capture", "Snare-plugin-capture2" }));
    // The unchanged text shows that the earlier capture file was not overwritten.
    EXPECT_EQ (earlier.getChildFile ("Snare-v127.wav").loadFileAsString(), "an earlier capture");
}

TEST_F (CapturePageTest, ARealTimeSweepCountsPassesAndCancelsWithoutTrace)
{
    loadPage();
    selectNote (testinstrument::snareNote);
    assignBuses ({ testinstrument::snareBus });
    // Id 2 is the real-time compatibility mode, as the status below confirms. The failure cases
    // use id 1 for offline.
    page->getRenderModeBox().setSelectedId (2, juce::sendNotificationSync);
    // Three passes over 127 velocities make 381 items.
    page->getPassesSlider().setValue (3.0, juce::sendNotificationSync);

    // Idle, Cancel returns to the sound.
    page->getCancelButton().triggerClick();
    // While idle, Cancel leaves the page. returns stays at 1 from here on, because the later
    // cancel mid-sweep does not return.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return returns == 1; }));

    page->getStartSweepButton().triggerClick();
    ASSERT_TRUE (waitForStatus ("Rendering MIDI velocity 127, pass 1/3 (1/381) in real-time compatibility mode..."));
    EXPECT_TRUE (page->getCancelButton().isVisible());
    EXPECT_FALSE (page->getBackButton().isEnabled());

    // Paced items take about a second each, so the status after the fourth stays long enough to read.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return page->getProgressText() == "4 / 381"; },
                                                 sweepTimeout));
    // Passes run inside each velocity: items 1 to 3 are velocity 127 passes 1 to 3, item 4 is
    // velocity 126 pass 1, so item 5 is velocity 126 pass 2.
    EXPECT_EQ (status(), "Rendering MIDI velocity 126, pass 2/3 (5/381)...");
    // The snapshot is taken mid-run and spans the page's full width.
    const auto snapshot = testsupport::renderComponent (*page);
    EXPECT_EQ (snapshot.getWidth(), page->getWidth());
    testsupport::saveSnapshot (snapshot, "capture-page-sweep-running");

    page->getCancelButton().triggerClick();
    // Either status is accepted, since the cancel can finish before the wait ever sees the
    // intermediate one.
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return status() == "Cancelling capture and analysis..." || status() == "Velocity sweep cancelled."; }));
    // While the cancel is still under way, a second Cancel and Back do nothing. They are
    // clicked here and now, as a posted click could arrive after the cancel has ended.
    if (status() == "Cancelling capture and analysis...")
    {
        // Only enabled buttons that have a handler are invoked, just as a real click would reach
        // them.
        for (juce::Button* button : std::initializer_list<juce::Button*> { &page->getCancelButton(), &page->getBackButton() })
            if (button->isEnabled() && button->onClick != nullptr)
                button->onClick();
    }

    ASSERT_TRUE (waitForStatus ("Velocity sweep cancelled."));
    // A cancelled sweep neither returns to the sound nor completes.
    EXPECT_EQ (returns, 1);
    EXPECT_TRUE (completions.empty());
    EXPECT_TRUE (captureFolders().isEmpty()) << captureFolders().joinIntoString (", ");
    EXPECT_FALSE (page->getCancelButton().isVisible());
    EXPECT_TRUE (page->getBackButton().isEnabled());
}

TEST_F (CapturePageTest, SweepFailuresExplainThemselvesAndLeaveNothing)
{
    struct Case
    {
        const char* name;
        int renderMode;
        bool removeTarget;
        juce::String statusStart;
        juce::String statusEnd;
    };

    // statusEnd only matters as a flag: when it is not empty, the status must end with the advice
    // to switch to real-time mode.
    const Case cases[] = {
        { "missing target", 1, true, "Could not start the velocity sweep: The target Kalvor sound is no longer available", {} },
        { "offline write failure", 1, false, "Plug-in capture failed: ", " Select Real-time compatibility and retry." },
        { "real-time write failure", 2, false, "Plug-in capture failed: ", {} },
    };

    loadPage();
    selectNote (testinstrument::snareNote);
    assignBuses ({ testinstrument::snareBus });

    // All cases share one page, so each must end idle for the next case's Start to run.
    for (const auto& c : cases)
    {
        page->getRenderModeBox().setSelectedId (c.renderMode, juce::sendNotificationSync);

        if (c.removeTarget)
        {
            // Without the sound file, the sweep fails before it renders anything. The file is
            // written again at the end of the case so that later cases have a target.
            ASSERT_TRUE (soundFile.deleteFile());
        }

        {
            // Far too small for one capture's WAV file: the first write fails as on a full disk.
            testsupport::ScopedFileSizeLimit limit (1024);
            // The limit stays in force only until this block closes, so the checks below read
            // folders without it.
            click (page->getStartSweepButton());
            // Done once the page is idle and its status no longer reports rendering, whichever way
            // the failure came.
            ASSERT_TRUE (testsupport::pumpMessagesUntil ([&]
                                                         { return ! page->isBusy() && ! status().startsWith ("Rendering"); },
                                                         sweepTimeout))
                << c.name;
        }

        EXPECT_TRUE (status().startsWith (c.statusStart)) << c.name << ": " << status();
        // Only the offline write failure advises switching to real-time mode; the other two cases
        // must not.
        EXPECT_EQ (status().endsWith (" Select Real-time compatibility and retry."), c.statusEnd.isNotEmpty()) << c.name << ": " << status();
        // Every failure shows its status in the same fixed text colour.
        EXPECT_EQ (page->getStatusLabel().findColour (juce::Label::textColourId), juce::Colour (0xffe27d73)) << c.name;
        EXPECT_TRUE (completions.empty()) << c.name;
        EXPECT_TRUE (captureFolders().isEmpty()) << c.name << ": " << captureFolders().joinIntoString (", ");

        if (c.removeTarget)
            soundFile.replaceWithText ("{}");
    }
}

TEST_F (CapturePageTest, APageDestroyedMidSweepOnlyRemovesItsStagingFolder)
{
    loadPage();
    selectNote (testinstrument::snareNote);
    assignBuses ({ testinstrument::snareBus });
    page->getStartSweepButton().triggerClick();
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return page->getProgressText() == "1 / 127"; },
                                                 sweepTimeout));
    // One item in, a folder already exists beside the sound while the sweep is still running.
    EXPECT_FALSE (captureFolders().isEmpty());

    // Destroying the page mid-sweep; the folder is removed later, so the messages are pumped until
    // it is gone.
    page.reset();
    EXPECT_TRUE (testsupport::pumpMessagesUntil ([this]
                                                 { return captureFolders().isEmpty(); }));
    EXPECT_TRUE (completions.empty());
    // A destroyed page neither completes nor returns to the sound.
    EXPECT_EQ (returns, 0);
}
