#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kalvor::pluginhost
{
    /** How the picker's scans test one plug-in file: as the framework does by itself, except
        that a file which yields no plug-in counts as failed. The known list then puts it on
        its list of failed plug-ins, which is saved with it, so later scans skip the file
        rather than report it again; the scan that found it still names it when it ends. */
    class PluginFileScanner final : public juce::KnownPluginList::CustomScanner
    {
    public:
        /** Runs on the scan's thread. */
        bool findPluginTypesFor (juce::AudioPluginFormat& format,
                                 juce::OwnedArray<juce::PluginDescription>& result,
                                 const juce::String& fileOrIdentifier) override;
    };
} // namespace kalvor::pluginhost
