// MainComponent: the sound editor's workflows: loading a sound project on a background job
// and installing it, adding WAV files as tracks, saving the sound, telling the kit about a
// saved sound, and exporting the sound as a ".sound-zip" archive from a copy of it.

#include "main/MainComponent.h"

#include "app/FileChoosers.h"
#include "app/JsonFiles.h"
#include "app/Settings.h"
#include "app/Utf8Text.h"
#include "main/ScreenFiles.h"

#include <stdexcept>

// What a finished background sound load hands back to the message thread.
struct MainComponent::SoundLoadResult
{
    // Value of soundLoadGeneration captured when the job started; finishSoundLoad ignores a result
    // once that value has changed.
    std::uint64_t generation = 0;
    std::filesystem::path soundFile;
    // Whether installing the sound also switches the screen to the sound editor.
    bool standalone = false;
    // Importer made fresh for this load, so the sound being edited is untouched until
    // installLoadedSound.
    std::shared_ptr<DrumImporter> loaded;
    // Message of the exception the load threw; empty on success.
    std::string error;
};

// Calls onAnswer(true) at once when the written file is the chosen one or does not exist.
// Otherwise it asks, and only a box result of 1 counts as consent.
void MainComponent::confirmReplacingUnaskedFile (const juce::File& chosen, const juce::File& written, std::function<void (bool)> onAnswer)
{
    // A save chooser asks before it hands back a file that exists; the studio may then
    // write under another extension, and a file of that name was never shown to the user.
    if (written == chosen || ! written.exists())
    {
        onAnswer (true);
        return;
    }

    // Kept in messageBox, which replaces any box stored there before.
    messageBox = kalvor::studio::ScopedMessageBox::show (juce::MessageBoxOptions()
                                                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                                                             .withTitle ("File already exists")
                                                             .withMessage ("There's already a file called: " + written.getFullPathName()
                                                                           + "\n\nAre you sure you want to overwrite it?")
                                                             .withButton ("Overwrite")
                                                             .withButton ("Cancel")
                                                             .withAssociatedComponent (this),
                                                         [onAnswer] (int answer)
                                                         { onAnswer (answer == 1); });
}

// Any earlier load is cancelled first. The file is checked on the message thread before the job
// starts: it must exist, be non-empty and pass project validation. A failed check lands in the
// catch without starting a job.
void MainComponent::loadChopping (const std::filesystem::path& soundFile, bool standalone)
{
    JUCE_ASSERT_MESSAGE_THREAD

    cancelSoundLoad();

    try
    {
        const auto file = kalvor::studio::fileOf (soundFile);

        // A zero-byte file is rejected before any parsing.
        if (! file.existsAsFile() || file.getSize() <= 0)
            throw std::runtime_error ("sound file is missing or empty");

        DrumImporter::validateSoundProject (*readJsonFile (soundFile));

        screenfiles::rememberFolderOf (Settings::getInstance().lastSoundFolder, file);

        // loadingSound makes add-track and save requests do nothing until the load ends; the kit
        // and track views stay disabled meanwhile.
        loadingSound = true;
        kitView.setEnabled (false);
        tracksView.setContentEnabled (false);

        if (! operationRunning)
        {
            progress = -1.0;
            setStatusText ("loading waveform ... ");
        }

        // The current soundLoadGeneration is captured as it stands, and finishSoundLoad compares
        // it against the value at finish time.
        soundLoadCancel = taskRunner.run ([safeThis = juce::Component::SafePointer<juce::Component> (this),
                                           generation = soundLoadGeneration,
                                           soundFile,
                                           standalone] (kalvor::studio::CancellationToken token)
                                          {
                                              SoundLoadResult result { generation, soundFile, standalone, std::make_shared<DrumImporter> (false), {} };

                                              try
                                              {
                                                  // The loader's progress value is ignored; the
                                                  // display stays indeterminate.
                                                  double ignoredProgress = 0.0;
                                                  result.loaded->loadSoundProject (soundFile, ignoredProgress, [&token]
                                                                                   { return token.isCancelled(); },
                                                                                   {});
                                              }
                                              catch (const std::exception& e)
                                              {
                                                  result.error = e.what();
                                              }

                                              // A cancelled job posts nothing, so a superseded
                                              // load never reaches finishSoundLoad.
                                              if (token.isCancelled())
                                                  return;

                                              // The lambda is mutable so finishSoundLoad can move
                                              // the loaded importer out. If finishing fails, the
                                              // fallback cancels the load only while it is still
                                              // current, and always clears draftToDiscard.
                                              juce::MessageManager::callAsync ([safeThis, result = std::move (result)]() mutable
                                                                               { runAtEdge (
                                                                                     safeThis, "sound load result", "Cannot load sound", [&] (MainComponent& screen)
                                                                                     { screen.finishSoundLoad (result); },
                                                                                     [generation = result.generation] (MainComponent& screen)
                                                                                     {
                                                                                         if (generation == screen.soundLoadGeneration)
                                                                                             screen.cancelSoundLoad();
                                                                                         screen.draftToDiscard.clear();
                                                                                     }); }); });
    }
    catch (const std::exception& e)
    {
        // Repeats the cancel because loading state may already have been set when taskRunner.run
        // threw.
        cancelSoundLoad();
        draftToDiscard.clear();

        if (! operationRunning)
            setStatusText ({});

        showMessageBox ("Cannot load: " + kalvor::studio::fileOf (soundFile).getFileName().toStdString(), e.what(), juce::MessageBoxIconType::WarningIcon);
    }
}

// Order matters: the stale check comes first, then the display is ended for both outcomes, and
// only then is the result shown as an error or installed.
void MainComponent::finishSoundLoad (SoundLoadResult& result)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A newer load, or a cancel, came after this one.
    if (result.generation != soundLoadGeneration)
        return;

    endSoundLoadDisplay();

    if (! result.error.empty())
    {
        draftToDiscard.clear();
        showMessageBox ("Cannot load sound", result.error, juce::MessageBoxIconType::WarningIcon);
        return;
    }

    installLoadedSound (std::move (result.loaded), result.soundFile, result.standalone);
}

// The old importer loses both listeners before the swap, so it can no longer notify this screen or
// soundPlayer. The new importer gets both listeners before enableNotifications, so both hear the
// whole sound.
void MainComponent::installLoadedSound (std::shared_ptr<DrumImporter> loaded, const std::filesystem::path& soundFile, bool standalone)
{
    JUCE_ASSERT_MESSAGE_THREAD

    importer->listeners.remove (this);
    importer->listeners.remove (soundPlayer.get());
    tracksView.clear();

    importer = std::move (loaded);
    tracksView.setImporter (importer);
    importer->addListener (this);
    importer->addListener (soundPlayer.get());

    currentSoundFile = soundFile;

    // An empty sound leaves no mode set, so the first track added later decides it.
    trackImportMode.reset();

    if (! importer->tracks->empty())
        trackImportMode = importer->individualWavs ? DrumImporter::TrackImportMode::individualWavs : DrumImporter::TrackImportMode::longWav;

    const auto individual = trackImportMode == DrumImporter::TrackImportMode::individualWavs;

    // One track component per loaded track, in index order.
    for (size_t i = 0; i < importer->tracks->size(); ++i)
        tracksView.addTrackComponent (i, individual);

    // Every listener hears the whole loaded sound once.
    importer->enableNotifications();

    // A non-standalone load only refreshes the layout and leaves the current view in place.
    if (! standalone)
    {
        resized();
        return;
    }

    // A sound inside the open kit's folder keeps the kit. Any other sound, or no open kit, closes
    // the kit and also releases draftLock.
    const auto kitFolder = kalvor::studio::fileOf (currentKitFile).getParentDirectory();

    if (! currentKitFile.empty() && kalvor::studio::fileOf (soundFile).isAChildOf (kitFolder))
    {
        discardPendingDraft();
    }
    else
    {
        closeKitAndForgetIt();
        discardPendingDraft();
        draftLock.reset();
    }

    // The sound editor takes the whole screen: a capture page left open would cover it.
    if (pluginPickerWindow != nullptr || pluginCaptureView != nullptr || bulkCaptureView != nullptr)
        closeCaptureViews();

    kitView.setVisible (false);
    setChoppingViewVisible (true);
    resized();
}

// Does nothing while a sound loads. In individual mode all chosen files form one track; in long
// mode each file becomes its own track.
void MainComponent::addTrackButtonClicked (DrumImporter::TrackImportMode mode)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (loadingSound)
        return;

    const auto individual = mode == DrumImporter::TrackImportMode::individualWavs;

    fileChooser = filechoosers::make (individual ? "Choose individual WAVs..." : "Choose long WAVs...",
                                      screenfiles::chooserStart (Settings::getInstance().lastSoundFolder),
                                      "*.wav",
                                      filechoosers::Window::systemDialog);

    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::canSelectMultipleItems,
                              [safeThis = juce::Component::SafePointer<juce::Component> (this), mode, individual] (const juce::FileChooser& chooser)
                              {
                                  runAtEdge (safeThis, "track chooser", "Loading error", [&] (MainComponent& screen)
                                             {
                                                 const auto chosen = chooser.getURLResults();

                                                 if (chosen.isEmpty())
                                                     return;

                                                 // Remembers the folder of the first chosen file
                                                 // only.
                                                 screenfiles::rememberFolderOf (Settings::getInstance().lastSoundFolder, chosen[0].getLocalFile());
                                                 screen.showKitView (false);

                                                 // In long mode, files added before a failing one
                                                 // stay as tracks; only the error message is shown.
                                                 try
                                                 {
                                                     if (individual)
                                                     {
                                                         screen.addTrackFromFiles (chosen, mode);
                                                     }
                                                     else
                                                     {
                                                         for (const auto& file : chosen)
                                                             screen.addTrackFromFiles ({ file }, mode);
                                                     }
                                                 }
                                                 catch (const std::exception& e)
                                                 {
                                                     screen.showMessageBox ("Loading error", e.what(), juce::MessageBoxIconType::NoIcon);
                                                 } });
                              });
}

// Mixing modes throws before anything changes. The view component is added first and removed again
// if the importer throws, so the view and importer track counts stay equal. The mode is fixed only
// after a success.
void MainComponent::addTrackFromFiles (const juce::Array<juce::URL>& files, DrumImporter::TrackImportMode mode)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (trackImportMode.has_value() && *trackImportMode != mode)
        throw std::invalid_argument ("Individual-WAV and long-WAV tracks cannot be mixed in the same sound");

    // Appended at index equal to the current count, for example index 2 when 2 tracks are shown.
    tracksView.addTrackComponent (static_cast<size_t> (tracksView.getNumTracks()), mode == DrumImporter::TrackImportMode::individualWavs);

    try
    {
        importer->addTrack (files, mode, {});
    }
    catch (...)
    {
        tracksView.removeTrack (tracksView.getNumTracks() - 1);
        throw;
    }

    trackImportMode = mode;
}

// Refuses during a sound load or kit save. A sound with a file is saved in place; otherwise the
// user is asked for a file first.
void MainComponent::saveCurrentProject (std::function<void (bool)> onDone)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (onDone != nullptr);

    if (loadingSound || savingKit)
    {
        onDone (false);
        return;
    }

    if (! currentSoundFile.empty())
    {
        const auto saved = importer->save();

        if (saved)
            notifyKitOfSavedSound (currentSoundFile);

        onDone (saved);
        return;
    }

    fileChooser = filechoosers::make ("saving to file ...",
                                      screenfiles::chooserStart (Settings::getInstance().lastSoundFolder),
                                      "*.k-studio",
                                      filechoosers::Window::systemDialog);

    // The chooser warns only about the name as chosen; the forced extension below can name another
    // file, hence the extra question.
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safeThis = juce::Component::SafePointer<juce::Component> (this), onDone] (const juce::FileChooser& chooser)
                              {
                                  runAtEdge (safeThis, "sound save chooser", "Cannot save sound", [&] (MainComponent& screen)
                                             {
                                                 const auto chosen = chooser.getResult();

                                                 // An empty File means the chooser was dismissed.
                                                 if (chosen == juce::File())
                                                 {
                                                     onDone (false);
                                                     return;
                                                 }

                                                 // For example, "drums" or "drums.wav" both become
                                                 // "drums.k-studio".
                                                 const auto projectFile = chosen.withFileExtension (".k-studio");

                                                 screen.confirmReplacingUnaskedFile (chosen, projectFile, [safeThis, chosen, projectFile, onDone] (bool replace)
                                                                                     { runAtEdge (safeThis, "sound save replace answer", "Cannot save sound", [&] (MainComponent& answered)
                                                                                                  {
                                                                                                      if (! replace)
                                                                                                      {
                                                                                                          onDone (false);
                                                                                                          return;
                                                                                                      }

                                                                                                      // The folder is remembered only once the save is
                                                                                                      // confirmed.
                                                                                                      screenfiles::rememberFolderOf (Settings::getInstance().lastSoundFolder, chosen);
                                                                                                      answered.saveSoundAs (projectFile, onDone); }); }); });
                              });
}

// currentSoundFile is set before saving, so later saves go to this file in place even if this save
// fails.
void MainComponent::saveSoundAs (const juce::File& projectFile, std::function<void (bool)> onDone)
{
    importer->name = projectFile.getFileNameWithoutExtension().toStdString();
    importer->projectFolder = kalvor::studio::pathOf (projectFile.getParentDirectory());
    importer->projectFile = kalvor::studio::pathOf (projectFile);
    currentSoundFile = importer->projectFile;

    // A failure is shown by the importer itself, under the file's name.
    const auto saved = importer->save();

    if (saved)
        notifyKitOfSavedSound (currentSoundFile);

    onDone (saved);
}

// The save result is not used here.
void MainComponent::saveButtonClicked()
{
    saveCurrentProject ([] (bool) {});
}

// Updates the kit view with the saved name and track names, then copies names and pregains into
// any cached preview of this file. Copying is by index up to the shorter list: with 4 edited
// tracks and 3 cached, only the first 3 change.
void MainComponent::notifyKitOfSavedSound (const std::filesystem::path& soundFile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (importer->tracks == nullptr)
        return;

    juce::StringArray trackNames;

    for (const auto& track : *importer->tracks)
        trackNames.add (kalvor::studio::juceText (track->name));

    kitView.refreshSoundName (soundFile, kalvor::studio::juceText (importer->name));
    kitView.refreshSoundTrackNames (soundFile, trackNames);

    // A later preview plays the sound with the names and gains just saved.
    const auto cached = previewCache.find (soundFile);

    if (cached == previewCache.end() || cached->second.sound == nullptr)
        return;

    auto& previewTracks = *cached->second.sound->tracks;
    const auto count = std::min (previewTracks.size(), importer->tracks->size());

    for (size_t i = 0; i < count; ++i)
    {
        previewTracks[i]->name = (*importer->tracks)[i]->name;
        previewTracks[i]->pregain = (*importer->tracks)[i]->pregain;
    }
}

// Does nothing while a sound loads or another operation runs.
void MainComponent::exportButtonClicked()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (loadingSound || operationRunning)
        return;

    fileChooser = filechoosers::make ("Exporting to file ...",
                                      screenfiles::chooserStart (Settings::getInstance().lastSoundFolder),
                                      "*.sound-zip",
                                      filechoosers::Window::systemDialog);

    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safeThis = juce::Component::SafePointer<juce::Component> (this)] (const juce::FileChooser& chooser)
                              {
                                  runAtEdge (safeThis, "sound export chooser", "Cannot export sound", [&chooser, safeThis] (MainComponent& screen)
                                             {
                                                 const auto chosen = chooser.getResult();

                                                 if (chosen == juce::File())
                                                     return;

                                                 // The archive always sits beside the chosen file
                                                 // with ".sound-zip" in place of its extension. For
                                                 // example, "beats.zip" becomes "beats.sound-zip".
                                                 const auto archive = chosen.getParentDirectory().getChildFile (chosen.getFileNameWithoutExtension() + ".sound-zip");

                                                 screen.confirmReplacingUnaskedFile (chosen, archive, [safeThis, chosen] (bool replace)
                                                                                     {
                                                                                         // Cancel simply ends the export without any message.
                                                                                         if (replace)
                                                                                             runAtEdge (safeThis, "sound export replace answer", "Cannot export sound", [&] (MainComponent& answered)
                                                                                                        { answered.startSoundExport (chosen); }); }); });
                              });
}

// Both flags are checked again here, because the overwrite question was answered asynchronously.
void MainComponent::startSoundExport (const juce::File& chosen)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Something else started while the overwrite question was open.
    if (loadingSound || operationRunning)
        return;

    screenfiles::rememberFolderOf (Settings::getInstance().lastSoundFolder, chosen);

    try
    {
        // The export works on a copy, so the sound being edited is never read off the
        // message thread.
        auto copy = importer->clone();
        const auto folder = chosen.getParentDirectory();
        copy->name = chosen.getFileNameWithoutExtension().toStdString();
        copy->projectFolder = kalvor::studio::pathOf (folder);
        // The export path is the chosen folder plus the chosen name without extension.
        copy->exportPath = kalvor::studio::pathOf (folder.getChildFile (chosen.getFileNameWithoutExtension()));

        // The copy is captured by the job and lives as long as it does.
        beginOperation ("exporting preset ... ", { .failureTitle = "Export failed" }, [safeThis = juce::Component::SafePointer<juce::Component> (this), copy] (kalvor::studio::CancellationToken token, std::atomic<double>& sharedProgress)
                        {
                            int count = 0;
                            std::string error;

                            try
                            {
                                double archiveProgress = 0.0;
                                // exportToFile returns the sample count; each progress fraction is
                                // written to sharedProgress, which backs the operation's bar.
                                count = copy->exportToFile (archiveProgress, true, [&sharedProgress] (double fraction)
                                                            { sharedProgress.exchange (fraction); });
                            }
                            catch (const std::exception& e)
                            {
                                // The count is reset, so a failed export never reports samples.
                                error = e.what();
                                count = 0;
                            }

                            if (token.isCancelled())
                                return;

                            // If finishSoundExport fails, the fallback still calls endOperation,
                            // so the operation does not stay marked as running.
                            juce::MessageManager::callAsync ([safeThis, count, error]
                                                             { runAtEdge (
                                                                   safeThis, "sound export result", "Export failed", [&] (MainComponent& screen)
                                                                   { screen.finishSoundExport (count, error); },
                                                                   [] (MainComponent& screen)
                                                                   { screen.endOperation(); }); }); });
    }
    catch (const std::exception& e)
    {
        // Only a job that started owns the bar.
        if (operationRunning)
            endOperation();

        showMessageBox ("Cannot export sound", e.what(), juce::MessageBoxIconType::WarningIcon);
    }
}

// Ends the operation first, then reports either the error or the count. A count of zero gets a
// warning icon and a hint.
void MainComponent::finishSoundExport (int sampleCount, const std::string& error)
{
    JUCE_ASSERT_MESSAGE_THREAD

    endOperation();

    if (! error.empty())
    {
        showMessageBox ("Export failed", error, juce::MessageBoxIconType::WarningIcon);
        return;
    }

    // An export that wrote nothing is no success, whatever the job reported.
    showMessageBox ("Export finished",
                    std::to_string (sampleCount) + " samples were produced. " + (sampleCount == 0 ? "Select a hit and create a region." : ""),
                    sampleCount == 0 ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon);
}
