// MainComponent: saving kits. An ordinary kit is saved in place; a draft, or any kit saved
// under a new name, is copied with its sounds, audio and pictures into a new kit folder on
// a background job and then opened in place of the working kit. A draft left behind is
// removed once nothing open uses it.

#include "main/MainComponent.h"

#include "app/Settings.h"
#include "app/Utf8Text.h"
#include "app/platform/PlatformFolders.h"
#include "kit/KitDrafts.h"
#include "kit/KitFolderSave.h"
#include "kit/KitSavePanel.h"
#include "kit/KitSaveTarget.h"
#include "main/ScreenFiles.h"

#include <stdexcept>

namespace
{
    /** The kit name and parent folder the save panel reports, read when its window ends. */
    struct Destination
    {
        // Set by the panel's onSave just before the window ends with 1. It is held in a shared_ptr
        // so onSave and the modal callback both see the same values.
        juce::String name;
        juce::File parent;
    };

    /** The folder the save panel starts in. */
    juce::File kitSaveStartFolder (const std::filesystem::path& kitFile, bool isDraft)
    {
        // A draft starts at the remembered last kit folder. An ordinary kit starts two levels up
        // from its file, so /k/Drums/Drums.kit starts at /k.
        auto start = isDraft ? screenfiles::chooserStart (Settings::getInstance().lastKitFolder)
                             : kalvor::studio::fileOf (kitFile).getParentDirectory().getParentDirectory();

        // Falls back to Documents. If that folder does not exist either, an empty File is
        // returned.
        if (! start.isDirectory())
        {
            const auto documents = kalvor::studio::fileOf (kalvor::studio::platform::documentsFolder());
            start = documents.isDirectory() ? documents : juce::File();
        }

        return start;
    }

    /** The kit save window: the panel in a modal dialog that ends with 1 for a save and 0
        otherwise. */
    class KitSaveWindow : public juce::DialogWindow
    {
    public:
        // The two true arguments make Escape act as the close button and put the window on the
        // desktop.
        KitSaveWindow (const juce::String& title, juce::Colour background)
            : juce::DialogWindow (title, background, true, true)
        {
        }

        // Closing the window counts as a cancel: it ends with 0, the same as onCancel.
        void closeButtonPressed() override { exitModalState (0); }
    };
} // namespace

// Carries a publish job's result from the background thread to finishPublishKit on the message
// thread. error is non-empty exactly when savedKitFile was cleared.
struct MainComponent::PublishResult
{
    juce::Component::SafePointer<juce::Component> screen;
    std::filesystem::path workingKitFile;
    bool workingKitWasDraft = false;
    std::filesystem::path savedKitFile;
    std::string error;
    std::function<void (bool)> onDone;
};

// Saves the open sound only when asked to and only if it has unsaved changes. A failed save
// throws, so callers abort the kit save.
void MainComponent::saveOpenSoundForKit (bool saveOpenSound)
{
    if (saveOpenSound && importer->hasUnsavedChanges() && ! importer->save())
        throw std::runtime_error ("The open sound could not be saved.");
}

// A missing onDone is replaced with a no-op so that each branch below can call it without a check.
void MainComponent::saveKitButtonClicked (bool saveAs, std::function<void (bool)> onDone, bool saveOpenSound)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! onDone)
        onDone = [] (bool) {};

    if (currentKitFile.empty() || ! requireIdle())
    {
        onDone (false);
        return;
    }

    try
    {
        grabKeyboardFocus();

        const auto isDraft = kalvor::studio::isManagedDraftKit (currentKitFile, screenfiles::applicationDataFolder());

        // An ordinary kit with plain Save is written in place, with no dialog and no background
        // job.
        if (! saveAs && ! isDraft)
        {
            saveOpenSoundForKit (saveOpenSound);

            // The kit is notified whenever saveOpenSound is set and a sound is open, even if that
            // sound had no unsaved changes.
            if (saveOpenSound && ! currentSoundFile.empty())
                notifyKitOfSavedSound (currentSoundFile);

            kitView.saveKit();
            onDone (true);
            return;
        }

        auto panel = std::make_unique<kalvor::studio::KitSavePanel> (kitView.getKitName(), kitSaveStartFolder (currentKitFile, isDraft));
        auto destination = std::make_shared<Destination>();

        // The window is created with new because enterModalState is told below to delete it when
        // it is dismissed.
        auto* window = new KitSaveWindow (saveAs ? "Save Kit As" : "Save Kit",
                                          getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
        // The panel callbacks use safeWindow so they do nothing if the window has already been
        // deleted.
        juce::Component::SafePointer<juce::DialogWindow> safeWindow (window);

        panel->onSave = [destination, safeWindow] (juce::String name, juce::File parent)
        {
            destination->name = std::move (name);
            destination->parent = std::move (parent);

            if (safeWindow != nullptr)
                safeWindow->exitModalState (1);
        };
        panel->onCancel = [safeWindow]
        {
            if (safeWindow != nullptr)
                safeWindow->exitModalState (0);
        };

        // setContentOwned takes ownership, so the unique_ptr gives up the panel here.
        window->setContentOwned (panel.release(), true);
        window->setUsingNativeTitleBar (true);
        window->setResizable (false, false);
        window->centreAroundComponent (this, window->getWidth(), window->getHeight());
        window->setVisible (true);

        // Recorded so other commands can tell that a save dialog is open; the modal callback
        // clears it.
        kitSaveDialog = window;

        window->enterModalState (true,
                                 juce::ModalCallbackFunction::create (
                                     [safeThis = juce::Component::SafePointer<juce::Component> (this), destination, onDone, saveOpenSound] (int result)
                                     {
                                         runAtEdge (
                                             safeThis, "kit save window", "Cannot save kit", [&] (MainComponent& screen)
                                             {
                                                 screen.kitSaveDialog = nullptr;

                                                 // Result 1 arrives only from onSave, after
                                                 // destination has been filled in.
                                                 if (result == 1)
                                                     screen.publishKit (destination->name, destination->parent, onDone, saveOpenSound);
                                                 else
                                                     onDone (false); },
                                             [] (MainComponent& screen)
                                             {
                                                 // A save the step began is its job's to end, through its result.
                                                 if (! screen.savingKit)
                                                     screen.restoreViewsAfterFailedSave();
                                             });
                                     }),
                                 true);
    }
    catch (const std::exception& e)
    {
        showMessageBox ("Cannot save kit", e.what(), juce::MessageBoxIconType::WarningIcon);
        onDone (false);
    }
}

// Checks the name and folder, saves the kit in place, then copies it into parent/name on a
// background job. Every early exit reports false to onDone.
void MainComponent::publishKit (const juce::String& name, const juce::File& parent, std::function<void (bool)> onDone, bool saveOpenSound)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (const auto problem = kalvor::studio::validateKitSaveTarget (name, parent); problem.isNotEmpty())
    {
        showMessageBox ("Cannot save kit", problem.toStdString(), juce::MessageBoxIconType::WarningIcon);
        onDone (false);
        return;
    }

    // Checked again because other work may have started while the modal dialog was open.
    if (! requireIdle())
    {
        onDone (false);
        return;
    }

    // These values are captured before the job, so the background thread never reads members.
    const auto workingKitFile = currentKitFile;
    const auto targetFolder = kalvor::studio::pathOf (parent.getChildFile (name));
    const auto isDraft = kalvor::studio::isManagedDraftKit (workingKitFile, screenfiles::applicationDataFolder());

    try
    {
        // Saving in place first means the folder copy includes the latest edits to the kit and the
        // open sound.
        saveOpenSoundForKit (saveOpenSound);
        kitView.saveKit();
    }
    catch (const std::exception& e)
    {
        showMessageBox ("Cannot save kit", e.what(), juce::MessageBoxIconType::WarningIcon);
        onDone (false);
        return;
    }

    // A capture page left open could commit into the kit while it is being copied.
    closeCaptureViews();
    // The chooser is released and the views are disabled so nothing can change the kit while it is
    // being copied.
    fileChooser.reset();
    clearKitPreviewCache();
    kitView.setEnabled (false);
    tracksView.setContentEnabled (false);

    auto job = [safeThis = juce::Component::SafePointer<juce::Component> (this),
                workingKitFile,
                targetFolder,
                kitNameText = name.toStdString(),
                isDraft,
                onDone] (kalvor::studio::CancellationToken token, std::atomic<double>& sharedProgress)
    {
        PublishResult result { safeThis, workingKitFile, isDraft, {}, {}, onDone };

        try
        {
            result.savedKitFile = kalvor::studio::saveKitToFolder (workingKitFile,
                                                                   targetFolder,
                                                                   kitNameText,
                                                                   [&token, &sharedProgress] (double fraction, const std::string&)
                                                                   {
                                                                       // Cancellation is carried out by throwing from the
                                                                       // progress callback, which ends saveKitToFolder. The
                                                                       // catch below then turns this into result.error.
                                                                       if (token.isCancelled())
                                                                           throw std::runtime_error ("Saving was cancelled. Your working kit is unchanged.");

                                                                       sharedProgress.store (fraction);
                                                                   });
        }
        catch (const std::exception& e)
        {
            result.error = e.what();
            // Cleared so a failed copy never hands a partial path to finishPublishKit.
            result.savedKitFile.clear();
        }

        // If showing the result cannot run, the second lambda still ends the operation and enables
        // the views again.
        juce::MessageManager::callAsync ([result = std::move (result)]
                                         { runAtEdge (
                                               result.screen, "kit save result", "Cannot save kit", [&] (MainComponent& screen)
                                               { screen.finishPublishKit (result); },
                                               [] (MainComponent& screen)
                                               { screen.restoreViewsAfterFailedSave(); }); });
    };

    try
    {
        // The idle check above leaves no other job that owns the bar.
        [[maybe_unused]] const auto started = beginOperation ("saving kit ... 0%", { .savingKit = true, .failureTitle = "Cannot save kit" }, std::move (job));
        // jassert only checks in debug builds; in a release build a false result goes unnoticed
        // here.
        jassert (started);
    }
    catch (const std::exception& e)
    {
        // This undoes the disabling done above, so the screen is not left locked after a failed
        // start.
        endOperation();
        kitView.setEnabled (true);
        tracksView.setContentEnabled (true);
        showMessageBox ("Cannot save kit", e.what(), juce::MessageBoxIconType::WarningIcon);
        onDone (false);
    }
}

// Ends the operation only when it belongs to a kit save, so another job's bar is left alone.
void MainComponent::restoreViewsAfterFailedSave()
{
    if (savingKit)
        endOperation();

    kitView.setEnabled (true);
    tracksView.setContentEnabled (true);
}

void MainComponent::finishPublishKit (const PublishResult& result)
{
    JUCE_ASSERT_MESSAGE_THREAD

    endOperation();
    kitView.setEnabled (true);
    tracksView.setContentEnabled (true);

    if (! result.error.empty())
    {
        showMessageBox ("Cannot save kit", result.error, juce::MessageBoxIconType::WarningIcon);
        result.onDone (false);
        return;
    }

    try
    {
        // The draft is recorded before the saved kit is opened. The draft is removed from disk
        // only by discardPendingDraft.
        if (result.workingKitWasDraft)
            draftToDiscard = result.workingKitFile;

        openKitInEditor (result.savedKitFile);

        screenfiles::rememberFolderOf (Settings::getInstance().lastKitFolder, kalvor::studio::fileOf (result.savedKitFile).getParentDirectory());
        result.onDone (true);
    }
    catch (const std::exception& e)
    {
        // The saved kit could not be opened, so the draft is still the working kit. Forgetting it
        // here keeps it from being discarded.
        draftToDiscard.clear();
        showMessageBox ("Kit saved, but could not be opened",
                        kalvor::studio::utf8Of (result.savedKitFile) + "\n\n" + e.what() + "\n\nThe working copy was retained.",
                        juce::MessageBoxIconType::WarningIcon);
        result.onDone (false);
    }
}

// std::exchange clears draftToDiscard at once. A draft that is still in use when this runs is kept
// on disk and is not recorded again.
void MainComponent::discardPendingDraft()
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto draftKitFile = std::exchange (draftToDiscard, {});
    if (draftKitFile.empty())
        return;

    const auto draftFolder = kalvor::studio::fileOf (draftKitFile).getParentDirectory();

    // For example, with the draft at /d/Drafts/x/x.kit, an open kit or sound anywhere under
    // /d/Drafts/x counts as in use.
    const auto kitInUse = ! currentKitFile.empty()
                          && (currentKitFile == draftKitFile || kalvor::studio::fileOf (currentKitFile).isAChildOf (draftFolder));
    const auto soundInUse = ! currentSoundFile.empty() && kalvor::studio::fileOf (currentSoundFile).isAChildOf (draftFolder);

    if (kitInUse || soundInUse)
        return;

    try
    {
        kalvor::studio::discardDraftKit (draftKitFile, screenfiles::applicationDataFolder());
    }
    catch (const std::exception& e)
    {
        // A failed removal is reported but not rethrown; the draft stays on disk.
        showMessageBox ("Draft retained", e.what(), juce::MessageBoxIconType::WarningIcon);
    }
}
