/*
 * Feeds the picker's table from the catalogue's instrument list, which is fetched again for each
 * row count, cell paint and tooltip, so the rows follow the catalogue as it changes. The selected
 * row gets its own fill and a bar at its left edge, and each cell draws one fitted line of text.
 * Sorting reorders the catalogue's known list in place. Opening a row and selection changes go to
 * the two callbacks the owner passes in, and each is called only when it is set.
 */
#include "pluginhost/screens/InstrumentPluginTableModel.h"

namespace kalvor::pluginhost
{
    namespace
    {
        // The header must use these ids. Any other column id paints nothing and leaves the sort
        // order alone.
        enum Column
        {
            nameColumn = 1,
            formatColumn = 2,
            manufacturerColumn = 4,
            versionColumn = 5
        };

        // Every cell shows this as its tooltip, after the plug-in's descriptive name when that
        // name adds something.
        const juce::String hint ("Select a plug-in and click Open or press Enter. You can also double-click it.");

        const juce::Colour selectedRowColour (0xff222730);
        const juce::Colour selectionBarColour (0xff3388ff);
        const juce::Colour nameColour (0xffe3e7ed);
        const juce::Colour detailColour (0xffc9cdd4);
    } // namespace

    PluginSelectionComponent::InstrumentPluginTableModel::InstrumentPluginTableModel (PluginCatalog& catalogToShow,
                                                                                      juce::PluginListComponent& listComponent,
                                                                                      std::function<void (int)> openRow,
                                                                                      std::function<void()> selectionChanged)
        : catalog (&catalogToShow),
          pluginList (&listComponent),
          onOpenRow (std::move (openRow)),
          onSelectionChanged (std::move (selectionChanged))
    {
    }

    int PluginSelectionComponent::InstrumentPluginTableModel::getNumRows()
    {
        // The count is read from the catalogue each time instead of being stored, so it tracks
        // changes to the list.
        return catalog->getInstrumentTypes().size();
    }

    void PluginSelectionComponent::InstrumentPluginTableModel::paintRowBackground (juce::Graphics& g, int, int, int height, bool rowIsSelected)
    {
        if (rowIsSelected)
        {
            g.fillAll (selectedRowColour);
            g.setColour (selectionBarColour);
            // A 3-pixel bar is drawn on top of the fill at the left edge of the selected row.
            g.fillRect (0, 0, 3, height);
        }
        else
        {
            // Rows that are not selected take the background colour set on the plug-in list
            // component's list box.
            g.fillAll (pluginList->findColour (juce::ListBox::backgroundColourId));
        }
    }

    void PluginSelectionComponent::InstrumentPluginTableModel::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
    {
        const auto instruments = catalog->getInstrumentTypes();

        // A row number outside the current list draws nothing. This guards against a list that
        // changed between the row count and the paint.
        if (! juce::isPositiveAndBelow (rowNumber, instruments.size()))
            return;

        const auto& description = instruments.getReference (rowNumber);
        juce::String text;

        switch (columnId)
        {
            case nameColumn:
                text = description.name;
                break;
            case formatColumn:
                text = description.pluginFormatName;
                break;
            case manufacturerColumn:
                text = description.manufacturerName;
                break;
            case versionColumn:
                text = description.version;
                break;
            default:
                // An unknown column returns before the colour or font is set.
                return;
        }

        g.setColour (columnId == nameColumn ? nameColour : detailColour);
        g.setFont (juce::Font (16.0f, juce::Font::plain));
        // The text starts 12 pixels in and leaves 4 pixels on the right, so a 200-pixel cell gets
        // a 184-pixel box. It stays on one line and may be squeezed to 90% width before it is cut
        // short. std::max keeps a very narrow cell from getting a negative width.
        g.drawFittedText (text, 12, 0, std::max (0, width - 16), height, juce::Justification::centredLeft, 1, 0.9f);
    }

    void PluginSelectionComponent::InstrumentPluginTableModel::sortOrderChanged (int newSortColumnId, bool isForwards)
    {
        auto& knownPlugins = catalog->getKnownPlugins();

        switch (newSortColumnId)
        {
            case nameColumn:
                // This reorders the known list itself. The rows pick up the new order on the next
                // count and paint, because they are read from the catalogue again.
                knownPlugins.sort (juce::KnownPluginList::sortAlphabetically, isForwards);
                break;
            case formatColumn:
                knownPlugins.sort (juce::KnownPluginList::sortByFormat, isForwards);
                break;
            case manufacturerColumn:
                knownPlugins.sort (juce::KnownPluginList::sortByManufacturer, isForwards);
                break;
            // The version column and unknown columns leave the order unchanged.
            default:
                break;
        }
    }

    juce::String PluginSelectionComponent::InstrumentPluginTableModel::getCellTooltip (int rowNumber, int)
    {
        const auto instruments = catalog->getInstrumentTypes();

        if (juce::isPositiveAndBelow (rowNumber, instruments.size()))
        {
            const auto& description = instruments.getReference (rowNumber);

            // The descriptive name is added only when it is present and differs from the short
            // name, so the same text is not shown twice.
            if (description.descriptiveName.isNotEmpty() && description.descriptiveName != description.name)
                return description.descriptiveName + "\n" + hint;
        }

        return hint;
    }

    void PluginSelectionComponent::InstrumentPluginTableModel::cellDoubleClicked (int rowNumber, int, const juce::MouseEvent& event)
    {
        // Only a plain left double-click opens the row. A double-click with the right button also
        // held is ignored.
        if (event.mods.isLeftButtonDown() && ! event.mods.isRightButtonDown() && onOpenRow)
            onOpenRow (rowNumber);
    }

    void PluginSelectionComponent::InstrumentPluginTableModel::returnKeyPressed (int lastRowSelected)
    {
        // The row is passed on without a range check, so the callback must cope with whatever row
        // the list reports.
        if (onOpenRow)
            onOpenRow (lastRowSelected);
    }

    void PluginSelectionComponent::InstrumentPluginTableModel::selectedRowsChanged (int)
    {
        // The row number is dropped here, and the owner reads the selection itself.
        if (onSelectionChanged)
            onSelectionChanged();
    }
} // namespace kalvor::pluginhost
