// The page's short uses of the live plug-in that create no sounds: the audition of a row
// and the hi-hat opening discovery.

#include "pluginhost/bulk/BulkPluginCaptureComponent.h"

namespace kalvor::pluginhost
{
    namespace
    {
        constexpr int auditionVelocity = 100;
        constexpr int auditionMilliseconds = 300;

        int midiChannelOf (const BulkCaptureConfiguration& configuration)
        {
            return juce::jlimit (1, 16, (int) configuration.settings.midiChannel);
        }
    } // namespace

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

        stopAuditionNote();
        const auto generation = ++auditionGeneration;
        auditionNote = row.midiNote;
        auditionChannel = midiChannelOf (configuration);
        const auto controller = juce::roundToInt (controllerSlider.getValue());

        if (row.controllerValue.has_value())
            session.sendLiveMidiMessage (juce::MidiMessage::controllerEvent (auditionChannel, controller & 0x7f, *row.controllerValue & 0x7f));

        session.sendLiveMidiMessage (juce::MidiMessage::noteOn (auditionChannel, auditionNote, (juce::uint8) auditionVelocity));

        juce::Timer::callAfterDelay (auditionMilliseconds, [page = juce::Component::SafePointer<BulkPluginCaptureComponent> (this), generation]
                                     {
                                         if (page != nullptr && page->auditionGeneration == generation)
                                             page->stopAuditionNote(); });

        auto text = "Auditioning MIDI note " + juce::String (auditionNote) + " at velocity " + juce::String (auditionVelocity);

        if (row.controllerValue.has_value())
            text << ", CC" << controller << " = " << *row.controllerValue;

        setStatus (text + ".", false);
    }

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
        JUCE_ASSERT_MESSAGE_THREAD

        if (isBusy() || session.getPluginInstance() == nullptr)
            return;

        stopAuditionNote();

        HiHatDiscoverySettings settings;
        settings.midiChannel = midiChannelOf (configuration);
        settings.noteNumber = note;
        settings.controllerNumber = controller;
        settings.velocity = velocity;
        settings.processingMode = processingModeCombo.getSelectedId() == 2 ? CaptureProcessingMode::pacedRealtime
                                                                           : CaptureProcessingMode::offline;
        cancelRequested = false;

        const juce::Component::SafePointer<BulkPluginCaptureComponent> self (this);
        HiHatDiscoveryRunner::Callbacks callbacks;
        callbacks.onProgress = [self] (std::size_t done, std::size_t total, juce::String text)
        {
            if (self != nullptr)
                self->hiHatDiscovery.setProgress (done, total, std::move (text));
        };
        callbacks.onFinished = [self] (std::optional<HiHatDiscoveryResult> result, juce::String message, bool cancelled)
        {
            if (self != nullptr)
                self->finishHiHatDiscovery (std::move (result), message, cancelled);
        };

        if (const auto problem = hiHatRunner->start (settings, std::move (callbacks)); problem.isNotEmpty())
        {
            hiHatDiscovery.setResultText (problem);
            setStatus (problem, true);
        }
        else
        {
            setStatus ("Discovering hi-hat openings. No sounds or tracks will be created.", false);
        }

        refreshStatus();
    }

    void BulkPluginCaptureComponent::finishHiHatDiscovery (std::optional<HiHatDiscoveryResult> result, const juce::String& message, bool cancelled)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        cancelRequested = false;

        if (cancelled)
            hiHatDiscovery.setResultText ("Discovery cancelled. No ranges saved.");
        else if (result.has_value())
            hiHatDiscovery.setResultText (formatHiHatDiscoveryReport (*result));
        else
            hiHatDiscovery.setResultText ("Discovery failed: " + message);

        if (cancelled)
            setStatus ("Hi-hat discovery cancelled.", false);
        else if (message.isNotEmpty())
            setStatus (message, true);
        else
            setStatus ("Hi-hat discovery finished. Results are shown in the discovery section.", false);

        refreshStatus();
    }
} // namespace kalvor::pluginhost
