/*
 * Shows the output buses as a table: a header above a viewport, and inside it a rows container
 * with one row per bus of the component's own copy of the mapping. A row's change callback
 * revalidates the whole mapping and then calls onChange. setMapping, hideToggleColumn and a switch
 * to read-only all stop any row drag before they change the rows. Column widths come from the
 * shared columns object, and the header's x position follows the viewport's horizontal scroll.
 * getMapping returns a copy of the mapping with whatever edits the rows have made.
 */
#include "pluginhost/screens/PluginOutputMappingComponent.h"

#include "app/MixerInputs.h"
#include "pluginhost/engine/PluginOutputMapping.h"
#include "pluginhost/screens/PluginOutputMappingHeader.h"
#include "pluginhost/screens/PluginOutputMappingRow.h"
#include "pluginhost/screens/PluginOutputMappingViewport.h"
#include "ui/style/StudioColours.h"

#include <algorithm>
#include <cmath>

namespace kalvor::pluginhost
{
    namespace
    {
        // These are column IDs in the shared columns object.
        constexpr int busNameColumn = 3;
        constexpr int toggleColumn = 1;

        /** The "Bus name" column fits the longest bus name, within limits. */
        int busNameColumnWidth (const PluginOutputMapping& mapping)
        {
            const juce::Font font (16.0f, juce::Font::plain);
            float widest = 0.0f;

            for (const auto& bus : mapping.outputs)
                widest = std::max (widest, font.getStringWidthFloat (bus.pluginBusName));

            if (mapping.outputs.empty())
                return 77;

            return std::clamp (static_cast<int> (std::ceil (widest)) + 8, 77, 240);
        }
    } // namespace

    PluginOutputMappingComponent::PluginOutputMappingComponent()
        : header (std::make_unique<HeaderComponent> (columns)),
          viewport (std::make_unique<MappingViewport>())
    {
        // A new column width changes both the row layout and each row's own cells, so both are
        // redone.
        header->onColumnsResized = [this]
        {
            layoutRows();
            for (auto& row : rows)
                row->resized();
            header->repaint();
        };

        addAndMakeVisible (*header);
        addAndMakeVisible (*viewport);
        // false: the viewport does not own the container, which is a member of this component.
        viewport->setViewedComponent (&rowsContainer, false);
        viewport->setScrollBarsShown (true, true, false, false);
        // When the view scrolls, the header is moved to match, and the drag controller is told
        // that the view moved.
        viewport->onVisibleAreaChanged = [this]
        {
            placeHeader();
            drag.viewMoved();
        };

        // The starting width is the columns' preferred total width.
        setSize (columns.getPreferredWidth(), 360);
    }

    PluginOutputMappingComponent::~PluginOutputMappingComponent()
    {
        // The viewport lets go of the rows container as it goes, which must not reach the
        // drag controller or the header.
        viewport->onVisibleAreaChanged = nullptr;
        header->onColumnsResized = nullptr;
    }

    // A bus can be the round-robin reference only if it is enabled, not marked unused, has at
    // least one channel and has a mixer input whose number is not zero.
    bool PluginOutputMappingComponent::canBeRoundRobinReference (const OutputBusMapping& bus)
    {
        return bus.enabled && ! bus.explicitlyUnused && bus.sourceChannelCount >= 1
               && mixerInputNumber (bus.mixerInput.toStdString()) != 0;
    }

    void PluginOutputMappingComponent::setMapping (PluginOutputMapping newMapping)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        stopRowDrag();

        // This is compared before the move below empties the new mapping.
        const auto pluginChanged = newMapping.plugin.identifier != mapping.plugin.identifier;

        // Only mono and stereo buses can be converted on import.
        for (auto& bus : newMapping.outputs)
            if (bus.sourceChannelCount > 2)
                bus.channelMode = OutputChannelMode::automatic;

        // The old rows were built from the old mapping's entries, so they are removed before that
        // mapping is replaced.
        rows.clear();
        mapping = std::move (newMapping);
        rebuildRows();

        // The scroll position is reset only for a different plug-in; a new mapping for the same
        // plug-in keeps its position.
        if (pluginChanged)
            viewport->setViewPosition (0, 0);
    }

    PluginOutputMapping PluginOutputMappingComponent::getMapping() const
    {
        return mapping;
    }

    void PluginOutputMappingComponent::setEditable (bool shouldBeEditable)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (editable == shouldBeEditable)
            return;

        editable = shouldBeEditable;

        if (! editable)
            stopRowDrag();

        // Each row learns the new edit state together with whether the toggle column is shown.
        for (auto& row : rows)
            row->setEditState (editable, toggleColumnShown);
    }

    void PluginOutputMappingComponent::hideToggleColumn()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (! toggleColumnShown)
            return;

        toggleColumnShown = false;
        stopRowDrag();
        // Hiding a column changes the header, every row's cells and the row layout, and all of
        // them are refreshed below.
        columns.setColumnVisible (toggleColumn, false);
        header->repaint();

        for (auto& row : rows)
        {
            row->setEditState (editable, toggleColumnShown);
            row->resized();
        }

        layoutRows();
        refreshValidation();
        repaint();
    }

    PluginOutputMappingComponent::RowComponent* PluginOutputMappingComponent::getRow (int rowIndex) const
    {
        // The index is checked against the count of shown buses, not only against the number of
        // rows.
        if (rowIndex < 0 || rowIndex >= countShownBuses())
            return nullptr;

        return rows[static_cast<std::size_t> (rowIndex)].get();
    }

    int PluginOutputMappingComponent::findRowOfBus (int busIndex) const
    {
        // Rows follow the buses' order, so the first bus with the index has the row.
        for (std::size_t i = 0; i < mapping.outputs.size(); ++i)
            if (mapping.outputs[i].busIndex == busIndex)
                return i < rows.size() ? static_cast<int> (i) : -1;

        // -1 also comes back when the matching bus has no row yet, and getRow treats that as no
        // row.
        return -1;
    }

    // Levels for buses that have no row are ignored.
    void PluginOutputMappingComponent::setBusLevel (int busIndex, float level)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (auto* row = getRow (findRowOfBus (busIndex)))
            row->takeLevel (level);
    }

    void PluginOutputMappingComponent::resetLevelMeters()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        for (auto& row : rows)
            row->resetLevel();
    }

    void PluginOutputMappingComponent::resetDetection()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        for (auto& bus : mapping.outputs)
        {
            bus.largestStereoDifference.reset();
            // A one-channel bus starts as mono again; every other bus goes back to automatic.
            bus.stereoVerdict = bus.sourceChannelCount == 1 ? OutputChannelMode::mono : OutputChannelMode::automatic;
        }

        for (auto& row : rows)
            row->refreshModeText();
    }

    bool PluginOutputMappingComponent::addChannelDifference (int busIndex, double difference)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        auto* bus = mapping.findOutput (busIndex);

        // The row's text is refreshed only when the bus accepts the difference and returns true.
        if (bus == nullptr || ! bus->observeStereoDifference (difference, stereoDifferenceThreshold))
            return false;

        if (auto* row = getRow (findRowOfBus (busIndex)))
            row->refreshModeText();

        return true;
    }

    void PluginOutputMappingComponent::refreshValidation()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        const auto problems = validateOutputMapping (mapping);
        auto attention = false;

        for (auto& row : rows)
            attention = row->showProblems (problems) || attention;

        header->setRoundRobinAttention (attention);
    }

    void PluginOutputMappingComponent::rebuildRows()
    {
        stopRowDrag();
        // Raising the generation lets anything that holds the old value tell that the rows were
        // rebuilt.
        ++rowsGeneration;

        // The bus-name column is resized to fit the new names before the rows that use it are
        // built.
        columns.setPreferredWidth (busNameColumn, busNameColumnWidth (mapping));

        rows.clear();
        rows.reserve (mapping.outputs.size());

        for (std::size_t i = 0; i < mapping.outputs.size(); ++i)
        {
            auto row = std::make_unique<RowComponent> (*this,
                                                       mapping.outputs[i],
                                                       static_cast<int> (i),
                                                       columns,
                                                       [this]
                                                       {
                                                           // Every edit in a row revalidates the whole mapping
                                                           // before the owner's onChange is called.
                                                           refreshValidation();
                                                           if (onChange != nullptr)
                                                               onChange();
                                                       });
            row->setEditState (editable, toggleColumnShown);
            rowsContainer.addAndMakeVisible (*row);
            rows.push_back (std::move (row));
        }

        layoutRows();
        refreshValidation();
        repaint();
    }

    void PluginOutputMappingComponent::paint (juce::Graphics& g)
    {
        g.fillAll (StudioColours::panelBackground);
    }

    void PluginOutputMappingComponent::resized()
    {
        // The header is given at most the component's height, so the viewport's height never goes
        // negative.
        const auto h = std::min (getHeight(), headerHeight);
        viewport->setBounds (0, h, getWidth(), getHeight() - h);
        layoutRows();
    }

    void PluginOutputMappingComponent::layoutRows()
    {
        const auto rowsHeight = countShownBuses() * rowHeight;
        // When the rows are taller than the viewport, room is left for the vertical scrollbar, so
        // it does not cover the rows' right edge.
        const auto reserved = rowsHeight > viewport->getHeight() ? viewport->getScrollBarThickness() : 0;
        const auto contentWidth = std::max (columns.getPreferredWidth(), std::max (1, viewport->getWidth() - reserved));

        // The container is at least 1 x 1 even when there are no rows.
        rowsContainer.setSize (contentWidth, std::max (1, rowsHeight));

        auto y = 0;
        for (auto& row : rows)
        {
            row->setBounds (0, y, contentWidth, rowHeight);
            y += rowHeight;
        }

        placeHeader();
    }

    void PluginOutputMappingComponent::placeHeader()
    {
        // The header scrolls sideways with the rows and stays at the top.
        header->setBounds (-viewport->getViewPositionX(), 0, rowsContainer.getWidth(), headerHeight);
    }
} // namespace kalvor::pluginhost
