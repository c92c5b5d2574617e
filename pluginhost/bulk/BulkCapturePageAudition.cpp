// The page's short uses of the live plug-in that create no sounds: the audition of a row
// and the hi-hat opening discovery.

#include "pluginhost/bulk/BulkPluginCaptureComponent.h"

namespace kalvor::pluginhost
{
    namespace
    {
        // Each audition sends note-on velocity 100 and stops it 300 ms later.
        constexpr int auditionVelocity = 100;
        constexpr int auditionMilliseconds = 300;

        // Clamps the configured channel into 1..16, so 0 becomes 1 and 20 becomes 16.
        int midiChannelOf (const BulkCaptureConfiguration& configuration)
        {
            return juce::jlimit (1, 16, (int) configuration.settings.midiChannel);
        }
    } // namespace

    // Returns silently when the page is busy, no plugin is loaded, or the note is outside 0..127.
    // A controller value outside 0..127 or stopped live playback is reported in the status line
    // instead.
    void BulkPluginCaptureComponent::audition (const BulkCaptureInstrument& row)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (isBusy() || session.getPluginInstance() == nullptr || ! juce::isPositiveAndBelow ((int) row.midiNote, 128))
            return;

        if (row.controllerValue.has_value() && ! juce::isPositiveAndBelow ((int) *row.controllerValue, 128))
        {
            setStatus ("CC values must be Off or between 0 and 127.", true);
            return;
        }

        if (! session.isLivePlaying())
        {
            setStatus ("Cannot audition: " + session.getLiveAudioError(), true);
            return;
        }

        // Stops any sounding audition first so only one note sounds. That call bumps the
        // generation, and the increment below takes a fresh one for this note.
        stopAuditionNote();
        const auto generation = ++auditionGeneration;
        auditionNote = row.midiNote;
        auditionChannel = midiChannelOf (configuration);
        // The controller number comes from the page's slider, while the value comes from the row;
        // both are masked to 7 bits when sent.
        const auto controller = juce::roundToInt (controllerSlider.getValue());

        if (row.controllerValue.has_value())
            session.sendLiveMidiMessage (juce::MidiMessage::controllerEvent (auditionChannel, controller & 0x7f, *row.controllerValue & 0x7f));

        session.sendLiveMidiMessage (juce::MidiMessage::noteOn (auditionChannel, auditionNote, (juce::uint8) auditionVelocity));

        // After 300 ms the note stops only if the generation is unchanged. A newer audition or an
        // explicit stop bumps it, so this timer cannot cut a later note short.
        juce::Timer::callAfterDelay (auditionMilliseconds, [page = juce::Component::SafePointer<BulkPluginCaptureComponent> (this), generation]
                                     { runAtEdge (page, "audition end", [generation] (BulkPluginCaptureComponent& auditioned)
                                                  {
                                                      if (auditioned.auditionGeneration == generation)
                                                          auditioned.stopAuditionNote(); }); });

        auto text = "Auditioning MIDI note " + juce::String (auditionNote) + " at velocity " + juce::String (auditionVelocity);

        if (row.controllerValue.has_value())
            text << ", CC" << controller << " = " << *row.controllerValue;

        setStatus (text + ".", false);
    }

    // The increment turns every pending end timer into a no-op. A note-off is sent only when a
    // note is held and a plugin is present, and the channel is clamped again.
    void BulkPluginCaptureComponent::stopAuditionNote()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        ++auditionGeneration;

        if (auditionNote >= 0 && session.getPluginInstance() != nullptr)
            session.sendLiveMidiMessage (juce::MidiMessage::noteOff (juce::jlimit (1, 16, auditionChannel), auditionNote, (juce::uint8) 0));

        auditionNote = -1;
    }

    //==============================================================================
    void BulkPluginCaptureComponent::startHiHatDiscovery (int note, int controller, int velocity)
    {
        // Returns when busy or no plugin is loaded.
        JUCE_ASSERT_MESSAGE_THREAD

        if (isBusy() || session.getPluginInstance() == nullptr)
            return;

        // Any sounding audition is stopped before discovery starts.
        stopAuditionNote();

        HiHatDiscoverySettings settings;
        settings.midiChannel = midiChannelOf (configuration);
        settings.noteNumber = note;
        settings.controllerNumber = controller;
        settings.velocity = velocity;
        // Combo id 2 selects paced realtime; any other id runs offline.
        settings.processingMode = processingModeCombo.getSelectedId() == 2 ? CaptureProcessingMode::pacedRealtime
                                                                           : CaptureProcessingMode::offline;
        // Cleared before starting so a cancel left from an earlier run does not stop this one.
        cancelRequested = false;

        // The panel is the page's own: while it exists, so does the page.
        const auto line = hiHatDiscovery.startDiscovery (*hiHatRunner, settings, [this] (std::optional<HiHatDiscoveryResult> result, juce::String message, bool cancelled)
                                                         { runAtEdge ("hi-hat discovery result", [&]
                                                                      { finishHiHatDiscovery (std::move (result), message, cancelled); }); });
        // Shows the line that startDiscovery returns, as an error when it says so.
        setStatus (line.text, line.isError);
        refreshStatus();
    }

    // Clears the cancel flag and shows the panel's outcome line; runs on the message thread.
    void BulkPluginCaptureComponent::finishHiHatDiscovery (std::optional<HiHatDiscoveryResult> result, const juce::String& message, bool cancelled)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        cancelRequested = false;

        const auto line = hiHatDiscovery.showOutcome (result, message, cancelled);
        setStatus (line.text, line.isError);
        refreshStatus();
    }
} // namespace kalvor::pluginhost
