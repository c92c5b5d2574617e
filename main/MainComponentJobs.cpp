// MainComponent: background jobs, the progress bar's texts and the message box.

#include "main/MainComponent.h"

#include "app/Utf8Text.h"
#include "app/WorkflowEdge.h"

#include <algorithm>

namespace
{
    /** A send spends its progress up to here rendering the sounds, the rest uploading. */
    constexpr double sendRenderShare = 0.6;
    /** An archive export spends its progress up to here before it compresses. */
    constexpr double archiveExportShare = 0.9;

    // For example, percentText ("saving kit ... ", 42) gives "saving kit ... 42%".
    juce::String percentText (const char* prefix, int percent)
    {
        return juce::String (prefix) + juce::String (percent) + "%";
    }
} // namespace

// Returns false and changes nothing while another job runs. Otherwise it sets the job flags, gives
// the job a fresh progress cell, shows the bar and starts the job on taskRunner. If the job cannot
// start, the exception is rethrown.
bool MainComponent::beginOperation (const juce::String& firstText, OperationFlags jobFlags, OperationJob job)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (operationRunning)
        return false;

    operationRunning = true;
    savingKit = jobFlags.savingKit;
    sendingKit = jobFlags.sendingKit;
    sendingSelection = jobFlags.sendingSelection;
    archivingKit = jobFlags.archivingKit;

    // A new shared atomic for each job. The worker writes to it, timerStep reads it, and the
    // failure handler compares it to tell whether the failing job is still the current one.
    jobProgress = std::make_shared<std::atomic<double>> (0.0);
    progress = 0.0;

    progressBar.setVisible (true);
    setStatusText (firstText);
    // Relayout so that the now-visible progress bar gets its space.
    resized();

    // A job reports its own failures; one that escapes still ends the operation, or the
    // screen would stay busy for good. So a running operation always has its job, which
    // ends it: a failed step that began one leaves it to the job.
    std::shared_ptr<std::atomic<bool>> cancelFlag;

    try
    {
        // The task keeps its own copy of the progress cell and only a SafePointer to the screen,
        // so a job still running after the screen is destroyed writes to memory it co-owns.
        cancelFlag = taskRunner.run ([safeThis = juce::Component::SafePointer<juce::Component> (this), sharedProgress = jobProgress, job = std::move (job), title = jobFlags.failureTitle] (kalvor::studio::CancellationToken token)
                                     { workflowedge::run (
                                           "job", [&]
                                           { job (token, *sharedProgress); },
                                           [&] (const std::string& message)
                                           {
                                               // A failure after cancellation is dropped: no box,
                                               // and the operation is left to whoever cancelled it.
                                               if (token.isCancelled())
                                                   return;

                                               // The failure is reported on the worker's thread, so
                                               // ending the operation and showing the box are
                                               // posted to the message thread.
                                               juce::MessageManager::callAsync ([safeThis, title, message, sharedProgress]
                                                                                { runAtEdge (safeThis, "job failure", {}, [&] (MainComponent& screen)
                                                                                             {
                                                                                                  // The operation is ended only if this job's cell is
                                                                                                  // still the screen's and one is running, so a newer
                                                                                                  // job started since is not stopped by an old job's
                                                                                                  // failure.
                                                                                                  if (screen.jobProgress == sharedProgress && screen.operationRunning)
                                                                                                      screen.endOperation();
                                                                                                  screen.showMessageBox (title, message, juce::MessageBoxIconType::WarningIcon); }); });
                                           }); });
    }
    catch (...)
    {
        // A job that cannot start leaves no operation behind; its caller reports why.
        endOperation();
        // The flags and the bar are already reset; the caller gets the original exception.
        throw;
    }

    // Only a kit send keeps its cancel flag, for cancelKitTransfer and timerStep; other jobs'
    // flags are dropped here.
    if (jobFlags.sendingKit)
        transferCancel = std::move (cancelFlag);

    return true;
}

// Undoes everything beginOperation set except jobProgress. A late failure from the ended job
// therefore still matches the cell, but is stopped by the operationRunning test.
void MainComponent::endOperation()
{
    JUCE_ASSERT_MESSAGE_THREAD

    operationRunning = false;
    savingKit = false;
    sendingKit = false;
    sendingSelection = false;
    archivingKit = false;
    transferCancel.reset();

    progress = 0.0;
    setStatusText ({});
    progressBar.setVisible (false);
    resized();
}

// The box is always posted, never shown inside this call, so it can be called from worker-posted
// code and from other boxes' callbacks. Title and message are copied into the task.
void MainComponent::showMessageBox (const std::string& title, const std::string& message, juce::MessageBoxIconType icon)
{
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<juce::Component> (this), title, message, icon]
                                     {
                                         // A box that cannot be shown is only logged: a failure box of its own could fail alike.
                                         runAtEdge (safeThis, "message box", {}, [&] (MainComponent& screen)
                                                    {
                                                        // Storing the new box closes the one shown before.
                                                        screen.messageBox = kalvor::studio::ScopedMessageBox::show (juce::MessageBoxOptions()
                                                                                                                        .withIconType (icon)
                                                                                                                        .withTitle (kalvor::studio::juceText (title))
                                                                                                                        .withMessage (kalvor::studio::juceText (message))
                                                                                                                        .withButton ("ok ")); }); });
}

// With an empty failureTitle, show stays empty and failures are not shown in a box; otherwise they
// appear as a warning box with that title. restore is passed on to runRestoring.
void MainComponent::runAtEdge (std::string_view edge, const std::string& failureTitle, const std::function<void()>& step, const std::function<void()>& restore)
{
    JUCE_ASSERT_MESSAGE_THREAD

    workflowedge::ShowFailure show;

    if (! failureTitle.empty())
        show = [this, &failureTitle] (const std::string& message)
        { showMessageBox (failureTitle, message, juce::MessageBoxIconType::WarningIcon); };

    workflowedge::runRestoring (edge, step, restore, show);
}

// For deferred callbacks: the step and restore run, bound to the screen, only when
// getSafeMainComponent yields one from the pointer; otherwise nothing runs.
void MainComponent::runAtEdge (const juce::Component::SafePointer<juce::Component>& screen,
                               std::string_view edge,
                               const std::string& failureTitle,
                               const std::function<void (MainComponent&)>& step,
                               const std::function<void (MainComponent&)>& restore)
{
    if (auto* mainScreen = getSafeMainComponent (screen))
        mainScreen->runAtEdge (edge, failureTitle, workflowedge::boundTo (step, *mainScreen), workflowedge::boundTo (restore, *mainScreen));
}

// Posted, and skipped if a job is running by then, so it never clears a job's progress or text.
void MainComponent::resetProgressBar()
{
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<juce::Component> (this)]
                                     { runAtEdge (safeThis, "progress reset", {}, [] (MainComponent& screen)
                                                  {
                                                        if (screen.operationRunning)
                                                            return;

                                                        screen.progress = 0.0;
                                                        screen.setStatusText ({});
                                                        screen.repaint(); }); });
}

// Progress reports from elsewhere count only while no job runs; during a job, timerStep copies
// progress from jobProgress.
void MainComponent::progressChanged (float newProgress)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! operationRunning)
        progress = newProgress;
}

// Raising the generation lets results of the abandoned load be recognized as stale. The shared
// flag asks the loader to stop, and the display is restored only if a load was showing.
void MainComponent::cancelSoundLoad()
{
    JUCE_ASSERT_MESSAGE_THREAD

    ++soundLoadGeneration;

    if (soundLoadCancel != nullptr)
        soundLoadCancel->store (true);

    if (loadingSound)
        endSoundLoadDisplay();
}

// The bar is shared with jobs, so a running job keeps its progress and text. Both views are
// re-enabled either way.
void MainComponent::endSoundLoadDisplay()
{
    loadingSound = false;

    if (! operationRunning)
    {
        progress = 0.0;
        setStatusText ({});
    }

    // A sound load disables both views while it runs.
    tracksView.setContentEnabled (true);
    kitView.setEnabled (true);
}

void MainComponent::setStatusText (const juce::String& text)
{
    // A text of our own also switches the bar's percentage off; the empty text shows nothing.
    progressBar.setTextToDisplay (text);

    statusText = text;
}

// Unlike endOperation, this hides the bar without relayout and leaves the job flags alone.
void MainComponent::hideProgressUnlessOperation()
{
    if (operationRunning)
        return;

    progress = 0.0;
    setStatusText ({});
    progressBar.setVisible (false);
}

// Only a kit send has a cancel flag; otherwise this does nothing. Once the flag is set, timerStep
// stops writing send percentages, so this text stays.
void MainComponent::cancelKitTransfer()
{
    if (transferCancel == nullptr)
        return;

    transferCancel->store (true);
    setStatusText ("cancelling kit transfer ... ");
}

void MainComponent::timerCallback()
{
    // Thirty times a second: a failure is logged, never shown.
    runAtEdge ("progress timer", {}, [this]
               { timerStep(); });
}

void MainComponent::timerStep()
{
    // During a job the bar follows the worker's cell, for example 0.42 written by the job becomes
    // progress 0.42.
    if (operationRunning && jobProgress != nullptr)
        progress = jobProgress->load();

    // Rounded, so a progress of 0.425 shows "saving kit ... 43%".
    if (savingKit)
        setStatusText (percentText ("saving kit ... ", juce::roundToInt (progress * 100.0)));

    const auto transferCancelled = transferCancel != nullptr && transferCancel->load();

    // Below sendRenderShare the send is still rendering and this text is not touched. Above it,
    // the rest is rescaled to 0..100: progress 0.8 gives (0.2 * 100 / 0.4) = 50, "sending kit to
    // kalvor ... 50%". At 1.0 it reaches 100 and the text turns to "finalizing".
    if (sendingKit && progress >= sendRenderShare && ! transferCancelled)
    {
        const auto percent = std::clamp (juce::roundToInt ((progress - sendRenderShare) * 100.0 / (1.0 - sendRenderShare)), 0, 100);
        const auto* what = sendingSelection ? "selection" : "kit";

        if (percent == 100)
            setStatusText (juce::String ("finalizing ") + what + " on kalvor ... ");
        else
            setStatusText (juce::String ("sending ") + what + " to kalvor ... " + juce::String (percent) + "%");
    }

    // Only the last tenth is shown as compressing: progress 0.96 gives about 60, and 0.999 gives
    // 99.
    if (archivingKit && progress >= archiveExportShare)
    {
        // Truncated: the bar reaches 100 only when the archive is complete.
        const auto percent = std::clamp (static_cast<int> ((progress - archiveExportShare) * 100.0 / (1.0 - archiveExportShare)), 0, 100);
        setStatusText (percentText ("compressing kit ... ", percent));
    }

    // With the kit view hidden, the tracks view shows the bar only while something is loading,
    // running or has progress. The kit selection is forgotten.
    if (! kitView.isVisible())
    {
        if (tracksView.isVisible())
            progressBar.setVisible (loadingSound || operationRunning || progress != 0.0);

        selectedKitSoundPath.clear();
        return;
    }

    // The path is re-read from the kit view on each tick.
    selectedKitSoundPath = kitView.getSelectedSoundPath();

    if (! selectedKitSoundPath.empty())
    {
        // The preview player's samples are read under its state mutex.
        const std::lock_guard lock (kitPreviewPlayer->state.mutex);
        const auto& samples = kitPreviewPlayer->state.samples;

        // With nothing loaded in the preview player, no sound counts as previewed.
        if (samples == nullptr || samples->empty())
            previewedSoundPath.clear();
    }
}
