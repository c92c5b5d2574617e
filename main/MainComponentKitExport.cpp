// MainComponent: File > Export Kit (the kit archive), File > Export Selection (one sound
// archive per selected sound) and the kit export job that both Export Kit and the send
// to the module run.

#include "main/MainComponent.h"

#include "app/CleanMix.h"
#include "app/FileChoosers.h"
#include "app/Settings.h"
#include "app/Utf8Text.h"
#include "kit/KitArchiveDialogs.h"
#include "main/KitExportContent.h"
#include "main/KitExportFiles.h"
#include "main/ScreenFiles.h"
#include "main/SoundFilesExportJob.h"

// Builds the save chooser for kit archives. It starts at initialFile and filters on the .kit-zip
// pattern. The title goes through CharPointer_UTF8 so its escaped bytes are read as UTF-8 and not
// as the platform's narrow encoding.
std::unique_ptr<juce::FileChooser> makeKitArchiveChooser (const juce::File& initialFile)
{
    return filechoosers::make (juce::String (juce::CharPointer_UTF8 ("Export kit \xe2\x80\x94 choose where to save")),
                               initialFile,
                               "*.kit-zip",
                               filechoosers::Window::frameworkBrowser);
}

// Returns a callback that a background job can call from its own thread. Each call posts the text
// to the message thread. The lambda captures a SafePointer and not this, so a post that runs after
// the screen is deleted holds a null pointer, not a dangling one.
std::function<void (const std::string&)> MainComponent::jobStatusPoster()
{
    return [safeThis = juce::Component::SafePointer<juce::Component> (this)] (const std::string& text)
    {
        // The posted lambda keeps its own copy of text, because the job's string may be gone by
        // the time the message thread runs it. The innermost lambda only borrows that copy.
        juce::MessageManager::callAsync ([safeThis, text]
                                         { runAtEdge (safeThis, "job status", {}, [&text] (MainComponent& screen)
                                                      { screen.showJobStatus (kalvor::studio::juceText (text)); }); });
    };
}

// Shows a job's latest status line and makes the progress bar visible. resized() runs the layout
// again so it takes account of the bar's changed visibility.
void MainComponent::showJobStatus (const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_THREAD

    setStatusText (text);
    progressBar.setVisible (true);
    resized();
}

// Gathers the open document's instruments and sound files (std::nullopt passes no selection of
// indices) and hands them to the chooser step. If collecting throws, a warning is shown and
// nothing else starts.
void MainComponent::exportKitButtonClicked()
{
    JUCE_ASSERT_MESSAGE_THREAD

    try
    {
        auto content = kalvor::studio::collectKitExportContent (kitView.getDocument(), kitView.getKitFile(), std::nullopt);
        exportKitSoundFiles (std::move (content.soundFiles), kitView.getKitPicturePath(), std::move (content.instruments));
    }
    catch (const std::exception& e)
    {
        showMessageBox ("Cannot export kit", e.what(), juce::MessageBoxIconType::WarningIcon);
    }
}

// Takes its arguments by value so they can be moved into the chooser callback, which runs after
// this method has returned. A request made while another operation runs is dropped without any
// message.
void MainComponent::exportKitSoundFiles (std::vector<std::filesystem::path> soundFiles,
                                         std::filesystem::path picture,
                                         std::vector<kalvor::studio::KitInstrumentExport> instruments)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (operationRunning)
        return;

    auto exportName = kalvor::studio::getExportKitName (kitName, currentKitFile);
    auto displayName = kalvor::studio::getExportDisplayName (kitName, exportName);

    // A kit that has never been saved has no folder, so the user's Documents folder is offered
    // instead. For a kit at /a/b/Drums.kit the chooser starts at /a/b/<exportName>.kit-zip.
    const auto folder = currentKitFile.empty() ? juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                               : kalvor::studio::fileOf (currentKitFile.parent_path());
    const auto initialFile = folder.getChildFile (juce::String::fromUTF8 ((exportName + ".kit-zip").c_str()));

    try
    {
        // The chooser is kept in the fileChooser member because launchAsync returns at once, and
        // the chooser has to stay alive while its dialog is open.
        fileChooser = makeKitArchiveChooser (initialFile);
        fileChooser->launchAsync (
            juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
            [safeThis = juce::Component::SafePointer<juce::Component> (this),
             soundFiles = std::move (soundFiles),
             picture = std::move (picture),
             exportName = std::move (exportName),
             displayName = std::move (displayName),
             instruments = std::move (instruments)] (const juce::FileChooser& chooser)
            {
                // Runs on the message thread after the dialog closes. Everything the job needs was
                // moved into this callback.
                runAtEdge (safeThis, "kit archive chooser", "Cannot export kit", [&] (MainComponent& screen)
                           {
                               const auto chosen = chooser.getResult();

                               // An empty File means the dialog was cancelled. Nothing has started
                               // yet, so there is nothing to undo.
                               if (chosen == juce::File())
                                   return;

                               // The extension is forced whatever the user typed: "Live.zip"
                               // becomes "Live.kit-zip", and "Live" gets ".kit-zip" added.
                               const auto target = chosen.withFileExtension (".kit-zip");

                               // The overwrite question is answered asynchronously, so each value
                               // is copied into its callback. The answer is passed on to the job
                               // as overwrite. The null transfer marks this as an archive export
                               // and not a send.
                               kalvor::studio::confirmKitExportOverwrite (screen, screen.messageBox, target, [safeThis, soundFiles, picture, exportName, displayName, instruments, target] (bool overwrite)
                                                                          {
                                                                              // An export the step began is its job's to end, through its result.
                                                                              runAtEdge (safeThis, "kit archive overwrite answer", "Cannot export kit", [&] (MainComponent& owner)
                                                                                         { owner.startKitExport (soundFiles, picture, kalvor::studio::pathOf (target), exportName, displayName, overwrite, instruments, nullptr); }); }); });
            });
    }
    catch (const std::exception& e)
    {
        showMessageBox ("Cannot export kit", e.what(), juce::MessageBoxIconType::WarningIcon);
    }
}

// Runs both the archive export and the send to the module. A null transfer means an archive is
// written to destination; a non-null transfer means a send. Nothing happens if another operation
// is already running.
void MainComponent::startKitExport (std::vector<std::filesystem::path> soundFiles,
                                    std::filesystem::path picture,
                                    std::filesystem::path destination,
                                    std::string exportName,
                                    std::string displayName,
                                    bool overwrite,
                                    std::vector<kalvor::studio::KitInstrumentExport> instruments,
                                    std::shared_ptr<kalvor::studio::KitNetworkTransfer> transfer)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (operationRunning)
        return;

    std::string cleanMixText;

    try
    {
        // clean.mix.json is loaded, or repaired, before any operation begins. If that fails, the
        // method returns after the warning, and no operation needs ending.
        cleanMixText = cleanmix::loadOrRepair (Settings::getInstance().getCleanMixPath());
    }
    catch (const std::exception& e)
    {
        showMessageBox ("Cannot export kit", std::string ("Could not prepare clean.mix.json:\n") + e.what(), juce::MessageBoxIconType::WarningIcon);
        return;
    }

    // The flags follow from transfer: exactly one of sendingKit and archivingKit is set.
    // sendingSelection is set only for a send whose transfer carries a selection update.
    OperationFlags jobFlags;
    jobFlags.sendingKit = transfer != nullptr;
    jobFlags.sendingSelection = transfer != nullptr && transfer->selectionUpdate;
    jobFlags.archivingKit = transfer == nullptr;

    kalvor::studio::KitExportJob::Request request;
    request.soundFiles = std::move (soundFiles);
    request.picture = std::move (picture);
    request.destination = std::move (destination);
    request.exportName = std::move (exportName);
    request.displayName = std::move (displayName);
    request.overwrite = overwrite;
    request.instruments = std::move (instruments);
    request.transfer = std::move (transfer);

    // Copied out so the background lambda can capture a plain bool instead of reading jobFlags.
    const auto archiving = jobFlags.archivingKit;
    kalvor::studio::KitExportJob job (std::move (request), std::move (cleanMixText), kalvor::studio::makeKitExportRoot());

    // For example, a whole-kit send is titled "Cannot send kit", and an archive export with no
    // transfer is titled "Cannot export kit".
    jobFlags.failureTitle = jobFlags.sendingSelection ? "Cannot send selection" : jobFlags.sendingKit ? "Cannot send kit"
                                                                                                      : "Cannot export kit";

    // The lambda is mutable so job.run can be called on the lambda's own copy of the job.
    beginOperation (jobFlags.sendingSelection ? "exporting selection ... " : "exporting kit ... ",
                    jobFlags,
                    [safeThis = juce::Component::SafePointer<juce::Component> (this), job, archiving, showStatus = jobStatusPoster()] (kalvor::studio::CancellationToken token, std::atomic<double>& jobProgressValue) mutable
                    {
                        // Runs on the background thread. Progress goes into jobProgressValue, and
                        // status text goes through the poster back to the message thread.
                        auto outcome = job.run (token, jobProgressValue, showStatus);

                        // A cancelled archive export means the screen is going away.
                        if (archiving && token.isCancelled())
                            return;

                        // The outcome is moved into the posted message. showKitTransferResult ends
                        // the operation itself, and the second lambda handed to runAtEdge also
                        // calls endOperation.
                        juce::MessageManager::callAsync ([safeThis, outcome = std::move (outcome)]
                                                         { runAtEdge (
                                                               safeThis, "kit export result", "Cannot export kit", [&] (MainComponent& screen)
                                                               { screen.showKitTransferResult (outcome); },
                                                               [] (MainComponent& screen)
                                                               { screen.endOperation(); }); });
                    });
}

// Ends the operation before any message box appears, so the bar is gone when the result shows.
void MainComponent::showKitTransferResult (const kalvor::studio::KitExportJob::Outcome& outcome)
{
    JUCE_ASSERT_MESSAGE_THREAD

    endOperation();

    if (outcome.transfer != nullptr)
    {
        // A send that succeeded but reported a reload warning still gets the warning icon. Only a
        // clean success gets the info icon.
        const auto warn = ! outcome.success || outcome.hasReloadWarning;
        showMessageBox (kalvor::studio::KitExportJob::sendResultTitle (outcome),
                        outcome.summary,
                        warn ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon);
        return;
    }

    // For an archive, the result dialog is given the archive file and a callback that reveals it
    // in the platform's file browser.
    kalvor::studio::showKitExportResult (*this,
                                         messageBox,
                                         kalvor::studio::fileOf (outcome.destination),
                                         outcome.success,
                                         juce::String::fromUTF8 (outcome.summary.c_str()),
                                         [] (const juce::File& archive)
                                         { archive.revealToUser(); });
}

// Exports the selected sounds one archive each. An empty selection is reported as a warning and
// starts no job.
void MainComponent::exportSelectionButtonClicked()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto soundFiles = kitView.getSelectedSoundPaths();

    if (soundFiles.empty())
    {
        showMessageBox ("Cannot export selection", "No sounds are selected.", juce::MessageBoxIconType::WarningIcon);
        return;
    }

    exportSoundFiles (std::move (soundFiles), "exporting selection ... ", "selection export finished");
}

// Runs the per-sound export on a background job. When no kit is open, parent_path() of the empty
// currentKitFile is also empty, and that is what the job receives.
void MainComponent::exportSoundFiles (std::vector<std::filesystem::path> soundFiles, const std::string& progressText, const std::string& title)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (operationRunning)
        return;

    const kalvor::studio::SoundFilesExportJob job (std::move (soundFiles), currentKitFile.parent_path());

    // Only failureTitle is set; every other operation flag keeps its default. The job is captured
    // by value, so the background thread works on its own copy.
    beginOperation (kalvor::studio::juceText (progressText),
                    { .failureTitle = title },
                    [safeThis = juce::Component::SafePointer<juce::Component> (this), job, title, showStatus = jobStatusPoster()] (kalvor::studio::CancellationToken token, std::atomic<double>& jobProgressValue)
                    {
                        const auto outcome = job.run (token, jobProgressValue, showStatus);

                        // Any cancellation drops the result here: no message box appears, and this
                        // lambda does not call endOperation.
                        if (token.isCancelled())
                            return;

                        juce::MessageManager::callAsync ([safeThis, outcome, title]
                                                         { runAtEdge (
                                                               safeThis, "sound files export result", title, [&] (MainComponent& screen)
                                                               { screen.showSoundFilesExportResult (outcome.summary, title, outcome.success); },
                                                               [] (MainComponent& screen)
                                                               { screen.endOperation(); }); });
                    });
}

// Ends the operation first, then reports the summary. success picks the info icon, and failure
// picks the warning icon.
void MainComponent::showSoundFilesExportResult (const std::string& summary, const std::string& title, bool success)
{
    JUCE_ASSERT_MESSAGE_THREAD

    endOperation();
    showMessageBox (title, summary, success ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon);
}
