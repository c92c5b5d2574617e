#pragma once

#include "pluginhost/engine/PluginOutputMapping.h"
#include "pluginhost/screens/CaptureTable.h"
#include "pluginhost/screens/RowDragController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kalvor::pluginhost
{
    /** The table in which the user maps every output bus of the hosted plug-in: whether it
        is captured, the track name, the mixer input (or "Unused"), round-robin reference
        and import override, with a live level meter and the detected channel layout. Rows
        reorder by dragging their grip; every problem the mapping's validation finds is
        marked on its cell. It edits its own copy of the mapping, which the owning page
        reads back with getMapping. Message thread only. */
    class PluginOutputMappingComponent : public juce::Component,
                                         private RowDragController::Table
    {
    public:
        class HeaderComponent;
        class MappingViewport;
        class RowComponent;
        class DragGrip;

        static constexpr int headerHeight = 28;
        static constexpr int rowHeight = 40;
        /** The threshold at and above which a two-channel bus counts as stereo. */
        static constexpr double stereoDifferenceThreshold = 0.001;

        PluginOutputMappingComponent();
        ~PluginOutputMappingComponent() override;

        /** Called after every user edit of the mapping. */
        std::function<void()> onChange;

        /** Shows a new mapping; any drag ends. Buses of more than two channels are set to
            automatic import. A mapping of another plug-in scrolls back to the top left. */
        void setMapping (PluginOutputMapping newMapping);
        /** The mapping with the user's edits, in the order shown. */
        PluginOutputMapping getMapping() const;

        /** Enables or disables editing; switching it off ends any drag. */
        void setEditable (bool shouldBeEditable);
        bool isEditable() const noexcept { return editable; }

        /** Hides the "Enabled" column for good. */
        void hideToggleColumn();

        /** The number of rows shown: one per bus of the mapping. */
        int countShownBuses() const noexcept { return static_cast<int> (rows.size()); }

        /** Feeds one live peak reading (linear gain) to the bus's meter, which holds peaks
            and lets them fall to 0.65 of their value per reading. */
        void setBusLevel (int busIndex, float level);
        /** Sets every held level and meter to 0. */
        void resetLevelMeters();

        /** Forgets the measured channel layout of every bus before a new detection. */
        void resetDetection();
        /** Feeds one normalised left/right difference of a two-channel bus into its
            detection; true when its verdict or largest difference changed. */
        bool addChannelDifference (int busIndex, double difference);

        /** True when the bus may serve as round-robin reference: captured, not marked
            unused, with audio channels and one of the module's mixer inputs. */
        static bool canBeRoundRobinReference (const OutputBusMapping& bus);

        /** Validates the mapping and marks every problem on its cell. */
        void refreshValidation();

        /** A press, move and release on a row's grip. */
        void beginRowDrag (int rowIndex, const juce::MouseEvent& event);
        void updateRowDrag (const juce::MouseEvent& event);
        void finishRowDrag (const juce::MouseEvent& event);

        /** The row being dragged (-1 when none), whether it has moved far enough to be
            shown, and the slot a release would drop it in (-1 when none). */
        int getDragRow() const noexcept { return drag.getRow(); }
        bool isRowDragActive() const noexcept { return drag.isActive(); }
        int getDropIndex() const noexcept { return dropIndex; }

        const capturetable::Columns& getColumns() const noexcept { return columns; }
        HeaderComponent& getHeader() noexcept { return *header; }
        MappingViewport& getViewport() noexcept { return *viewport; }
        juce::Component& getRowsContainer() noexcept { return rowsContainer; }
        /** The row at a position, or null. */
        RowComponent* getRow (int rowIndex) const;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void paintOverChildren (juce::Graphics& g) override;

    private:
        void layoutRows();
        void placeHeader();
        void rebuildRows();
        void stopRowDrag();
        void updateDropIndex();
        void moveBus (int busPosition, int slot);
        int findRowOfBus (int busIndex) const;

        // RowDragController::Table
        juce::Component& getDragSurface() override { return *this; }
        juce::Viewport& getDragViewport() override;
        bool isDragEditable() const override { return editable; }
        std::uint64_t getRowsGeneration() const override { return rowsGeneration; }
        void updateDropTarget() override { updateDropIndex(); }
        void dragActivated (int row) override;
        void dragStopped (int previousRow) override;
        std::function<void()> makeDrop (int row) override;

        PluginOutputMapping mapping;
        bool editable = true;
        bool toggleColumnShown = true;
        capturetable::Columns columns { capturetable::outputTableColumns };
        std::unique_ptr<HeaderComponent> header;
        juce::Component rowsContainer;
        std::unique_ptr<MappingViewport> viewport;
        std::vector<std::unique_ptr<RowComponent>> rows;

        std::uint64_t rowsGeneration = 0;
        int dropIndex = -1;
        RowDragController drag { *this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginOutputMappingComponent)
    };
} // namespace kalvor::pluginhost
