/*
 * Drives the main screen's progress strip with background jobs that write a shared progress value.
 * It checks the status text built from that value for saving, sending, selection sending and
 * compressing jobs, the text kept after a cancel, and how a sound load's progress gives way to a
 * running job. The fixture starts a job whose body copies `next` into its progress until the
 * fixture's `release` flag is set. It then pumps messages until the screen's progress and text
 * both match.
 */
#include "main/tests/MainScreenFixture.h"

using kalvor::testsupport::pumpMessagesUntil;
using mainscreentest::MainScreenTest;

namespace
{
    class MainScreenJobs : public MainScreenTest
    {
    protected:
        /** Starts a job that keeps reporting the value in `next` until the test lets it go;
            like a send between two checks of its flag, it goes on after a cancel. */
        void beginReportingOperation (const juce::String& text, MainComponent::OperationFlags flags)
        {
            // ASSERT_TRUE stops the test at once if beginOperation refuses to start. The job's
            // lambda takes the cancellation token but never reads it, which is why the cancel test
            // can still see progress after a cancel.
            ASSERT_TRUE (mainScreen->beginOperation (text, flags, [this] (kalvor::studio::CancellationToken, std::atomic<double>& progress)
                                                     {
                                                         while (! release)
                                                         {
                                                             progress = next.load();
                                                             // Yields instead of sleeping, so each new value
                                                             // written to `next` is published on the next pass
                                                             // without a fixed delay.
                                                             std::this_thread::yield();
                                                         } }));
        }

        /** Lets the job report the value and waits until the bar's text is the expected one. */
        bool reportAndExpect (double value, const juce::String& expected)
        {
            next = value;
            // Progress and text must both match, because the progress alone could match before the
            // text has been rewritten for the new value. Returning the result lets callers stop
            // with ASSERT_TRUE.
            const auto seen = pumpMessagesUntil ([&]
                                                 { return mainScreen->getProgress() == value && mainScreen->getStatusText() == expected; });
            EXPECT_TRUE (seen) << value << " shows '" << mainScreen->getStatusText() << "', expected '" << expected << "'";
            return seen;
        }

        // Written by the test thread and read by the job's thread, hence atomic. It starts at
        // zero, so a new job first reports 0.
        std::atomic<double> next { 0.0 };
    };
} // namespace

TEST_F (MainScreenJobs, TheTimerWritesTheTextsOfSavingSendingAndCompressing)
{
    openExampleKit();

    // Each row is one job: its starting text, its flags, and value/text pairs checked in order.
    // The send row expects 0.59 to still show the starting text without a percent, while 0.8
    // already reads 'sending kit to kalvor ... 50%'. For a selection, 0.7 reads 25%. The
    // compressing row expects 0.95 to read 49% and 0.91 to read 10%, and the saving row expects
    // 0.005 to read 0% and 0.015 to read 2%, so exact percentages are pinned at these values.
    const struct
    {
        const char* firstText;
        MainComponent::OperationFlags flags;
        std::vector<std::pair<double, const char*>> steps;
    } jobs[] = {
        { "saving kit ... ", { .savingKit = true }, { { 0.5, "saving kit ... 50%" }, { 0.005, "saving kit ... 0%" }, { 0.015, "saving kit ... 2%" } } },
        { "exporting kit ... ", { .sendingKit = true }, { { 0.59, "exporting kit ... " }, { 0.8, "sending kit to kalvor ... 50%" }, { 1.0, "finalizing kit on kalvor ... " } } },
        { "exporting selection ... ", { .sendingKit = true, .sendingSelection = true }, { { 0.7, "sending selection to kalvor ... 25%" }, { 1.0, "finalizing selection on kalvor ... " } } },
        { "exporting kit ... ", { .archivingKit = true }, { { 0.899, "exporting kit ... " }, { 0.95, "compressing kit ... 49%" }, { 0.91, "compressing kit ... 10%" }, { 1.0, "compressing kit ... 100%" } } },
    };

    for (const auto& job : jobs)
    {
        // Reset before each job so its first report is zero, not the last value of the previous
        // row.
        next = 0.0;
        beginReportingOperation (job.firstText, job.flags);
        EXPECT_TRUE (mainScreen->getProgressBar().isVisible());
        EXPECT_EQ (mainScreen->getProgressBar().getHeight(), 20) << "the bottom strip under the kit view";

        for (const auto& [value, text] : job.steps)
            reportAndExpect (value, text);

        // Ending a job must hide the bar and clear both text and progress, so the next row starts
        // from a blank strip.
        mainScreen->endOperation();
        EXPECT_FALSE (mainScreen->getProgressBar().isVisible());
        EXPECT_EQ (mainScreen->getStatusText(), "");
        EXPECT_EQ (mainScreen->getProgress(), 0.0);
    }
}

TEST_F (MainScreenJobs, ACancelledSendKeepsItsCancellingText)
{
    openExampleKit();
    beginReportingOperation ("exporting kit ... ", { .sendingKit = true });
    // ASSERT makes sure the cancel is only tried once the send is visibly in its sending phase.
    ASSERT_TRUE (reportAndExpect (0.8, "sending kit to kalvor ... 50%"));

    // 1009 is the command the shortcut table gives Ctrl+. in every view. Selecting it replaces the
    // text at once, with no messages pumped.
    mainScreen->menuItemSelected (1009, 0);
    EXPECT_EQ (mainScreen->getStatusText(), "cancelling kit transfer ... ");

    // Until the job stops, the values it still reports no longer change the text.
    next = 0.9;
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return mainScreen->getProgress() == 0.9; }));
    // Delivering the posted messages after the progress change runs any pending text update before
    // the text is compared again.
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_EQ (mainScreen->getStatusText(), "cancelling kit transfer ... ");
}

TEST_F (MainScreenJobs, ASoundLoadsProgressYieldsToAJob)
{
    // With no job running, a sound load's progress goes straight to the bar.
    mainScreen->progressChanged (0.25f);
    EXPECT_EQ (mainScreen->getProgress(), 0.25);

    openExampleKit();
    beginReportingOperation ("saving kit ... ", { .savingKit = true });
    mainScreen->progressChanged (0.75f);
    // The job is reporting `next`, still zero, so the 0.75 from the sound load did not reach the
    // bar.
    EXPECT_EQ (mainScreen->getProgress(), 0.0);

    mainScreen->resetProgressBar(); // yields to the job as well
    ASSERT_TRUE (reportAndExpect (0.5, "saving kit ... 50%"));
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    // Even after all posted messages ran, the text is still the job's, so the reset did not clear
    // it.
    EXPECT_EQ (mainScreen->getStatusText(), "saving kit ... 50%");
}
