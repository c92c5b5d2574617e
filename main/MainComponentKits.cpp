// MainComponent: putting a kit or a sound in front of the user: New Kit, Load Kit, New
// Sound, Load Sound, converting a kit of the older form, and offering unfinished drafts.
// A draft is held by a lock on its folder for as long as it is open or offered, so two
// running studios never edit the same draft.

#include "main/MainComponent.h"

#include "app/FileChoosers.h"
#include "app/JsonParsing.h"
#include "app/RegularFiles.h"
#include "app/Settings.h"
#include "app/Utf8Text.h"
#include "kit/KitDocument.h"
#include "kit/KitDrafts.h"
#include "kit/LegacyKitConversion.h"
#include "main/ScreenFiles.h"

#include <rapidjson/document.h>
#include <stdexcept>

namespace
{
    // A path's bare file name, used in titles.
    std::string fileNameOf (const std::filesystem::path& file)
    {
        return kalvor::studio::fileOf (file).getFileName().toStdString();
    }

    // For a kit at /kits/Rock.k-studio-kit this gives "Cannot load: Rock.k-studio-kit".
    std::string cannotLoadTitle (const std::filesystem::path& file)
    {
        return "Cannot load: " + fileNameOf (file);
    }
} // namespace

// Returns a held lock on the draft's folder, or nullptr when another holder has it. The shared_ptr
// lets the screen and a recovery box's callbacks share one lock.
std::shared_ptr<kalvor::studio::platform::EntryLock> MainComponent::makeDraftLock (const std::filesystem::path& kitFile) const
{
    // The lock is taken on the draft's own folder: it excludes every other holder, in this
    // process or another, and the kernel frees it when the process ends however it ends.
    auto lock = std::make_shared<kalvor::studio::platform::EntryLock>();

    // The lock is on the kit file's parent, so each draft kit file must sit in its own folder.
    if (! lock->tryLock (kitFile.parent_path()))
        return nullptr;

    return lock;
}

// Shows a kit in the kit view and makes it current. For a draft it first needs the draft's lock.
// If the lock cannot be taken, or openKit throws, currentKitFile, draftLock and the open sound are
// left as they were.
void MainComponent::openKitInEditor (const std::filesystem::path& kitFile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto isDraft = kalvor::studio::isManagedDraftKit (kitFile, screenfiles::applicationDataFolder());

    std::shared_ptr<kalvor::studio::platform::EntryLock> lock;

    if (isDraft)
    {
        // Reopening the draft that is already current reuses the lock this screen holds. A second
        // tryLock would fail, since the lock excludes holders in this process too.
        lock = (kitFile == currentKitFile && draftLock != nullptr) ? draftLock : makeDraftLock (kitFile);

        if (lock == nullptr)
            throw std::runtime_error ("This unfinished kit is open in another Studio window.");
    }

    kitView.openKit (kitFile);

    closeSound();
    clearKitPreviewCache();

    currentKitFile = kitFile;
    kitName = kitView.getKitName();

    // Drafts live in the application data folder, so only real kit files become the last kit
    // folder.
    if (! isDraft)
        screenfiles::rememberFolderOf (Settings::getInstance().lastKitFolder, kalvor::studio::fileOf (kitFile));

    tracksView.showReturnToKit (true, kitName);
    showKitView (true);

    // Replacing draftLock drops this screen's share in the previous draft's lock, after that draft
    // is no longer shown.
    discardPendingDraft();
    draftLock = std::move (lock);
}

// Loads a kit file after checking it is a regular file and valid JSON. A kit in the current form
// opens at once; any other form first asks whether to convert it.
void MainComponent::loadKit (const std::filesystem::path& kitFile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto generation = ++promptGeneration;
    migrationPrompt.close();

    try
    {
        const auto file = kalvor::studio::fileOf (kitFile);

        // A chosen FIFO or device is no kit file either, and opening it would hold the
        // message thread.
        if (kitFile.empty() || ! kalvor::studio::isRegularFile (kitFile))
            throw std::runtime_error ("The kit file does not exist.");

        const auto text = kalvor::studio::readTextFile (file);

        rapidjson::Document document;
        // Both parseJsonText's refusal text and rapidjson's own parse error are checked; either
        // one refuses the file.
        const auto refused = kalvor::studio::parseJsonText (document, std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()));

        if (! refused.empty() || document.HasParseError())
            throw std::runtime_error ("The kit file is not valid JSON.");

        if (kitdocument::validateKit (document))
        {
            openKitInEditor (kitFile);
            return;
        }

        juce::Component::SafePointer<juce::Component> safeThis (this);

        // The "convert" answer passes the generation and the text read above to convertAndOpenKit.
        // Declining, or a failure through runAtEdge's last lambda, clears draftToDiscard, as every
        // failure path in this file does.
        kitdocument::confirmMigration (
            *this,
            migrationPrompt,
            [safeThis, generation, kitFile, text]
            {
                runAtEdge (
                    safeThis, "kit conversion answer", cannotLoadTitle (kitFile), [&] (MainComponent& screen)
                    { screen.convertAndOpenKit (generation, kitFile, text); },
                    [] (MainComponent& screen)
                    { screen.draftToDiscard.clear(); });
            },
            [safeThis]
            {
                if (auto* screen = getSafeMainComponent (safeThis))
                    screen->draftToDiscard.clear();
            });
    }
    catch (const std::exception& e)
    {
        // draftToDiscard is cleared before the box on every failure here.
        draftToDiscard.clear();
        showMessageBox (cannotLoadTitle (kitFile), e.what(), juce::MessageBoxIconType::WarningIcon);
    }
}

// Converts the kit file with the text that was read when the question was asked, then opens it,
// but only if no other kit was requested since.
void MainComponent::convertAndOpenKit (std::uint64_t generation, const std::filesystem::path& kitFile, const juce::String& confirmedText)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Another kit was asked for after this question was put.
    if (generation != promptGeneration)
        return;

    try
    {
        // migrateKitFile rewrites the file on disk before it is opened.
        kitdocument::migrateKitFile (kalvor::studio::fileOf (kitFile), confirmedText);
        openKitInEditor (kitFile);
    }
    catch (const std::exception& e)
    {
        draftToDiscard.clear();
        showMessageBox (cannotLoadTitle (kitFile), e.what(), juce::MessageBoxIconType::WarningIcon);
    }
}

// Asks to leave the current project first, then opens the chooser for a .k-studio-kit file.
void MainComponent::loadKitButtonClicked()
{
    promptToLeaveCurrentProject (
        [this]
        {
            runAtEdge ("load kit", "Cannot load kit", [this]
                       { launchOpenChooser ("Choose a kit to open...",
                                            Settings::getInstance().lastKitFolder,
                                            "*.k-studio-kit",
                                            [] (MainComponent& screen, const juce::File& chosen)
                                            { screen.loadKit (kalvor::studio::pathOf (chosen)); }); });
        },
        {});
}

void MainComponent::newKitButtonClicked()
{
    promptToLeaveCurrentProject (
        [this]
        {
            runAtEdge (
                "new kit", "Cannot create kit", [this]
                {
                    // The new draft is created in the application data folder; openKitInEditor
                    // then takes its lock.
                    const auto draft = kalvor::studio::createDraftKit (screenfiles::applicationDataFolder());
                    openKitInEditor (draft.kitFile); },
                [this]
                { draftToDiscard.clear(); });
        },
        {});
}

// Clears the kit from the screen and forgets it. It leaves draftLock alone, which callers must
// release themselves.
void MainComponent::closeKitAndForgetIt()
{
    clearKitPreviewCache();
    kitView.closeKit();
    kitName.clear();
    currentKitFile.clear();
    tracksView.showReturnToKit (false, {});
}

// Leaves any kit and returns to an empty sound editor. The steps run in order: close the sound,
// forget the kit, show the sound view, discard any pending draft, then drop the draft lock.
void MainComponent::newButtonClicked()
{
    promptToLeaveCurrentProject (
        [this]
        {
            runAtEdge ("new sound", "Cannot create sound", [this]
                       {
                           closeSound();
                           closeKitAndForgetIt();
                           showKitView (false);
                           discardPendingDraft();
                           draftLock.reset(); });
        },
        {});
}

void MainComponent::openButtonClicked()
{
    promptToLeaveCurrentProject ([this]
                                 { runAtEdge ("load sound", "Cannot load sound", [this]
                                              { chooseProjectToOpen(); }); },
                                 {});
}

// The extension decides the route: .k-studio-kit goes to loadKit, and anything else goes to
// loadChopping with true.
void MainComponent::chooseProjectToOpen()
{
    launchOpenChooser ("Choose a file to open...",
                       Settings::getInstance().lastSoundFolder,
                       "*.k-studio;*.k-studio-kit",
                       [] (MainComponent& screen, const juce::File& chosen)
                       {
                           if (chosen.getFileExtension() == ".k-studio-kit")
                               screen.loadKit (kalvor::studio::pathOf (chosen));
                           else
                               screen.loadChopping (kalvor::studio::pathOf (chosen), true);
                       });
}

// Opens the system's own file dialog and passes a non-empty choice to onChosen on this screen.
void MainComponent::launchOpenChooser (const juce::String& title,
                                       const std::filesystem::path& startFolder,
                                       const juce::String& patterns,
                                       std::function<void (MainComponent&, const juce::File&)> onChosen)
{
    fileChooser = filechoosers::make (title, screenfiles::chooserStart (startFolder), patterns, filechoosers::Window::systemDialog);

    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis = juce::Component::SafePointer<juce::Component> (this), onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
                              {
                                  // The result is read before runAtEdge so that the failure title
                                  // can name the file. A cancel gives just "Cannot load: ".
                                  const auto chosen = chooser.getResult();

                                  runAtEdge (
                                      safeThis, "open chooser", "Cannot load: " + chosen.getFileName().toStdString(), [&] (MainComponent& screen)
                                      {
                                          // A cancelled chooser gives up the draft it would have replaced.
                                          if (chosen == juce::File())
                                              screen.draftToDiscard.clear();
                                          else
                                              onChosen (screen, chosen); },
                                      [] (MainComponent& screen)
                                      { screen.draftToDiscard.clear(); });
                              });
}

// Offers at most one draft per call: the first one that is neither the current kit nor locked by
// another studio. Discard calls this again for the next draft. When no draft is left,
// draftToDiscard is cleared.
void MainComponent::offerDraftRecovery()
{
    JUCE_ASSERT_MESSAGE_THREAD

    try
    {
        const auto drafts = kalvor::studio::findDraftKits (screenfiles::applicationDataFolder());

        for (const auto& draft : drafts)
        {
            if (draft.kitFile == currentKitFile)
                continue;

            // A draft another studio holds is passed over without a word.
            auto lock = makeDraftLock (draft.kitFile);
            if (lock == nullptr)
                continue;

            // The box is kept in messageBox. The lock is captured in its callback, so it stays
            // held for as long as the question is open.
            messageBox = kalvor::studio::ScopedMessageBox::show (
                juce::MessageBoxOptions()
                    .withIconType (juce::MessageBoxIconType::QuestionIcon)
                    .withTitle ("Recover unfinished kit?")
                    .withMessage ("An unfinished kit is available: " + kalvor::studio::juceText (draft.name))
                    .withButton ("Recover")
                    .withButton ("Discard")
                    .withButton ("Later")
                    .withAssociatedComponent (this),
                [safeThis = juce::Component::SafePointer<juce::Component> (this), kitFile = draft.kitFile, lock] (int answer)
                {
                    runAtEdge (
                        safeThis, "draft recovery answer", "Cannot recover drafts", [&] (MainComponent& screen)
                        { screen.discardOfferedDraft (answer, kitFile, lock); },
                        [lock] (MainComponent& screen)
                        {
                            lock->release();
                            screen.draftToDiscard.clear();
                        });
                });
            return;
        }

        draftToDiscard.clear();
    }
    catch (const std::exception& e)
    {
        draftToDiscard.clear();
        showMessageBox ("Cannot recover drafts", e.what(), juce::MessageBoxIconType::WarningIcon);
    }
}

// Acts on the recovery box's answer and always releases the offered lock. Answer 1 loads the
// draft, answer 2 discards it and offers the next one, and any other answer only releases the
// lock.
void MainComponent::discardOfferedDraft (int answer, const std::filesystem::path& kitFile, std::shared_ptr<kalvor::studio::platform::EntryLock> lock)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (answer == 1)
    {
        // The lock is released before loadKit because openKitInEditor must take its own lock on
        // the same folder, and a held lock would refuse it.
        lock->release();
        loadKit (kitFile);
    }
    else if (answer == 2)
    {
        try
        {
            // The draft is deleted while still locked. The lock is released before the next offer
            // is made.
            kalvor::studio::discardDraftKit (kitFile, screenfiles::applicationDataFolder());
            lock->release();
            offerDraftRecovery();
        }
        catch (const std::exception& e)
        {
            lock->release();
            draftToDiscard.clear();
            showMessageBox ("Cannot discard draft", e.what(), juce::MessageBoxIconType::WarningIcon);
        }
    }
    else
    {
        lock->release();
        draftToDiscard.clear();
    }
}
