/*
 * Builds and lays out the header of one shared mapping from a capturegrouping::Group's key and
 * member indices, and keeps a reference to its table. Its controls act on the table directly: a
 * name change calls applyGroupPadName, an articulation change calls editIdentity for the first
 * row, and the toggle flips collapsed and records it in expandedGroupKeys, which the next header
 * built with the same key reads. showProblems marks the header from the table's validation. paint
 * draws the background, a tint while this group is dragged, the pad strip and the title.
 */
#include "pluginhost/bulk/BulkCaptureNoteTableGroup.h"

#include "pluginhost/bulk/BulkNoteTableTexts.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StyleProperties.h"

#include <algorithm>

namespace kalvor::pluginhost
{
    using namespace bulknotetabletexts;

    BulkCaptureNoteTable::Group::Group (BulkCaptureNoteTable& owner, capturegrouping::Group group)
        : NameLabelOwner (nameLabel),
          table (owner),
          key (std::move (group.key)),
          rows (std::move (group.rows)),
          collapsed (! owner.expandedGroupKeys.contains (key)),
          grip (owner, rows.front(), true)
    {
        jassert (! rows.empty());

        for (auto* child : std::initializer_list<juce::Component*> { &grip, &toggleButton, &nameLabel, &articulationBox })
            addAndMakeVisible (child);

        const auto prefix = "bulk-group-" + juce::String (getFirstRow());
        setComponentID (prefix);
        toggleButton.setComponentID (prefix + "-toggle");
        nameLabel.setComponentID (prefix + "-name");
        articulationBox.setComponentID (prefix + "-articulation");
        // Named after the group: its first row's own grip carries the row form of the ID.
        grip.setComponentID (prefix + "-drag");

        // The label and the box show the first member's pad name and articulation.
        const auto& first = table.instruments[(size_t) getFirstRow()];

        nameLabel.setText (first.destinationPadName(), juce::dontSendNotification);
        nameLabel.setTooltip (groupNameTooltip);
        nameLabel.setName (instrumentLabelName);
        detail::setUpNameLabel (*this, nameLabel);
        nameLabel.onTextChange = [this]
        { table.applyGroupPadName (*this); };

        articulationBox.setName (groupArticulationName);
        articulationBox.setTooltip (groupArticulationTooltip);
        detail::fillArticulationBox (articulationBox, first.articulation);
        articulationBox.onChange = [this]
        {
            const auto articulation = detail::articulationOf (articulationBox);
            // The edit goes through editIdentity with the first row's name unchanged. That call
            // may regroup the rows and post a rebuild that replaces this header.
            table.editIdentity (getFirstRow(), table.instruments[(size_t) getFirstRow()].name, articulation);
        };

        toggleButton.setTooltip (groupToggleTooltip);
        toggleButton.onClick = [this]
        { toggleExpansion(); };
    }

    BulkCaptureNoteTable::Group::~Group() = default;

    bool BulkCaptureNoteTable::Group::contains (int index) const
    {
        // Linear search. A row of -1 never matches, which is how showProblems skips table-wide
        // problems.
        return std::find (rows.begin(), rows.end(), index) != rows.end();
    }

    juce::String BulkCaptureNoteTable::Group::getTitle() const
    {
        if (rows.size() == 1)
            return "MAPPING  /  1 SOUND";

        return "SHARED MAPPING  /  " + juce::String ((int) rows.size()) + " SOUNDS";
    }

    void BulkCaptureNoteTable::Group::toggleExpansion()
    {
        // Any drag is cancelled first, because showing or hiding members moves the rows its target
        // was measured from.
        table.cancelRowDrag();
        collapsed = ! collapsed;

        if (collapsed)
            table.expandedGroupKeys.removeString (key);
        else
            table.expandedGroupKeys.addIfNotAlreadyThere (key);

        table.resized();
    }

    // Collects the distinct messages of member rows and flags the name label or the articulation
    // box when a problem names its field. The messages, one per line, become the tooltip of the
    // header and the toggle. Without problems, the toggle goes back to its normal tooltip.
    void BulkCaptureNoteTable::Group::showProblems (const std::vector<BulkCaptureTableProblem>& problems)
    {
        juce::StringArray messages;
        auto padNameProblem = false;
        auto articulationProblem = false;

        for (const auto& problem : problems)
        {
            // A problem of the whole table (row -1) names no member.
            if (! contains (problem.row))
                continue;

            messages.addIfNotAlreadyThere (problem.message);
            padNameProblem = padNameProblem || problem.field == BulkCaptureField::padName;
            articulationProblem = articulationProblem || problem.field == BulkCaptureField::articulation;
        }

        problemsShown = ! messages.isEmpty();

        styleproperties::setValidationError (nameLabel, padNameProblem, {});
        // The label colours are reapplied after its validation flag changes.
        detail::applyLabelColours (*this, nameLabel);
        styleproperties::setValidationError (articulationBox, articulationProblem, {});

        const auto tooltip = messages.joinIntoString ("\n");
        setTooltip (tooltip);
        toggleButton.setTooltip (problemsShown ? tooltip : juce::String (groupToggleTooltip));
        repaint();
    }

    void BulkCaptureNoteTable::Group::resized()
    {
        // The controls sit in the lower 40 pixels of the 60-pixel header.
        const auto cells = table.columns.getCellBounds ({ 0, 20, getWidth(), 40 });
        const auto d0 = table.columns.getDividerX (gripColumn, cells);
        const auto d1 = table.columns.getDividerX (toggleColumn, cells);

        grip.setBounds (capturetable::insetCell (cells[gripColumn]));

        const auto& toggleCell = cells[toggleColumn];
        const auto toggleWidth = std::max (0, toggleCell.getWidth() - 6);
        // The toggle is centred between the grip and toggle column dividers. It is 6 pixels
        // narrower than its cell and 6 pixels in from the top and bottom, with sizes clamped at
        // zero.
        toggleButton.setBounds ((d0 + d1) / 2 - toggleWidth / 2, toggleCell.getY() + 6, toggleWidth, std::max (0, toggleCell.getHeight() - 12));
        // The arrow and the accessible name follow collapsed only when the header is laid out
        // again.
        toggleButton.setButtonText (collapsed ? ">" : "v");
        toggleButton.setName (collapsed ? expandName : collapseName);

        nameLabel.setBounds (capturetable::insetCell (cells[nameColumn]));
        articulationBox.setBounds (capturetable::insetCell (cells[articulationColumn]));
    }

    void BulkCaptureNoteTable::Group::paint (juce::Graphics& g)
    {
        // The odd rows' background, with their bottom line.
        capturetable::paintRowBackground (g, *this, 1);

        // The tint shows only while this group itself is dragged. A row drag of its first row
        // leaves the header plain.
        if (table.draggingGroup && table.drag.isActive() && table.drag.getRow() == getFirstRow())
            RowDragController::paintDraggedRowTint (g, 0x26);

        table.paintPadStrip (g, { 0, 0, getWidth(), groupHeaderHeight }, getFirstRow());

        g.setColour (problemsShown ? StudioColours::error : StudioColours::textSecondary);
        g.setFont (capturetable::makeCaptionFont());
        const auto titleX = nameLabel.getX();
        // The title fills the top 20 pixels above the controls, from the name label's left edge to
        // the articulation box's right edge. It turns to the error colour when problems are shown.
        g.drawText (getTitle(), titleX, 6, articulationBox.getRight() - titleX, 20, juce::Justification::centredLeft, true);
    }
} // namespace kalvor::pluginhost
