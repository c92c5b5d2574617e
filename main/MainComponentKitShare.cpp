// MainComponent: File > Share Kit, a copy of the open kit with everything it uses in a new
// folder beside the user's other kits, made by a background job.

#include "main/MainComponent.h"

#include "app/FileChoosers.h"
#include "app/Settings.h"
#include "app/Utf8Text.h"
#include "main/KitShareJob.h"
#include "main/ScreenFiles.h"

// Starts File > Share Kit on the message thread. It does nothing while another operation runs and
// warns when no kit file is open. Otherwise it asks for a destination folder and hands the
// chooser's answer to startKitShare through runAtEdge, with "Cannot share kit" as the failure
// title.
void MainComponent::shareButtonClicked()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (operationRunning)
        return;

    if (currentKitFile.empty())
    {
        showMessageBox ("Cannot share kit", "Load a kit before sharing it.", juce::MessageBoxIconType::WarningIcon);
        return;
    }

    // The chooser opens at the folder last used for kits, which startKitShare updates after each
    // share.
    const auto startFolder = screenfiles::chooserStart (Settings::getInstance().lastKitFolder);

    // The chooser is kept in the fileChooser member because an asynchronous JUCE chooser must stay
    // alive until its callback has run.
    fileChooser = filechoosers::make ("Choose where to create the shared kit folder...", startFolder, juce::String(), filechoosers::Window::frameworkBrowser);
    // Save mode with directory selection lets the user name a folder that may not exist yet. The
    // SafePointer lets the callback see whether this component still exists when the answer
    // arrives.
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectDirectories,
                              [safeThis = juce::Component::SafePointer<juce::Component> (this)] (const juce::FileChooser& chooser)
                              {
                                  runAtEdge (safeThis, "share chooser", "Cannot share kit", [&chooser] (MainComponent& screen)
                                             { screen.startKitShare (chooser); });
                              });
}

// Does not set operationRunning itself. It checks the flag again because an operation may have
// started while the chooser was open.
void MainComponent::startKitShare (const juce::FileChooser& chooser)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto chosen = chooser.getResult();

    // An empty juce::File is what a cancelled chooser returns.
    if (operationRunning || chosen == juce::File())
        return;

    // The chosen path is the parent of the share folder. create_directories makes it and any
    // missing ancestors, and it succeeds when the folder is already there.
    const auto parent = kalvor::studio::pathOf (chosen);

    // The error_code overload reports failure here instead of throwing.
    std::error_code error;
    std::filesystem::create_directories (parent, error);

    if (error)
    {
        showMessageBox ("Cannot create share destination", error.message(), juce::MessageBoxIconType::WarningIcon);
        return;
    }

    std::filesystem::path shareFolder;

    try
    {
        // The destination is remembered as the last kit folder before the share folder is picked.
        // A failure to save the settings or to pick the folder ends the share with a message box.
        auto& settings = Settings::getInstance();
        settings.lastKitFolder = parent;
        settings.save();

        // The new folder's name comes from shareFolderName of the kit file, and freeShareFolder
        // places it under the chosen parent.
        shareFolder = kalvor::studio::freeShareFolder (parent, kalvor::studio::shareFolderName (currentKitFile));
    }
    catch (const std::exception& e)
    {
        showMessageBox ("Cannot share kit", e.what(), juce::MessageBoxIconType::WarningIcon);
        return;
    }

    // The share does not own the progress display: other work may start while it runs.
    progress = 0.0;
    // Resets and shows the progress bar and status text, then calls resized() so the layout makes
    // room for them.
    progressBar.setVisible (true);
    setStatusText ("collecting files for sharing ... ");
    resized();

    // The job gets copies of the kit path and share folder, so opening another kit while it runs
    // does not change what is shared.
    taskRunner.run ([safeThis = juce::Component::SafePointer<juce::Component> (this), kitFile = currentKitFile, shareFolder] (kalvor::studio::CancellationToken token)
                    {
                        // Each progress report is posted to the message thread. There it is
                        // dropped if the job was cancelled, the screen is gone, or an operation
                        // that owns the progress display is running.
                        const auto showProgress = [safeThis, token] (double fraction)
                        {
                            juce::MessageManager::callAsync ([safeThis, token, fraction]
                                                             {
                                                                 auto* screen = getSafeMainComponent (safeThis);
                                                                 if (token.isCancelled() || screen == nullptr || screen->operationRunning)
                                                                     return;

                                                                 screen->progress = fraction;
                                                             });
                        };

                        // runKitShare copies the kit and everything it uses, reporting fractions
                        // through showProgress.
                        auto outcome = kalvor::studio::runKitShare (kitFile, shareFolder, token, showProgress);

                        // A cancelled job posts no result, so no box appears for it.
                        if (token.isCancelled())
                            return;

                        // The outcome moves into the posted call. The token is checked again there
                        // because cancellation can happen after posting and before the call runs.
                        juce::MessageManager::callAsync ([safeThis, token, outcome = std::move (outcome)]
                                                         {
                                                             if (! token.isCancelled())
                                                                 runAtEdge (safeThis, "share result", "Cannot share kit", [&] (MainComponent& screen)
                                                                            { screen.showShareResult (outcome); });
                                                         }); });
}

// Shows a finished share's result. It clears the progress display only when no other operation has
// taken it over meanwhile.
void MainComponent::showShareResult (const kalvor::studio::KitShareOutcome& outcome)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! operationRunning)
    {
        progress = 0.0;
        setStatusText ({});
        progressBar.setVisible (false);
        resized();
    }

    // An empty error means success; the box then shows the text built by shareResultMessage from
    // the result.
    if (outcome.error.empty())
        showMessageBox ("Kit ready to share", kalvor::studio::shareResultMessage (outcome.result).toStdString(), juce::MessageBoxIconType::InfoIcon);
    else
        showMessageBox ("Cannot share kit", outcome.error, juce::MessageBoxIconType::WarningIcon);
}
