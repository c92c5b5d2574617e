// MainComponent: File > Send Kit to kalvor and Send Selection to kalvor. The kit is
// checked and the request assembled here, a short connect job logs in and asks the module
// whether it takes the kit, the password prompt repeats that job with what the user typed,
// and the kit export job then renders and uploads the kit with the same client.

#include "main/MainComponent.h"

#include "app/Settings.h"
#include "kit/KitDrafts.h"
#include "kit/SaveBeforeKitSend.h"
#include "main/KitExportContent.h"
#include "main/KitExportFiles.h"
#include "main/ScreenFiles.h"

namespace
{
    // True when kitFile is a draft managed under the application data folder.
    bool isOpenKitADraft (const std::filesystem::path& kitFile)
    {
        return kalvor::studio::isManagedDraftKit (kitFile, screenfiles::applicationDataFolder());
    }
} // namespace

// Does nothing while an operation runs, a sound is loading, a save dialog is open or no kit is
// open. Otherwise it offers to save first, then sends.
void MainComponent::exportKitToKalvorButtonClicked (bool selection)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (operationRunning || loadingSound || kitSaveDialog != nullptr || currentKitFile.empty())
        return;

    kalvor::studio::KitSendSelection selected;

    if (selection)
    {
        const auto indices = kitView.getSelectedInstrumentIndices();
        // The view's indices are converted to the 64-bit form that KitSendSelection carries.
        selected = std::vector<std::uint64_t> (indices.begin(), indices.end());
    }

    // Both steps are run through runAtEdge. The save step asks to save the open sound too, and
    // passes the callback it receives as onDone.
    kalvor::studio::saveBeforeKitSend (
        *this,
        isOpenKitADraft (currentKitFile),
        std::move (selected),
        [this] (std::function<void (bool)> saved)
        { runAtEdge ("save before sending", "Cannot save kit", [&]
                     { saveKitButtonClicked (false, std::move (saved), true); }); },
        [this, selection] (kalvor::studio::KitSendSelection chosen)
        { runAtEdge ("send after saving", selection ? "Cannot send selection" : "Cannot send kit", [&]
                     { startNetworkKitExport (std::move (chosen)); }); });
}

// Checks again for a draft because only a kit saved to its own folder is sent. The request is
// shared so the connect job and any password retries reuse one request and one transfer.
void MainComponent::startNetworkKitExport (std::optional<std::vector<std::uint64_t>> selection)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (operationRunning || loadingSound || currentKitFile.empty() || isOpenKitADraft (currentKitFile))
        return;

    auto request = std::make_shared<kalvor::studio::NetworkKitExport>();
    // Any selection that is present counts as a selection send, even an empty one.
    request->selection = selection.has_value();

    try
    {
        std::optional<std::vector<std::size_t>> indices;
        // The indices are converted back to size_t for collectKitExportContent. A nullopt collects
        // the whole kit.
        if (selection.has_value())
            indices.emplace (selection->begin(), selection->end());

        auto content = kalvor::studio::collectKitExportContent (kitView.getDocument(), kitView.getKitFile(), indices);
        request->instruments = std::move (content.instruments);
        request->soundFiles = std::move (content.soundFiles);
    }
    catch (const std::exception& e)
    {
        showMessageBox (request->selection ? "Cannot send selection" : "Cannot send kit", e.what(), juce::MessageBoxIconType::WarningIcon);
        return;
    }

    // Only a whole-kit send carries the kit picture.
    if (! request->selection)
        request->picturePath = kitView.getKitPicturePath();

    request->exportName = kalvor::studio::getExportKitName (kitName, currentKitFile);
    request->displayName = kalvor::studio::getExportDisplayName (kitName, request->exportName);

    try
    {
        // The transfer is built from the saved device address. If that fails, no operation starts.
        request->transfer = kalvor::studio::makeKitTransfer (Settings::getInstance().deviceAddress);
    }
    catch (const std::exception& e)
    {
        showMessageBox ("Cannot send kit to kalvor", e.what(), juce::MessageBoxIconType::WarningIcon);
        return;
    }

    // The first attempt is made with an empty password.
    prepareNetworkKitExport (std::move (request), {});
}

// Starts the short connect job. Each password retry calls this again with the same request.
void MainComponent::prepareNetworkKitExport (std::shared_ptr<kalvor::studio::NetworkKitExport> request, juce::String password)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (operationRunning)
        return;

    OperationFlags sendFlags;
    sendFlags.sendingKit = true;
    sendFlags.sendingSelection = request->selection;
    sendFlags.failureTitle = "Cannot send kit to kalvor";

    try
    {
        // The connect job's own progress value identifies it. The fallback only ends the operation
        // if that value is still the current one, so an upload that has already started is left
        // running.
        beginOperation ("connecting to kalvor ... ",
                        sendFlags,
                        [safeThis = juce::Component::SafePointer<juce::Component> (this), request, password = std::move (password)] (kalvor::studio::CancellationToken token, std::atomic<double>& connectionProgress) mutable
                        {
                            // The password moves into the attempt, which wipes it: nothing of
                            // it is left here once the outcome is posted.
                            const auto outcome = kalvor::studio::connectToModule (*request, std::move (password), token);

                            // The connection's operation is known by its progress value, which the
                            // screen holds until the next operation begins.
                            juce::MessageManager::callAsync ([safeThis, request, outcome, token, connection = &connectionProgress]
                                                             { runAtEdge (
                                                                   safeThis, "module connection result", "Cannot send kit to kalvor", [&] (MainComponent& screen)
                                                                   { screen.finishNetworkConnect (request, outcome, token); },
                                                                   [connection] (MainComponent& screen)
                                                                   {
                                                                       // The upload the step began is its job's to end.
                                                                       if (screen.operationRunning && screen.jobProgress.get() == connection)
                                                                           screen.endOperation();
                                                                   }); });
                        });

        // Connecting has no measure of its own: the bar runs indeterminate.
        jobProgress->store (-1.0);
        // The stored progress is set to match the shared value, so the bar shows indeterminate at
        // once.
        progress = -1.0;
    }
    catch (const std::exception& e)
    {
        endOperation();
        showMessageBox ("Cannot send kit to kalvor", e.what(), juce::MessageBoxIconType::WarningIcon);
    }
}

// Ends the connect operation first, so the operationRunning check in startKitExport lets the
// upload begin.
void MainComponent::finishNetworkConnect (std::shared_ptr<kalvor::studio::NetworkKitExport> request,
                                          const kalvor::studio::NetworkConnectOutcome& outcome,
                                          const kalvor::studio::CancellationToken& token)
{
    JUCE_ASSERT_MESSAGE_THREAD

    endOperation();

    // A cancelled connect shows nothing and starts nothing.
    if (token.isCancelled())
        return;

    if (outcome.passwordRefused)
    {
        // The error is shown with the prompt only if a password was given and refused. The first
        // refusal of an empty password opens a plain prompt.
        promptForKalvorPassword (std::move (request), outcome.passwordGiven ? juce::String::fromUTF8 (outcome.errorText.c_str()) : juce::String());
        return;
    }

    if (! outcome.errorText.empty())
    {
        showMessageBox ("Cannot send kit to kalvor", outcome.errorText, juce::MessageBoxIconType::WarningIcon);
        return;
    }

    try
    {
        // destination is empty and overwrite is false because a non-null transfer makes this a
        // send and not an archive.
        startKitExport (request->soundFiles, request->picturePath, {}, request->exportName, request->displayName, false, request->instruments, request->transfer);
    }
    catch (const std::exception& e)
    {
        endOperation();
        showMessageBox ("Cannot send kit to kalvor", e.what(), juce::MessageBoxIconType::WarningIcon);
    }
}

void MainComponent::promptForKalvorPassword (std::shared_ptr<kalvor::studio::NetworkKitExport> request, const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD

    passwordWindow = std::make_unique<juce::AlertWindow> ("Connect to kalvor",
                                                          kalvor::studio::kalvorPasswordPromptText (message),
                                                          message.isEmpty() ? juce::MessageBoxIconType::NoIcon : juce::MessageBoxIconType::WarningIcon,
                                                          this);
    // The final true makes the field a password box, so the typed text is masked.
    passwordWindow->addTextEditor ("password", {}, "Password", true);
    passwordWindow->addButton ("Connect", 1, juce::KeyPress (juce::KeyPress::returnKey));
    passwordWindow->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The framework puts its buttons first in the focus order; the keyboard belongs to the
    // password field whenever the prompt takes it, so what the user types goes there.
    auto* passwordField = passwordWindow->getTextEditor ("password");
    passwordField->setExplicitFocusOrder (1);

    // false means the window is not deleted on dismissal, because passwordWindow owns it and is
    // reset in the callback.
    passwordWindow->enterModalState (true,
                                     juce::ModalCallbackFunction::create ([safeThis = juce::Component::SafePointer<juce::Component> (this), request] (int result)
                                                                          { runAtEdge (safeThis, "password prompt answer", "Cannot send kit to kalvor", [&] (MainComponent& screen)
                                                                                       {
                                                                                           // Returns if passwordWindow has already been reset.
                                                                                           if (screen.passwordWindow == nullptr)
                                                                                               return;

                                                                                           // The text is read before reset(), because reset()
                                                                                           // deletes the editor that holds it.
                                                                                           auto typed = screen.passwordWindow->getTextEditorContents ("password");
                                                                                           screen.passwordWindow.reset();

                                                                                           if (result != 1)
                                                                                               return;

                                                                                           // Pressing Connect with an empty field shows the
                                                                                           // prompt again with a hint instead of trying to
                                                                                           // connect.
                                                                                           if (typed.isEmpty())
                                                                                               screen.promptForKalvorPassword (request, "Enter a password to connect.");
                                                                                           else
                                                                                               screen.prepareNetworkKitExport (request, std::move (typed)); }); }),
                                     false);
    // Focus is taken after the window goes modal, so keys go to the password field and not to the
    // first button.
    passwordField->grabKeyboardFocus();
}
