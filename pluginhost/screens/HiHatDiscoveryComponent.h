#pragma once

#include "pluginhost/engine/HiHatDiscoveryRunner.h"
#include "pluginhost/screens/CaptureTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <functional>
#include <optional>

namespace kalvor::pluginhost
{
    /** The panel through which the user runs a hi-hat opening discovery: the hi-hat note,
        the pedal controller and the hit velocity, the button that starts or cancels the
        discovery, a one-line status, the report and a warning that duration-based
        boundaries are estimates. It runs nothing itself: the owning page connects the two
        callables to its discovery runner, says whether a discovery may start and forwards
        the runner's progress and report. Message thread only. */
    class HiHatDiscoveryComponent : public juce::Component
    {
    public:
        HiHatDiscoveryComponent();

        /** Starts a discovery with the chosen note, controller and velocity. */
        std::function<void (int note, int controller, int velocity)> onDiscoverRequested;

        /** Cancels the running discovery. */
        std::function<void()> onCancelRequested;

        /** Whether a discovery may start now. */
        void setDiscoveryAvailable (bool isAvailable);

        /** Switches between the running display (sliders off, "Cancel") and idle. */
        void setRunning (bool isRunning);

        /** The status line while a discovery runs: the runner's text with done / total. */
        void setProgress (std::size_t done, std::size_t total, juce::String status);

        /** Shows a report or a problem in the result area, from its beginning. */
        void setResultText (juce::String text);

        /** A line for the owning page's status: its text and whether it reports an error. */
        struct PageStatus
        {
            juce::String text;
            bool isError = false;
        };

        /** How a discovery ended: its result, or the runner's message, or a cancel. */
        using FinishedFunction = std::function<void (std::optional<HiHatDiscoveryResult> result, juce::String message, bool cancelled)>;

        /** Starts a discovery on the runner: its progress shows here, and its end goes to
            onFinished unless the panel is gone by then. A start problem becomes the result
            text. Returns the page's status line for the start. */
        PageStatus startDiscovery (HiHatDiscoveryRunner& runner, const HiHatDiscoverySettings& settings, FinishedFunction onFinished);

        /** Shows how a discovery ended as the result text and returns the page's status
            line for it. */
        PageStatus showOutcome (const std::optional<HiHatDiscoveryResult>& result, const juce::String& message, bool cancelled);

        /** Sets the note slider (clamped to 0-127), as the page's own note choice changes. */
        void setMidiNote (int note);

        /** The height the panel needs at this width: the controls wrap onto more rows and
            the hint onto two lines as the panel narrows. */
        static int getPreferredHeight (int width);

        /** Refreshes the sliders and the button from the running and available flags. */
        void updateControls();

        bool isRunning() const noexcept { return running; }
        bool isDiscoveryAvailable() const noexcept { return discoveryAvailable; }
        juce::Label& getStatusLabel() noexcept { return statusLabel; }
        juce::String getResultText() const { return resultEditor.getText(); }
        juce::Slider& getNoteSlider() noexcept { return noteSlider; }
        juce::Slider& getControllerSlider() noexcept { return controllerSlider; }
        juce::Slider& getVelocitySlider() noexcept { return velocitySlider; }
        juce::TextButton& getDiscoverButton() noexcept { return discoverButton; }

        void lookAndFeelChanged() override;
        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        void setStatus (const juce::String& text);
        void discoverButtonClicked();
        void settingsChanged();
        void setUpSlider (juce::Slider& slider, double minimum, double maximum, double value, const juce::String& tooltip);

        capturetable::Caption titleCaption;
        capturetable::Caption noteCaption;
        juce::Slider noteSlider;
        capturetable::Caption controllerCaption;
        juce::Slider controllerSlider;
        capturetable::Caption velocityCaption;
        juce::Slider velocitySlider;
        juce::TextButton discoverButton;
        juce::Label statusLabel;
        juce::TextEditor resultEditor;
        juce::Label hintLabel;
        juce::Rectangle<int> separatorBounds;
        juce::Rectangle<int> bottomRuleBounds;
        bool discoveryAvailable = false;
        bool running = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HiHatDiscoveryComponent)
    };
} // namespace kalvor::pluginhost
