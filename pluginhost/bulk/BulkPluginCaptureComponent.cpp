// The bulk capture page as a structure: its controls, their wiring, and its orderly end.

#include "pluginhost/bulk/BulkPluginCaptureComponent.h"

#include "pluginhost/bulk/BulkCaptureNoteTableActions.h"
#include "pluginhost/engine/PluginHostFolders.h"

#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        // Fixed page colours for the title, counts, table captions, the problem line and the
        // status line.
        const juce::Colour titleColour { 0xffe3e7ed };
        const juce::Colour countsColour { 0xffb6bbc1 };
        const juce::Colour tableCaptionColour { 0xffc9cdd4 };
        const juce::Colour problemColour { 0xffd9a83a };
        const juce::Colour statusColour { 0xffc9cdd4 };

        juce::Font plainFont (float height)
        {
            return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);
        }

        // Caption text is set without notification, with 12 pixels of horizontal padding on each
        // side.
        void setUpTableCaption (capturetable::Caption& caption, const juce::String& text)
        {
            caption.setText (text, juce::dontSendNotification);
            caption.setCaptionColour (tableCaptionColour);
            caption.setBorderSize ({ 0, 12, 0, 12 });
        }

        void setUpLineLabel (juce::Label& label, juce::Colour colour)
        {
            label.setFont (plainFont (13.0f));
            label.setColour (juce::Label::textColourId, colour);
            // A scale of 1.0 stops the text from being squeezed horizontally; text that is too
            // long is shortened instead.
            label.setMinimumHorizontalScale (1.0f);
        }
    } // namespace

    // Integer steps of 1 between minimum and maximum, with an editable 40 by 28 text box on the
    // left. The start value is set without notification, so no change handler runs.
    void setUpSettingSlider (juce::Slider& slider, double minimum, double maximum, double value)
    {
        slider.setSliderStyle (juce::Slider::IncDecButtons);
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 40, 28);
        slider.setRange (minimum, maximum, 1.0);
        slider.setValue (value, juce::dontSendNotification);
    }

    // Delegates to the full constructor with a preset store over the user and factory preset
    // folders, and a default-constructed chooser launcher.
    BulkPluginCaptureComponent::BulkPluginCaptureComponent (juce::AudioDeviceManager& deviceManager,
                                                            juce::File kitFile,
                                                            std::shared_ptr<PluginCatalog> pluginCatalog,
                                                            juce::PluginDescription pluginDescription,
                                                            SoundCommitFunction commit,
                                                            std::function<void()> back)
        : BulkPluginCaptureComponent (deviceManager,
                                      std::move (kitFile),
                                      std::move (pluginCatalog),
                                      std::move (pluginDescription),
                                      std::move (commit),
                                      std::move (back),
                                      BulkCapturePresetStore (userBulkCapturePresetDirectory(), factoryBulkCapturePresetDirectories()),
                                      {})
    {
    }

    // The runners receive session, so session must come before them in the class declaration:
    // members are built in declaration order, whatever order this list uses.
    BulkPluginCaptureComponent::BulkPluginCaptureComponent (juce::AudioDeviceManager& deviceManager,
                                                            juce::File kitFile,
                                                            std::shared_ptr<PluginCatalog> pluginCatalog,
                                                            juce::PluginDescription pluginDescription,
                                                            SoundCommitFunction commit,
                                                            std::function<void()> back,
                                                            BulkCapturePresetStore store,
                                                            ChooserLauncher launcher)
        : targetKitFile (std::move (kitFile)),
          catalog (std::move (pluginCatalog)),
          description (std::move (pluginDescription)),
          soundCommitFunction (std::move (commit)),
          backFunction (std::move (back)),
          presetStore (std::move (store)),
          chooserLauncher (std::move (launcher)),
          session (deviceManager),
          hiHatRunner (std::make_unique<HiHatDiscoveryRunner> (session)),
          runner (std::make_unique<BulkPluginCaptureRunner> (session))
    {
        // Throws before any child, handler or timer is set up. Because construction did not
        // finish, the destructor does not run; only the members already built are destroyed.
        if (catalog == nullptr)
            throw std::invalid_argument ("Bulk capture requires a plug-in catalogue");

        // Every one of these starts visible; the hi-hat section and its toggle are hidden again
        // below.
        for (auto* child : std::initializer_list<juce::Component*> { &noteTable, &outputTable, &notesDivider, &hiHatDiscovery, &backButton, &titleLabel, &countsCaption, &notesCaption, &outputsCaption, &presetCombo, &newPresetButton, &loadPresetButton, &savePresetButton, &saveAsPresetButton, &deletePresetButton, &passesCaption, &passesSlider, &maxRoundRobinsCaption, &maxRoundRobinsSlider, &removeDuplicatesToggle, &processingModeCombo, &settingsViewport, &controllerCaption, &controllerSlider, &controllerStepCaption, &controllerStepSlider, &automaticDiscoveryToggle, &problemLabel, &statusLabel })
            addAndMakeVisible (child);

        // The outputs divider starts hidden, unlike the notes divider.
        addChildComponent (outputsDivider);

        notesDivider.setComponentID ("bulk-notes-divider");
        notesDivider.setTitle ("Resize instruments table");
        notesDivider.setTooltip ("Drag to adjust the instruments table width.");
        // The divider reports its proposed x; true selects the notes divider and false the outputs
        // divider.
        notesDivider.onDrag = [this] (int x)
        { dragDivider (true, x); };
        outputsDivider.setComponentID ("bulk-outputs-divider");
        outputsDivider.setTitle ("Resize outputs table");
        outputsDivider.setTooltip ("Drag to adjust the outputs table width.");
        outputsDivider.onDrag = [this] (int x)
        { dragDivider (false, x); };
        hiHatDiscovery.setVisible (false);
        automaticDiscoveryToggle.setVisible (false);

        // The table's "Add instrument" row lives in the settings strip; the table still owns it.
        noteTableActions = &noteTable.detachActions();
        // The strip holds the detached actions row beside the plug-in button, the detect button
        // and the view choice.
        settingsStrip.addAndMakeVisible (noteTableActions);
        settingsStrip.addAndMakeVisible (showPluginButton);
        settingsStrip.addAndMakeVisible (detectButton);
        settingsStrip.addAndMakeVisible (pluginViewCombo);
        pluginViewCombo.setComponentID ("plugin-editor-mode");
        pluginViewCombo.setTitle ("Plug-in view");
        pluginViewCombo.addItem ("Separate window", 1);
        pluginViewCombo.addItem ("In capture panel", 2);
        // Separate window is the default. No notification is sent, so setPluginViewMode does not
        // run before the plug-in has loaded.
        pluginViewCombo.setSelectedId (1, juce::dontSendNotification);
        pluginViewCombo.setTooltip ("Show the plug-in in its own window or between the notes and output buses.");

        embeddedEditor.setComponentID ("bulk-embedded-plugin-editor");
        addChildComponent (embeddedEditor);
        setUpTableCaption (pluginCaption, description.name);
        pluginCaption.setJustificationType (juce::Justification::centred);
        addChildComponent (pluginCaption);

        addAndMakeVisible (startButton);
        addAndMakeVisible (cancelButton);
        startButton.getProperties().set ("studio.primaryAction", true);

        // false leaves ownership of the strip with the page. This is why the destructor detaches
        // it from the viewport.
        settingsViewport.setViewedComponent (&settingsStrip, false);
        // Only the horizontal scroll bar can appear.
        settingsViewport.setScrollBarsShown (false, true);
        settingsViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
        addChildComponent (progressBar);

        titleLabel.setText ("Capture kit from " + description.name, juce::dontSendNotification);
        titleLabel.setFont (plainFont (20.0f));
        titleLabel.setColour (juce::Label::textColourId, titleColour);
        titleLabel.setJustificationType (juce::Justification::centred);
        titleLabel.setMinimumHorizontalScale (1.0f);
        backButton.setComponentID ("capture-back");
        backButton.setTitle ("capture-back");
        backButton.setDestination ("Kit");
        // Back goes through cancelOperation, the same handler as the Cancel button, rather than
        // calling backFunction directly.
        backButton.onClick = atEdge ("kit capture back button", [this]
                                     { cancelOperation(); });
        countsCaption.setCaptionColour (countsColour);
        countsCaption.setJustificationType (juce::Justification::centredRight);
        countsCaption.setBorderSize ({});
        setUpTableCaption (notesCaption, "A. Instruments / MIDI notes");
        setUpTableCaption (outputsCaption, "B. Plugin outputs / Kalvor tracks");
        setUpLineLabel (problemLabel, problemColour);
        setUpLineLabel (statusLabel, statusColour);
        statusLabel.setJustificationType (juce::Justification::centredLeft);

        presetCombo.setTextWhenNothingSelected ("No preset selected - configure the tables below");
        presetCombo.setTooltip ("Selecting a preset loads it immediately. Load opens a preset file from disk.");
        newPresetButton.setTooltip ("Start a blank capture preset with default settings and unassigned buses. Keeps the current plug-in loaded.");
        loadPresetButton.setTooltip ("Open a capture preset JSON file, including a profile shared by another user.");
        saveAsPresetButton.setTooltip ("Choose a name and location for a capture preset JSON file you can share.");

        // Ranges and defaults: passes 1 to 32 (default 1), round robins 1 to 128 (default 5),
        // controller 0 to 119 (default CC4), step 1 to 127 (default 10).
        setUpSettingSlider (passesSlider, 1, 32, 1);
        passesSlider.setTooltip ("Consecutive captures at each velocity, from 127 down to 1.");
        setUpSettingSlider (maxRoundRobinsSlider, 1, 128, 5);
        maxRoundRobinsSlider.setTooltip ("Maximum imported samples per round-robin group; applies to every instrument.");
        setUpSettingSlider (controllerSlider, 0, 119, 4);
        controllerSlider.setTooltip ("Global controller number for the table's CC values. Off rows send no CC. Default: CC4.");
        setUpSettingSlider (controllerStepSlider, 1, 127, 10);
        controllerStepSlider.setComponentID ("controller-step-size");
        controllerStepSlider.setTitle ("controller-step-size");
        controllerStepSlider.setTooltip ("CC increment for every row's audition slider, wheel and step buttons. From 1 to 127; default: 10.");
        automaticDiscoveryToggle.setTooltip ("Show the existing experimental automatic hi-hat discovery section.");
        processingModeCombo.addItem ("Offline (fast)", 1);
        processingModeCombo.addItem ("Real-time compatibility", 2);
        processingModeCombo.setSelectedId (1, juce::dontSendNotification);
        detectButton.setTooltip ("Play one velocity-127 hit for each enabled note and merge mono/stereo evidence.");
        outputTable.hideToggleColumn();

        noteTable.onChange = atEdge ("instrument table change", [this]
                                     { refreshStatus(); });
        // Goes through runAtEdge because the handler takes a row. The row is captured by reference
        // and is only used during this call.
        noteTable.onAudition = [this] (const BulkCaptureInstrument& row)
        { runAtEdge ("audition", [&]
                     { audition (row); }); };
        outputTable.onChange = atEdge ("output table change", [this]
                                       { refreshStatus(); });
        // Passes, round robins and controller number all just refresh the status.
        for (auto* slider : { &passesSlider, &maxRoundRobinsSlider, &controllerSlider })
            slider->onValueChange = atEdge ("setting change", [this]
                                            { refreshStatus(); });
        controllerStepSlider.onValueChange = atEdge ("controller step change", [this]
                                                     {
                                                         // The rounded step goes to the note table before the
                                                         // status refresh, so the rows use the new increment.
                                                         noteTable.setControllerStepSize (juce::roundToInt (controllerStepSlider.getValue()));
                                                         refreshStatus(); });
        automaticDiscoveryToggle.onClick = atEdge ("hi-hat discovery toggle", [this]
                                                   {
                                                       hiHatDiscovery.setVisible (automaticDiscoveryToggle.getToggleState());
                                                       // Showing or hiding the section changes the layout,
                                                       // so the page lays itself out again.
                                                       resized(); });
        removeDuplicatesToggle.onClick = atEdge ("setting change", [this]
                                                 { refreshStatus(); });
        processingModeCombo.onChange = atEdge ("setting change", [this]
                                               { refreshStatus(); });
        presetCombo.onChange = atEdge ("preset choice", [this]
                                       {
                                           // Picking a preset loads it at once, as the combo's
                                           // tooltip says, and then the status is refreshed.
                                           loadSelectedPreset();
                                           refreshStatus(); });
        newPresetButton.onClick = atEdge ("new preset button", [this]
                                          { newPreset(); });
        loadPresetButton.onClick = atEdge ("load preset button", [this]
                                           { choosePresetFile (false); });
        savePresetButton.onClick = atEdge ("save preset button", [this]
                                           { savePreset (false); });
        saveAsPresetButton.onClick = atEdge ("save preset as button", [this]
                                             {
                                                 // Save As opens no chooser while isBusy is true.
                                                 if (! isBusy())
                                                     choosePresetFile (true); });
        deletePresetButton.onClick = atEdge ("delete preset button", [this]
                                             { deleteSelectedPreset(); });
        showPluginButton.onClick = atEdge ("plug-in view button", [this]
                                           { setPluginViewMode(); });
        pluginViewCombo.onChange = atEdge ("plug-in view choice", [this]
                                           { setPluginViewMode(); });
        detectButton.onClick = atEdge ("detect button", [this]
                                       { startDetection(); });
        startButton.onClick = atEdge ("start capture button", [this]
                                      { startCapture(); });
        cancelButton.onClick = atEdge ("cancel button", [this]
                                       { cancelOperation(); });
        hiHatDiscovery.onDiscoverRequested = [this] (int note, int controller, int velocity)
        { runAtEdge ("hi-hat discovery", [&]
                     { startHiHatDiscovery (note, controller, velocity); }); };
        hiHatDiscovery.onCancelRequested = atEdge ("cancel button", [this]
                                                   { cancelOperation(); });
        // The toggle shows the starting configuration's value without running its handler.
        removeDuplicatesToggle.setToggleState (configuration.settings.removeDuplicates, juce::dontSendNotification);

        setStatus ("Loading " + description.name + "...", false);
        refreshStatus();
        // A status tick about every 66 ms, roughly 15 times a second; the destructor stops it
        // first.
        startTimer (66);
        // The plug-in load runs later on the message thread, after the constructor has returned.
        // The SafePointer becomes null if the page is deleted first, so runAtEdge can tell whether
        // the page still exists.
        juce::MessageManager::callAsync ([page = juce::Component::SafePointer<BulkPluginCaptureComponent> (this)]
                                         { runAtEdge (page, "plug-in load", [] (BulkPluginCaptureComponent& loading)
                                                      { loading.loadPlugin(); }); });
    }

    BulkPluginCaptureComponent::~BulkPluginCaptureComponent()
    {
        // The timer stops first, so no tick runs while the page is being torn down.
        stopTimer();
        // Raising the generation and clearing the open flag marks any pending preset dialog as
        // belonging to an earlier page state; the chooser and message boxes are then closed.
        ++presetDialogGeneration;
        presetDialogOpen = false;
        presetChooser.reset();
        replaceConfirmation.close();
        summaryBox.close();
        deleteConfirmation.close();

        if (nameBox != nullptr)
        {
            // The name box is held through a SafePointer. It leaves its modal state before it is
            // deleted.
            nameBox->exitModalState (0);
            delete nameBox.getComponent();
        }

        // Load and run generations are raised before the audition note stops, the editors close
        // and the runners go.
        ++loadGeneration;
        ++runGeneration;
        stopAuditionNote();
        editorWindow.close();
        embeddedEditor.closeEditor();

        // The capture runner is cancelled before it is destroyed. Both runners are gone before
        // session unloads the plug-in they were given.
        if (runner != nullptr)
        {
            runner->cancel();
            runner.reset();
        }

        hiHatRunner.reset();
        session.unloadPlugin();
        // The strip is not owned by the viewport (see the constructor), so the viewport is
        // detached from it here.
        settingsViewport.setViewedComponent (nullptr, false);
    }

    bool BulkPluginCaptureComponent::isBusy() const
    {
        // Busy covers a plug-in load, a detection, an open preset dialog, or either runner still
        // running.
        return loadingPlugin || detecting || presetDialogOpen
               || (runner != nullptr && runner->isRunning())
               || (hiHatRunner != nullptr && hiHatRunner->isRunning());
    }

    void BulkPluginCaptureComponent::setBackDestination (const juce::String& pageName)
    {
        // An empty page name falls back to "Kit"; the page then lays itself out again.
        backButton.setDestination (pageName.isEmpty() ? juce::String ("Kit") : pageName);
        resized();
    }

    juce::AlertWindow* BulkPluginCaptureComponent::getOpenBox() const noexcept
    {
        // At most one box is returned, checked in this order: replace confirmation, delete
        // confirmation, summary, then the name box. Null when none is open.
        if (auto* box = replaceConfirmation.getWindow())
            return box;

        if (auto* box = deleteConfirmation.getWindow())
            return box;

        if (auto* box = summaryBox.getWindow())
            return box;

        return nameBox.getComponent();
    }

    //==============================================================================
    BulkPluginCaptureComponent::WidthDivider::WidthDivider()
    {
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        setRepaintsOnMouseActivity (true);
    }

    void BulkPluginCaptureComponent::WidthDivider::mouseDown (const juce::MouseEvent& event)
    {
        // Only a left-button press starts a drag. The divider's x at the press is the base for
        // every drag step.
        dragging = event.mods.isLeftButtonDown();
        dragStartX = getX();
        repaint();
    }

    void BulkPluginCaptureComponent::WidthDivider::mouseDrag (const juce::MouseEvent& event)
    {
        if (dragging && event.mods.isLeftButtonDown() && onDrag != nullptr)
            onDrag (dragStartX + juce::roundToInt (event.position.x - event.mouseDownPosition.x));
    }

    void BulkPluginCaptureComponent::WidthDivider::mouseUp (const juce::MouseEvent&)
    {
        dragging = false;
        repaint();
    }

    void BulkPluginCaptureComponent::WidthDivider::paint (juce::Graphics& g)
    {
        if (getHeight() > 0)
        {
            g.setColour (juce::Colour (0xff46505e));
            // A 1-pixel line down the middle.
            g.fillRect (getWidth() / 2, 0, 1, getHeight());
        }

        // The grip is at most 36 pixels tall and centred, and brighter while hovered or dragged.
        // For a height of 100 and width 8, it sits at y 32 and x 2.5, 3 pixels wide.
        const auto h = (float) juce::jmin (getHeight(), 36);
        g.setColour (isMouseOver() || dragging ? juce::Colour (0xffe3e7ed) : juce::Colour (0xffb6bbc1));
        g.fillRoundedRectangle ((float) getWidth() * 0.5f - 1.5f, ((float) getHeight() - h) * 0.5f, 3.0f, h, 1.5f);
    }
} // namespace kalvor::pluginhost
