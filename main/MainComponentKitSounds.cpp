// MainComponent: the kit view's requests for sounds: an existing sound as a new
// instrument, a new empty sound written for the kit and opened in the sound editor, and
// more sounds as articulations of one instrument.

#include "main/MainComponent.h"

#include "app/FileChoosers.h"
#include "app/Settings.h"
#include "app/Utf8Text.h"
#include "kit/KitDrafts.h"
#include "main/ScreenFiles.h"

#include <stdexcept>

namespace
{
    /** The choosers of the kit's sounds use the framework's own browser. */
    constexpr auto kitSoundChooserWindow = filechoosers::Window::frameworkBrowser;
} // namespace

// Lets the user pick one existing .k-studio sound, starting at the last sound folder, and passes
// it to the kit view as a new instrument.
void MainComponent::chooseSoundForCurrentKit()
{
    JUCE_ASSERT_MESSAGE_THREAD

    fileChooser = filechoosers::make ("Choose a file to open...",
                                      screenfiles::chooserStart (Settings::getInstance().lastSoundFolder),
                                      "*.k-studio",
                                      kitSoundChooserWindow);

    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis = juce::Component::SafePointer<juce::Component> (this)] (const juce::FileChooser& chooser)
                              {
                                  // Every step after the choice runs through runAtEdge, so a throw
                                  // is reported under "Cannot add sound".
                                  runAtEdge (safeThis, "sound chooser", "Cannot add sound", [&chooser] (MainComponent& screen)
                                             {
                                                 const auto chosen = chooser.getResult();

                                                 // A cancelled chooser changes nothing, not even the
                                                 // remembered sound folder.
                                                 if (chosen == juce::File())
                                                     return;

                                                 screenfiles::rememberFolderOf (Settings::getInstance().lastSoundFolder, chosen);

                                                 // The kit view shows its own refusals.
                                                 screen.kitView.addSoundAsInstrument (kalvor::studio::pathOf (chosen)); });
                              });
}

// Makes a new empty sound for the open kit. onDone receives true after the sound is saved and
// added, and false when nothing is chosen, the kit changed, or a step fails.
void MainComponent::createSoundForCurrentKit (std::function<void (bool)> onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! onDone)
        onDone = [] (bool) {};

    // A copy of the current kit path. writeNewKitSound compares it with currentKitFile to notice
    // that another kit was opened while the chooser was up.
    const auto kitFile = currentKitFile;
    const auto kitFolder = kalvor::studio::fileOf (kitFile).getParentDirectory();

    // An unsaved draft keeps its new sounds inside itself, under numbered folders.
    if (! kitFile.empty() && kalvor::studio::isManagedDraftKit (kitFile, screenfiles::applicationDataFolder()))
    {
        // Picks an unused folder under the draft's sounds folder, numbered by JUCE in brackets
        // when "Sound" exists, for example sounds/Sound (2). The sound file inside is named after
        // that folder, as Sound (2).k-studio. The folder itself is created later, by
        // writeNewKitSound.
        const auto soundFolder = kitFolder.getChildFile ("sounds").getNonexistentChildFile ("Sound", {}, true);
        writeNewKitSound (kitFile, soundFolder.getChildFile (soundFolder.getFileName() + ".k-studio"), std::move (onDone));
        return;
    }

    // Outside drafts, the user names the file, starting in the kit's own folder.
    fileChooser = filechoosers::make ("Create sound ...", kitFolder, "*.k-studio", kitSoundChooserWindow);

    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safeThis = juce::Component::SafePointer<juce::Component> (this), kitFile, onDone] (const juce::FileChooser& chooser)
                              {
                                  runAtEdge (safeThis, "new sound chooser", "Cannot create sound", [&] (MainComponent& screen)
                                             {
                                                 const auto chosen = chooser.getResult();

                                                 // A cancel goes through writeNewKitSound with an
                                                 // empty file, so the false result is reported from a
                                                 // single place.
                                                 if (chosen == juce::File())
                                                 {
                                                     screen.writeNewKitSound (kitFile, {}, onDone);
                                                     return;
                                                 }

                                                 // The .k-studio extension is forced, so a typed
                                                 // "Snare" becomes Snare.k-studio. That may not be
                                                 // the file the chooser warned about, so
                                                 // confirmReplacingUnaskedFile gets both names. A
                                                 // "no" answer is passed on as an empty file, which
                                                 // ends in onDone(false).
                                                 const auto soundFile = chosen.withFileExtension (".k-studio");

                                                 screen.confirmReplacingUnaskedFile (chosen, soundFile, [safeThis, kitFile, soundFile, onDone] (bool replace)
                                                                                     { runAtEdge (safeThis, "new sound replace answer", "Cannot create sound", [&] (MainComponent& answered)
                                                                                                  { answered.writeNewKitSound (kitFile, replace ? soundFile : juce::File(), onDone); }); }); });
                              });
}

// Sets up the importer as a fresh sound at soundFile, saves it and adds it to the kit as an
// instrument. It only runs on the message thread, and it is reached from both the draft path and
// the chooser path.
void MainComponent::writeNewKitSound (const std::filesystem::path& kitFile, const juce::File& soundFile, std::function<void (bool)> onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Nothing chosen, or another kit is open by now.
    if (soundFile == juce::File() || currentKitFile != kitFile)
    {
        onDone (false);
        return;
    }

    try
    {
        // JUCE's createDirectory succeeds when the folder already exists. It is needed on the
        // draft path, whose numbered folder does not exist yet.
        if (const auto created = soundFile.getParentDirectory().createDirectory(); created.failed())
            throw std::runtime_error (created.getErrorMessage().toStdString());

        // The open sound is closed before the importer's name and paths are pointed at the new
        // file. The name is taken from the file, so Snare.k-studio gives "Snare".
        closeSound();

        importer->name = soundFile.getFileNameWithoutExtension().toStdString();
        importer->projectFolder = kalvor::studio::pathOf (soundFile.getParentDirectory());
        importer->projectFile = kalvor::studio::pathOf (soundFile);
        // currentSoundFile is kept equal to the importer's project file.
        currentSoundFile = importer->projectFile;

        // The save shows its own failure, the kit view its own refusal.
        if (importer->save() && kitView.addSoundAsInstrument (currentSoundFile))
        {
            // The new sound stays open, and showKitView(false) is called before success is
            // reported.
            showKitView (false);
            onDone (true);
            return;
        }

        // When the save or the add fails, the sound just set up is closed again, so the importer
        // is not left on a file the kit does not use.
        closeSound();
        onDone (false);
    }
    catch (const std::exception& e)
    {
        showMessageBox ("Cannot create sound", e.what(), juce::MessageBoxIconType::WarningIcon);
        onDone (false);
    }
}

// Lets the user pick several sounds to add as articulations of the instrument at index instrument.
// The kit file and the kit view's revision are captured so a change made while the chooser is open
// can be detected.
void MainComponent::chooseArticulationsForInstrument (std::uint64_t instrument)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto kitFile = kitView.getKitFile();
    const auto revision = kitView.getRevision();

    fileChooser = filechoosers::make ("Choose articulation sounds...",
                                      screenfiles::chooserStart (Settings::getInstance().lastSoundFolder),
                                      "*.k-studio",
                                      kitSoundChooserWindow);

    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::canSelectMultipleItems,
                              [safeThis = juce::Component::SafePointer<juce::Component> (this), kitFile, revision, instrument] (const juce::FileChooser& chooser)
                              {
                                  runAtEdge (safeThis, "articulation chooser", "Cannot add articulations", [&] (MainComponent& screen)
                                             {
                                                 const auto chosen = chooser.getResults();

                                                 if (chosen.isEmpty())
                                                     return;

                                                 // After such a change the index may name another
                                                 // instrument or none, so nothing is added and the
                                                 // user is asked to try again.
                                                 if (screen.kitView.getKitFile() != kitFile || screen.kitView.getRevision() != revision)
                                                 {
                                                     screen.showMessageBox ("Cannot add articulations",
                                                                            "The kit changed while choosing sounds. Select the instrument and try again.",
                                                                            juce::MessageBoxIconType::WarningIcon);
                                                     return;
                                                 }

                                                 // Only the first chosen file's folder is remembered.
                                                 screenfiles::rememberFolderOf (Settings::getInstance().lastSoundFolder, chosen[0]);

                                                 // The kit view says why it refused a file; the rest are not added.
                                                 for (const auto& file : chosen)
                                                     if (! screen.kitView.addArticulation (static_cast<size_t> (instrument), kalvor::studio::pathOf (file)))
                                                         break; });
                              });
}
