#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kalvor::pluginhost
{
    /** Keeps the plug-in instance the studio let go of last, until a newer one is let go
        or the framework shuts down.

        On Linux the framework's VST3 host shares one run loop between its instances and
        frees it with the last one. Its event loop keeps the callbacks of every descriptor
        that became ready for the rest of the pass, so freeing the last instance from a
        message of that pass leaves the run loop's callback to read freed memory. With the
        instance kept here, the last one is never freed inside a pass: a newer retired
        instance takes its place first, and the one kept at the end goes when the framework
        deletes its objects at shutdown. Message thread only.
    */
    void retirePluginInstance (std::unique_ptr<juce::AudioPluginInstance> instance);
} // namespace kalvor::pluginhost
