// MainComponent: the questions asked before the open work is replaced (an unsaved sound,
// an unsaved draft kit), the idle check that guards kit changes, and the close request.

#include "main/MainComponent.h"

#include "kit/KitDrafts.h"
#include "main/ScreenFiles.h"

namespace
{
    /** A three-button question box: the buttons answer 1, 2 and 0. */
    juce::MessageBoxOptions makeQuestion (juce::MessageBoxIconType icon,
                                          const juce::String& title,
                                          const juce::String& message,
                                          const juce::String& first,
                                          const juce::String& second,
                                          const juce::String& third,
                                          juce::Component* owner)
    {
        return juce::MessageBoxOptions()
            .withIconType (icon)
            .withTitle (title)
            .withMessage (message)
            .withButton (first)
            .withButton (second)
            .withButton (third)
            .withAssociatedComponent (owner);
    }

    void callIfSet (const std::function<void()>& callback)
    {
        if (callback)
            callback();
    }
} // namespace

// Returns true only when no job, sound load or kit capture is running and no kit save window is
// open. Only the busy case shows a box; an open save window refuses without one. Callers treat
// false as a cancel.
bool MainComponent::requireIdle()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (operationRunning || loadingSound || isCapturePageBusy())
    {
        // showMessageBox posts the box, so it appears after this has already returned false.
        showMessageBox ("Studio is busy",
                        "Wait for the current operation to finish before saving or changing the kit.",
                        juce::MessageBoxIconType::InfoIcon);
        return false;
    }

    // While the kit save window is open its own answer decides; nothing else may start.
    return kitSaveDialog == nullptr;
}

// onContinue runs either within this call or later from the box's answer. onCancel may be empty,
// and only one of the two is ever run.
void MainComponent::promptToSaveUnsavedChanges (std::function<void()> onContinue, std::function<void()> onCancel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (onContinue != nullptr);

    // A pending kit-format question belongs to the work being left.
    ++promptGeneration;
    migrationPrompt.close();

    // A running capture blocks leaving even when nothing is unsaved, and it is checked before the
    // unsaved state so its box wins.
    if (isCapturePageBusy())
    {
        showMessageBox ("Kit capture is running",
                        "Cancel the capture before closing or changing the kit. Completed sounds are already saved.",
                        juce::MessageBoxIconType::InfoIcon);
        callIfSet (onCancel);
        return;
    }

    // With nothing to save, onContinue runs synchronously, before this method returns, and no box
    // is shown.
    if (! importer->hasUnsavedChanges())
    {
        onContinue();
        return;
    }

    // The box is the screen's own member, so its answer never outlives the screen.
    messageBox = kalvor::studio::ScopedMessageBox::show (
        makeQuestion (juce::MessageBoxIconType::WarningIcon,
                      "Unsaved changes",
                      "Do you want to save your changes before closing the current project?",
                      "Save",
                      "Don't Save",
                      "Cancel",
                      this),
        [this, onContinue, onCancel] (int answer)
        {
            // The failure title is empty, so an exception here is handled by workflowedge without
            // a box.
            runAtEdge ("unsaved changes answer", {}, [&]
                       {
                           if (answer == 1)
                           {
                               // onContinue runs only once saveCurrentProject reports the save
                               // succeeded; a failed or declined save takes the cancel path, so
                               // the work is left only when saved.
                               saveCurrentProject ([onContinue, onCancel] (bool saved)
                                                   {
                                                       if (saved)
                                                           onContinue();
                                                       else
                                                           callIfSet (onCancel); });
                           }
                           else if (answer == 2)
                           {
                               // "Don't Save": continue and leave the unsaved changes behind.
                               onContinue();
                           }
                           else
                           {
                               // Answer 0 ("Cancel"), closing the box or any other value all
                               // cancel.
                               callIfSet (onCancel);
                           } });
        });
}

// Asks up to two questions in order: the unsaved sound first, then the draft kit. Either
// question's cancel, or a busy screen, ends in onCancel.
void MainComponent::promptToLeaveCurrentProject (std::function<void()> onContinue, std::function<void()> onCancel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (onContinue != nullptr);

    // A discard chosen during an earlier, cancelled attempt must not carry over and remove a draft
    // this attempt keeps.
    draftToDiscard.clear();

    if (! requireIdle())
    {
        callIfSet (onCancel);
        return;
    }

    // The closure captures a SafePointer, not this, because it may run later from a box answer.
    // runAtEdge skips the step if the screen is gone by then.
    auto askAboutDraft = [safeThis = juce::Component::SafePointer<juce::Component> (this), onContinue, onCancel]
    {
        runAtEdge (safeThis, "draft question", {}, [&] (MainComponent& screen)
                   {
                       // Only a managed draft kit in the application data folder is asked about;
                       // with no kit, or a kit saved by the user, the flow continues at once.
                       if (screen.currentKitFile.empty() || ! kalvor::studio::isManagedDraftKit (screen.currentKitFile, screenfiles::applicationDataFolder()))
                       {
                           onContinue();
                           return;
                       }

                       // Assigning messageBox replaces whatever box the screen held before.
                       screen.messageBox = kalvor::studio::ScopedMessageBox::show (
                           makeQuestion (juce::MessageBoxIconType::QuestionIcon,
                                         "Save this kit?",
                                         "Choose a name and location to keep this kit, or discard the draft.",
                                         "Save",
                                         "Discard",
                                         "Cancel",
                                         &screen),
                           [safeThis, onContinue, onCancel] (int answer)
                           {
                               runAtEdge (safeThis, "draft question answer", {}, [&] (MainComponent& answered)
                                          {
                                              // "Save" runs the kit save flow and continues only
                                              // when it reports the kit saved; otherwise onCancel
                                              // runs.
                                              if (answer == 1)
                                              {
                                                  answered.saveKitButtonClicked (
                                                      false, [onContinue, onCancel] (bool saved)
                                                      {
                                                          if (saved)
                                                              onContinue();
                                                          else
                                                              callIfSet (onCancel); },
                                                      false);
                                              }
                                              else if (answer == 2)
                                              {
                                                  // Removed once the next kit or sound is open, so that a cancelled
                                                  // follow-up step leaves the draft where it was.
                                                  answered.draftToDiscard = answered.currentKitFile;
                                                  // The draft is only marked here; confirmClose
                                                  // deletes it through discardPendingDraft after the
                                                  // kit is closed.
                                                  onContinue();
                                              }
                                              else
                                              {
                                                  // "Cancel" or a dismissed box: the draft and the
                                                  // open kit stay as they were.
                                                  callIfSet (onCancel);
                                              } });
                           }); });
    };

    // The draft question is passed as the onContinue of the unsaved-changes question, so it is
    // asked only after the sound is saved or discarded. Both questions share one onCancel.
    promptToSaveUnsavedChanges (std::move (askAboutDraft), onCancel);
}

// Only operationRunning is tested here; a sound load, a capture or an open save window is caught
// later by requireIdle inside promptToLeaveCurrentProject.
void MainComponent::confirmClose (std::function<void()> onContinue, std::function<void()> onCancel)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (operationRunning)
    {
        showMessageBox ("Studio is busy", "Wait for the current operation to finish before closing Studio.", juce::MessageBoxIconType::InfoIcon);
        callIfSet (onCancel);
        return;
    }

    jassert (onContinue != nullptr);

    // The tear-down runs only after both questions let it through. It has a failure title, so if a
    // step throws, a "Cannot close Studio" box appears and onContinue is not reached.
    promptToLeaveCurrentProject (
        [this, onContinue]
        { runAtEdge ("closing", "Cannot close Studio", [&]
                     {
                         // Order matters here. The sound and the preview cache go first, then the
                         // kit path is cleared, and only then is a marked draft removed and its
                         // lock released, so the draft is never open when deleted.
                         closeSound();
                         clearKitPreviewCache();
                         currentKitFile.clear();
                         discardPendingDraft();
                         draftLock.reset();
                         callIfSet (onContinue); }); },
        onCancel);
}
