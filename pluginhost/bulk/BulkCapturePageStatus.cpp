// The bulk capture page's status line, problem line and enable rules, its live level feed,
// the start of the plug-in load, the plug-in view and the table dividers.

#include "pluginhost/bulk/BulkPluginCaptureComponent.h"

#include "app/Utf8Text.h"
#include "app/WorkflowEdge.h"
#include "pluginhost/bulk/BulkCaptureValidation.h"
#include "pluginhost/engine/OutputBuses.h"
#include "pluginhost/engine/RetiredPluginInstance.h"

namespace kalvor::pluginhost
{
    namespace
    {
        // The status line uses errorColour for errors and mutedColour for every other message.
        const juce::Colour errorColour { 0xffe27d73 };
        const juce::Colour mutedColour { 0xffb6bbc1 };

        // The framework's instance creation ignores the block size; the session prepares
        // the plug-in itself.
        constexpr int loadBlockSize = 512;
    } // namespace

    // True during detection, a bulk run or hi-hat discovery.
    bool BulkPluginCaptureComponent::isOperationRunning() const
    {
        return detecting || (runner != nullptr && runner->isRunning())
               || (hiHatRunner != nullptr && hiHatRunner->isRunning());
    }

    bool BulkPluginCaptureComponent::canEdit() const
    {
        // Editing needs both an idle page and a hosted plug-in, so a page still loading its
        // plug-in stays read-only.
        return ! isBusy() && session.getPluginInstance() != nullptr;
    }

    std::vector<OutputBusInfo> BulkPluginCaptureComponent::hostedBuses() const
    {
        // With no plug-in hosted, the list of output buses is empty.
        if (auto* instance = session.getPluginInstance())
            return listOutputBuses (*instance);

        return {};
    }

    // The status text doubles as its tooltip, so a message cut off by the label can still be read
    // in full.
    void BulkPluginCaptureComponent::setStatus (const juce::String& text, bool isError)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        statusLabel.setText (text, juce::dontSendNotification);
        statusLabel.setTooltip (text);
        statusLabel.setColour (juce::Label::textColourId, isError ? errorColour : mutedColour);

        // Layout is redone only when the wrapped height differs from the label's height. Frequent
        // progress messages of the same height therefore cost no resized().
        if (capturetable::getWrappedLabelHeight (statusLabel, statusLabel.getWidth(), 42) != statusLabel.getHeight())
            resized();
    }

    // Re-evaluates every control. Later checks override the problem text, so no plug-in beats a
    // missing kit, and a missing kit beats a configuration problem. With the kit missing and no
    // plug-in, the text is "No plug-in is loaded.".
    void BulkPluginCaptureComponent::refreshStatus()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        const auto collected = collectConfiguration();
        auto problem = validateBulkCaptureConfiguration (collected, true);
        // Only the save buttons use this second validation.
        const auto settingsProblem = validateBulkCaptureConfiguration (collected, false).isNotEmpty();

        if (targetKitFile.getFullPathName().isEmpty() || ! targetKitFile.existsAsFile())
            problem = "Save or reopen the target kit before capturing.";

        const auto hosted = session.getPluginInstance() != nullptr;

        if (! hosted)
            problem = loadingPlugin ? "Loading plug-in..." : "No plug-in is loaded.";

        const auto idle = ! isBusy();
        const auto editable = idle && hosted;
        // The problem line is empty while busy, and it hides table-row problems until Start sets
        // showTableProblems. The Start tooltip always carries the full problem. Start stays
        // enabled while idle, so pressing it is what reveals row problems.
        const auto shownProblem = idle && (showTableProblems || ! isTableRowProblem (collected, problem)) ? problem : juce::String();
        problemLabel.setText (shownProblem, juce::dontSendNotification);
        problemLabel.setTooltip (shownProblem);
        startButton.setTooltip (problem);
        startButton.setEnabled (idle);

        const auto rows = noteTable.getInstruments();
        // Detection needs at least one enabled row whose MIDI note is below 128.
        const auto detectable = std::any_of (rows.begin(), rows.end(), [] (const BulkCaptureInstrument& row)
                                             { return row.enabled && row.midiNote < 128; });
        detectButton.setEnabled (editable && detectable);
        showPluginButton.setEnabled (editable);
        pluginViewCombo.setEnabled (editable);

        // Ends any row drag in progress once editing is no longer allowed, so a drag cannot finish
        // while busy.
        if (! editable)
            noteTable.cancelRowDrag();

        noteTable.setEditable (editable);
        outputTable.setEditable (editable);

        presetCombo.setEnabled (editable);
        newPresetButton.setEnabled (editable);
        loadPresetButton.setEnabled (editable);
        auto comboTooltip = juce::String ("Selecting a preset loads it immediately. Load opens a preset file from disk.");

        if (currentPresetFile != juce::File())
            comboTooltip << "\nCurrent file: " << currentPresetFile.getFullPathName();

        presetCombo.setTooltip (comboTooltip);

        const auto unsavedNew = isUnsavedNewPreset();
        const auto savable = canSaveSelectedPreset();
        // Saving needs a valid configuration and either a loaded preset that can be saved or an
        // unsaved new one.
        savePresetButton.setEnabled (editable && ! settingsProblem && (savable || unsavedNew));
        savePresetButton.setTooltip (unsavedNew ? juce::String ("Choose a name and save this new preset.")
                                     : savable  ? "Save changes to the loaded preset: " + configuration.name
                                                : juce::String ("Load the selected user preset before saving changes, or use Save As to create one."));
        saveAsPresetButton.setEnabled (editable && ! settingsProblem);

        const auto selected = selectedPresetEntry();
        // Only a selected user preset that is not a factory entry can be deleted.
        deletePresetButton.setEnabled (editable && selected.has_value() && ! selected->isFactory && presetStore.isUserPreset (selected->file));
        deletePresetButton.setTooltip ("Delete the selected preset from Studio's preset library. External files are managed in the file manager.");

        // These settings depend only on the page being idle, not on a hosted plug-in.
        for (juce::Component* control : { (juce::Component*) &passesSlider, (juce::Component*) &maxRoundRobinsSlider, (juce::Component*) &removeDuplicatesToggle, (juce::Component*) &processingModeCombo, (juce::Component*) &controllerSlider, (juce::Component*) &controllerStepSlider, (juce::Component*) &automaticDiscoveryToggle })
            control->setEnabled (idle);

        const auto discoveryRunning = hiHatRunner != nullptr && hiHatRunner->isRunning();
        hiHatDiscovery.setDiscoveryAvailable (editable);
        hiHatDiscovery.updateControls();
        hiHatDiscovery.setRunning (discoveryRunning);

        const auto operationRunning = isOperationRunning();
        // Cancel is visible while any operation runs, and it is disabled once a cancel has been
        // requested.
        cancelButton.setVisible (operationRunning);
        cancelButton.setEnabled (! cancelRequested);
        cancelButton.setButtonText (cancelRequested ? "Cancelling..." : "Cancel");
        backButton.setEnabled (! operationRunning && ! presetDialogOpen);

        const auto enabledRows = (int) std::count_if (rows.begin(), rows.end(), [] (const BulkCaptureInstrument& row)
                                                      { return row.enabled; });
        const auto counts = juce::String (enabledRows) + (enabledRows == 1 ? " instrument" : " instruments")
                            + "  /  " + juce::String (outputTable.countShownBuses()) + " outputs";

        // The caption is set only when its text changes.
        if (countsCaption.getText() != counts)
            countsCaption.setText (counts, juce::dontSendNotification);

        editorWindow.setEditorEnabled (idle);
        embeddedEditor.setEditorEnabled (idle);
        // The bar shows for detection and the bulk run, not for hi-hat discovery.
        progressBar.setVisible (detecting || (runner != nullptr && runner->isRunning()));
        resized();
    }

    void BulkPluginCaptureComponent::runAtEdge (std::string_view edge, const std::function<void()>& step, const std::function<void()>& restore)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        workflowedge::runRestoring (edge, step, restore, [this] (const std::string& message)
                                    {
                                        setStatus (studio::juceText (message), true);
                                        refreshStatus(); });
    }

    void BulkPluginCaptureComponent::runAtEdge (const juce::Component::SafePointer<BulkPluginCaptureComponent>& page,
                                                std::string_view edge,
                                                const std::function<void (BulkPluginCaptureComponent&)>& step,
                                                const std::function<void (BulkPluginCaptureComponent&)>& restore)
    {
        // Does nothing once the page is deleted. Otherwise it binds step and restore to the live
        // page.
        if (auto* component = page.getComponent())
            component->runAtEdge (edge, workflowedge::boundTo (step, *component), workflowedge::boundTo (restore, *component));
    }

    std::function<void()> BulkPluginCaptureComponent::atEdge (std::string_view edge, std::function<void()> step)
    {
        // The edge is copied into a std::string because the view may not outlive the call. The
        // lambda holds this, so it may only run while the page exists.
        return [this, edge = std::string (edge), step = std::move (step)]
        { runAtEdge (edge, step); };
    }

    void BulkPluginCaptureComponent::timerCallback()
    {
        // Fifteen times a second: a failure is logged, never shown.
        workflowedge::run ("kit capture page timer", [this]
                           { showLiveOutputActivity(); });
    }

    void BulkPluginCaptureComponent::showLiveOutputActivity()
    {
        // Levels update on every tick, but stereo differences are recorded only while the page is
        // idle. The activity is taken on every tick even when it is not used.
        const auto idle = ! loadingPlugin && ! detecting && ! presetDialogOpen && ! isOperationRunning();

        for (const auto& activity : session.takeLiveOutputActivity())
        {
            outputTable.setBusLevel (activity.busIndex, activity.peak);

            if (idle && activity.stereoDifference.has_value())
                outputTable.addChannelDifference (activity.busIndex, *activity.stereoDifference);
        }
    }

    void BulkPluginCaptureComponent::loadPlugin()
    {
        // Each load raises the generation. An older load's result is handed the generation it
        // started with, and its failure clears loadingPlugin only when that generation is still
        // current.
        const auto generation = ++loadGeneration;

        try
        {
            // keptCatalog keeps the catalog alive until the callback runs.
            catalog->createInstanceAsync (description,
                                          44100.0,
                                          loadBlockSize,
                                          [page = juce::Component::SafePointer<BulkPluginCaptureComponent> (this),
                                           keptCatalog = catalog,
                                           generation] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error)
                                          {
                                              // When the page is gone, the instance is retired
                                              // here instead of being handed to a page.
                                              if (page != nullptr)
                                                  runAtEdge (
                                                      page,
                                                      "plug-in load result",
                                                      [&] (BulkPluginCaptureComponent& loaded)
                                                      { loaded.finishPluginLoad (generation, std::move (instance), error); },
                                                      [&] (BulkPluginCaptureComponent& loaded)
                                                      {
                                                          // A failed result still ends the load, and an instance it
                                                          // did not take is let go as every other one is.
                                                          retirePluginInstance (std::move (instance));
                                                          if (generation == loaded.loadGeneration)
                                                              loaded.loadingPlugin = false;
                                                      });
                                              else
                                                  retirePluginInstance (std::move (instance));
                                          });
        }
        catch (const std::exception& e)
        {
            // An exception from the request is finished as a failed load, through the same path as
            // a failed result.
            finishPluginLoad (generation, nullptr, studio::juceText (e.what()));
        }
    }

    void BulkPluginCaptureComponent::setPluginViewMode()
    {
        auto* instance = session.getPluginInstance();

        // While busy or without a plug-in, the combo box reverts to the current mode without
        // notification. Id 2 is embedded and id 1 is a separate window.
        if (isBusy() || instance == nullptr)
        {
            pluginViewCombo.setSelectedId (embeddedMode ? 2 : 1, juce::dontSendNotification);
            return;
        }

        embeddedMode = pluginViewCombo.getSelectedId() == 2;
        embeddedEditor.setVisible (embeddedMode);
        pluginCaption.setVisible (embeddedMode);

        try
        {
            // Only one editor is open at a time: the other view is closed before this one opens.
            if (embeddedMode)
            {
                editorWindow.close();
                embeddedEditor.openEditor (instance);
            }
            else
            {
                embeddedEditor.closeEditor();
                editorWindow.show (instance);
            }
        }
        catch (const std::exception& e)
        {
            // After a failure, embeddedMode and the visibility set above stay switched.
            setStatus (studio::juceText (e.what()), true);
        }

        resized();
    }

    void BulkPluginCaptureComponent::dragDivider (bool notesDividerMoved, int x)
    {
        // Each divider takes 12 pixels: one divider in window mode, two when embedded. With a
        // tablesArea 812 wide in window mode, avail is 800 and minW is 220. A divider dragged to
        // 700 pixels from the left edge is limited to 580, so notesWidthFraction becomes 0.725.
        const auto avail = juce::jmax (0, tablesArea.getWidth() - (embeddedMode ? 24 : 12));

        if (avail == 0)
            return;

        const auto minW = juce::jmin (220, avail / (embeddedMode ? 3 : 2));
        const auto notesWidth = noteTable.getWidth();
        const auto outputsWidth = outputTable.getWidth();

        if (! embeddedMode)
        {
            // In window mode only the notes divider exists.
            if (! notesDividerMoved)
                return;

            const auto width = juce::jlimit (minW, juce::jmax (minW, avail - minW), x - tablesArea.getX());
            notesWidthFraction = (double) width / avail;
        }
        else if (notesDividerMoved)
        {
            // The outputs keep their width, and the notes may grow only as far as leaves minW for
            // the plug-in view.
            const auto width = juce::jlimit (minW, juce::jmax (minW, avail - outputsWidth - minW), x - tablesArea.getX());
            embeddedNotesFraction = (double) width / avail;
            embeddedOutputsFraction = (double) outputsWidth / avail;
        }
        else
        {
            // The outputs divider is measured leftward from the right edge less its 12-pixel gap,
            // and the notes keep their width.
            const auto width = juce::jlimit (minW, juce::jmax (minW, avail - notesWidth - minW), tablesArea.getRight() - 12 - x);
            embeddedOutputsFraction = (double) width / avail;
            embeddedNotesFraction = (double) notesWidth / avail;
        }

        resized();
    }
} // namespace kalvor::pluginhost
