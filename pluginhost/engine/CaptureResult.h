#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace kalvor::pluginhost
{
    class CaptureBufferPool;

    /** One captured output bus of a render. */
    struct CapturedBus
    {
        /** The plug-in's output-bus index. */
        int busIndex = 0;

        /** The bus name the plug-in reports. */
        juce::String busName;

        /** The bus layout during the render. */
        juce::AudioChannelSet layout;

        /** One channel per bus channel, exactly the result's sample count long. */
        juce::AudioBuffer<float> audio;
    };

    /** The audio of one render. Owns its buffers: move it, don't copy it. */
    struct CaptureResult
    {
        CaptureResult() = default;
        CaptureResult (const CaptureResult&) = default;
        CaptureResult (CaptureResult&&) noexcept = default;
        CaptureResult& operator= (const CaptureResult&) = default;
        CaptureResult& operator= (CaptureResult&&) noexcept = default;

        /** Hands the buses' audio to bufferPool when that still exists. */
        ~CaptureResult();

        /** The request's sample rate. */
        double sampleRate = 0.0;

        /** Samples rendered: the request's count, or fewer when the silence stop ended the render. */
        int sampleCount = 0;

        /** The plug-in's reported latency in samples at preparation. */
        int latencySamples = 0;

        /** One record per captured output bus, in ascending bus index. */
        std::vector<CapturedBus> buses;

        /** Where the buses' memory goes when this result ends: to the capture series that
            rendered it, whose next capture writes it again. Empty for results made elsewhere. */
        std::weak_ptr<CaptureBufferPool> bufferPool;
    };
} // namespace kalvor::pluginhost
