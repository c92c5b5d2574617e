#include "pluginhost/engine/PluginIdentity.h"
#include "app/TextCase.h"

namespace kalvor::pluginhost
{
    bool PluginIdentity::matches (const juce::PluginDescription& description) const
    {
        if (format.isNotEmpty() && ! textcase::equalIgnoringCase (format, description.pluginFormatName))
            return false;

        if (identifier.isNotEmpty() && description.matchesIdentifierString (identifier))
            return true;

        if (! textcase::equalIgnoringCase (name, description.name) || ! textcase::equalIgnoringCase (manufacturer, description.manufacturerName))
            return false;

        if (format.isNotEmpty() && ! textcase::equalIgnoringCase (format, description.pluginFormatName))
            return false;

        // A stored identifier that no longer matches (say, after the plug-in moved) leaves
        // only the unique id to vouch for the plug-in; without an identifier, a missing
        // unique id accepts any plug-in of this name and manufacturer.
        if (identifier.isEmpty())
            return uniqueId == 0 || uniqueId == description.uniqueId;

        return uniqueId != 0 && uniqueId == description.uniqueId;
    }

    PluginIdentity makePluginIdentity (const juce::PluginDescription& description)
    {
        return { description.createIdentifierString(),
                 description.name,
                 description.manufacturerName,
                 description.pluginFormatName,
                 description.version,
                 description.uniqueId };
    }
} // namespace kalvor::pluginhost
