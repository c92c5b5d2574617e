/*
 * Keeps a VST3-only format manager and the known-plug-in list, returns the known descriptions
 * filtered down to instruments, and passes asynchronous instance creation to the format manager.
 */
#include "pluginhost/screens/PluginCatalog.h"

namespace kalvor::pluginhost
{
    PluginCatalog::PluginCatalog()
    {
        // The format manager takes ownership of the format object passed in here.
        formatManager.addFormat (new juce::VST3PluginFormat());
    }

    juce::Array<juce::PluginDescription> PluginCatalog::getInstrumentTypes() const
    {
        // getTypes copies under the list's lock.
        auto types = knownPlugins.getTypes();
        // The filter works on the copy, so the known list itself keeps its non-instrument entries.
        types.removeIf ([] (const juce::PluginDescription& description)
                        { return ! description.isInstrument; });
        return types;
    }

    void PluginCatalog::createInstanceAsync (const juce::PluginDescription& description, double sampleRate, int blockSize, InstanceCallback callback)
    {
        formatManager.createPluginInstanceAsync (description, sampleRate, blockSize, std::move (callback));
    }
} // namespace kalvor::pluginhost
