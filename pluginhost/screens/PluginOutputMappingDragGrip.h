#pragma once

#include "pluginhost/screens/PluginOutputMappingComponent.h"
#include "pluginhost/screens/RowDragGrip.h"

namespace kalvor::pluginhost
{
    /** A row's handle in the output mapping table: dragging it reorders the buses. */
    class PluginOutputMappingComponent::DragGrip : public RowDragGrip
    {
    public:
        /** The grip of the row at rowIndex, which shows the bus with busIndex. */
        DragGrip (PluginOutputMappingComponent& table, int rowIndex, int busIndex);

        int getRowIndex() const noexcept { return rowIndex; }
        /** Follows the row after a reorder. */
        void setRowIndex (int newRowIndex) noexcept { rowIndex = newRowIndex; }

        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

    private:
        PluginOutputMappingComponent& table;
        int rowIndex;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragGrip)
    };
} // namespace kalvor::pluginhost
