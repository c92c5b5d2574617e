#pragma once

#include "pluginhost/screens/PluginSelectionComponent.h"

namespace kalvor::pluginhost
{
    /** The picker's table: the catalogue's instruments only, one row each, in the known
        list's order. Sorting reorders the known list itself, so the saved list keeps the
        last sort order. Owned by the plug-in list component once installed. */
    class PluginSelectionComponent::InstrumentPluginTableModel : public juce::TableListBoxModel
    {
    public:
        InstrumentPluginTableModel (PluginCatalog& catalog,
                                    juce::PluginListComponent& pluginList,
                                    std::function<void (int)> onOpenRow,
                                    std::function<void()> onSelectionChanged);

        int getNumRows() override;
        void paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
        void paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
        void sortOrderChanged (int newSortColumnId, bool isForwards) override;
        juce::String getCellTooltip (int rowNumber, int columnId) override;
        void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent& event) override;
        void returnKeyPressed (int lastRowSelected) override;
        void selectedRowsChanged (int lastRowSelected) override;

    private:
        PluginCatalog* catalog;
        juce::PluginListComponent* pluginList;
        std::function<void (int)> onOpenRow;
        std::function<void()> onSelectionChanged;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstrumentPluginTableModel)
    };
} // namespace kalvor::pluginhost
