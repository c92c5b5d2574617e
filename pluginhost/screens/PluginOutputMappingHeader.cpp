/*
 * Draws the output table's column titles into the cells of the shared column layout, and gives a
 * tooltip over the round-robin column only. setRoundRobinAttention switches that title to the
 * error colour, and repaints only when the flag actually changes.
 */
#include "pluginhost/screens/PluginOutputMappingHeader.h"

#include "pluginhost/screens/OutputMappingTexts.h"
#include "ui/style/StudioColours.h"

#include <algorithm>

namespace kalvor::pluginhost
{
    namespace
    {
        // This is the index of the "RR ref." title in getColumnTitles, and also of its cell in the
        // column layout.
        constexpr int roundRobinColumn = 4;
    } // namespace

    PluginOutputMappingComponent::HeaderComponent::HeaderComponent (capturetable::Columns& columnsToShow)
        : capturetable::ResizableHeader (columnsToShow)
    {
    }

    const juce::StringArray& PluginOutputMappingComponent::HeaderComponent::getColumnTitles()
    {
        static const juce::StringArray titles { "", "Enabled", "Bus", "Bus name", "RR ref.", "Kalvor track name", "Mixer input", "Live level", "Detected / import mode", "Override" };
        return titles;
    }

    void PluginOutputMappingComponent::HeaderComponent::setRoundRobinAttention (bool shouldAskForAttention)
    {
        if (roundRobinAttention == shouldAskForAttention)
            return;

        roundRobinAttention = shouldAskForAttention;
        repaint();
    }

    void PluginOutputMappingComponent::HeaderComponent::paintColumnTitles (juce::Graphics& g)
    {
        const auto& tableColumns = getColumns();
        const auto cells = tableColumns.getCellBounds ({ 0, 0, getWidth(), getHeight() });
        const auto& titles = getColumnTitles();

        g.setFont (capturetable::makeCaptionFont());

        // Column 0 is the grip and has no title. The loop stops at whichever of the column count
        // and title count is smaller, and skips columns the layout hides.
        for (int column = 1; column < std::min (tableColumns.getNumColumns(), titles.size()); ++column)
        {
            if (! tableColumns.isColumnVisible (column))
                continue;

            const auto bounds = tableColumns.getColumnBounds (column, cells);
            const auto inset = tableColumns.getSpec (column).titleInset;
            // The title area is inset by the column's own title inset and by one pixel at top and
            // bottom. Width and height are clamped at zero so narrow cells give no negative sizes.
            const juce::Rectangle<int> area (bounds.getX() + inset,
                                             bounds.getY() + 1,
                                             std::max (0, bounds.getWidth() - inset),
                                             std::max (0, bounds.getHeight() - 2));

            g.setColour (column == roundRobinColumn && roundRobinAttention ? StudioColours::error : StudioColours::textSecondary);
            g.drawFittedText (titles[column], area, juce::Justification::centredLeft, 1, 0.75f);
        }
    }

    juce::String PluginOutputMappingComponent::HeaderComponent::getTooltip()
    {
        const auto cells = getColumns().getCellBounds ({ 0, 0, getWidth(), getHeight() });

        // Over any other column, the empty string means no tooltip is shown.
        if (cells[static_cast<std::size_t> (roundRobinColumn)].contains (getMouseXYRelative()))
            return outputmappingtexts::roundRobinHint;

        return {};
    }
} // namespace kalvor::pluginhost
