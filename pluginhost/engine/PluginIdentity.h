#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kalvor::pluginhost
{
    /** Which plug-in an output mapping or a preset belongs to. */
    struct PluginIdentity
    {
        /** The plug-in description's identifier string. */
        juce::String identifier;
        juce::String name;
        juce::String manufacturer;
        juce::String format;
        juce::String version;
        int uniqueId = 0;

        /** True when the description is the plug-in this identity names. */
        bool matches (const juce::PluginDescription& description) const;
    };

    /** The identity of a described plug-in. */
    PluginIdentity makePluginIdentity (const juce::PluginDescription& description);
} // namespace kalvor::pluginhost
