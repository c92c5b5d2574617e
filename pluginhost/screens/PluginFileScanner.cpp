/*
 * Counts the descriptions before and after asking the format for the file's types, and reports
 * success only when that call added at least one.
 */
#include "pluginhost/screens/PluginFileScanner.h"

namespace kalvor::pluginhost
{
    bool PluginFileScanner::findPluginTypesFor (juce::AudioPluginFormat& format,
                                                juce::OwnedArray<juce::PluginDescription>& result,
                                                const juce::String& fileOrIdentifier)
    {
        const auto before = result.size();
        format.findAllTypesForFile (result, fileOrIdentifier);
        return result.size() > before;
    }
} // namespace kalvor::pluginhost
