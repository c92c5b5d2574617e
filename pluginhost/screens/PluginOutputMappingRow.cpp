/*
 * Builds one row of the output mapping table for a single bus: a grip, two toggles, labels, a
 * track name editor, a mixer input box, a level meter, a layout label and an override box, each
 * placed in its column cell. The row edits the OutputBusMapping it points at directly, then calls
 * its change callback. Each refresh method rewrites a control from the bus without notification,
 * so no handler runs again. The table calls setRowIndex and setBus after a reorder, showProblems
 * after validation, and takeLevel for metering.
 */
#include "pluginhost/screens/PluginOutputMappingRow.h"

#include "app/MixerInputs.h"
#include "pluginhost/screens/OutputMappingTexts.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StyleProperties.h"

#include <algorithm>

namespace kalvor::pluginhost
{
    namespace
    {
        // Kept apart from the mixer input item IDs, which run from 1 to the number of mixer input
        // names.
        constexpr int unusedItemId = 1000;

        juce::Font rowFont (float height)
        {
            return juce::Font (height, juce::Font::plain);
        }

        void applyRowLabelStyle (juce::Label& label)
        {
            label.setFont (rowFont (16.0f));
            label.setColour (juce::Label::textColourId, StudioColours::textPrimary);
            label.setJustificationType (juce::Justification::centredLeft);
            label.setMinimumHorizontalScale (0.75f);
            label.setBorderSize ({ 0, 8, 0, 0 });
        }

        // Maps a mode to the override box's item IDs added in the constructor: Auto 1, Mono 2,
        // Stereo 3. Automatic, and any value not listed, falls through to 1.
        int overrideItemId (OutputChannelMode mode)
        {
            switch (mode)
            {
                case OutputChannelMode::mono:
                    return 2;
                case OutputChannelMode::stereo:
                    return 3;
                case OutputChannelMode::automatic:
                    break;
            }

            return 1;
        }

        /** What the bus delivers and how it will be imported, on two lines. */
        juce::String describeChannelLayout (const OutputBusMapping& bus)
        {
            // A bus reporting no channels, or more than two, is described without any detection.
            if (bus.sourceChannelCount <= 0)
                return "Source: unavailable\nImport: unavailable";

            if (bus.sourceChannelCount > 2)
                return "Source: " + juce::String (bus.sourceChannelCount) + " channels\nImport: preserve all channels";

            juce::String detected = "Unknown";
            // A one-channel bus always reads as Mono, whatever its verdict. A two-channel bus
            // stays Unknown until detection gives a verdict.
            if (bus.sourceChannelCount == 1 || bus.stereoVerdict == OutputChannelMode::mono)
                detected = "Mono";
            else if (bus.stereoVerdict == OutputChannelMode::stereo)
                detected = "Stereo";

            // A two-channel bus not yet measured imports as stereo.
            juce::String import = detected == "Mono" ? "Mono" : "Stereo";
            // An override replaces the detected import. For example, two channels detected as
            // stereo with channelMode mono read "Detected: Stereo" and "Import: Mono (override)".
            if (bus.channelMode == OutputChannelMode::mono)
                import = "Mono (override)";
            else if (bus.channelMode == OutputChannelMode::stereo)
                import = "Stereo (override)";

            return "Detected: " + detected + "\nImport: " + import;
        }
    } // namespace

    // The row keeps a pointer to the bus inside the owner's mapping, so edits land in that
    // mapping. The grip gets the owner, the row position and the bus index.
    PluginOutputMappingComponent::RowComponent::RowComponent (PluginOutputMappingComponent& owner,
                                                              OutputBusMapping& busToShow,
                                                              int row,
                                                              const capturetable::Columns& tableColumns,
                                                              std::function<void()> changeCallback)
        : table (owner),
          bus (&busToShow),
          rowIndex (row),
          columns (tableColumns),
          onChange (std::move (changeCallback)),
          grip (owner, row, busToShow.busIndex)
    {
        addAndMakeVisible (grip);

        enableToggle.setComponentID ("output-enabled");
        // Controls are filled with dontSendNotification, so building the row never calls onChange.
        enableToggle.setToggleState (bus->enabled, juce::dontSendNotification);
        enableToggle.setTooltip (outputmappingtexts::enableTooltip);
        enableToggle.onClick = [this]
        { enableToggleClicked(); };
        addAndMakeVisible (enableToggle);

        roundRobinToggle.setComponentID ("round-robin-reference");
        roundRobinToggle.setName ("Round robin reference");
        roundRobinToggle.setTooltip (outputmappingtexts::roundRobinTooltip);
        roundRobinToggle.onClick = [this]
        { roundRobinToggleClicked(); };
        addAndMakeVisible (roundRobinToggle);

        // Bus indices are 0-based; the label counts from 1.
        busNumberLabel.setText ("Bus " + juce::String (bus->busIndex + 1), juce::dontSendNotification);
        applyRowLabelStyle (busNumberLabel);
        addAndMakeVisible (busNumberLabel);

        busIdentifierLabel.setText (bus->busIdentifier, juce::dontSendNotification);
        busIdentifierLabel.setTooltip (bus->busIdentifier);
        applyRowLabelStyle (busIdentifierLabel);
        busIdentifierLabel.setFont (rowFont (11.0f));
        busIdentifierLabel.setColour (juce::Label::textColourId, StudioColours::textDim);
        addAndMakeVisible (busIdentifierLabel);

        busNameLabel.setText (bus->pluginBusName, juce::dontSendNotification);
        busNameLabel.setTooltip (bus->pluginBusName);
        applyRowLabelStyle (busNameLabel);
        addAndMakeVisible (busNameLabel);

        trackNameEditor.setMultiLine (false);
        trackNameEditor.setFont (rowFont (16.0f));
        trackNameEditor.setJustification (juce::Justification::centredLeft);
        trackNameEditor.setIndents (7, 0);
        // Passing false sends no change message, so trackNameEdited does not run for the initial
        // text.
        trackNameEditor.setText (bus->trackName, false);
        trackNameEditor.onTextChange = [this]
        { trackNameEdited(); };
        // Return only leaves the editor; the name is already stored on every text change.
        trackNameEditor.onReturnKey = [this]
        { trackNameEditor.giveAwayKeyboardFocus(); };
        addAndMakeVisible (trackNameEditor);

        // Editable text lets the user type an input name, which mixerInputChosen checks with
        // mixerInputNumber.
        mixerInputBox.setEditableText (true);
        mixerInputBox.setJustificationType (juce::Justification::centredLeft);
        mixerInputBox.setTextWhenNothingSelected (outputmappingtexts::mixerInputPlaceholder);
        mixerInputBox.setTooltip (outputmappingtexts::mixerInputTooltip);
        mixerInputBox.addItem (outputmappingtexts::unusedItem, unusedItemId);
        mixerInputBox.addSeparator();
        // Item IDs are the 1-based positions in mixerInputNames, the same numbers
        // refreshMixerInputBox selects from mixerInputNumber.
        for (std::size_t i = 0; i < mixerInputNames.size(); ++i)
            mixerInputBox.addItem (juce::String (std::string (mixerInputNames[i])), static_cast<int> (i) + 1);
        refreshMixerInputBox();
        mixerInputBox.onChange = [this]
        { mixerInputChosen(); };
        addAndMakeVisible (mixerInputBox);

        levelMeter.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (levelMeter);
        levelMeter.setLevel (0.0f);

        applyRowLabelStyle (modeLabel);
        modeLabel.setFont (rowFont (13.0f));
        modeLabel.setColour (juce::Label::textColourId, StudioColours::textSecondary);
        refreshModeText();
        addAndMakeVisible (modeLabel);

        overrideBox.addItem ("Auto", 1);
        overrideBox.addItem ("Mono", 2);
        overrideBox.addItem ("Stereo", 3);
        refreshOverrideBox();
        // The tooltip is set only for multichannel buses. Their override stays disabled in
        // setEditState and is restored if changed.
        if (bus->sourceChannelCount > 2)
            overrideBox.setTooltip (outputmappingtexts::multichannelTooltip);
        overrideBox.onChange = [this]
        { overrideChosen(); };
        addAndMakeVisible (overrideBox);

        // This runs with the default editable state until the table calls setEditState.
        refreshRoundRobinToggle();
    }

    PluginOutputMappingComponent::RowComponent::~RowComponent() = default;

    void PluginOutputMappingComponent::RowComponent::setRowIndex (int newRowIndex)
    {
        rowIndex = newRowIndex;
        grip.setRowIndex (newRowIndex);
    }

    void PluginOutputMappingComponent::RowComponent::setEditState (bool shouldBeEditable, bool shouldShowToggleColumn)
    {
        editable = shouldBeEditable;
        toggleColumnShown = shouldShowToggleColumn;

        enableToggle.setVisible (toggleColumnShown);
        // A hidden toggle column also disables the toggle, so it cannot be reached from the
        // keyboard.
        enableToggle.setEnabled (editable && toggleColumnShown);
        grip.setEnabled (editable);
        trackNameEditor.setEnabled (editable);
        mixerInputBox.setEnabled (editable);
        refreshRoundRobinToggle();
        // Only one- and two-channel buses can take a mono or stereo override.
        overrideBox.setEnabled (editable && (bus->sourceChannelCount == 1 || bus->sourceChannelCount == 2));
    }

    void PluginOutputMappingComponent::RowComponent::notifyChange()
    {
        if (onChange != nullptr)
            onChange();
    }

    // Called after any change to the input or the enabled state, so a bus that stops qualifying
    // drops its reference mark.
    void PluginOutputMappingComponent::RowComponent::clearReferenceWhenIneligible()
    {
        if (! canBeRoundRobinReference (*bus))
            bus->roundRobinReference = false;
    }

    void PluginOutputMappingComponent::RowComponent::enableToggleClicked()
    {
        // Switching on re-applies the stored input: a known one enables the bus, none
        // leaves it off. Switching off marks the bus unused.
        if (enableToggle.getToggleState())
            bus->setMixerInput (bus->mixerInput);
        else
            bus->markUnused();

        // The toggle is re-synced from the bus, because switching on with no known input leaves
        // the bus disabled.
        enableToggle.setToggleState (bus->enabled, juce::dontSendNotification);
        refreshMixerInputBox();
        clearReferenceWhenIneligible();
        notifyChange();
    }

    void PluginOutputMappingComponent::RowComponent::roundRobinToggleClicked()
    {
        // A click the bus cannot accept puts the toggle back to the bus's stored value.
        if (! editable || ! canBeRoundRobinReference (*bus))
        {
            refreshRoundRobinToggle();
            return;
        }

        bus->roundRobinReference = roundRobinToggle.getToggleState();
        notifyChange();
    }

    void PluginOutputMappingComponent::RowComponent::trackNameEdited()
    {
        // The editor keeps what was typed; the bus stores it trimmed.
        const auto trimmed = trackNameEditor.getText().trim();

        // An unchanged name sends no change. This makes commitTrackName a no-op when nothing was
        // typed.
        if (trimmed == bus->trackName)
            return;

        bus->trackName = trimmed;
        notifyChange();
    }

    // Used by the table before a row drag starts, so a name still being typed is stored first.
    void PluginOutputMappingComponent::RowComponent::commitTrackName()
    {
        trackNameEdited();
    }

    void PluginOutputMappingComponent::RowComponent::mixerInputChosen()
    {
        const auto selectedId = mixerInputBox.getSelectedId();
        const auto text = mixerInputBox.getText().trim();

        // "Unused" counts whether it was picked from the list or typed.
        if (selectedId == unusedItemId || text == outputmappingtexts::unusedItem)
        {
            bus->markUnused();
            enableToggle.setToggleState (false, juce::dontSendNotification);
            refreshMixerInputBox();
        }
        else if (selectedId >= 1 && selectedId <= static_cast<int> (mixerInputNames.size()))
        {
            // A list item's ID minus one indexes mixerInputNames.
            bus->setMixerInput (juce::String (std::string (mixerInputNames[static_cast<std::size_t> (selectedId - 1)])));
            enableToggle.setToggleState (bus->enabled, juce::dontSendNotification);
        }
        else if (mixerInputNumber (text.toStdString()) != 0)
        {
            // Typed text that mixerInputNumber recognises is stored as typed.
            bus->setMixerInput (text);
            enableToggle.setToggleState (bus->enabled, juce::dontSendNotification);
        }
        else if (text.isNotEmpty())
        {
            // Not an input the module knows: the typed text is dropped.
            refreshMixerInputBox();
            // The box is restored from the bus, and no change is reported.
            return;
        }
        else if (bus->mixerInput.isNotEmpty() || bus->enabled || bus->explicitlyUnused)
        {
            // An emptied box clears the input, but only if the bus had an input, was enabled or
            // was marked unused. Otherwise nothing changed, and the next branch returns without
            // notifying.
            bus->setMixerInput ({});
            enableToggle.setToggleState (bus->enabled, juce::dontSendNotification);
        }
        else
        {
            return;
        }

        clearReferenceWhenIneligible();
        notifyChange();
    }

    void PluginOutputMappingComponent::RowComponent::overrideChosen()
    {
        const auto selectedId = overrideBox.getSelectedId();

        // An ID outside 1 to 3, such as 0 when nothing is selected, is also rejected.
        if (bus->sourceChannelCount > 2 || selectedId < 1 || selectedId > 3)
        {
            // Multichannel buses keep all their channels.
            refreshOverrideBox();
            return;
        }

        bus->channelMode = selectedId == 2   ? OutputChannelMode::mono
                           : selectedId == 3 ? OutputChannelMode::stereo
                                             : OutputChannelMode::automatic;
        refreshModeText();
        notifyChange();
    }

    void PluginOutputMappingComponent::RowComponent::refreshOverrideBox()
    {
        // dontSendNotification keeps this from re-entering overrideChosen.
        overrideBox.setSelectedId (overrideItemId (bus->channelMode), juce::dontSendNotification);
    }

    void PluginOutputMappingComponent::RowComponent::refreshRoundRobinToggle()
    {
        roundRobinToggle.setToggleState (bus->roundRobinReference, juce::dontSendNotification);
        roundRobinToggle.setEnabled (editable && canBeRoundRobinReference (*bus));
    }

    void PluginOutputMappingComponent::RowComponent::refreshMixerInputBox()
    {
        // Marked unused takes precedence. An enabled bus shows its input by item ID when
        // mixerInputNumber knows it, and as raw text otherwise. A disabled bus shows an empty box,
        // which brings up the placeholder.
        if (bus->explicitlyUnused)
        {
            mixerInputBox.setSelectedId (unusedItemId, juce::dontSendNotification);
        }
        else if (bus->enabled)
        {
            const auto number = mixerInputNumber (bus->mixerInput.toStdString());

            if (number != 0)
                mixerInputBox.setSelectedId (number, juce::dontSendNotification);
            else
                mixerInputBox.setText (bus->mixerInput, juce::dontSendNotification);
        }
        else
        {
            mixerInputBox.setText ({}, juce::dontSendNotification);
        }
    }

    void PluginOutputMappingComponent::RowComponent::refreshModeText()
    {
        const auto text = describeChannelLayout (*bus);
        auto tooltip = text.replace ("\n", " ");

        // Once measured, the largest normalised difference is appended to the one-line tooltip
        // with six decimals.
        if (bus->largestStereoDifference.has_value())
            tooltip << " (normalised L/R difference: " << juce::String (*bus->largestStereoDifference, 6) << ")";

        modeLabel.setText (text, juce::dontSendNotification);
        modeLabel.setTooltip (tooltip);
    }

    // A problem whose busIndex is -1 applies to every row. The first mixer input and track name
    // problems give the messages shown, while for round-robin only whether any problem exists
    // matters. General problems mark no cell.
    bool PluginOutputMappingComponent::RowComponent::showProblems (const std::vector<OutputMappingProblem>& problems)
    {
        const OutputMappingProblem* mixerInputProblem = nullptr;
        const OutputMappingProblem* trackNameProblem = nullptr;
        const OutputMappingProblem* roundRobinProblem = nullptr;

        for (const auto& problem : problems)
        {
            if (problem.busIndex != bus->busIndex && problem.busIndex != -1)
                continue;

            switch (problem.field)
            {
                case OutputMappingField::mixerInput:
                    if (mixerInputProblem == nullptr)
                        mixerInputProblem = &problem;
                    break;
                case OutputMappingField::trackName:
                    if (trackNameProblem == nullptr)
                        trackNameProblem = &problem;
                    break;
                case OutputMappingField::roundRobinReference:
                    roundRobinProblem = &problem;
                    break;
                case OutputMappingField::general:
                    break;
            }
        }

        styleproperties::setValidationError (mixerInputBox,
                                             mixerInputProblem != nullptr,
                                             { juce::ComboBox::textColourId, juce::ComboBox::outlineColourId, juce::ComboBox::focusedOutlineColourId });
        mixerInputBox.setTooltip (mixerInputProblem != nullptr ? mixerInputProblem->message : juce::String (outputmappingtexts::mixerInputTooltip));

        styleproperties::setValidationError (trackNameEditor,
                                             trackNameProblem != nullptr,
                                             { juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId });
        trackNameEditor.setTextToShowWhenEmpty (trackNameProblem != nullptr ? outputmappingtexts::trackNamePlaceholder : "", StudioColours::error);
        trackNameEditor.setTooltip (trackNameProblem != nullptr ? trackNameProblem->message : juce::String());

        // The row asks for attention only if it could serve as reference and is not one yet; the
        // table's header reads the return value.
        const auto attention = roundRobinProblem != nullptr && canBeRoundRobinReference (*bus) && ! bus->roundRobinReference;
        // The toggle itself never takes the error style; attention shows in its tooltip and in the
        // header title.
        styleproperties::setValidationError (roundRobinToggle, false, {});
        roundRobinToggle.setTooltip (attention ? juce::String (outputmappingtexts::roundRobinHint) + " " + outputmappingtexts::roundRobinTooltip
                                               : juce::String (outputmappingtexts::roundRobinTooltip));
        refreshRoundRobinToggle();
        return attention;
    }

    void PluginOutputMappingComponent::RowComponent::takeLevel (float level)
    {
        // NaN counts as silence.
        const auto reading = level > 0.0f ? std::min (level, 1.0f) : 0.0f;
        // Peaks are held and decay by 0.65 per reading. With a held 0.8 and a reading of 0.2, the
        // meter shows max(0.2, 0.52) = 0.52, then 0.338 on the next such reading.
        heldLevel = std::max (reading, 0.65f * heldLevel);
        levelMeter.setLevel (heldLevel);
    }

    void PluginOutputMappingComponent::RowComponent::resetLevel()
    {
        heldLevel = 0.0f;
        levelMeter.setLevel (0.0f);
    }

    // The dragged row is tinted only while the drag is active, compared by its current row index.
    void PluginOutputMappingComponent::RowComponent::paint (juce::Graphics& g)
    {
        capturetable::paintRowBackground (g, *this, rowIndex);

        if (table.isRowDragActive() && table.getDragRow() == rowIndex)
            RowDragController::paintDraggedRowTint (g);
    }

    void PluginOutputMappingComponent::RowComponent::resized()
    {
        const auto cells = columns.getCellBounds (getLocalBounds());
        const auto cell = [&cells] (int column)
        { return cells[static_cast<std::size_t> (column)]; };

        grip.setBounds (capturetable::insetCell (cell (0)));
        // A hidden toggle column gets empty bounds.
        enableToggle.setBounds (toggleColumnShown ? capturetable::insetCell (cell (1)) : juce::Rectangle<int>());

        const auto busArea = capturetable::insetCell (cell (2), 3, 3);
        // The bus number takes the top 5/9 of the cell and the identifier the rest. For example, a
        // 36-pixel area gives 20 and 16.
        const auto numberHeight = std::min (busArea.getHeight(), busArea.getHeight() * 5 / 9);
        busNumberLabel.setBounds (busArea.withHeight (numberHeight));
        busIdentifierLabel.setBounds (busArea.withTrimmedTop (numberHeight));

        busNameLabel.setBounds (capturetable::insetCell (cell (3), 3, 5));
        roundRobinToggle.setBounds (capturetable::insetCell (cell (4)));
        trackNameEditor.setBounds (capturetable::insetCell (cell (5)));
        mixerInputBox.setBounds (capturetable::insetCell (cell (6)));
        levelMeter.setBounds (capturetable::insetCell (cell (7)));
        modeLabel.setBounds (capturetable::insetCell (cell (8), 3, 3));
        overrideBox.setBounds (capturetable::insetCell (cell (9)));
    }
} // namespace kalvor::pluginhost
