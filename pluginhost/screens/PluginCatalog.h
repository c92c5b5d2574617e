#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace kalvor::pluginhost
{
    /** The plug-ins the studio knows and the one place where it creates plug-in instances:
        a format manager holding exactly one format, VST3, and the list of known plug-ins
        that scans fill. Always held by a shared pointer: the picker makes it and hands it on
        with the chosen plug-in to the capture page that creates the instance. The known list
        locks its own array, so the scanner's thread may add to it while the message thread
        reads it. */
    class PluginCatalog
    {
    public:
        /** Receives the new instance (null on failure) and the framework's error text. */
        using InstanceCallback = std::function<void (std::unique_ptr<juce::AudioPluginInstance>, const juce::String&)>;

        /** An empty known list and a format manager with the VST3 format only. */
        PluginCatalog();

        juce::AudioPluginFormatManager& getFormatManager() noexcept { return formatManager; }
        juce::KnownPluginList& getKnownPlugins() noexcept { return knownPlugins; }

        /** A fresh copy of the known descriptions, in the list's order, without those that
            are no instrument; tables index it by row. */
        juce::Array<juce::PluginDescription> getInstrumentTypes() const;

        /** Creates an instance of the described plug-in; the callback runs later on the
            message thread with the instance or, without one, the framework's error text. */
        void createInstanceAsync (const juce::PluginDescription& description, double sampleRate, int blockSize, InstanceCallback callback);

    private:
        juce::AudioPluginFormatManager formatManager;
        juce::KnownPluginList knownPlugins;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginCatalog)
    };
} // namespace kalvor::pluginhost
