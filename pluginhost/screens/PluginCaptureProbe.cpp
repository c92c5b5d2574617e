// The capture page's small preparation workflows: the mono/stereo output probe, the
// audition of the capture note and learning the note from the plug-in or a MIDI input.

#include "pluginhost/screens/PluginCaptureComponent.h"

#include "app/Utf8Text.h"
#include "pluginhost/engine/OutputProbe.h"
#include "pluginhost/engine/VelocitySweepRequests.h"

#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        // The audition's note-on velocity, on the 0 to 127 MIDI scale.
        constexpr int auditionVelocity = 100;
        // Added to the high-resolution millisecond counter when learning starts, to give
        // learnDeadlineMs.
        constexpr double learnTimeoutMs = 15000.0;
    } // namespace

    // Renders the selected note once at velocity 127 and passes the result to finishOutputProbe.
    // It does nothing while a sweep, probe, load or discovery is running, or when no plug-in is
    // loaded.
    void PluginCaptureComponent::startOutputProbe()
    {
        if (sweepRunning || probeRunning || loading || isDiscoveryRunning() || session.getPluginInstance() == nullptr)
            return;

        // This releases any audition note that is still sounding and ends note learning before the
        // probe render starts.
        stopLearning();
        stopAudition();

        try
        {
            session.takeLiveOutputActivity();
            rebuildOutputMapping();

            AutomaticSamplingSettings settings;
            settings.noteNumber = getSelectedMidiNote();
            // Setting the highest and lowest velocity to 127 narrows the request list to that one
            // velocity, and only the first request is rendered.
            settings.highestVelocity = 127;
            settings.lowestVelocity = 127;
            settings.sampleRate = 44100.0;
            settings.blockSize = 512;
            settings.processingMode = getProcessingMode();

            // The requests are built with an empty mapping, not with the table's current one.
            auto requests = buildVelocitySweepRequests (settings, PluginOutputMapping {});

            // These flags are set before refreshControls, so the controls show a running probe.
            probeRunning = true;
            probeCancelRequested = false;
            progressValue = 0.0;
            setProgressText ("Detecting output modes...");

            refreshControls();
            setStatus ("Rendering MIDI velocity 127 to detect active mono/stereo outputs...", false);

            // The callback holds a SafePointer, so if the page is deleted during the render the
            // result is dropped instead of touching freed memory.
            const auto accepted = session.capture (std::move (requests.front()),
                                                   [page = juce::Component::SafePointer<PluginCaptureComponent> (this)] (std::optional<CaptureResult> result, juce::String error)
                                                   {
                                                       if (page != nullptr)
                                                           page->finishOutputProbe (std::move (result), error);
                                                   });

            // A refused render becomes an exception, so the catch below resets and reports it the
            // same way as other start failures.
            if (! accepted)
                throw std::runtime_error ("Another plug-in render is already running");
        }
        catch (const std::exception& e)
        {
            // Both flags are cleared so a start that failed does not leave the page in its probing
            // state.
            probeRunning = probeCancelRequested = false;
            refreshControls();
            setStatus ("Could not detect output modes: " + studio::juceText (e.what()), true);
        }
    }

    // Clears the probe state first. A cancel then takes priority over an error, and an error over
    // a missing result; only an actual result reaches applyOutputProbe.
    void PluginCaptureComponent::finishOutputProbe (std::optional<CaptureResult> result, const juce::String& error)
    {
        // The flag is read before the next line clears it.
        const auto wasCancelled = probeCancelRequested;
        probeRunning = probeCancelRequested = false;
        refreshControls();

        if (wasCancelled)
        {
            setStatus ("Output-mode detection cancelled.", false);
            return;
        }

        if (error.isNotEmpty())
        {
            setStatus ("Output-mode detection failed: " + error, true);
            return;
        }

        if (! result.has_value())
        {
            setStatus ("Output-mode detection failed: no audio result was returned", true);
            return;
        }

        try
        {
            // The mapping is copied out of the table, updated by applyOutputProbe, and then set
            // back, which rebuilds the table's rows.
            auto mapping = outputTable.getMapping();
            const auto summary = applyOutputProbe (*result, mapping, OutputProbeSettings { -90.0f, 0.001, -90.0f });
            outputTable.setMapping (std::move (mapping));
            refreshControls();
            setStatus ("Detection complete: " + juce::String (summary.activeBuses) + " active buses, " + juce::String (summary.monoBuses)
                           + " mono and " + juce::String (summary.stereoBuses) + " stereo. Only assigned buses producing audio will create tracks.",
                       false);
        }
        catch (const std::exception& e)
        {
            setStatus ("Could not analyse plug-in outputs: " + studio::juceText (e.what()), true);
        }
    }

    //==============================================================================
    void PluginCaptureComponent::sendNoteOff (int note)
    {
        // The note-off goes on MIDI channel 1 with release velocity 0, through the live path.
        session.sendLiveMidiMessage (juce::MidiMessage::noteOff (1, note, static_cast<juce::uint8> (0)));
    }

    // Sends a note-on for the selected note to the live engine and schedules its note-off after
    // auditionMilliseconds. It is refused during renders or loads, and when the engine is not
    // playing live.
    void PluginCaptureComponent::auditionSelectedMidiNote()
    {
        if (session.getPluginInstance() == nullptr || sweepRunning || probeRunning || loading)
            return;

        if (! session.isLivePlaying())
        {
            auto problem = session.getLiveAudioError();

            // When the session reports no error, a generic reason is shown instead.
            if (problem.isEmpty())
                problem = "the Studio audio engine is not running";

            setStatus ("Cannot audition the note: " + problem + ".", true);
            return;
        }

        // stopAudition runs before the new note-on, so a note from an earlier audition is released
        // first.
        stopLearning();
        session.takeLiveOutputActivity();
        outputTable.resetDetection();
        outputTable.resetLevelMeters();
        stopAudition();

        const auto note = getSelectedMidiNote();
        // stopAudition has already raised the generation, so it rises twice here: for example 4
        // becomes 5 and then 6. A timer from an earlier audition that holds 4 finds no match and
        // does not cut this note short.
        const auto generation = ++auditionGeneration;
        auditionNote = note;
        session.sendLiveMidiMessage (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (auditionVelocity)));

        juce::Timer::callAfterDelay (auditionMilliseconds,
                                     [page = juce::Component::SafePointer<PluginCaptureComponent> (this), generation, note]
                                     {
                                         // The note-off is skipped if the page is gone, a newer
                                         // audition or stop has started, or the plug-in has been
                                         // unloaded.
                                         if (page == nullptr || page->auditionGeneration != generation || page->auditionNote != note
                                             || page->session.getPluginInstance() == nullptr)
                                             return;

                                         page->sendNoteOff (note);
                                         // -1 means no note is sounding, so a later stopAudition
                                         // sends no second note-off.
                                         page->auditionNote = -1;
                                     });

        setStatus ("Auditioning MIDI note " + midiNoteBox.getText() + ".", false);
    }

    // Raising the generation makes any pending audition timer do nothing, and the note-off is sent
    // here instead, but only for a valid MIDI note while a plug-in is loaded.
    void PluginCaptureComponent::stopAudition()
    {
        ++auditionGeneration;

        if (auditionNote >= 0 && auditionNote <= 127 && session.getPluginInstance() != nullptr)
            sendNoteOff (auditionNote);

        auditionNote = -1;
    }

    //==============================================================================
    void PluginCaptureComponent::toggleNoteLearn()
    {
        // The same button starts learning and cancels it.
        if (learning.load())
        {
            stopLearning();
            setStatus ("MIDI note learn cancelled.", false);
            return;
        }

        auto* instance = session.getPluginInstance();

        if (instance == nullptr || sweepRunning || probeRunning || loading)
            return;

        // The values returned by these take calls are thrown away; only the calls themselves
        // matter here.
        session.takeLastLiveNote();
        session.takeLiveOutputActivity();
        outputTable.resetDetection();
        outputTable.resetLevelMeters();

        // -1 is the value handleIncomingMidiMessage's compare-exchange expects, so after this the
        // next note-on from an input can be stored.
        externalLearnedNote = -1;
        learnDeadlineMs = juce::Time::getMillisecondCounterHiRes() + learnTimeoutMs;
        learning = true;
        learnNoteButton.setButtonText ("Cancel learn");

        // A plug-in that does not report MIDI output gets an extra warning at the end of the
        // message.
        setStatus (juce::String ("Learning: click a drum in the plug-in editor, or play it on an enabled MIDI input.")
                       + (instance->producesMidi() ? "" : " This plug-in does not advertise MIDI output, so an editor click may not report its note."),
                   false);
    }

    // Resets the learn state and the button text, but leaves the status text to the caller.
    void PluginCaptureComponent::stopLearning()
    {
        learning = false;
        externalLearnedNote = -1;
        learnDeadlineMs = 0.0;
        learnNoteButton.setButtonText ("Learn note");
    }

    // Ignores notes 128 and above. The combo box IDs are the note numbers plus one, so note 36
    // selects ID 37.
    void PluginCaptureComponent::learnNote (int note, bool fromExternalInput)
    {
        if (note >= 128)
            return;

        stopLearning();
        // With a synchronous notification, the box's listeners have run before the status below
        // reads the text.
        midiNoteBox.setSelectedId (note + 1, juce::sendNotificationSync);

        // A note that came from an external input is auditioned straight away, provided the engine
        // is playing live.
        if (fromExternalInput && session.isLivePlaying())
            auditionSelectedMidiNote();

        setStatus ("Learned MIDI note " + midiNoteBox.getText() + (fromExternalInput ? " from an external MIDI input." : " from the plug-in editor.")
                       + " It will be used for output detection and the velocity sweep.",
                   false);
    }

    // Runs on the MIDI input's thread, not the message thread, which is why it only touches the
    // atomics.
    void PluginCaptureComponent::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
    {
        if (! learning.load())
            return;

        const auto* data = message.getRawData();

        // Only a complete note-on on any channel with a nonzero velocity counts, since a note-on
        // with velocity 0 is a note-off in MIDI.
        if (message.getRawDataSize() < 3 || (data[0] & 0xf0) != 0x90 || data[2] == 0)
            return;

        auto expected = -1;
        // The note is stored only while the value is still -1, so the first note-on after the
        // reset wins and later ones are ignored.
        externalLearnedNote.compare_exchange_strong (expected, data[1] & 0x7f);
    }
} // namespace kalvor::pluginhost
