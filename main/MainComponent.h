#pragma once

#include "app/FrontWindowKeeper.h"
#include "app/ScopedMessageBox.h"
#include "app/TaskRunner.h"
#include "app/platform/EntryLock.h"
#include "kit/KitInstrumentExport.h"
#include "kiteditor/KitComponent.h"
#include "main/KitExportJob.h"
#include "main/KitShareJob.h"
#include "main/NetworkKitExport.h"
#include "pluginhost/bulk/BulkPluginCaptureComponent.h"
#include "sound/DrumImporter.h"
#include "sound/FatSamplesPlayer.h"
#include "soundeditor/TracksViewComponent.h"
#include "ui/style/MyLookAndFeel.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor::pluginhost
{
    class PluginCaptureComponent;
    class PluginCatalog;
    struct AutomaticSamplingResult;
} // namespace kalvor::pluginhost

/** The main screen: the main window's only content.

    It owns the sound being edited with its editor page and preview player, the kit view
    (the only owner of the open kit) with its own preview player and preview cache, the menu
    bar, the progress bar and the runner of the background jobs. It shows one view at a
    time (none, the kit view or the sound editor), builds its six menus afresh each time one
    opens so that their items follow the view and the running work, and matches Ctrl key
    presses against the File menu's commands.

    Long workflows run as jobs that own the progress bar (beginOperation, endOperation);
    they share only an atomic progress value and their cancel flag with the message thread,
    and a 33 ms timer turns that value into the bar's texts. Results come back through
    posted continuations that hold a SafePointer and do nothing once the screen is gone.
    Message thread only. */
class MainComponent : public juce::Component,
                      public DrumImporter::Listener,
                      public TracksViewComponent::Listener,
                      public juce::KeyListener,
                      public juce::MenuBarModel,
                      public juce::Timer,
                      public std::enable_shared_from_this<MainComponent>
{
public:
    /** One sound of the kit loaded for previews, by sound project file. */
    struct KitPreviewEntry
    {
        /** The loaded sound (notifications off); empty until its load succeeded. */
        std::shared_ptr<DrumImporter> sound;
        /** The next candidate to play; 0 when (re)loaded. */
        std::uint64_t roundRobinCursor = 0;
        /** The preview generation of the load that filled or is filling the entry. */
        std::uint32_t generation = 0;
        /** A load for this entry is under way. */
        bool loading = false;
    };

    /** The flags a job that owns the progress bar sets besides operationRunning. */
    struct OperationFlags
    {
        bool savingKit = false;
        bool sendingKit = false;
        bool sendingSelection = false;
        bool archivingKit = false;
        /** The title of the box that reports a job that failed without a result of its own. */
        std::string failureTitle = "Studio could not finish the operation";
    };

    /** A job that owns the progress bar: it writes its progress fraction into the shared
        value and posts its result itself. */
    using OperationJob = std::function<void (kalvor::studio::CancellationToken, std::atomic<double>& progress)>;

    /** Builds the screen showing only its menu bar: 1600 x 1024, the studio's style as
        the application's default look-and-feel, both preview players on the settings'
        audio device, the timer running. */
    MainComponent();

    /** Stops every background job and waits for it before anything else goes. */
    ~MainComponent() override;

    /** Posts the rest of the start-up to the message loop; called once, right after the
        main window made the main screen. */
    void init();

    /** Decides a close request. While a job owns the progress bar it shows "Studio is
        busy" and calls onCancel (may be empty). Otherwise it asks about unsaved work;
        when the user goes on it closes the sound and the kit, removes a draft the user
        discarded, and calls onContinue (required). */
    void confirmClose (std::function<void()> onContinue, std::function<void()> onCancel);

    //==============================================================================
    // Views

    /** Shows the kit view (true) or the sound editor (false). */
    void showKitView (bool showKit);
    /** Shows or hides the sound editor, with the progress bar and the menu bar's style
        following it. */
    void setChoppingViewVisible (bool visible);
    /** Stops a running sound load and empties the sound editor. */
    void closeSound();
    /** Opens a kit file in the kit view and shows it, holding the lock of a draft; throws
        std::runtime_error with the user's sentence, leaving the screen's own state as it
        was. */
    void openKitInEditor (const std::filesystem::path& kitFile);
    /** Reads, checks and opens a kit file, asking first to convert one of the older form;
        failures are shown as "Cannot load: <file name>". */
    void loadKit (const std::filesystem::path& kitFile);
    /** Loads a sound project into the sound editor on a background job. standalone: the
        sound is opened on its own, so the editor shows at the end and a kit that does not
        hold the sound is closed; otherwise a sound of the open kit is opened for editing. */
    void loadChopping (const std::filesystem::path& soundFile, bool standalone);
    /** Adds one track made of the files to the open sound, view first, then model. Throws
        std::invalid_argument when the mode differs from that of the sound's tracks, and
        whatever reading the files throws; nothing is added then. */
    void addTrackFromFiles (const juce::Array<juce::URL>& files, DrumImporter::TrackImportMode mode);
    /** Saves the open sound, asking for a file when it has none; onDone (required) hears
        whether it was saved. */
    void saveCurrentProject (std::function<void (bool)> onDone);
    /** True when a kit may be saved or changed now; says "Studio is busy" while work runs,
        and nothing while the kit save window is open. */
    bool requireIdle();

    /** The sound editor's way back to the open kit. */
    void returnToKitClicked() override;

    //==============================================================================
    // Background jobs and messages

    /** Starts a job that owns the progress bar, showing firstText on it. Returns false,
        starting nothing, while another such job runs. A sending job's cancel flag becomes
        the transfer's. */
    bool beginOperation (const juce::String& firstText, OperationFlags jobFlags, OperationJob job);
    /** Ends the job that owns the progress bar: clears its flags, empties and hides the
        bar. The caller shows the result. */
    void endOperation();
    /** Shows one OK box ("ok "), replacing any box shown before; posted, so it may be
        called from any continuation. */
    void showMessageBox (const std::string& title, const std::string& message, juce::MessageBoxIconType icon);
    /** Posted: empties the progress bar unless a job owns it. */
    void resetProgressBar();
    /** Stops a running sound load and drops its result. */
    void cancelSoundLoad();
    /** A sound load's progress, shown while no job owns the bar. */
    void progressChanged (float newProgress) override;

    //==============================================================================
    // Kit sound preview

    /** Plays, or starts loading, the selected articulation's sound. False only when no
        articulation with a sound is selected. */
    bool previewSelectedSound();
    /** Plays the next round-robin candidate of a loaded sound. False when the cache holds
        no loaded sound for the file. */
    bool playKitPreview (const std::filesystem::path& soundFile);
    /** The sample indices a preview of the sound cycles through: its last round-robin
        group's hits, as positions in the first track's chops. */
    static std::vector<int> collectPreviewSamples (const DrumImporter& sound);
    /** Abandons any preview load and forgets every loaded preview. */
    void clearKitPreviewCache();
    /** Forgets one sound's preview, abandoning its load. */
    void forgetKitPreview (const std::filesystem::path& soundFile);

    //==============================================================================
    // Menus and keys

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    /** Hands a key to the selected track's waveform while the sound editor shows. */
    bool forwardKeyToSelectedWaveform (const juce::KeyPress& key);

    /** The File menu's command that opens the audio settings dialog. */
    static constexpr int audioSettingsCommand = 1015;

    //==============================================================================
    // What tests and the main window read.

    TracksViewComponent& getSoundEditor() noexcept { return tracksView; }
    KitComponent& getKitView() noexcept { return kitView; }
    bool isShowingSoundEditor() const noexcept { return tracksView.isVisible(); }
    bool isShowingKitView() const noexcept { return kitView.isVisible(); }
    const std::shared_ptr<DrumImporter>& getImporter() const noexcept { return importer; }
    const std::shared_ptr<FatSamplesPlayer>& getPreviewPlayer() const noexcept { return soundPlayer; }
    const std::shared_ptr<FatSamplesPlayer>& getKitPreviewPlayer() const noexcept { return kitPreviewPlayer; }
    TaskRunner& getTaskRunner() noexcept { return taskRunner; }
    juce::MenuBarComponent& getMenuBar() noexcept { return menuBar; }
    juce::ProgressBar& getProgressBar() noexcept { return progressBar; }
    /** The text the progress bar shows; empty when it shows none. */
    const juce::String& getStatusText() const noexcept { return statusText; }
    double getProgress() const noexcept { return progress; }
    bool isOperationRunning() const noexcept { return operationRunning; }
    const std::map<std::filesystem::path, KitPreviewEntry>& getPreviewCache() const noexcept { return previewCache; }
    const std::filesystem::path& getCurrentKitFile() const noexcept { return currentKitFile; }
    juce::DialogWindow* getAudioSettingsWindow() const noexcept { return audioSettingsWindow.getComponent(); }
    juce::DialogWindow* getShortcutsWindow() const noexcept { return shortcutsWindow.getComponent(); }
    const kalvor::studio::ScopedMessageBox& getMessageBox() const noexcept { return messageBox; }
    const std::filesystem::path& getCurrentSoundFile() const noexcept { return currentSoundFile; }
    const juce::String& getOpenKitName() const noexcept { return kitName; }
    bool holdsDraftLock() const noexcept { return draftLock != nullptr && draftLock->isHeld(); }
    bool isSavingKit() const noexcept { return savingKit; }
    bool isLoadingSound() const noexcept { return loadingSound; }
    juce::Component* getKitSaveDialog() const noexcept { return kitSaveDialog.getComponent(); }
    juce::DialogWindow* getPluginPickerWindow() const noexcept { return pluginPickerWindow.getComponent(); }
    kalvor::pluginhost::PluginCaptureComponent* getPluginCaptureView() const noexcept { return pluginCaptureView.get(); }
    const std::filesystem::path& getPluginCaptureSoundFile() const noexcept { return pluginCaptureSoundFile; }
    kalvor::pluginhost::BulkPluginCaptureComponent* getBulkCaptureView() const noexcept { return bulkCaptureView.get(); }
    const std::filesystem::path& getBulkCaptureKitFile() const noexcept { return bulkCaptureKitFile; }
    std::uint64_t getCaptureGeneration() const noexcept { return captureGeneration; }

    //==============================================================================
    // Capture pages

    /** What a capture request can start from the view shown now. */
    enum class PluginCaptureStart
    {
        none,
        soundCapture,
        kitCapture,
        saveSoundFirst
    };

    PluginCaptureStart getPluginCaptureStart() const;
    /** Closes the instrument picker window, if one is open. */
    void closePluginPicker();
    /** Closes the picker and deletes both capture pages, busy or not; every pending
        capture callback becomes stale. */
    void closeCaptureViews();
    /** The picker's choice for a sound capture: shows the capture page in place of the
        sound editor when the choice is current and the sound is still the open one. */
    void pluginSelectedForCapture (std::uint64_t generation,
                                   const juce::File& soundFile,
                                   std::shared_ptr<kalvor::pluginhost::PluginCatalog> catalog,
                                   juce::PluginDescription description);
    /** The capture page's way back: hides it at once, deletes it from a posted step. */
    void dismissPluginCaptureView (std::uint64_t generation, const std::filesystem::path& soundFile);
    /** Turns a finished sweep into the open sound's tracks, one per output bus. */
    void importPluginCapture (std::uint64_t generation,
                              const juce::File& soundFile,
                              kalvor::pluginhost::AutomaticSamplingResult result);
    /** Opens the instrument picker window; its choice goes to onSelected. */
    void openPluginPicker (const juce::String& title,
                           std::function<void (std::shared_ptr<kalvor::pluginhost::PluginCatalog>, juce::PluginDescription)> onSelected);
    /** True while an open capture page reports work under way. */
    bool isCapturePageBusy() const;

    /** The picker's choice for a kit capture: shows the bulk capture page in place of the
        kit view when the choice is current and the kit is still the open one. */
    void bulkPluginSelectedForCapture (std::uint64_t generation,
                                       const juce::File& kitFile,
                                       std::shared_ptr<kalvor::pluginhost::PluginCatalog> catalog,
                                       juce::PluginDescription description);
    /** Puts one finished sound of a kit capture into the open kit through the kit view;
        fails with the user's sentence when the kit is no longer the capture's destination. */
    juce::Result finishKitCapture (std::uint64_t generation,
                                   const juce::File& kitFile,
                                   const juce::File& soundFile,
                                   const kalvor::pluginhost::BulkCaptureInstrument& instrument,
                                   const std::vector<kalvor::pluginhost::BulkPluginCaptureComponent::CapturedControllerSound>& controllerSounds);
    /** The kit capture page's way back: hides it at once, deletes it from a posted step. */
    void dismissBulkPluginCaptureView (std::uint64_t generation);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    // The journey tests start the kit view's sound requests, whose pop-up menu they cannot open.
    friend class MainScreenJourney;

    void timerCallback() override;

    /** Runs a step at one of the screen's edges (a key, a menu command, a callback of the
        kit view, a posted continuation, a chooser's or a box's answer; app/WorkflowEdge.h):
        what it throws is logged and, unless failureTitle is empty, shown in a warning box
        with that title, after `restore` (may be empty) put back what the step leaves
        half done (a job's flags, a load's display). */
    void runAtEdge (std::string_view edge, const std::string& failureTitle, const std::function<void()>& step, const std::function<void()>& restore = {});
    /** As runAtEdge, from a continuation: does nothing when the screen behind the pointer is gone. */
    static void runAtEdge (const juce::Component::SafePointer<juce::Component>& screen,
                           std::string_view edge,
                           const std::string& failureTitle,
                           const std::function<void (MainComponent&)>& step,
                           const std::function<void (MainComponent&)>& restore = {});
    void timerStep();
    bool handleKey (const juce::KeyPress& key);
    void runMenuItem (int menuItemID);

    void connectKitViewCallbacks();
    void showAddSoundMenu (juce::Button& anchor);
    void chooseKitPicture();
    void setStatusText (const juce::String& text);
    void hideProgressUnlessOperation();

    // Menus
    juce::PopupMenu buildFileMenu();
    juce::PopupMenu buildTrackMenu();
    void runFileCommand (int commandId);
    void cancelKitTransfer();
    bool isSoundEditorActive() const;
    bool isTrackSelected() const;
    bool canStartCaptureFromCurrentView() const;
    void openShortcutsWindow();
    void openAudioSettings();

    // Preview loads
    void startLoadingKitPreviewSound (const std::filesystem::path& soundFile);
    void startPreviewLoadJob (std::uint32_t generation, const std::filesystem::path& soundFile, std::shared_ptr<DrumImporter> sound, const juce::String& loadingText);
    struct PreviewLoadResult;
    void finishKitPreviewLoad (const PreviewLoadResult& result);

    // Workflows started from the menus and the kit view, carried out in their own files.
    void promptToSaveUnsavedChanges (std::function<void()> onContinue, std::function<void()> onCancel);
    void promptToLeaveCurrentProject (std::function<void()> onContinue, std::function<void()> onCancel);
    void newKitButtonClicked();
    void loadKitButtonClicked();
    void offerDraftRecovery();
    /** onDone (may be empty) hears once whether the kit ended up saved. */
    void saveKitButtonClicked (bool saveAs, std::function<void (bool)> onDone = {}, bool saveOpenSound = true);
    void shareButtonClicked();
    void exportKitButtonClicked();
    void exportKitToKalvorButtonClicked (bool selection);
    void exportSelectionButtonClicked();
    void newButtonClicked();
    void openButtonClicked();
    void saveButtonClicked();
    void exportButtonClicked();
    void addTrackButtonClicked (DrumImporter::TrackImportMode mode);
    void pluginCaptureButtonClicked();
    void openBulkPluginSelection();
    void chooseSoundForCurrentKit();
    void createSoundForCurrentKit (std::function<void (bool)> onDone);
    void chooseArticulationsForInstrument (std::uint64_t instrument);

    // Kits: drafts, their locks, opening and conversion.
    std::shared_ptr<kalvor::studio::platform::EntryLock> makeDraftLock (const std::filesystem::path& kitFile) const;
    void convertAndOpenKit (std::uint64_t generation, const std::filesystem::path& kitFile, const juce::String& confirmedText);
    void chooseProjectToOpen();
    /** Opens a chooser for one existing file; a cancel drops the pending draft discard. */
    void launchOpenChooser (const juce::String& title,
                            const std::filesystem::path& startFolder,
                            const juce::String& patterns,
                            std::function<void (MainComponent&, const juce::File&)> onChosen);
    void discardOfferedDraft (int answer, const std::filesystem::path& kitFile, std::shared_ptr<kalvor::studio::platform::EntryLock> lock);
    void closeKitAndForgetIt();

    // Saving kits.
    void publishKit (const juce::String& name, const juce::File& parent, std::function<void (bool)> onDone, bool saveOpenSound);
    struct PublishResult;
    void finishPublishKit (const PublishResult& result);
    /** After a save that failed outside its own handling: the bar and the views come back. */
    void restoreViewsAfterFailedSave();
    void discardPendingDraft();
    void saveOpenSoundForKit (bool saveOpenSound);

    // Sounds.
    struct SoundLoadResult;
    void finishSoundLoad (SoundLoadResult& result);
    /** Clears the loading state and gives the views and the progress bar back. */
    void endSoundLoadDisplay();
    void installLoadedSound (std::shared_ptr<DrumImporter> loaded, const std::filesystem::path& soundFile, bool standalone);
    void notifyKitOfSavedSound (const std::filesystem::path& soundFile);
    void startSoundExport (const juce::File& chosen);
    void confirmReplacingUnaskedFile (const juce::File& chosen, const juce::File& written, std::function<void (bool)> onAnswer);
    void finishSoundExport (int sampleCount, const std::string& error);
    void saveSoundAs (const juce::File& projectFile, std::function<void (bool)> onDone);
    void writeNewKitSound (const std::filesystem::path& kitFile, const juce::File& soundFile, std::function<void (bool)> onDone);

    // Kit archive and selection export (MainComponentKitExport.cpp)
    void exportKitSoundFiles (std::vector<std::filesystem::path> soundFiles,
                              std::filesystem::path picture,
                              std::vector<kalvor::studio::KitInstrumentExport> instruments);
    void startKitExport (std::vector<std::filesystem::path> soundFiles,
                         std::filesystem::path picture,
                         std::filesystem::path destination,
                         std::string exportName,
                         std::string displayName,
                         bool overwrite,
                         std::vector<kalvor::studio::KitInstrumentExport> instruments,
                         std::shared_ptr<kalvor::studio::KitNetworkTransfer> transfer);
    void showKitTransferResult (const kalvor::studio::KitExportJob::Outcome& outcome);
    void exportSoundFiles (std::vector<std::filesystem::path> soundFiles, const std::string& progressText, const std::string& title);
    void showSoundFilesExportResult (const std::string& summary, const std::string& title, bool success);
    /** Posts a job's new progress text to the bar, while the screen exists. */
    std::function<void (const std::string&)> jobStatusPoster();
    void showJobStatus (const juce::String& text);

    // Sending to the module (MainComponentKitSend.cpp)
    void startNetworkKitExport (std::optional<std::vector<std::uint64_t>> selection);
    void prepareNetworkKitExport (std::shared_ptr<kalvor::studio::NetworkKitExport> request, juce::String password);
    void finishNetworkConnect (std::shared_ptr<kalvor::studio::NetworkKitExport> request,
                               const kalvor::studio::NetworkConnectOutcome& outcome,
                               const kalvor::studio::CancellationToken& token);
    void promptForKalvorPassword (std::shared_ptr<kalvor::studio::NetworkKitExport> request, const juce::String& message);

    // Sharing (MainComponentKitShare.cpp)
    void startKitShare (const juce::FileChooser& chooser);
    void showShareResult (const kalvor::studio::KitShareOutcome& outcome);

    kalvor::studio::ScopedMessageBox messageBox;
    kalvor::studio::ScopedMessageBox migrationPrompt;
    juce::Component::SafePointer<juce::Component> kitSaveDialog;
    std::filesystem::path draftToDiscard;
    // Held for as long as a draft is open; released with the screen, freeing the draft.
    std::shared_ptr<kalvor::studio::platform::EntryLock> draftLock;
    bool savingKit = false;
    std::uint64_t promptGeneration = 0;
    MyLookAndFeel lookAndFeel;
    TracksViewComponent tracksView;
    KitComponent kitView;
    juce::MenuBarComponent menuBar;
    std::uint64_t captureGeneration = 0;
    juce::Component::SafePointer<juce::DialogWindow> pluginPickerWindow;
    std::unique_ptr<kalvor::pluginhost::PluginCaptureComponent> pluginCaptureView;
    std::filesystem::path pluginCaptureSoundFile;
    std::unique_ptr<kalvor::pluginhost::BulkPluginCaptureComponent> bulkCaptureView;
    std::filesystem::path bulkCaptureKitFile;
    // Declared before the bar, which reads it when it is made.
    double progress = 0.0;
    juce::ProgressBar progressBar { progress };
    juce::String statusText;
    std::filesystem::path currentSoundFile;
    std::filesystem::path currentKitFile;
    juce::String kitName;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::shared_ptr<DrumImporter> importer;
    std::optional<DrumImporter::TrackImportMode> trackImportMode;
    TaskRunner taskRunner;
    std::shared_ptr<std::atomic<bool>> soundLoadCancel;
    std::shared_ptr<std::atomic<bool>> previewLoadCancel;
    std::uint64_t soundLoadGeneration = 0;
    bool loadingSound = false;
    bool operationRunning = false;
    bool sendingKit = false;
    bool sendingSelection = false;
    bool archivingKit = false;
    std::shared_ptr<std::atomic<bool>> transferCancel;
    std::shared_ptr<std::atomic<double>> jobProgress;
    std::shared_ptr<FatSamplesPlayer> soundPlayer;
    std::shared_ptr<FatSamplesPlayer> kitPreviewPlayer;
    std::map<std::filesystem::path, KitPreviewEntry> previewCache;
    std::filesystem::path previewLoadingPath, selectedKitSoundPath, previewedSoundPath;
    std::uint32_t previewGeneration = 0;
    bool previewLoading = false;

    juce::AudioDeviceManager* previewDevice = nullptr;
    juce::Component::SafePointer<juce::DialogWindow> audioSettingsWindow;
    juce::Component::SafePointer<juce::DialogWindow> shortcutsWindow;
    std::unique_ptr<juce::AlertWindow> passwordWindow;
    juce::TooltipWindow tooltipWindow { this };
    // Every box and dialog, the framework's own included, comes up in front of the
    // window that opened it.
    kalvor::studio::FrontWindowKeeper frontWindows { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

/** The main screen behind a continuation's SafePointer, or null when it is gone (or the
    pointer names some other component). */
MainComponent* getSafeMainComponent (const juce::Component::SafePointer<juce::Component>& pointer);

/** The chooser of Export Kit's archive: the framework's own browser for ".kit-zip" files,
    starting at `initialFile`. */
std::unique_ptr<juce::FileChooser> makeKitArchiveChooser (const juce::File& initialFile);

/** The File command whose shortcut the key is, or 0: the first row of fileMenuCommands
    whose view condition holds, whose modifiers are exactly Ctrl plus its own (mouse
    buttons ignored) and whose key matches (letters in either case). */
int findShortcutCommand (const juce::KeyPress& key, bool kitViewShown, bool soundEditorActive);

/** Runs the File command findShortcutCommand finds, when its item in the built File menu
    is enabled. True when a command matched, run or not, so that a disabled command's
    shortcut is swallowed. */
bool matchMenuShortcut (const juce::KeyPress& key, bool kitViewShown, bool soundEditorActive, const juce::PopupMenu& fileMenu, MainComponent& mainScreen);
