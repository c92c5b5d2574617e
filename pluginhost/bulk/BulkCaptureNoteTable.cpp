/*
 * Builds and lays out the bulk capture instrument table, where the instruments vector is the one
 * source of truth. Every structural edit changes that vector first; rebuildRows then recreates one
 * Row per instrument and one Group per shown group. resized stacks rows and groups in display
 * order inside the scrolling content. After each user edit, notifyEdited refreshes pad colours and
 * validation and calls onChange; the page's setters rebuild or restyle without calling onChange.
 * The header sits outside the viewport and follows its horizontal scroll, with captions and the
 * enable-all toggle placed in cells from the shared columns.
 */
#include "pluginhost/bulk/BulkCaptureNoteTable.h"

#include "pluginhost/bulk/BulkCaptureNoteTableActions.h"
#include "pluginhost/bulk/BulkCaptureNoteTableGroup.h"
#include "pluginhost/bulk/BulkCaptureNoteTableRow.h"
#include "pluginhost/bulk/BulkCaptureNoteTableViewport.h"
#include "pluginhost/bulk/BulkNoteTableTexts.h"
#include "pluginhost/bulk/BulkNoteTableWidgets.h"
#include "pluginhost/bulk/CaptureGrouping.h"
#include "ui/style/StudioColours.h"

#include <algorithm>

namespace kalvor::pluginhost
{
    using namespace bulknotetabletexts;

    namespace
    {
        // One caption per text column, from name through CC value; captions[k] sits over column
        // nameColumn + k.
        constexpr int captionCount = 4;
        // Height of the bottom actions row and of the gap above it, used only while the table
        // still lays out its actions.
        constexpr int actionsHeight = 30;
        constexpr int actionsGap = 6;
    } // namespace

    //==============================================================================
    BulkCaptureNoteTable::Actions::Actions (BulkCaptureNoteTable& owner)
    {
        addButton.setButtonText (addInstrumentText);
        // The table owns the Actions through a unique_ptr, so the captured reference lasts as long
        // as the button.
        addButton.onClick = [&owner]
        { owner.addInstrument(); };
        addAndMakeVisible (addButton);
    }

    void BulkCaptureNoteTable::Actions::resized()
    {
        // The button is at most 142 pixels wide, and narrower when the actions area is.
        addButton.setBounds (0, 0, std::min (getWidth(), 142), getHeight());
    }

    //==============================================================================
    BulkCaptureNoteTable::BulkCaptureNoteTable()
        : viewport (std::make_unique<NoteViewport> (*this)),
          header (std::make_unique<capturetable::ResizableHeader> (columns)),
          enableAllToggle (std::make_unique<detail::EnabledToggle>()),
          actions (std::make_unique<Actions> (*this))
    {
        // Dragging a column border lays out the whole table again, since rows, groups and captions
        // all take their cells from the same columns.
        header->onColumnsResized = [this]
        { columnsResized(); };

        for (int k = 0; k < captionCount; ++k)
            captions.push_back (std::make_unique<capturetable::Caption>());

        addAndMakeVisible (*header);
        addAndMakeVisible (emptyLabel);
        addAndMakeVisible (*viewport);
        addAndMakeVisible (*actions);

        // Captions let clicks through, so that the column borders under them stay draggable.
        for (int k = 0; k < captionCount; ++k)
        {
            auto& caption = *captions[(size_t) k];
            header->addAndMakeVisible (caption);
            // The left border is the column's title inset, so caption text lines up with the cells
            // below it.
            caption.setBorderSize ({ 1, columns.getSpec (nameColumn + k).titleInset, 1, 0 });
            caption.setInterceptsMouseClicks (false, false);
        }

        enableAllToggle->onClick = [this]
        { setAllEnabled(); };
        header->addAndMakeVisible (*enableAllToggle);
        enableAllToggle->setComponentID ("bulk-instruments-enabled-all");
        enableAllToggle->setName (enableAllName);
        enableAllToggle->setTitle (enableAllName);
        enableAllToggle->setTooltip (enableAllTooltip);

        captions[0]->setText ("Instrument name", juce::dontSendNotification);
        captions[1]->setText ("Articulation", juce::dontSendNotification);
        captions[2]->setText ("MIDI note", juce::dontSendNotification);
        captions[3]->setText ("CC value", juce::dontSendNotification);
        emptyLabel.setText (emptyTable, juce::dontSendNotification);
        emptyLabel.setJustificationType (juce::Justification::centred);

        // Dragging inside the rows must not pan the view.
        viewport->setViewedComponent (&content, false);
        // Both bars appear only when needed, and scrolling is not allowed without the bar.
        viewport->setScrollBarsShown (true, true, false, false);
        viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);

        // Runs validation and layout once, so even the empty table starts with its label and
        // toggle in a consistent state.
        showValidation();
        resized();
    }

    BulkCaptureNoteTable::~BulkCaptureNoteTable()
    {
        // Unhooks everything that points back at the table before its members are destroyed: the
        // drag, the viewport's table pointer and its viewed content, and the header's resize
        // callback.
        cancelRowDrag();
        viewport->table = nullptr;
        viewport->setViewedComponent (nullptr, false);
        header->onColumnsResized = nullptr;
    }

    //==============================================================================
    void BulkCaptureNoteTable::setInstruments (std::vector<BulkCaptureInstrument> newInstruments)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        for (auto& instrument : newInstruments)
            instrument.name = trimName (instrument.name);

        instruments = std::move (newInstruments);
        // Clearing the expanded keys before the rebuild makes every group start collapsed.
        expandedGroupKeys.clear();
        rebuildRows();
    }

    std::vector<BulkCaptureInstrument> BulkCaptureNoteTable::getInstruments() const
    {
        return instruments;
    }

    void BulkCaptureNoteTable::setEditable (bool shouldBeEditable)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (! shouldBeEditable)
            cancelRowDrag();

        editable = shouldBeEditable;
        actions->setEnabled (editable);
        // The toggle also stays disabled with no rows, since there is nothing to switch.
        enableAllToggle->setEnabled (editable && ! instruments.empty());

        for (auto& row : rows)
            row->setEnabled (editable);

        for (auto& group : groups)
            group->setEnabled (editable);
    }

    void BulkCaptureNoteTable::setControllerStepSize (int newStepSize)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        controllerStepSize = std::clamp (newStepSize, 1, 127);

        // A control given a new step closes its open pop-up first.
        for (auto& row : rows)
            row->getControllerControl().setStep (controllerStepSize);
    }

    int BulkCaptureNoteTable::getPreferredWidth() const
    {
        return columns.getPreferredWidth();
    }

    BulkCaptureNoteTable::Actions& BulkCaptureNoteTable::detachActions()
    {
        // Once the actions are no longer a child, resized stops reserving their height and gives
        // it to the viewport; the unique_ptr still owns them.
        removeChildComponent (actions.get());
        resized();
        return *actions;
    }

    juce::ToggleButton& BulkCaptureNoteTable::getEnableAllToggle() noexcept
    {
        return *enableAllToggle;
    }

    BulkCaptureNoteTable::Row* BulkCaptureNoteTable::getRow (int index) const
    {
        // An out-of-range index yields null rather than touching the vector.
        return index >= 0 && index < countRows() ? rows[(size_t) index].get() : nullptr;
    }

    BulkCaptureNoteTable::Group* BulkCaptureNoteTable::getGroup (int position) const
    {
        return position >= 0 && position < countGroups() ? groups[(size_t) position].get() : nullptr;
    }

    BulkCaptureNoteTable::Group* BulkCaptureNoteTable::groupForRow (int index) const
    {
        // Linear search over the groups; the first group whose members include the index is
        // returned.
        for (auto& group : groups)
            if (group->contains (index))
                return group.get();

        return nullptr;
    }

    juce::Viewport& BulkCaptureNoteTable::getDragViewport()
    {
        return *viewport;
    }

    // Ungrouped rows keep their own place. For example, four rows where one group holds rows 1 and
    // 2 give the order {0, 1, 3}.
    std::vector<int> BulkCaptureNoteTable::displayOrder() const
    {
        std::vector<int> order;

        for (int i = 0; i < (int) instruments.size(); ++i)
        {
            // A group is listed once, by its first row.
            const auto* group = groupForRow (i);

            if (group == nullptr || group->getFirstRow() == i)
                order.push_back (i);
        }

        return order;
    }

    bool BulkCaptureNoteTable::isShownAsGroup (const capturegrouping::Group& group)
    {
        // A single row still gets a header when its key starts with "group:", which marks an
        // explicit mapping group.
        return group.rows.size() > 1 || group.key.startsWith ("group:");
    }

    //==============================================================================
    void BulkCaptureNoteTable::rebuildRows()
    {
        // A drag in progress refers to Rows and indices that are about to be destroyed, so it ends
        // first. The generation bump lets work posted earlier notice the rebuild.
        cancelRowDrag();
        ++generation;

        // The instruments are put in group order before any Row is made, so Row i always matches
        // instruments[i].
        capturegrouping::orderRowsByGroup (instruments);
        refreshPadColours();

        groups.clear();
        rows.clear();
        visibleRows.clear();

        for (int i = 0; i < (int) instruments.size(); ++i)
        {
            auto row = std::make_unique<Row> (*this, i);
            content.addAndMakeVisible (*row);
            row->setEnabled (editable);
            rows.push_back (std::move (row));
        }

        // Keys of groups that no longer exist are forgotten.
        juce::StringArray keptKeys;

        for (auto& record : shownGroups (instruments))
        {
            if (expandedGroupKeys.contains (record.key))
                keptKeys.add (record.key);

            auto group = std::make_unique<Group> (*this, std::move (record));
            content.addAndMakeVisible (*group);
            group->setEnabled (editable);
            // A group's bounds cover its member rows too, so it is sent behind them.
            group->toBack();
            groups.push_back (std::move (group));
        }

        // Only the keys of groups that still exist survive the rebuild.
        expandedGroupKeys = keptKeys;
        emptyLabel.setVisible (instruments.empty());

        resized();
        showValidation();
    }

    void BulkCaptureNoteTable::notifyEdited()
    {
        refreshPadColours();
        showValidation();

        // onChange is optional; with none set, the edit is still validated and coloured.
        if (onChange != nullptr)
            onChange();
    }

    void BulkCaptureNoteTable::commitStructureChange()
    {
        // Keeps the user's scroll place across the rebuild, which replaces every row.
        const auto viewPosition = viewport->getViewPosition();
        rebuildRows();
        viewport->setViewPosition (viewPosition);
        notifyEdited();
    }

    void BulkCaptureNoteTable::addInstrument()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (! editable)
            return;

        BulkCaptureInstrument added;
        added.enabled = true;
        // Named by the count after adding, so three rows give "Instrument 4"; this may repeat a
        // name already in use.
        added.name = "Instrument " + juce::String ((int) instruments.size() + 1);
        added.midiNote = 60;
        instruments.push_back (added);

        rebuildRows();
        // Asks for the bottom of the content, so the new row comes into view.
        viewport->setViewPosition (viewport->getViewPositionX(), content.getHeight());
        notifyEdited();
    }

    void BulkCaptureNoteTable::removeInstrument (int index)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (index < 0 || index >= (int) instruments.size())
            return;

        instruments.erase (instruments.begin() + index);
        rebuildRows();
        notifyEdited();
    }

    void BulkCaptureNoteTable::setAllEnabled()
    {
        if (! editable || instruments.empty())
        {
            // Puts the toggle back to what the rows say.
            showValidation();
            return;
        }

        // The click has already flipped the toggle, so every row takes its new state.
        const auto enabled = enableAllToggle->getToggleState();

        for (auto& instrument : instruments)
            instrument.enabled = enabled;

        rebuildRows();
        notifyEdited();
    }

    void BulkCaptureNoteTable::columnsResized()
    {
        // The table's own layout runs first; then every row and group re-reads its cells, and the
        // header repaints its dividers.
        resized();

        for (auto& row : rows)
            row->resized();

        for (auto& group : groups)
            group->resized();

        header->repaint();
    }

    void BulkCaptureNoteTable::scrollGroupHeaderIntoView (const juce::String& key)
    {
        for (auto& group : groups)
        {
            if (group->getKey() != key)
                continue;

            // Scrolls only as far as needed. For example, with a view of 100 to 400 (height 300)
            // and a header at 380, 380 + 60 = 440 is past 400, so the new top is 440 − 300 = 140.
            const auto visible = viewport->getViewArea();
            const auto top = group->getY();

            if (top < visible.getY())
                viewport->setViewPosition (visible.getX(), top);
            else if (top + groupHeaderHeight > visible.getBottom())
                viewport->setViewPosition (visible.getX(), top + groupHeaderHeight - visible.getHeight());

            // Stops at the first group with the key; an unknown key leaves the view alone.
            return;
        }
    }

    //==============================================================================
    void BulkCaptureNoteTable::paint (juce::Graphics& g)
    {
        g.fillAll (StudioColours::panelBackground);
    }

    void BulkCaptureNoteTable::resized()
    {
        auto width = getWidth();
        auto height = getHeight();

        // Only while the actions are still a child do they take the bottom 30 pixels and a 6-pixel
        // gap.
        if (actions->getParentComponent() == this)
        {
            // The min calls guard small heights: with a height of 20, the actions take all 20 and
            // nothing is left for the gap.
            const auto rowOfActions = std::min (height, actionsHeight);
            actions->setBounds (0, height - rowOfActions, width, rowOfActions);
            height -= rowOfActions;
            height -= std::min (height, actionsGap);
        }

        // The header takes up to 28 pixels, and the viewport gets whatever remains.
        const auto h = std::min (height, headerHeight);
        viewport->setBounds (0, h, width, height - h);
        const auto viewHeight = viewport->getHeight();

        emptyLabel.setBounds (12, h + 12, std::max (0, width - 24), std::max (0, viewHeight - 24));

        const auto order = displayOrder();
        auto contentHeight = 0;

        // For example, one loose row plus an expanded group of three rows gives 40 + 60 + 120 =
        // 220; if that group is collapsed, it counts only its 60-pixel header.
        for (const auto index : order)
        {
            if (const auto* group = groupForRow (index))
                contentHeight += groupHeaderHeight + (group->isCollapsed() ? 0 : rowHeight * (int) group->getRows().size());
            else
                contentHeight += rowHeight;
        }

        const auto barThickness = viewport->getScrollBarThickness();
        const auto preferred = columns.getPreferredWidth();
        // The horizontal bar is needed when the columns want more width than the table has. That
        // bar then shortens the height before the vertical bar is decided, and a vertical bar
        // narrows the width the content may fill.
        const auto horizontalBar = preferred > width;
        const auto verticalBar = contentHeight > viewHeight - (horizontalBar ? barThickness : 0);
        const auto contentWidth = std::max (preferred, width - (verticalBar ? barThickness : 0));

        // The header is as wide as the content so that it can be shifted left with the horizontal
        // scroll.
        header->setBounds (0, 0, std::max (contentWidth, 0), h);

        const auto cells = columns.getCellBounds (header->getLocalBounds());
        const auto d0 = columns.getDividerX (gripColumn, cells);
        const auto d1 = columns.getDividerX (toggleColumn, cells);
        // The toggle spans the cell between the dividers of the grip and toggle columns, inset by
        // 6 pixels on each side.
        enableAllToggle->setBounds (d0 + 6, 0, std::max (0, d1 - d0 - 12), h);

        for (int k = 0; k < captionCount; ++k)
            captions[(size_t) k]->setBounds (columns.getColumnBounds (nameColumn + k, cells));

        content.setSize (contentWidth, contentHeight);

        // Rebuilt on every layout; members of a collapsed group are left out.
        visibleRows.clear();
        auto y = 0;

        for (const auto index : order)
        {
            if (auto* group = groupForRow (index))
            {
                auto shown = 0;

                for (const auto member : group->getRows())
                {
                    auto& row = *rows[(size_t) member];
                    // Members of a collapsed group are hidden, not removed, and stay flagged as
                    // belonging to a group.
                    row.setInGroup (true);
                    row.setVisible (! group->isCollapsed());

                    if (group->isCollapsed())
                        continue;

                    // Rows go below the group header, offset by how many members have been placed
                    // so far.
                    row.setBounds (0, y + groupHeaderHeight + rowHeight * shown, contentWidth, rowHeight);
                    visibleRows.push_back (member);
                    ++shown;
                }

                // The group's height is its header plus the rows shown, so a collapsed group is
                // just the header.
                group->setBounds (0, y, contentWidth, groupHeaderHeight + rowHeight * shown);
                group->resized();
                y = group->getBottom();
            }
            else
            {
                auto& row = *rows[(size_t) index];
                row.setInGroup (false);
                row.setVisible (true);
                row.setBounds (0, y, contentWidth, rowHeight);
                visibleRows.push_back (index);
                y += rowHeight;
            }
        }

        // The header is not inside the viewport, so it is moved left by the view's x to follow the
        // horizontal scroll.
        header->setTopLeftPosition (-viewport->getViewPositionX(), 0);
    }
} // namespace kalvor::pluginhost
