/*
 * Forwards every call of the public processor to its Impl, which holds all the state, so the
 * header exposes no member but that pointer.
 */
#include "pluginhost/engine/PluginRealtimeProcessor.h"

#include "pluginhost/engine/PluginRealtimeProcessorImpl.h"

namespace kalvor::pluginhost
{
    PluginRealtimeProcessor::PluginRealtimeProcessor (juce::AudioPluginInstance& plugin)
        : impl (std::make_unique<Impl> (plugin))
    {
    }

    PluginRealtimeProcessor::~PluginRealtimeProcessor()
    {
        // A destructor that lets an exception escape terminates the program, so any failure of
        // release is swallowed here.
        try
        {
            impl->release();
        }
        catch (...)
        {
        }
    }

    void PluginRealtimeProcessor::prepare (double sampleRate, int blockSize)
    {
        impl->prepare (sampleRate, blockSize);
    }

    void PluginRealtimeProcessor::release()
    {
        impl->release();
    }

    int PluginRealtimeProcessor::process (float* const* outputs,
                                          int numOutputs,
                                          int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context)
    {
        // Exceptions thrown by Impl::process, for an unprepared processor or a block larger than
        // prepared, reach the caller unchanged.
        return impl->process (outputs, numOutputs, numSamples, context);
    }

    bool PluginRealtimeProcessor::isPrepared() const noexcept
    {
        return impl->isPrepared();
    }

    std::vector<LiveBusActivity> PluginRealtimeProcessor::takeBusActivity()
    {
        return impl->takeBusActivity();
    }

    std::optional<LiveNoteEvent> PluginRealtimeProcessor::takeLastNote()
    {
        return impl->takeLastNote();
    }

    void PluginRealtimeProcessor::addMidiMessage (const juce::MidiMessage& message)
    {
        impl->addMidiMessage (message);
    }
} // namespace kalvor::pluginhost
