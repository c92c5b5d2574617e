#pragma once

#include "pluginhost/bulk/BulkCaptureConfiguration.h"
#include "pluginhost/bulk/BulkCaptureNoteTable.h"
#include "pluginhost/bulk/BulkCapturePresetStore.h"
#include "pluginhost/bulk/BulkPluginCaptureRunner.h"
#include "pluginhost/engine/HiHatDiscoveryRunner.h"
#include "pluginhost/engine/HostedPluginSession.h"
#include "pluginhost/screens/CaptureTable.h"
#include "pluginhost/screens/EmbeddedPluginEditor.h"
#include "pluginhost/screens/HiHatDiscoveryComponent.h"
#include "pluginhost/screens/PluginCatalog.h"
#include "pluginhost/screens/PluginEditorWindow.h"
#include "pluginhost/screens/PluginOutputMappingComponent.h"

#include "app/ScopedMessageBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kalvor::pluginhost
{
    /** One preset of the page's list: a store preset or a preset file kept elsewhere. */
    using BulkCapturePresetEntry = BulkCapturePresetStore::ListedPreset;

    /** Prepares one of the page's numeric settings: "-"/"+" buttons beside an editable
        40 × 28 number box on the left, whole numbers from minimum to maximum, and the
        value set without notification. */
    void setUpSettingSlider (juce::Slider& slider, double minimum, double maximum, double value);

    /** The bulk capture page: captures a whole set of sounds from one instrument plug-in
        into a kit. It loads the plug-in into a session of its own, shows the instrument
        table (A) and the output table (B), the preset row and the capture settings, and
        keeps its status line, problem line and every control's state consistent with
        what it does. Message thread only; every asynchronous result holds a safe pointer
        to the page and the generation it was made under. */
    class BulkPluginCaptureComponent : public juce::Component,
                                       private juce::Timer
    {
    public:
        /** A sound committed earlier into the same shared mapping, with the CC value it
            was captured at. */
        struct CapturedControllerSound
        {
            /** A sound project committed earlier in this run. */
            juce::File soundFile;

            /** The CC value it was captured at; empty unless every row of its mapping has one. */
            std::optional<int> controllerValue;
        };

        /** The owner's function that puts one finished sound into the kit. */
        using SoundCommitFunction = std::function<juce::Result (const juce::File& soundProjectFile,
                                                                const BulkCaptureInstrument& row,
                                                                const std::vector<CapturedControllerSound>& capturedSoundsOfSameMapping)>;

        /** Shows a preset file chooser for the page; flags are juce::FileBrowserComponent
            flags, and onResult gets the chosen file (empty when cancelled). */
        using ChooserLauncher = std::function<void (const juce::String& title, const juce::File& initialFile, int flags, std::function<void (juce::File)> onResult)>;

        /** The draggable divider beside a table. */
        class WidthDivider : public juce::Component,
                             public juce::SettableTooltipClient
        {
        public:
            /** Shows the left-right resize cursor and repaints its grip on mouse activity. */
            WidthDivider();

            /** Called while dragging with the divider's proposed left edge in its parent. */
            std::function<void (int)> onDrag;

            void mouseDown (const juce::MouseEvent& event) override;
            void mouseDrag (const juce::MouseEvent& event) override;
            void mouseUp (const juce::MouseEvent& event) override;
            void paint (juce::Graphics& g) override;

            bool isDragging() const noexcept { return dragging; }

        private:
            bool dragging = false;
            int dragStartX = 0;
        };

        /** The page for the main screen: presets in the plug-in host's user folder and the
            factory folders beside the application. Throws what the preset store throws. */
        BulkPluginCaptureComponent (juce::AudioDeviceManager& deviceManager,
                                    juce::File targetKitFile,
                                    std::shared_ptr<PluginCatalog> catalog,
                                    juce::PluginDescription description,
                                    SoundCommitFunction commit,
                                    std::function<void()> back);

        /** Throws std::invalid_argument "Bulk capture requires a plug-in catalogue" without
            a catalogue. The plug-in load starts once the message loop runs. */
        BulkPluginCaptureComponent (juce::AudioDeviceManager& deviceManager,
                                    juce::File targetKitFile,
                                    std::shared_ptr<PluginCatalog> catalog,
                                    juce::PluginDescription description,
                                    SoundCommitFunction commit,
                                    std::function<void()> back,
                                    BulkCapturePresetStore store,
                                    ChooserLauncher chooserLauncher);

        /** Closes choosers, boxes and editors, ends all work and unloads the plug-in; late
            results find nothing to touch. */
        ~BulkPluginCaptureComponent() override;

        /** True while the plug-in loads, a detection, capture or hi-hat discovery runs, or
            a preset chooser or its replace box is open. */
        bool isBusy() const;

        /** Names the page the back button returns to ("Kit" when empty). */
        void setBackDestination (const juce::String& pageName);

        void paint (juce::Graphics& g) override;
        void resized() override;

        /** Table A's width beside table B for an inner page width: the dragged share when
            there is one, else a width that suits both tables' preferred widths, never
            leaving either table less than its minimum. */
        static int layoutNotesWidth (int innerWidth, std::optional<double> notesFraction, int notesPreferred, int outputsPreferred);

        /** The widths of table A and table B around the embedded editor for an inner page
            width and their shares; the editor keeps at least the minimum table width. */
        static std::pair<int, int> layoutEmbeddedWidths (int innerWidth, double notesFraction, double outputsFraction);

        //==============================================================================
        /** Checks the configuration's enabled rows against the kit file before anything is
            captured, and returns the sound names the kit already uses (no two equal
            ignoring case). Throws std::runtime_error with the sentence the user sees when
            the captured sounds would not fit into the kit or would block its export.
            Reads the kit and its sound projects synchronously; message thread. */
        static juce::StringArray checkDestinationKit (const juce::File& kitFile, const BulkCaptureConfiguration& configuration);

        /** Adds the names of one sound of the kit to `names`, skipping those already there
            ignoring case: the file name of the path (resolved against the kit folder)
            without its extension, and the project's own "name" when the path names a
            readable regular file. */
        static void addExistingSoundNames (const juce::File& kitFolder, const juce::String& soundPath, juce::StringArray& names);

        /** True when the plan has another enabled row that goes into the same mapping. */
        static bool sharesMappingKeyWithOtherRow (const BulkCaptureInstrument& row, const std::vector<BulkCaptureInstrument>& rows);

        /** True when both rows are enabled and share one non-empty mapping key. */
        static bool haveSameMappingKey (const BulkCaptureInstrument& a, const BulkCaptureInstrument& b);

        /** True when the problem text is one the output mapping table (any but a problem
            of the plug-in's buses themselves) or the instrument table (selection, name or
            controller value) already shows. */
        static bool isTableRowProblem (const BulkCaptureConfiguration& configuration, const juce::String& problem);

        //==============================================================================
        // Views of the page for the screens that show it and for tests.
        HostedPluginSession& getSession() noexcept { return session; }
        BulkCaptureNoteTable& getNoteTable() noexcept { return noteTable; }
        PluginOutputMappingComponent& getOutputTable() noexcept { return outputTable; }
        HiHatDiscoveryComponent& getHiHatDiscovery() noexcept { return hiHatDiscovery; }
        EmbeddedPluginEditor& getEmbeddedEditor() noexcept { return embeddedEditor; }
        PluginEditorWindow& getEditorWindow() noexcept { return editorWindow; }
        WidthDivider& getNotesDivider() noexcept { return notesDivider; }
        WidthDivider& getOutputsDivider() noexcept { return outputsDivider; }
        capturetable::BackButton& getBackButton() noexcept { return backButton; }
        juce::Label& getTitleLabel() noexcept { return titleLabel; }
        capturetable::Caption& getCountsCaption() noexcept { return countsCaption; }
        capturetable::Caption& getNotesCaption() noexcept { return notesCaption; }
        capturetable::Caption& getOutputsCaption() noexcept { return outputsCaption; }
        capturetable::Caption& getPluginCaption() noexcept { return pluginCaption; }
        juce::ComboBox& getPresetCombo() noexcept { return presetCombo; }
        juce::TextButton& getNewPresetButton() noexcept { return newPresetButton; }
        juce::TextButton& getLoadPresetButton() noexcept { return loadPresetButton; }
        juce::TextButton& getSavePresetButton() noexcept { return savePresetButton; }
        juce::TextButton& getSaveAsPresetButton() noexcept { return saveAsPresetButton; }
        juce::TextButton& getDeletePresetButton() noexcept { return deletePresetButton; }
        juce::Slider& getPassesSlider() noexcept { return passesSlider; }
        juce::Slider& getMaxRoundRobinsSlider() noexcept { return maxRoundRobinsSlider; }
        juce::ToggleButton& getRemoveDuplicatesToggle() noexcept { return removeDuplicatesToggle; }
        juce::ComboBox& getProcessingModeCombo() noexcept { return processingModeCombo; }
        juce::Slider& getControllerSlider() noexcept { return controllerSlider; }
        juce::Slider& getControllerStepSlider() noexcept { return controllerStepSlider; }
        juce::ToggleButton& getAutomaticDiscoveryToggle() noexcept { return automaticDiscoveryToggle; }
        juce::TextButton& getShowPluginButton() noexcept { return showPluginButton; }
        juce::ComboBox& getPluginViewCombo() noexcept { return pluginViewCombo; }
        juce::TextButton& getDetectButton() noexcept { return detectButton; }
        juce::TextButton& getStartButton() noexcept { return startButton; }
        juce::TextButton& getCancelButton() noexcept { return cancelButton; }
        juce::Component& getSettingsStrip() noexcept { return settingsStrip; }
        juce::Viewport& getSettingsViewport() noexcept { return settingsViewport; }
        juce::Label& getProblemLabel() noexcept { return problemLabel; }
        juce::Label& getStatusLabel() noexcept { return statusLabel; }
        juce::ProgressBar& getProgressBar() noexcept { return progressBar; }
        juce::Rectangle<int> getTablesArea() const noexcept { return tablesArea; }
        juce::Rectangle<int> getUpperSeparator() const noexcept { return upperSeparator; }
        juce::Rectangle<int> getLowerSeparator() const noexcept { return lowerSeparator; }
        bool isEmbeddedMode() const noexcept { return embeddedMode; }
        std::optional<double> getNotesWidthFraction() const noexcept { return notesWidthFraction; }
        const juce::File& getCurrentPresetFile() const noexcept { return currentPresetFile; }
        const std::vector<BulkCapturePresetEntry>& getPresetEntries() const noexcept { return presetEntries; }
        const BulkCaptureConfiguration& getConfiguration() const noexcept { return configuration; }
        const BulkCapturePresetStore& getPresetStore() const noexcept { return presetStore; }
        bool isPresetDialogOpen() const noexcept { return presetDialogOpen; }
        bool isShowingTableProblems() const noexcept { return showTableProblems; }
        bool isReplaceBoxOpen() const noexcept { return replaceConfirmation.isOpen(); }
        bool isDeleteBoxOpen() const noexcept { return deleteConfirmation.isOpen(); }
        /** The preset name, replace or delete box, or the run summary, while one is open. */
        juce::AlertWindow* getOpenBox() const noexcept;

        /** The page as it stands, in the form a preset stores. */
        BulkCaptureConfiguration collectConfiguration() const;

    private:
        // Status, enable rules, live levels, loading and the plug-in view.
        void setStatus (const juce::String& text, bool isError);
        void refreshStatus();
        /** Runs a step at one of the page's edges (a button, a table or setting change, a
            posted result, a chooser's or a box's answer; app/WorkflowEdge.h): what it throws
            is logged and shown on the status line, after `restore` (may be empty) put back
            what the step leaves half done, and the page goes on. */
        void runAtEdge (std::string_view edge, const std::function<void()>& step, const std::function<void()>& restore = {});
        /** As runAtEdge, for a continuation: nothing happens once the page is gone. */
        static void runAtEdge (const juce::Component::SafePointer<BulkPluginCaptureComponent>& page,
                               std::string_view edge,
                               const std::function<void (BulkPluginCaptureComponent&)>& step,
                               const std::function<void (BulkPluginCaptureComponent&)>& restore = {});
        /** The step as a callback that runs it at an edge. */
        std::function<void()> atEdge (std::string_view edge, std::function<void()> step);
        void timerCallback() override;
        void showLiveOutputActivity();
        void loadPlugin();
        void setPluginViewMode();
        void dragDivider (bool notesDividerMoved, int x);
        bool isOperationRunning() const;
        bool canEdit() const;
        std::vector<OutputBusInfo> hostedBuses() const;

        // Presets and the exchange of configurations with the controls.
        void refreshPresetList (const juce::File& fileToSelect);
        std::optional<BulkCapturePresetEntry> selectedPresetEntry() const;
        void loadSelectedPreset();
        void loadPresetFile (const juce::File& file);
        void newPreset();
        void savePreset (bool saveAs);
        void showNameBox();
        void choosePresetFile (bool saveAs);
        void takeChooserResult (std::uint64_t generation, bool saveAs, BulkCaptureConfiguration c, const juce::File& file);
        void saveToChosenFile (BulkCaptureConfiguration c, const juce::File& file, bool replaceApproved);
        void saveUserPreset (const juce::String& name, const juce::File& file);
        void deleteSelectedPreset();
        /** Deletes a user preset the user confirmed; throws with the sentence to show. */
        void deletePresetFile (const juce::File& file, const juce::String& name);
        juce::String rememberPresetProfile (const juce::File& file);
        bool isUnsavedNewPreset() const;
        bool canSaveSelectedPreset() const;
        void applyConfiguration (BulkCaptureConfiguration c);
        void refreshMappingFromPlugin();
        void finishPluginLoad (std::uint64_t generation, std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error);

        // The run: its start, the commit of each sound, progress, summary and cancel.
        struct CommitContext;
        void startCapture();
        static juce::Result commitCapturedSound (CommitContext& context, const juce::File& soundFile, const BulkCaptureInstrument& row);
        void showCaptureProgress (const BulkPluginCaptureRunner::Progress& progress);
        void showCaptureSummary (const BulkPluginCaptureRunner::Completion& completion);
        void cancelOperation();

        // Output detection, hi-hat discovery and audition.
        struct DetectionRun;
        void startDetection();
        static void handleDetectionResult (DetectionRun& run, std::size_t itemIndex, CaptureResult result);
        void showDetectionProgress (std::size_t notesDone, std::size_t noteCount);
        void finishDetection (const PluginOutputMapping& merged, const juce::String& error, bool cancelled);
        void startHiHatDiscovery (int note, int controller, int velocity);
        void finishHiHatDiscovery (std::optional<HiHatDiscoveryResult> result, const juce::String& message, bool cancelled);
        void audition (const BulkCaptureInstrument& row);
        void stopAuditionNote();

        // Lets the page's tests drive the run's display with exact records.
        friend struct BulkCapturePageAccess;

        juce::File targetKitFile;
        std::shared_ptr<PluginCatalog> catalog;
        juce::PluginDescription description;
        SoundCommitFunction soundCommitFunction;
        std::function<void()> backFunction;
        BulkCaptureConfiguration configuration;
        BulkCapturePresetStore presetStore;
        ChooserLauncher chooserLauncher;
        std::vector<BulkCapturePresetEntry> presetEntries;
        std::vector<juce::File> externalPresetFiles;
        juce::File currentPresetFile;
        juce::File lastPresetFolder;
        bool currentPresetIsFactory = false;
        bool presetDialogOpen = false;
        std::uint64_t presetDialogGeneration = 0;
        std::unique_ptr<juce::FileChooser> presetChooser;
        studio::ScopedMessageBox replaceConfirmation;
        HostedPluginSession session;
        std::unique_ptr<HiHatDiscoveryRunner> hiHatRunner;
        std::unique_ptr<BulkPluginCaptureRunner> runner;
        PluginEditorWindow editorWindow;
        EmbeddedPluginEditor embeddedEditor;
        bool embeddedMode = false;
        BulkCaptureNoteTable noteTable;
        juce::Component* noteTableActions = nullptr;
        PluginOutputMappingComponent outputTable;
        WidthDivider notesDivider, outputsDivider;
        juce::Rectangle<int> tablesArea;
        std::optional<double> notesWidthFraction;
        double embeddedNotesFraction = 0.25, embeddedOutputsFraction = 0.25;
        HiHatDiscoveryComponent hiHatDiscovery;
        capturetable::BackButton backButton;
        juce::Label titleLabel;
        capturetable::Caption countsCaption, notesCaption, outputsCaption, pluginCaption;
        juce::Rectangle<int> upperSeparator, lowerSeparator;
        juce::ComboBox presetCombo;
        juce::TextButton newPresetButton { "New" }, loadPresetButton { "Load" }, savePresetButton { "Save" },
            saveAsPresetButton { "Save As..." }, deletePresetButton { "Delete" };
        studio::ScopedMessageBox deleteConfirmation, summaryBox;
        capturetable::Caption passesCaption { {}, "Passes per velocity" };
        juce::Slider passesSlider;
        capturetable::Caption maxRoundRobinsCaption { {}, "Max round robins" };
        juce::Slider maxRoundRobinsSlider;
        juce::ToggleButton removeDuplicatesToggle { "Remove duplicates" };
        juce::ComboBox processingModeCombo;
        capturetable::Caption controllerCaption { {}, "Controller (CC)" };
        juce::Slider controllerSlider;
        capturetable::Caption controllerStepCaption { {}, "Steps (CC)" };
        juce::Slider controllerStepSlider;
        juce::ToggleButton automaticDiscoveryToggle { "Automatic discovery" };
        juce::TextButton showPluginButton { "Show plug-in" };
        juce::ComboBox pluginViewCombo;
        juce::TextButton detectButton { "Detect mono/stereo" }, startButton { "Start bulk capture" }, cancelButton { "Cancel" };
        juce::Component settingsStrip;
        juce::Viewport settingsViewport;
        juce::Label problemLabel, statusLabel;
        double progressValue = 0.0;
        juce::ProgressBar progressBar { progressValue };
        bool loadingPlugin = true;
        bool detecting = false;
        bool cancelRequested = false;
        bool showTableProblems = false;
        std::uint64_t loadGeneration = 0, runGeneration = 0, auditionGeneration = 0;
        int auditionNote = -1;
        int auditionChannel = 1;

        // The name box of a new preset; it deletes itself when dismissed.
        juce::Component::SafePointer<juce::AlertWindow> nameBox;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BulkPluginCaptureComponent)
    };
} // namespace kalvor::pluginhost
