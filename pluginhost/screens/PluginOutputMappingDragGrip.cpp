/*
 * Forwards each mouse press, drag and release on a grip to the owning table's row-drag methods,
 * along with the row index the grip currently holds. The component ID carries the bus index, which
 * stays fixed while setRowIndex makes the row index follow reorders.
 */
#include "pluginhost/screens/PluginOutputMappingDragGrip.h"

#include "pluginhost/screens/OutputMappingTexts.h"

namespace kalvor::pluginhost
{
    PluginOutputMappingComponent::DragGrip::DragGrip (PluginOutputMappingComponent& owner, int row, int busIndex)
        : table (owner),
          rowIndex (row)
    {
        setComponentID ("output-bus-drag-" + juce::String (busIndex));
        setTitle (outputmappingtexts::gripTitle);
        setTooltip (outputmappingtexts::gripTooltip);
    }

    void PluginOutputMappingComponent::DragGrip::mouseDown (const juce::MouseEvent& event)
    {
        table.beginRowDrag (rowIndex, event);
    }

    void PluginOutputMappingComponent::DragGrip::mouseDrag (const juce::MouseEvent& event)
    {
        table.updateRowDrag (event);
    }

    void PluginOutputMappingComponent::DragGrip::mouseUp (const juce::MouseEvent& event)
    {
        table.finishRowDrag (event);
    }
} // namespace kalvor::pluginhost
