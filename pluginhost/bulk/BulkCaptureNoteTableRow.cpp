/*
 * Builds one row of the bulk capture table and keeps it in step with the table's instrument at the
 * row's index. The constructor adds the controls and fills them from that instrument. It then
 * wires handlers that write edits back into the instrument and report them through notifyEdited or
 * editIdentity. Handlers that can run after a rebuild capture a SafePointer to the table and its
 * generation, and act only if the table still exists, is editable and has the same generation.
 * showProblems marks validation messages on the controls, resized follows the table's shared
 * columns, and paint draws background, group connector, drag tint and pad strip.
 */
#include "pluginhost/bulk/BulkCaptureNoteTableRow.h"

#include "pluginhost/bulk/BulkNoteTableTexts.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StyleProperties.h"

#include <algorithm>

namespace kalvor::pluginhost
{
    using namespace bulknotetabletexts;

    namespace
    {
        /** The last message of a kind among the problems of this row or of the whole table. */
        juce::String lastMessageOf (const std::vector<BulkCaptureTableProblem>& problems, int row, BulkCaptureField field)
        {
            // Scans every problem, and each later match overwrites the earlier one, so the last
            // wins. A problem with row -1 matches every row, and the result is empty when nothing
            // matches.
            juce::String message;

            for (const auto& problem : problems)
                if (problem.field == field && (problem.row == -1 || problem.row == row))
                    message = problem.message;

            return message;
        }
    } // namespace

    BulkCaptureNoteTable::Row::Row (BulkCaptureNoteTable& owner, int instrumentIndex)
        : NameLabelOwner (nameLabel),
          table (owner),
          index (instrumentIndex),
          grip (owner, instrumentIndex, false)
    {
        // Adds the eight controls as children in this order.
        for (auto* child : std::initializer_list<juce::Component*> { &grip, &enabledToggle, &nameLabel, &articulationBox, &noteControl, &controllerControl, &auditionButton, &removeButton })
            addAndMakeVisible (child);

        // IDs carry the index, so row 3's label is "bulk-instrument-name-3".
        const auto number = juce::String (index);
        enabledToggle.setComponentID ("bulk-instrument-enabled-" + number);
        nameLabel.setComponentID ("bulk-instrument-name-" + number);
        articulationBox.setComponentID ("bulk-instrument-articulation-" + number);

        const auto& model = instrument();

        enabledToggle.setToggleState (model.enabled, juce::dontSendNotification);
        enabledToggle.setTooltip (enabledTooltip);

        nameLabel.setText (model.name, juce::dontSendNotification);
        nameLabel.setTooltip (padNameTooltip);
        nameLabel.setName (instrumentLabelName);
        detail::setUpNameLabel (*this, nameLabel);

        articulationBox.setName ("Articulation");
        articulationBox.setTooltip (articulationTooltip);
        detail::fillArticulationBox (articulationBox, model.articulation);

        noteControl.setValue (model.midiNote, juce::dontSendNotification);

        // A stored controller value is clamped into 0..127 before display, so 200 shows as 127; a
        // missing value stays Off.
        controllerControl.setValue (model.controllerValue.has_value() ? std::optional<int> (std::clamp (*model.controllerValue, 0, 127)) : std::nullopt);
        // The table's step size is clamped into 1..127, so a zero or negative step becomes 1.
        controllerControl.setStep (std::clamp (table.controllerStepSize, 1, 127));

        // The button draws a play icon; its text names it for accessibility.
        auditionButton.setButtonText ("Play");
        auditionButton.setTooltip (auditionTooltip);
        removeButton.setTooltip (removeTooltip);

        // The handlers work on the table's instrument at this row's index.
        enabledToggle.onClick = [this]
        {
            // Writes the new state straight into the instrument, then tells the table.
            instrument().enabled = enabledToggle.getToggleState();
            table.notifyEdited();
        };

        nameLabel.onTextChange = [this]
        {
            // The trimmed text goes back without notification so this handler is not fired again.
            // editIdentity receives the name with the instrument's current articulation.
            const auto trimmed = trimName (nameLabel.getText());
            nameLabel.setText (trimmed, juce::dontSendNotification);
            table.editIdentity (index, trimmed, instrument().articulation);
        };

        articulationBox.onChange = [this]
        {
            // Ignores changes while the table is read-only.
            if (! table.editable)
                return;

            const auto articulation = detail::articulationOf (articulationBox);

            // Re-selecting the articulation already stored does not call editIdentity.
            if (articulation != instrument().articulation)
                table.editIdentity (index, instrument().name, articulation);
        };

        noteControl.onValueChange = [this]
        {
            // The control's value is rounded to the nearest whole note.
            instrument().midiNote = juce::roundToInt (noteControl.getValue());
            table.notifyEdited();
        };

        // Sent at the end of a drag and after each -/+ click: the note is heard once the
        // change is done.
        noteControl.onDragEnd = [this, tableRef = juce::Component::SafePointer<BulkCaptureNoteTable> (&owner), generationSeen = owner.generation]
        {
            // generationSeen is fixed when the row is built, so once any rebuild bumps the table's
            // generation, this row's drag end no longer auditions.
            if (tableRef != nullptr && tableRef->editable && tableRef->generation == generationSeen && tableRef->onAudition != nullptr)
                tableRef->onAudition (BulkCaptureInstrument (instrument()));
        };

        noteControl.onPopupValueChange = [this] (int note)
        {
            if (! table.editable)
                return;

            // Writes the chosen note, then reports it and asks for it to be heard.
            instrument().midiNote = note;
            commitPopupChange (true);
        };

        controllerControl.onPopupValueChange = [this] (std::optional<int> value)
        {
            if (! table.editable)
                return;

            // "Off" is a change, but there is no controller value to hear.
            instrument().controllerValue = value;
            commitPopupChange (value.has_value());
        };

        auditionButton.onClick = [this]
        {
            // Passes a copy of the instrument, and has no editable check, unlike the pop-up
            // handlers.
            if (table.onAudition != nullptr)
                table.onAudition (BulkCaptureInstrument (instrument()));
        };

        removeButton.onClick = [this]
        {
            // The row goes with the rebuild, so the removal runs after this click returns.
            juce::MessageManager::callAsync ([tableRef = juce::Component::SafePointer<BulkCaptureNoteTable> (&table), row = index, generationSeen = table.generation]
                                             {
                                                 // Index and generation are captured by value because
                                                 // the row may be gone when this runs; a rebuild in
                                                 // between cancels the removal.
                                                 if (tableRef != nullptr && tableRef->editable && tableRef->generation == generationSeen)
                                                     tableRef->removeInstrument (row); });
        };
    }

    BulkCaptureNoteTable::Row::~Row() = default;

    // Copies the instrument and generation before notifyEdited, because that call may destroy this
    // row. After it, only the copy and tableRef are used.
    void BulkCaptureNoteTable::Row::commitPopupChange (bool audition)
    {
        // The owner's onChange may rebuild the table, or delete it, and this row with it.
        const auto copy = instrument();
        const auto generationSeen = table.generation;
        juce::Component::SafePointer<BulkCaptureNoteTable> tableRef (&table);
        table.notifyEdited();

        if (audition && tableRef != nullptr && tableRef->editable && tableRef->generation == generationSeen && tableRef->onAudition != nullptr)
            tableRef->onAudition (copy);
    }

    void BulkCaptureNoteTable::Row::setInGroup (bool shouldBeInGroup)
    {
        // Visibility, placeholder and accessible name are set on every call. Only the relayout and
        // repaint are skipped when the group state is unchanged.
        articulationBox.setVisible (! shouldBeInGroup);
        nameLabel.placeholder = shouldBeInGroup ? articulationPlaceholder : instrumentPlaceholder;
        nameLabel.setName (shouldBeInGroup ? memberLabelName : instrumentLabelName);

        if (inGroup == shouldBeInGroup)
            return;

        inGroup = shouldBeInGroup;
        resized();
        repaint();
    }

    void BulkCaptureNoteTable::Row::showProblems (const std::vector<BulkCaptureTableProblem>& problems)
    {
        // Problems with row -1 hit every row, so a table-wide message marks every row's control.
        const auto selection = lastMessageOf (problems, index, BulkCaptureField::selection);
        const auto name = lastMessageOf (problems, index, BulkCaptureField::name);
        const auto controller = lastMessageOf (problems, index, BulkCaptureField::controllerValue);
        const auto articulation = lastMessageOf (problems, index, BulkCaptureField::articulation);

        // Flags the toggle when a selection message exists, and shows that message in place of the
        // usual tooltip.
        styleproperties::setValidationError (enabledToggle, selection.isNotEmpty(), {});
        enabledToggle.setTooltip (selection.isNotEmpty() ? selection : juce::String (enabledTooltip));

        styleproperties::setValidationError (nameLabel, name.isNotEmpty(), {});
        // The fallback tooltip depends on whether the row is a group member.
        nameLabel.setTooltip (name.isNotEmpty() ? name : juce::String (inGroup ? memberNameTooltip : padNameTooltip));

        styleproperties::setValidationError (articulationBox, articulation.isNotEmpty(), {});
        articulationBox.setTooltip (articulation.isNotEmpty() ? articulation : juce::String (articulationTooltip));

        // The controller control takes the message text itself rather than a flag and a tooltip.
        controllerControl.setValidationError (controller);

        // Label colours are reapplied after its error state may have changed.
        detail::applyLabelColours (*this, nameLabel);
    }

    void BulkCaptureNoteTable::Row::resized()
    {
        // Cells come from the table's columns, so every row lines up with the header.
        const auto cells = table.columns.getCellBounds (getLocalBounds());
        const auto d0 = table.columns.getDividerX (gripColumn, cells);
        const auto d1 = table.columns.getDividerX (toggleColumn, cells);

        grip.setBounds (capturetable::insetCell (cells[gripColumn]));

        const auto& toggleCell = cells[toggleColumn];
        // Spans the gap between the dividers after the grip and toggle columns, inset 6 pixels
        // vertically. With dividers at 40 and 70 it sits at x 40, width 30; min and max keep x and
        // width valid if the dividers cross.
        enabledToggle.setBounds (std::min (d0, d1), toggleCell.getY() + 6, std::max (0, d1 - d0), std::max (0, toggleCell.getHeight() - 12));

        if (inGroup)
        {
            // A member row's name sits in the articulation column, beside the tree connector.
            auto area = capturetable::insetCell (cells[articulationColumn]);
            // Trims 12 pixels for the connector, or the whole width when the cell is narrower.
            nameLabel.setBounds (area.withTrimmedLeft (std::min (12, area.getWidth())));
        }
        else
        {
            nameLabel.setBounds (capturetable::insetCell (cells[nameColumn]));
        }

        // Still sized in group rows, where setInGroup hides it.
        articulationBox.setBounds (capturetable::insetCell (cells[articulationColumn]));
        noteControl.setBounds (capturetable::insetCell (cells[noteColumn]));
        controllerControl.setBounds (capturetable::insetCell (cells[controllerColumn]));
        auditionButton.setBounds (capturetable::insetCell (cells[auditionColumn]));
        removeButton.setBounds (capturetable::insetCell (cells[removeColumn]));
    }

    void BulkCaptureNoteTable::Row::paint (juce::Graphics& g)
    {
        capturetable::paintRowBackground (g, *this, index);

        if (inGroup)
        {
            // Group rows get 1-pixel outline lines at both edges, plus a vertical connector 6
            // pixels into the articulation cell with an 8-pixel tick at mid-height.
            g.setColour (StudioColours::outline);
            g.fillRect (1, 0, 1, getHeight());
            g.fillRect (getWidth() - 2, 0, 1, getHeight());

            const auto connectorX = table.columns.getCellBounds (getLocalBounds())[articulationColumn].getX() + 6;
            g.fillRect (connectorX, 0, 1, getHeight());
            g.fillRect (connectorX, getHeight() / 2, 8, 1);
        }

        // Tints only the row being dragged, at alpha 0x26.
        if (table.drag.isActive() && table.drag.getRow() == index)
            RowDragController::paintDraggedRowTint (g, 0x26);

        // Painted last, so the strip sits above the background and tint.
        table.paintPadStrip (g, getLocalBounds(), index);
    }
} // namespace kalvor::pluginhost
