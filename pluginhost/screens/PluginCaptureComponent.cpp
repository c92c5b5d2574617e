/*
 * The capture page for one instrument plug-in. It loads the plug-in after construction, lets the
 * user map output buses and choose a MIDI note and sweep settings, and starts output-mode probing,
 * the velocity sweep or hi-hat discovery. Every user action runs through runAtEdge, which puts a
 * reported failure in the status line and refreshes the controls. The loading, probe and sweep
 * flags and the discovery runner decide whether the page is busy or idle, and refreshControls
 * turns that into enabled and visible controls. A 100 ms timer watches learned notes, bus levels
 * and live audio errors.
 */
#include "pluginhost/screens/PluginCaptureComponent.h"

#include "app/Utf8Text.h"
#include "app/WorkflowEdge.h"
#include "pluginhost/engine/PluginOutputMapping.h"

#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        const juce::Colour errorColour { 0xffe27d73 };
        const juce::Colour statusColour { 0xffb6bbc1 };
        const juce::Colour pageColour { 0xff2b2e35 };

        /** What is left of a row, after a gap, when at least `needed` pixels remain there;
            otherwise a full-width row of its own taken from the top of the area. */
        juce::Rectangle<int> restOfRowOrNewRow (juce::Rectangle<int> row, juce::Rectangle<int>& area, int needed, int height)
        {
            // The row is kept only when enough width is left, and then area is untouched. Example:
            // with needed 342, 400 pixels left keep the controls on this row after a 12-pixel gap,
            // while 300 pixels put them on a new row 8 pixels further down.
            if (row.getWidth() >= needed)
                return row.withTrimmedLeft (12);

            area.removeFromTop (8);
            return area.removeFromTop (height);
        }

        void setUpCountSlider (juce::Slider& slider, double maximum, double value, const juce::String& tooltip)
        {
            slider.setSliderStyle (juce::Slider::IncDecButtons);
            slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 42, 28);
            // The slider steps in whole numbers from 1 to the maximum. The value is set without
            // notification so no change callback runs during setup.
            slider.setRange (1.0, maximum, 1.0);
            slider.setValue (value, juce::dontSendNotification);
            slider.setTooltip (tooltip);
        }
    } // namespace

    PluginCaptureComponent::PluginCaptureComponent (juce::AudioDeviceManager& manager,
                                                    juce::File target,
                                                    std::shared_ptr<PluginCatalog> pluginCatalog,
                                                    const juce::PluginDescription& description,
                                                    SweepCompleteCallback sweepComplete,
                                                    ReturnCallback returnCallback)
        : deviceManager (manager),
          catalog (std::move (pluginCatalog)),
          targetFile (std::move (target)),
          onSweepComplete (std::move (sweepComplete)),
          onReturn (std::move (returnCallback)),
          hiHatRunner (std::make_unique<HiHatDiscoveryRunner> (session))
    {
        // The throw happens before any MIDI callback, timer or asynchronous load is set up, so a
        // missing catalogue leaves none of them behind.
        if (catalog == nullptr)
            throw std::invalid_argument ("Plug-in capture needs a catalogue");

        for (auto* child : std::initializer_list<juce::Component*> {
                 &detectOutputsButton, &removeDuplicatesToggle, &startSweepButton, &cancelButton, &midiNoteCaption, &midiNoteBox, &auditionButton, &learnNoteButton, &renderModeCaption, &renderModeBox, &passesCaption, &passesSlider, &maxRoundRobinsCaption, &maxRoundRobinsSlider, &statusLabel, &showPluginButton, &instructionsLabel, &hiHatPanel, &automaticDiscoveryToggle, &backButton, &titleLabel, &headerCaption, &outputTable, &mappingProblemLabel })
            addAndMakeVisible (child);

        // The progress bar stays hidden until refreshControls shows it during a probe or a sweep.
        addChildComponent (progressBar);

        titleLabel.setFont (juce::Font (20.0f));
        titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe3e7ed));
        titleLabel.setJustificationType (juce::Justification::centred);
        titleLabel.setMinimumHorizontalScale (1.0f);

        backButton.setComponentID ("capture-back");
        backButton.setDestination ("Sound");
        // The panel and its toggle start hidden, and resized lays out each of them only while it
        // is visible.
        hiHatPanel.setVisible (false);
        automaticDiscoveryToggle.setVisible (false);
        automaticDiscoveryToggle.setTooltip ("Show the existing experimental automatic hi-hat discovery section.");

        instructionsLabel.setText ("Configure the instrument in its separate window using Show plug-in.\n"
                                   "Assign every bus to a mixer input or choose Unused. Silent buses will not create tracks.",
                                   juce::dontSendNotification);
        instructionsLabel.setJustificationType (juce::Justification::centredLeft);
        instructionsLabel.setFont (juce::Font (13.0f));
        instructionsLabel.setColour (juce::Label::textColourId, juce::Colour (0xff8e9399));

        outputTable.hideToggleColumn();

        mappingProblemLabel.setFont (juce::Font (13.0f));
        mappingProblemLabel.setColour (juce::Label::textColourId, errorColour);
        statusLabel.setFont (juce::Font (13.0f));
        statusLabel.setJustificationType (juce::Justification::centredLeft);
        statusLabel.setMinimumHorizontalScale (1.0f);

        startSweepButton.getProperties().set ("studio.primaryAction", true);
        detectOutputsButton.setTooltip ("Play a test hit to check output modes. The sweep always detects active buses and mono/stereo automatically.");

        setMidiNoteNames (defaultMidiNoteNames());
        // Item ids are the note plus one, because getSelectedMidiNote subtracts 1, so id 61
        // selects note 60.
        midiNoteBox.setSelectedId (61, juce::dontSendNotification);
        midiNoteBox.setTooltip ("MIDI note used for output detection and the velocity sweep.");
        hiHatPanel.setMidiNote (getSelectedMidiNote());

        auditionButton.setTooltip ("Play the selected note at velocity 100.");
        learnNoteButton.setTooltip ("Learn a note from a plug-in editor click or an enabled external MIDI input.");

        renderModeBox.addItem ("Offline (fast)", 1);
        renderModeBox.addItem ("Real-time compatibility", 2);
        renderModeBox.setSelectedId (1, juce::dontSendNotification);
        renderModeBox.setTooltip ("Use real-time compatibility only when the plug-in cannot render offline.");

        setUpCountSlider (passesSlider, 32.0, 1.0, "Captures per velocity. For example, 3 plays 127 three times, then 126 three times, down to 1.");
        setUpCountSlider (maxRoundRobinsSlider, 128.0, 5.0, "Maximum samples retained in each round-robin group. This does not change the number of capture passes.");

        removeDuplicatesToggle.setToggleState (true, juce::dontSendNotification);
        removeDuplicatesToggle.setTooltip ("Keep the highest-velocity hit in each matching group and omit duplicates from every track. "
                                           "One reference channel is compared; original WAVs remain on disk.");
        cancelButton.setTooltip ("Cancel the active render, or return to the sound when idle.");
        // This matches one pass. While idle, changing the pass count updates the text to passes
        // times 127.
        setProgressText ("0 / 127");

        // Each handler is wrapped by atEdge, so a failure during the action is reported in the
        // status line instead of leaving the callback.
        backButton.onClick = atEdge ("capture back button", [this]
                                     { cancelOperation(); });
        automaticDiscoveryToggle.onClick = atEdge ("hi-hat discovery toggle", [this]
                                                   {
                                                       hiHatPanel.setVisible (automaticDiscoveryToggle.getToggleState());
                                                       resized(); });
        detectOutputsButton.onClick = atEdge ("detect outputs button", [this]
                                              { startOutputProbe(); });
        showPluginButton.onClick = atEdge ("plug-in view button", [this]
                                           {
                                               if (auto* instance = session.getPluginInstance())
                                                   editorWindow.show (instance); });
        outputTable.onChange = atEdge ("output table change", [this]
                                       { refreshControls(); });
        startSweepButton.onClick = atEdge ("start capture button", [this]
                                           { startAutomaticCapture(); });
        cancelButton.onClick = atEdge ("cancel button", [this]
                                       { cancelOperation(); });
        auditionButton.onClick = atEdge ("audition button", [this]
                                         { auditionSelectedMidiNote(); });
        learnNoteButton.onClick = atEdge ("learn note button", [this]
                                          { toggleNoteLearn(); });
        midiNoteBox.onChange = atEdge ("note choice", [this]
                                       {
                                           midiNoteBox.setTooltip (midiNoteBox.getText());
                                           hiHatPanel.setMidiNote (getSelectedMidiNote()); });
        // This callback takes arguments, so it calls runAtEdge directly with a capturing lambda
        // rather than going through atEdge.
        hiHatPanel.onDiscoverRequested = [this] (int note, int controller, int velocity)
        { runAtEdge ("hi-hat discovery", [&]
                     { startHiHatDiscovery (note, controller, velocity); }); };
        hiHatPanel.onCancelRequested = atEdge ("cancel button", [this]
                                               { cancelOperation(); });
        passesSlider.onValueChange = atEdge ("setting change", [this]
                                             {
                                                 // Example: 3 passes show "0 / 381". The update is
                                                 // skipped during a sweep or probe so it does not
                                                 // overwrite the running progress.
                                                 if (! sweepRunning && ! probeRunning)
                                                     setProgressText ("0 / " + juce::String (juce::roundToInt (passesSlider.getValue()) * 127)); });

        // The page counts as busy before the first refresh, so the controls start disabled until
        // the load finishes.
        loading = true;
        refreshControls();

        titleLabel.setText ("Capture sound from " + description.name, juce::dontSendNotification);
        setStatus ("Loading " + description.name + "...", false);

        // The empty identifier registers the page for every enabled MIDI input. The destructor
        // removes it first.
        deviceManager.addMidiInputDeviceCallback ({}, this);

        startTimer (100);
        setSize (1320, 760);

        // The load is deferred to the message loop. The SafePointer skips it if the page is
        // deleted first, and the description is captured by value so it outlives the constructor's
        // argument.
        juce::MessageManager::callAsync ([page = juce::Component::SafePointer<PluginCaptureComponent> (this), description]
                                         { runAtEdge (page, "plug-in load", [&] (PluginCaptureComponent& shown)
                                                      { shown.loadPlugin (description); }); });
    }

    PluginCaptureComponent::~PluginCaptureComponent()
    {
        // The MIDI callback and the timer stop before anything else, so neither reaches a page
        // that is being taken apart.
        deviceManager.removeMidiInputDeviceCallback ({}, this);
        stopTimer();
        // Both generation counters are incremented before any cancelling, so values read from them
        // earlier no longer match.
        ++loadGeneration;
        ++sweepGeneration;
        stopLearning();
        stopAudition();

        if (sampler != nullptr)
            sampler->cancel();

        // The editor window and the discovery runner go before the plug-in is unloaded, and the
        // sampler is released last.
        editorWindow.close();
        hiHatRunner.reset();
        session.unloadPlugin();
        sampler.reset();
    }

    //==============================================================================
    bool PluginCaptureComponent::isDiscoveryRunning() const
    {
        return hiHatRunner != nullptr && hiHatRunner->isRunning();
    }

    bool PluginCaptureComponent::isBusy() const
    {
        // Busy covers loading, output probing, the sweep and hi-hat discovery.
        return sweepRunning || probeRunning || loading || isDiscoveryRunning();
    }

    bool PluginCaptureComponent::isIdle() const
    {
        // Idle also needs a loaded instance. A page whose load ended without an instance is
        // therefore neither busy nor idle, and its idle-only controls stay disabled.
        return ! isBusy() && session.getPluginInstance() != nullptr;
    }

    CaptureProcessingMode PluginCaptureComponent::getProcessingMode() const
    {
        // Id 2 is the real-time item. Any other selection, including none, renders offline.
        return renderModeBox.getSelectedId() == 2 ? CaptureProcessingMode::pacedRealtime : CaptureProcessingMode::offline;
    }

    void PluginCaptureComponent::setBackDestination (const juce::String& pageName)
    {
        // An empty page name falls back to the Sound page. The header is then laid out again for
        // the new destination.
        backButton.setDestination (pageName.isEmpty() ? juce::String ("Sound") : pageName);
        resized();
    }

    int PluginCaptureComponent::getSelectedMidiNote() const
    {
        const auto note = midiNoteBox.getSelectedId() - 1;
        // Any value outside 0..127 falls back to 60, including no selection, where id 0 gives -1.
        return note >= 0 && note <= 127 ? note : 60;
    }

    juce::String PluginCaptureComponent::getCaptureProblem() const
    {
        if (session.getPluginInstance() == nullptr)
            return "Load an instrument plug-in first.";

        // Empty when a plug-in is loaded and the mapping is usable; otherwise the first problem
        // found.
        return firstOutputMappingProblem (outputTable.getMapping());
    }

    bool PluginCaptureComponent::isShownByTable (const juce::String& problem) const
    {
        // A problem tied to a specific field is shown by the table itself. Only general problems,
        // or ones that match no field, reach the page label.
        for (const auto& found : validateOutputMapping (outputTable.getMapping()))
            if (found.field != OutputMappingField::general && found.message == problem)
                return true;

        return false;
    }

    void PluginCaptureComponent::setStatus (const juce::String& text, bool isError)
    {
        statusLabel.setColour (juce::Label::textColourId, isError ? errorColour : statusColour);
        statusLabel.setTooltip (text);
        statusLabel.setText (text, juce::dontSendNotification);

        // A status whose wrapped height differs from the label's current height makes the page lay
        // itself out again, so a long error can grow to two lines.
        if (capturetable::getWrappedLabelHeight (statusLabel, statusLabel.getWidth(), 28) != statusLabel.getHeight())
            resized();
    }

    void PluginCaptureComponent::setProgressText (const juce::String& text)
    {
        progressText = text;
        progressBar.setTextToDisplay (text);
    }

    void PluginCaptureComponent::refreshControls()
    {
        const auto busy = isBusy();
        const auto idle = isIdle();
        auto* instance = session.getPluginInstance();

        // Probing needs an idle page with at least one output bus.
        detectOutputsButton.setEnabled (idle && instance != nullptr && instance->getBusCount (false) > 0);

        const auto problem = getCaptureProblem();
        startSweepButton.setEnabled (idle && problem.isEmpty());
        // An empty problem clears the tooltip when the sweep can start.
        startSweepButton.setTooltip (problem);

        outputTable.setEditable (idle);

        // The page label stays empty while busy, and when the table already shows the problem on a
        // field.
        const auto shownProblem = busy || isShownByTable (problem) ? juce::String() : problem;
        mappingProblemLabel.setText (shownProblem, juce::dontSendNotification);
        mappingProblemLabel.setTooltip (shownProblem);

        for (auto* control : std::initializer_list<juce::Component*> { &midiNoteBox, &renderModeBox, &removeDuplicatesToggle, &passesSlider, &maxRoundRobinsSlider, &automaticDiscoveryToggle })
            control->setEnabled (! busy);

        for (auto* control : std::initializer_list<juce::Component*> { &auditionButton, &learnNoteButton, &showPluginButton })
            control->setEnabled (idle);

        const auto discoveryRunning = isDiscoveryRunning();
        // Cancel is disabled once a cancel has been requested and is shown only while an operation
        // runs. Back is usable only while cancel is hidden.
        cancelButton.setEnabled (! sweepCancelRequested && ! probeCancelRequested);
        cancelButton.setVisible (sweepRunning || probeRunning || discoveryRunning);
        backButton.setEnabled (! cancelButton.isVisible());

        hiHatPanel.setDiscoveryAvailable (idle);
        hiHatPanel.setRunning (discoveryRunning);
        editorWindow.setEditorEnabled (! busy);
        progressBar.setVisible (sweepRunning || probeRunning);

        // The progress bar and the cancel button take layout space only while visible, so the page
        // is laid out again.
        resized();
    }

    void PluginCaptureComponent::cancelOperation()
    {
        // Discovery is cancelled first, then the probe, then the sweep. Each branch disables
        // cancel and shows a cancelling status.
        if (isDiscoveryRunning())
        {
            hiHatRunner->cancel();
            cancelButton.setEnabled (false);
            setStatus ("Cancelling hi-hat discovery...", false);
        }
        else if (probeRunning && ! probeCancelRequested)
        {
            probeCancelRequested = true;
            cancelButton.setEnabled (false);
            setStatus ("Cancelling output-mode detection...", false);
            session.cancelCapture();
        }
        else if (sweepRunning && ! sweepCancelRequested)
        {
            sweepCancelRequested = true;
            cancelButton.setEnabled (false);
            setStatus ("Cancelling capture and analysis...", false);

            // The sampler is told to stop as well as the session, since a sweep includes analysis.
            if (sampler != nullptr)
                sampler->cancel();

            session.cancelCapture();
        }
        else if (sweepRunning || probeRunning)
        {
        }
        else if (onReturn)
        {
            onReturn();
        }
    }

    void PluginCaptureComponent::runAtEdge (std::string_view edge, const std::function<void()>& step, const std::function<void()>& restore)
    {
        // This must run on the message thread, because the handler touches components.
        JUCE_ASSERT_MESSAGE_THREAD

        workflowedge::runRestoring (edge, step, restore, [this] (const std::string& message)
                                    {
                                        setStatus (studio::juceText (message), true);
                                        refreshControls(); });
    }

    void PluginCaptureComponent::runAtEdge (const juce::Component::SafePointer<PluginCaptureComponent>& page,
                                            std::string_view edge,
                                            const std::function<void (PluginCaptureComponent&)>& step,
                                            const std::function<void (PluginCaptureComponent&)>& restore)
    {
        // Does nothing once the page is gone. Otherwise both steps are bound to the live page
        // before running.
        if (auto* component = page.getComponent())
            component->runAtEdge (edge, workflowedge::boundTo (step, *component), workflowedge::boundTo (restore, *component));
    }

    std::function<void()> PluginCaptureComponent::atEdge (std::string_view edge, std::function<void()> step)
    {
        // The edge name is copied into a std::string so it does not depend on the caller's
        // string_view outliving the returned handler.
        return [this, edge = std::string (edge), step = std::move (step)]
        { runAtEdge (edge, step); };
    }

    void PluginCaptureComponent::timerCallback()
    {
        // Ten times a second: a failure is logged, never shown.
        workflowedge::run ("capture page timer", [this]
                           { watchLiveNotes(); });
    }

    void PluginCaptureComponent::watchLiveNotes()
    {
        const auto liveNote = session.takeLastLiveNote();

        if (learning.load())
        {
            // exchange resets the stored note to -1, so each external note is learned once. An
            // external note wins over one played from the plug-in editor in the same tick.
            const auto external = externalLearnedNote.exchange (-1);

            if (external >= 0 && external <= 127)
                learnNote (external, true);
            else if (liveNote.has_value() && liveNote->note < 128)
                learnNote (liveNote->note, false);
            else if (juce::Time::getMillisecondCounterHiRes() >= learnDeadlineMs)
            {
                stopLearning();
                setStatus ("No MIDI note was received. The plug-in may keep editor clicks internal; choose a named note and use Audition, or enable a MIDI input.", true);
            }
        }

        const auto busy = isBusy();
        const auto live = session.isLivePlaying();

        // Bus levels are shown on every tick. Stereo differences are added only while the page is
        // not busy and live audio is playing.
        for (const auto& reading : session.takeLiveOutputActivity())
        {
            outputTable.setBusLevel (reading.busIndex, reading.peak);

            if (! busy && live && reading.stereoDifference.has_value())
                outputTable.addChannelDifference (reading.busIndex, *reading.stereoDifference);
        }

        if (live)
        {
            // "Resumed" appears only after an error was shown. Clearing the stored error lets a
            // later identical error be reported again.
            if (lastLiveAudioError.isNotEmpty())
                setStatus ("Live plug-in audio resumed.", false);

            lastLiveAudioError = {};
        }
        else if (session.getPluginInstance() != nullptr && ! busy)
        {
            const auto problem = session.getLiveAudioError();

            // Each new error is shown once and is not repeated on later ticks. Nothing is reported
            // while busy or with no plug-in loaded.
            if (problem.isNotEmpty() && problem != lastLiveAudioError)
            {
                lastLiveAudioError = problem;
                setStatus ("Live plug-in audio is inactive: " + problem + ".", true);
            }
        }
    }

    //==============================================================================
    void PluginCaptureComponent::paint (juce::Graphics& g)
    {
        g.fillAll (pageColour);
    }

    void PluginCaptureComponent::resized()
    {
        // The header takes the top strip, at most 40 pixels high.
        capturetable::layoutPageHeader ({ 0, 0, getWidth(), juce::jmin (getHeight(), 40) }, backButton, titleLabel, headerCaption);

        // The page keeps a 12-pixel margin and skips 32 pixels below the header.
        auto area = getLocalBounds().reduced (12);
        area.removeFromTop (32);

        // The status label takes its height from its wrapped text at the area's width, measured
        // from the bottom.
        statusLabel.setBounds (area.removeFromBottom (capturetable::getWrappedLabelHeight (statusLabel, area.getWidth(), 28)));
        area.removeFromBottom (6);

        auto row = area.removeFromTop (28);
        // On the first row the plug-in button sits at the right and the note controls fill from
        // the left.
        showPluginButton.setBounds (row.removeFromRight (120));
        midiNoteCaption.setBounds (row.removeFromLeft (72));
        midiNoteBox.setBounds (row.removeFromLeft (210));
        row.removeFromLeft (6);
        auditionButton.setBounds (row.removeFromLeft (90));
        row.removeFromLeft (6);
        learnNoteButton.setBounds (row.removeFromLeft (118));

        row = restOfRowOrNewRow (row, area, 342, 28);

        renderModeCaption.setBounds (row.removeFromLeft (88));
        renderModeBox.setBounds (row.removeFromLeft (230));

        area.removeFromTop (8);
        row = area.removeFromTop (30);

        // Cancel reserves space at the right only while it is visible.
        if (cancelButton.isVisible())
        {
            cancelButton.setBounds (row.removeFromRight (90));
            row.removeFromRight (6);
        }

        startSweepButton.setBounds (row.removeFromRight (196));
        detectOutputsButton.setBounds (row.removeFromLeft (180));
        row.removeFromLeft (8);
        removeDuplicatesToggle.setBounds (row.removeFromLeft (220));

        // 468 is the 456 pixels of the pass and round-robin controls (140 + 84 + 12 + 136 + 84)
        // plus the 12-pixel gap.
        row = restOfRowOrNewRow (row, area, 468, 30);

        passesCaption.setBounds (row.removeFromLeft (140));
        passesSlider.setBounds (row.removeFromLeft (84));
        row.removeFromLeft (12);
        maxRoundRobinsCaption.setBounds (row.removeFromLeft (136));
        maxRoundRobinsSlider.setBounds (row.removeFromLeft (84));

        area.removeFromTop (8);

        // The optional sections are stacked in order, and each takes space only while visible.
        if (progressBar.isVisible())
        {
            progressBar.setBounds (area.removeFromTop (22));
            area.removeFromTop (6);
        }

        if (automaticDiscoveryToggle.isVisible())
        {
            automaticDiscoveryToggle.setBounds (area.removeFromTop (26).withWidth (juce::jmin (190, area.getWidth())));
            area.removeFromTop (8);
        }

        if (hiHatPanel.isVisible())
        {
            hiHatPanel.setBounds (area.removeFromTop (HiHatDiscoveryComponent::getPreferredHeight (area.getWidth())));
            area.removeFromTop (8);
        }

        instructionsLabel.setBounds (area.removeFromTop (44));
        area.removeFromTop (6);

        // The problem label gets 28 pixels only when it has text, and the table fills what is
        // left.
        mappingProblemLabel.setBounds (area.removeFromBottom (mappingProblemLabel.getText().isNotEmpty() ? 28 : 0));
        outputTable.setBounds (area);
    }
} // namespace kalvor::pluginhost
