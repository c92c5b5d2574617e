// MainComponent: capturing one sound from an instrument plug-in, and what both captures
// share. The instrument picker window, the single-sound capture page shown in place of the
// sound editor, and the import of a finished velocity sweep into the open sound's tracks.

#include "main/MainComponent.h"

#include "app/Settings.h"
#include "app/Utf8Text.h"
#include "main/ScreenFiles.h"
#include "pluginhost/engine/SamplingResultChecks.h"
#include "pluginhost/screens/PluginCaptureComponent.h"
#include "pluginhost/screens/PluginSelectionComponent.h"

#include <stdexcept>
#include <system_error>

namespace
{
    // Makes two paths comparable: the path is made absolute against the current folder when that
    // works, and kept as given when it fails. "." and ".." segments are then folded lexically,
    // without asking the file system, so "kits/../s" becomes "<current folder>/s".
    std::filesystem::path normalisedAbsolute (const std::filesystem::path& path)
    {
        std::error_code error;
        auto absolute = std::filesystem::absolute (path, error);
        return (error ? path : absolute).lexically_normal();
    }

    // An empty path gives false without a file system query. Because the error_code overload is
    // used, a status that cannot be read also gives false rather than a throw, and a folder is not
    // a regular file.
    bool isExistingRegularFile (const std::filesystem::path& path)
    {
        std::error_code error;
        return ! path.empty() && std::filesystem::is_regular_file (path, error);
    }

    // Put between a failure message and the capture folder's full path, so that a capture which
    // was not imported still tells the user where its recordings lie.
    const juce::String capturedFilesAt = "\n\nThe captured WAV files are available at:\n";
} // namespace

//==============================================================================
MainComponent::PluginCaptureStart MainComponent::getPluginCaptureStart() const
{
    // No capture starts while a sound loads or while a job owns the progress bar.
    if (loadingSound || operationRunning)
        return PluginCaptureStart::none;

    // From the kit view only a kit that has a file can be captured into; a kit without one gives
    // none.
    if (kitView.isVisible())
        return currentKitFile.empty() ? PluginCaptureStart::none : PluginCaptureStart::kitCapture;

    // A sound capture starts only from an empty sound in the editor. If the sound has no existing
    // file yet, the caller is sent to save it first. A sound with tracks, or no view shown, falls
    // through to none.
    if (tracksView.isVisible() && importer->tracks->empty())
        return isExistingRegularFile (currentSoundFile) ? PluginCaptureStart::soundCapture
                                                        : PluginCaptureStart::saveSoundFirst;

    return PluginCaptureStart::none;
}

// True when either page exists and reports work; a missing page counts as idle.
bool MainComponent::isCapturePageBusy() const
{
    return (pluginCaptureView != nullptr && pluginCaptureView->isBusy())
           || (bulkCaptureView != nullptr && bulkCaptureView->isBusy());
}

// A second press brings an open picker forward. An idle capture page is closed and the view it
// replaced comes back before the start is judged afresh. A busy page makes the press do nothing.
void MainComponent::pluginCaptureButtonClicked()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (operationRunning)
        return;

    if (auto* picker = pluginPickerWindow.getComponent())
    {
        picker->toFront (true);
        return;
    }

    // The bulk page stands in place of the kit view, so after closing it the kit view is shown
    // again.
    if (bulkCaptureView != nullptr)
    {
        if (bulkCaptureView->isBusy())
            return;

        closeCaptureViews();
        showKitView (true);
    }

    // The sound capture page stands in place of the sound editor; once it is gone, the editor
    // returns unless the kit view is showing.
    if (pluginCaptureView != nullptr)
    {
        if (pluginCaptureView->isBusy())
            return;

        closeCaptureViews();

        if (! kitView.isVisible())
            setChoppingViewVisible (true);

        resized();
    }

    switch (getPluginCaptureStart())
    {
        case PluginCaptureStart::kitCapture:
            openBulkPluginSelection();
            return;

        case PluginCaptureStart::saveSoundFirst:
            // After a successful save the whole press runs again through the SafePointer, now
            // finding a file on disk and so reaching soundCapture. A refused or failed save ends
            // the request here.
            saveCurrentProject ([safeThis = juce::Component::SafePointer<juce::Component> (this)] (bool saved)
                                {
                                    if (saved)
                                        runAtEdge (safeThis, "capture after saving", "Cannot capture plug-in", [] (MainComponent& screen)
                                                   { screen.pluginCaptureButtonClicked(); }); });
            return;

        case PluginCaptureStart::soundCapture:
        {
            if (! isExistingRegularFile (currentSoundFile))
            {
                showMessageBox ("Cannot capture plug-in", "The current kalvor sound file is no longer available.", juce::MessageBoxIconType::WarningIcon);
                return;
            }

            // Each request bumps the generation, and the picker's callback carries the value taken
            // here. A choice that arrives after a newer request, or after closeCaptureViews, no
            // longer matches and is ignored by pluginSelectedForCapture.
            const auto generation = ++captureGeneration;
            pluginCaptureSoundFile = currentSoundFile;
            const auto soundFile = kalvor::studio::fileOf (currentSoundFile);

            openPluginPicker ("Capture sound: choose an instrument plug-in",
                              [safeThis = juce::Component::SafePointer<juce::Component> (this), generation, soundFile] (std::shared_ptr<kalvor::pluginhost::PluginCatalog> catalog, juce::PluginDescription description)
                              {
                                  // The choice is forwarded with the generation and file fixed
                                  // when the picker opened, so the receiver can tell a current
                                  // choice from a stale one.
                                  runAtEdge (safeThis, "plug-in picker choice", "Cannot open plug-in capture", [&] (MainComponent& screen)
                                             { screen.pluginSelectedForCapture (generation, soundFile, std::move (catalog), std::move (description)); });
                              });
            return;
        }

        // An empty sound that reaches none gets the hint to open a kit or create a sound. A sound
        // with tracks is told that captures start from an empty one.
        case PluginCaptureStart::none:
            showMessageBox ("Cannot capture plug-in",
                            importer->tracks->empty()
                                ? "Open a saved kit or create an empty kalvor sound before starting a plug-in capture."
                                : "Plugin capture starts from an empty sound. Remove its tracks or create a new sound first.",
                            juce::MessageBoxIconType::WarningIcon);
            return;
    }
}

void MainComponent::openPluginPicker (const juce::String& title,
                                      std::function<void (std::shared_ptr<kalvor::pluginhost::PluginCatalog>, juce::PluginDescription)> onSelected)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    // The empty folder keeps the picker's plug-in list in the plug-in host folder.
    options.content.setOwned (new kalvor::pluginhost::PluginSelectionComponent (std::move (onSelected), juce::File()));
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    // Kept as a SafePointer, so it reads null once the window has deleted itself.
    pluginPickerWindow = options.launchAsync();
}

// The pointer is cleared before the window is touched, so from here on callers see no picker.
// Hiding the window first keeps it off screen until its deletion happens.
void MainComponent::closePluginPicker()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* window = pluginPickerWindow.getComponent();
    pluginPickerWindow = nullptr;

    if (window != nullptr)
    {
        // The window was launched to delete itself when its modal state ends.
        window->setVisible (false);
        window->exitModalState (0);
    }
}

// Bumping the generation first makes every callback already handed out by the picker or either
// page fail its generation check, in whatever order those callbacks arrive.
void MainComponent::closeCaptureViews()
{
    JUCE_ASSERT_MESSAGE_THREAD

    ++captureGeneration;
    closePluginPicker();
    pluginCaptureView.reset();
    pluginCaptureSoundFile.clear();
    bulkCaptureView.reset();
    bulkCaptureKitFile.clear();
}

//==============================================================================
void MainComponent::pluginSelectedForCapture (std::uint64_t generation,
                                              const juce::File& soundFile,
                                              std::shared_ptr<kalvor::pluginhost::PluginCatalog> catalog,
                                              juce::PluginDescription description)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* picker = pluginPickerWindow.getComponent();

    // A choice is taken only when it answers the current request for the same file, from a picker
    // that is still visible and is the topmost modal component. Anything else is a leftover and is
    // dropped.
    if (generation != captureGeneration
        || kalvor::studio::pathOf (soundFile) != pluginCaptureSoundFile
        || picker == nullptr
        || ! picker->isVisible()
        || juce::Component::getCurrentlyModalComponent() != picker)
        return;

    // The picker closes before the start is checked again, so a refused choice leaves no picker
    // behind.
    closePluginPicker();

    // Judged again because the sound may have gained tracks or been replaced, or a job may have
    // started, while the picker was open. The paths are compared normalised, so "a/./s" and "a/s"
    // name the same sound.
    if (getPluginCaptureStart() != PluginCaptureStart::soundCapture
        || normalisedAbsolute (currentSoundFile) != normalisedAbsolute (kalvor::studio::pathOf (soundFile)))
        return;

    try
    {
        // Recording goes through the settings' open audio device; without one no page is built,
        // and the catch reports the reason.
        auto& device = Settings::getInstance().audioDevice;
        if (device == nullptr)
            throw std::runtime_error ("No audio device is open.");

        const auto soundPath = kalvor::studio::pathOf (soundFile);
        const juce::Component::SafePointer<juce::Component> safeThis (this);

        // Both callbacks hold only a SafePointer and the generation. They do nothing once the
        // screen is gone, and are treated as stale once the generation moves on.
        auto page = std::make_unique<kalvor::pluginhost::PluginCaptureComponent> (
            device->deviceManager,
            soundFile,
            std::move (catalog),
            description,
            [safeThis, generation] (const juce::File& target, kalvor::pluginhost::AutomaticSamplingResult result)
            {
                runAtEdge (safeThis, "plug-in capture result", "Cannot import plug-in capture", [&] (MainComponent& screen)
                           { screen.importPluginCapture (generation, target, std::move (result)); });
            },
            [safeThis, generation, soundPath]
            {
                runAtEdge (safeThis, "plug-in capture back", {}, [&] (MainComponent& screen)
                           { screen.dismissPluginCaptureView (generation, soundPath); });
            });

        const auto name = soundFile.getFileNameWithoutExtension();
        // An unnamed file still gives the page's back button a label.
        page->setBackDestination (name.isEmpty() ? juce::String ("Sound") : name);
        page->resized();

        // The page is installed only after it is fully built, so a throw above leaves no half-made
        // page and the sound editor still showing.
        pluginCaptureSoundFile = soundPath;
        pluginCaptureView = std::move (page);
        addAndMakeVisible (*pluginCaptureView);
        setChoppingViewVisible (false);
        resized();
    }
    catch (const std::exception& error)
    {
        showMessageBox ("Cannot open plug-in capture", error.what(), juce::MessageBoxIconType::WarningIcon);
    }
}

// Only the page of the current capture of this same sound is dismissed; a call from an older page
// is dropped.
void MainComponent::dismissPluginCaptureView (std::uint64_t generation, const std::filesystem::path& soundFile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (generation != captureGeneration || soundFile != pluginCaptureSoundFile || pluginCaptureView == nullptr)
        return;

    // Hidden in this step, so the editor takes its place at once even though deletion comes later.
    pluginCaptureView->setVisible (false);

    if (! kitView.isVisible())
        setChoppingViewVisible (true);

    resized();

    // The page may be calling from one of its own callbacks: it goes in a later step.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<juce::Component> (this), generation, soundFile]
                                     { runAtEdge (safeThis, "plug-in capture close", {}, [&] (MainComponent& screen)
                                                  {
                                                        // Checked again at the later step: if a new capture
                                                        // started in between, its page is kept.
                                                        if (screen.captureGeneration == generation && screen.pluginCaptureSoundFile == soundFile)
                                                        {
                                                            screen.pluginCaptureView.reset();
                                                            screen.pluginCaptureSoundFile.clear();
                                                        } }); });
}

void MainComponent::importPluginCapture (std::uint64_t generation,
                                         const juce::File& soundFile,
                                         kalvor::pluginhost::AutomaticSamplingResult result)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto soundPath = kalvor::studio::pathOf (soundFile);
    const auto outputFolder = result.captureDirectory.getFullPathName();

    // Every condition must still hold: the page is visible in place of the editor, the generation
    // and file match, the file is on disk, and the sound is empty. Otherwise nothing is imported,
    // and the recordings stay in their folder.
    const auto importable = ! kitView.isVisible()
                            && pluginCaptureView != nullptr
                            && pluginCaptureView->isVisible()
                            && ! currentSoundFile.empty()
                            && normalisedAbsolute (soundPath) == normalisedAbsolute (currentSoundFile)
                            && generation == captureGeneration
                            && soundPath == pluginCaptureSoundFile
                            && isExistingRegularFile (soundPath)
                            && importer->tracks->empty();

    if (! importable)
    {
        showMessageBox ("Plugin capture was not imported",
                        ("The active sound changed while the plug-in was being captured." + capturedFilesAt + outputFolder).toStdString(),
                        juce::MessageBoxIconType::WarningIcon);
        dismissPluginCaptureView (generation, soundPath);
        return;
    }

    // Taken beforehand so that a failure can remove the tracks this import added and restore the
    // round-robin setting.
    const auto tracksBefore = tracksView.getNumTracks();
    const auto previousMaxRoundRobins = importer->maxRoundRobins;

    try
    {
        if (const auto problem = kalvor::pluginhost::validateSamplingResult (result, 127, 1); problem.isNotEmpty())
            throw std::runtime_error (problem.toStdString());

        importer->setMaxRoundRobins (static_cast<unsigned int> (result.maxRoundRobins));

        juce::Array<juce::URL> referenceFiles;
        // Only the first bus's files are planned. The planned indices then pick the same positions
        // from every bus, which keeps the tracks aligned: a plan of 0, 2, 5 makes each bus
        // contribute its files 0, 2 and 5.
        for (const auto& file : result.outputBuses.front().retainedFiles)
            referenceFiles.add (juce::URL (file));

        const auto planned = importer->planRoundRobinImportForEmptySound (referenceFiles);
        if (planned.empty())
            throw std::runtime_error ("Round-robin limiting retained no captured samples");

        // Adds one track per bus, in bus order. Each new track is the last, hence getNumTracks() -
        // 1 for its metadata. Its name falls back to the plug-in's bus name when the bus has no
        // track name.
        for (const auto& bus : result.outputBuses)
        {
            juce::Array<juce::URL> trackFiles;

            for (const auto index : planned)
            {
                if (index >= static_cast<std::size_t> (bus.retainedFiles.size()))
                    throw std::runtime_error ("Captured output buses do not contain the same sample positions");

                trackFiles.add (juce::URL (bus.retainedFiles.getReference (static_cast<int> (index))));
            }

            addTrackFromFiles (trackFiles, DrumImporter::TrackImportMode::individualWavs);

            const auto name = bus.trackName.isNotEmpty() ? bus.trackName : bus.pluginBusName;
            importer->setTrackMetadata (tracksView.getNumTracks() - 1, name.toStdString(), bus.mixerInput.toStdString());
        }

        importer->cleanUpCapturedSound ({});
    }
    catch (const std::exception& error)
    {
        // Removes only the tracks added here, from the end. Once the sound is empty again the
        // import mode is forgotten, so a later track may use any mode.
        while (tracksView.getNumTracks() > tracksBefore)
            tracksView.removeTrack (tracksView.getNumTracks() - 1);

        if (tracksView.getNumTracks() == 0)
            trackImportMode.reset();

        try
        {
            importer->setMaxRoundRobins (static_cast<unsigned int> (previousMaxRoundRobins));
        }
        catch (const std::exception&)
        {
            // The previous value was accepted once; it cannot be refused now.
            jassertfalse;
        }

        showMessageBox ("Cannot import plug-in capture",
                        (kalvor::studio::juceText (error.what()) + capturedFilesAt + outputFolder).toStdString(),
                        juce::MessageBoxIconType::WarningIcon);
        return;
    }

    // On success the page is dismissed and the similarity summary is shown; clipping changes only
    // the box's icon.
    dismissPluginCaptureView (generation, soundPath);
    // A capture that clipped is imported as it is, with a warning to turn the plug-in down.
    showMessageBox ("Sample similarity",
                    kalvor::pluginhost::formatSimilaritySummary (result).toStdString(),
                    result.clipping.hasClipped() ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon);
}
