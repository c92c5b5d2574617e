#pragma once

#include "pluginhost/engine/AutomaticPluginSampler.h"
#include "pluginhost/engine/AutomaticSamplingResult.h"
#include "pluginhost/engine/HiHatDiscoveryRunner.h"
#include "pluginhost/engine/HostedPluginSession.h"
#include "pluginhost/screens/CaptureTable.h"
#include "pluginhost/screens/HiHatDiscoveryComponent.h"
#include "pluginhost/screens/MidiNoteName.h"
#include "pluginhost/screens/PluginCatalog.h"
#include "pluginhost/screens/PluginEditorWindow.h"
#include "pluginhost/screens/PluginOutputMappingComponent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kalvor::pluginhost
{
    /** The page on which one sound is captured from one instrument plug-in. It loads the
        plug-in in the background into a session of its own, plays it live, opens its
        editor in a separate window and lets the user map its output buses, check them
        with a test hit, audition or learn the capture note and run a velocity sweep whose
        committed capture folder and result go to onSweepComplete.

        Everything runs on the message thread except handleIncomingMidiMessage, which
        touches only the learn flag and the learned note, and the sweep's per-capture work,
        which touches only the sampler. Every posted continuation holds a safe pointer to
        the page and the generation it was made under. */
    class PluginCaptureComponent : public juce::Component,
                                   private juce::Timer,
                                   private juce::MidiInputCallback
    {
    public:
        using SweepCompleteCallback = std::function<void (const juce::File& target, AutomaticSamplingResult result)>;
        using ReturnCallback = std::function<void()>;

        /** Starts loading the plug-in once the message loop runs. Throws
            std::invalid_argument "Plug-in capture needs a catalogue" without a catalogue. */
        PluginCaptureComponent (juce::AudioDeviceManager& deviceManager,
                                juce::File targetFile,
                                std::shared_ptr<PluginCatalog> catalog,
                                const juce::PluginDescription& description,
                                SweepCompleteCallback onSweepComplete,
                                ReturnCallback onReturn);

        /** Stops learning and auditions, cancels a sweep and a discovery, closes the editor
            window and unloads the plug-in; late results find nothing to touch. */
        ~PluginCaptureComponent() override;

        /** True while a sweep, an output probe, a hi-hat discovery or the load runs. */
        bool isBusy() const;

        /** Names the page the back button returns to ("Sound" when empty). */
        void setBackDestination (const juce::String& pageName);

        /** The capture note: the note box's choice, or 60. */
        int getSelectedMidiNote() const;

        /** Why a sweep cannot start now, or empty. */
        juce::String getCaptureProblem() const;

        void paint (juce::Graphics& g) override;
        void resized() override;

        // Views of the page for the screens that show it and for tests.
        HostedPluginSession& getSession() noexcept { return session; }
        PluginEditorWindow& getEditorWindow() noexcept { return editorWindow; }
        PluginOutputMappingComponent& getOutputTable() noexcept { return outputTable; }
        HiHatDiscoveryComponent& getHiHatPanel() noexcept { return hiHatPanel; }
        juce::ComboBox& getMidiNoteBox() noexcept { return midiNoteBox; }
        juce::ComboBox& getRenderModeBox() noexcept { return renderModeBox; }
        juce::Slider& getPassesSlider() noexcept { return passesSlider; }
        juce::Slider& getMaxRoundRobinsSlider() noexcept { return maxRoundRobinsSlider; }
        juce::ToggleButton& getRemoveDuplicatesToggle() noexcept { return removeDuplicatesToggle; }
        juce::ToggleButton& getAutomaticDiscoveryToggle() noexcept { return automaticDiscoveryToggle; }
        juce::TextButton& getDetectOutputsButton() noexcept { return detectOutputsButton; }
        juce::TextButton& getShowPluginButton() noexcept { return showPluginButton; }
        juce::TextButton& getStartSweepButton() noexcept { return startSweepButton; }
        juce::TextButton& getCancelButton() noexcept { return cancelButton; }
        juce::TextButton& getAuditionButton() noexcept { return auditionButton; }
        juce::TextButton& getLearnNoteButton() noexcept { return learnNoteButton; }
        capturetable::BackButton& getBackButton() noexcept { return backButton; }
        juce::Label& getTitleLabel() noexcept { return titleLabel; }
        juce::Label& getStatusLabel() noexcept { return statusLabel; }
        juce::Label& getMappingProblemLabel() noexcept { return mappingProblemLabel; }
        juce::ProgressBar& getProgressBar() noexcept { return progressBar; }
        double getProgressValue() const noexcept { return progressValue; }
        juce::String getProgressText() const { return progressText; }
        Component& getRenderModeCaption() noexcept { return renderModeCaption; }
        Component& getPassesCaption() noexcept { return passesCaption; }
        bool isLearning() const noexcept { return learning.load(); }

        /** True from an audition's note-on until its note-off was sent. */
        bool isAuditioning() const noexcept { return auditionNote >= 0; }

        /** How long an audition holds its note before its delayed note-off. */
        static constexpr int auditionMilliseconds = 300;

        /** Every enabled MIDI input's messages; MIDI input thread. Public so that a host
            without MIDI devices can feed the page as an input would. */
        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    private:
        // Page (construction, controls, layout, poll, cancel).
        void setStatus (const juce::String& text, bool isError);
        void refreshControls();
        /** Runs a step at one of the page's edges (a button, a setting, a posted result;
            app/WorkflowEdge.h): what it throws is logged and shown on the status line,
            restore puts back what the step left half done, and the page goes on. */
        void runAtEdge (std::string_view edge, const std::function<void()>& step, const std::function<void()>& restore = {});
        /** As runAtEdge, for a continuation: nothing happens once the page is gone. */
        static void runAtEdge (const juce::Component::SafePointer<PluginCaptureComponent>& page,
                               std::string_view edge,
                               const std::function<void (PluginCaptureComponent&)>& step,
                               const std::function<void (PluginCaptureComponent&)>& restore = {});
        /** The step as a callback that runs it at an edge. */
        std::function<void()> atEdge (std::string_view edge, std::function<void()> step);
        void watchLiveNotes();
        void cancelOperation();
        void timerCallback() override;
        void setProgressText (const juce::String& text);
        bool isDiscoveryRunning() const;
        bool isIdle() const;
        CaptureProcessingMode getProcessingMode() const;

        // Loading, note names, output rebuild, hi-hat glue.
        void loadPlugin (const juce::PluginDescription& description);
        void finishPluginLoad (std::uint64_t generation,
                               const juce::PluginDescription& description,
                               std::unique_ptr<juce::AudioPluginInstance> instance,
                               const juce::String& error);
        void setMidiNoteNames (const std::vector<MidiNoteName>& names);
        void rebuildOutputMapping();
        void startHiHatDiscovery (int note, int controller, int velocity);
        void finishHiHatDiscovery (std::optional<HiHatDiscoveryResult> result, const juce::String& message, bool cancelled);

        // Velocity sweep.
        void startAutomaticCapture();
        void updateSweepProgress (std::uint64_t done, std::uint64_t total);
        void updateSimilarityProgress (double fraction);
        void finishVelocitySweep (const juce::String& error, bool cancelled);
        bool isShownByTable (const juce::String& problem) const;

        // Output probe, audition, note learn.
        void startOutputProbe();
        void finishOutputProbe (std::optional<CaptureResult> result, const juce::String& error);
        void auditionSelectedMidiNote();
        void stopAudition();
        void toggleNoteLearn();
        void stopLearning();
        void learnNote (int note, bool fromExternalInput);
        void sendNoteOff (int note);

        juce::AudioDeviceManager& deviceManager;
        std::shared_ptr<PluginCatalog> catalog;

        juce::TextButton detectOutputsButton { "Detect mono/stereo" };
        juce::TextButton showPluginButton { "Show plug-in" };
        capturetable::BackButton backButton;
        juce::Label titleLabel;
        capturetable::Caption headerCaption;
        juce::Label instructionsLabel;
        PluginOutputMappingComponent outputTable;
        juce::Label mappingProblemLabel;
        juce::ToggleButton removeDuplicatesToggle { "Remove duplicates" };
        juce::TextButton startSweepButton { "Start velocity sweep" };
        juce::TextButton cancelButton { "Cancel" };
        capturetable::Caption midiNoteCaption { {}, "MIDI note" };
        juce::ComboBox midiNoteBox;
        juce::TextButton auditionButton { "Audition" };
        juce::TextButton learnNoteButton { "Learn note" };
        capturetable::Caption renderModeCaption { {}, "Render mode" };
        juce::ComboBox renderModeBox;
        capturetable::Caption passesCaption { {}, "Passes per velocity" };
        juce::Slider passesSlider;
        capturetable::Caption maxRoundRobinsCaption { {}, "Max round robins" };
        juce::Slider maxRoundRobinsSlider;
        juce::Label statusLabel;
        HiHatDiscoveryComponent hiHatPanel;
        juce::ToggleButton automaticDiscoveryToggle { "Automatic discovery" };
        double progressValue = 0.0;
        juce::ProgressBar progressBar { progressValue };
        juce::String progressText;

        juce::File targetFile;
        SweepCompleteCallback onSweepComplete;
        ReturnCallback onReturn;
        std::shared_ptr<AutomaticPluginSampler> sampler;
        std::optional<juce::PluginDescription> hostedDescription;
        HostedPluginSession session { deviceManager };
        std::unique_ptr<HiHatDiscoveryRunner> hiHatRunner;
        PluginEditorWindow editorWindow;

        bool sweepRunning = false;
        bool sweepCancelRequested = false;
        bool probeRunning = false;
        bool probeCancelRequested = false;
        bool loading = false;
        int passesPerVelocity = 1;
        std::uint64_t loadGeneration = 0;
        std::uint64_t sweepGeneration = 0;
        juce::String lastLiveAudioError;
        std::atomic<bool> learning { false };
        std::atomic<int> externalLearnedNote { -1 };
        double learnDeadlineMs = 0.0;
        int auditionNote = -1;
        std::uint64_t auditionGeneration = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginCaptureComponent)
    };
} // namespace kalvor::pluginhost
