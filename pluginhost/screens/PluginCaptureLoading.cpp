// Bringing the plug-in onto the capture page and keeping the note list, the output table
// and the hi-hat panel in step with it.

#include "pluginhost/screens/PluginCaptureComponent.h"

#include "app/Utf8Text.h"
#include "pluginhost/engine/OutputBuses.h"
#include "pluginhost/engine/PluginOutputMapping.h"
#include "pluginhost/engine/RetiredPluginInstance.h"

namespace kalvor::pluginhost
{
    namespace
    {
        // The framework's instance creation ignores the block size; the session prepares
        // the plug-in itself.
        constexpr int loadBlockSize = 512;
    } // namespace

    // Each call bumps loadGeneration, so finishPluginLoad drops the result of any earlier load
    // still in flight. Setting loading before refreshControls makes isBusy true at once. The
    // catalogue delivers the instance later, and the lambda keeps its own reference to the
    // catalogue until then. If the page is gone by then, the instance is retired straight away.
    // Otherwise the result runs at an edge, and a throw there falls back to the restore step.
    void PluginCaptureComponent::loadPlugin (const juce::PluginDescription& description)
    {
        const auto generation = ++loadGeneration;
        loading = true;
        refreshControls();

        try
        {
            catalog->createInstanceAsync (description,
                                          44100.0,
                                          loadBlockSize,
                                          [page = juce::Component::SafePointer<PluginCaptureComponent> (this),
                                           keptCatalog = catalog,
                                           generation,
                                           description] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error)
                                          {
                                              if (page != nullptr)
                                                  runAtEdge (
                                                      page,
                                                      "plug-in load result",
                                                      [&] (PluginCaptureComponent& loaded)
                                                      { loaded.finishPluginLoad (generation, description, std::move (instance), error); },
                                                      [&] (PluginCaptureComponent& loaded)
                                                      {
                                                          // A failed result still ends the load, and an instance it
                                                          // did not take is let go as every other one is.
                                                          retirePluginInstance (std::move (instance));
                                                          // Only the current load may clear loading, because a
                                                          // newer load started meanwhile is still running.
                                                          if (generation == loaded.loadGeneration)
                                                              loaded.loading = false;
                                                      });
                                              else
                                                  retirePluginInstance (std::move (instance));
                                          });
        }
        catch (const std::exception& e)
        {
            // A synchronous throw from createInstanceAsync goes through the same path as a failed
            // result: a null instance, so loading is cleared and the error reaches the status
            // line.
            finishPluginLoad (generation, description, nullptr, studio::juceText (e.what()));
        }
    }

    void PluginCaptureComponent::finishPluginLoad (std::uint64_t generation,
                                                   const juce::PluginDescription& description,
                                                   std::unique_ptr<juce::AudioPluginInstance> instance,
                                                   const juce::String& error)
    {
        // Stale results are ignored. For example, loads 1 and 2 are started, and load 1's result
        // arrives while loadGeneration is 2; it returns here and leaves load 2's state alone.
        if (generation != loadGeneration)
            return;

        loading = false;
        const auto& name = description.name;

        // A null instance carries the catalogue's or the exception's error text. The page stays
        // open so the user can cancel back to the sound.
        if (instance == nullptr)
        {
            refreshControls();
            setStatus ("Could not load " + name + ": " + error + ". Cancel to return to the sound and choose another plug-in.", true);
            return;
        }

        // The session takes ownership of the instance. On failure, hostedDescription keeps its
        // previous value and nothing else is touched.
        if (const auto hosted = session.hostPlugin (std::move (instance)); hosted.failed())
        {
            refreshControls();
            setStatus ("Could not host " + name + ": " + hosted.getErrorMessage(), true);
            return;
        }

        // This is set before rebuildOutputMapping, which builds the default mapping only when a
        // description is present.
        hostedDescription = description;
        juce::String warnings;

        // From here on, problems only add warnings. The plug-in stays hosted and the status is not
        // marked as an error.
        try
        {
            setMidiNoteNames (readPluginMidiNoteNames (*session.getPluginInstance()));
        }
        catch (const std::exception& e)
        {
            // The default names keep the note box filled when the plug-in's own names cannot be
            // read.
            setMidiNoteNames (defaultMidiNoteNames());
            warnings << " MIDI note names could not be read (" << e.what() << ").";
        }

        try
        {
            rebuildOutputMapping();
            editorWindow.show (session.getPluginInstance());
        }
        catch (const std::exception& e)
        {
            warnings << " The plug-in editor or outputs could not be opened: " << e.what() << ".";
        }

        refreshControls();

        // Live playback is checked after hosting, so its error text belongs to this plug-in.
        if (! session.isLivePlaying())
            warnings << " Live audio is inactive: " << session.getLiveAudioError() << ".";

        setStatus ("Loaded " + name + ". Assign every bus to a mixer input or choose Unused before capturing." + warnings, false);
    }

    void PluginCaptureComponent::setMidiNoteNames (const std::vector<MidiNoteName>& names)
    {
        // The current choice is read before clearing the box, so repopulating keeps the same note.
        const auto keep = getSelectedMidiNote();
        midiNoteBox.clear (juce::dontSendNotification);

        for (const auto& entry : names)
        {
            if (entry.note < 0 || entry.note >= 128)
                continue;

            // Item IDs are note + 1 because a ComboBox ID of 0 means no item. For example, note 36
            // gets ID 37. Entries outside 0..127 or with empty labels are skipped.
            if (const auto label = entry.getLabel(); label.isNotEmpty())
                midiNoteBox.addItem (label, entry.note + 1);
        }

        // The kept note is clamped to 0..127 before it is turned back into an ID.
        midiNoteBox.setSelectedId (juce::jlimit (0, 127, keep) + 1, juce::dontSendNotification);
        // The tooltip repeats the shown label so a long name that is cut off can still be read.
        midiNoteBox.setTooltip (midiNoteBox.getText());
    }

    void PluginCaptureComponent::rebuildOutputMapping()
    {
        // A default-constructed mapping is used when no plug-in is hosted or no description has
        // been recorded.
        PluginOutputMapping fresh;

        if (auto* instance = session.getPluginInstance(); instance != nullptr && hostedDescription.has_value())
            fresh = makeDefaultOutputMapping (*hostedDescription, listOutputBuses (*instance));

        // The table's current mapping is passed alongside the fresh default, so earlier choices
        // and detected layouts can be applied to it before it replaces the table.
        const auto previous = outputTable.getMapping();
        carryOverOutputMapping (previous, fresh);

        keepDetectedLayouts (previous, fresh);

        outputTable.setMapping (std::move (fresh));
        refreshControls();
    }

    //==============================================================================
    void PluginCaptureComponent::startHiHatDiscovery (int note, int controller, int velocity)
    {
        // Discovery starts only on an otherwise idle page with a hosted plug-in. Any other call
        // returns silently.
        if (sweepRunning || probeRunning || loading || isDiscoveryRunning() || session.getPluginInstance() == nullptr)
            return;

        // Learning and any audition are stopped first, so no learn window or held audition note
        // runs alongside the discovery.
        stopLearning();
        stopAudition();

        HiHatDiscoverySettings settings;
        settings.noteNumber = note;
        settings.controllerNumber = controller;
        settings.velocity = velocity;
        settings.processingMode = getProcessingMode();

        // The panel is the page's own: while it exists, so does the page.
        const auto line = hiHatPanel.startDiscovery (*hiHatRunner, settings, [this] (std::optional<HiHatDiscoveryResult> result, juce::String message, bool cancelled)
                                                     { finishHiHatDiscovery (std::move (result), message, cancelled); });
        // The panel supplies the status line for the start, including whether it is an error.
        setStatus (line.text, line.isError);

        refreshControls();
    }

    // The panel turns the outcome (a result, a message, or a cancellation) into the status line.
    // refreshControls then re-enables the controls now that discovery has ended.
    void PluginCaptureComponent::finishHiHatDiscovery (std::optional<HiHatDiscoveryResult> result, const juce::String& message, bool cancelled)
    {
        const auto line = hiHatPanel.showOutcome (result, message, cancelled);
        setStatus (line.text, line.isError);

        refreshControls();
    }
} // namespace kalvor::pluginhost
