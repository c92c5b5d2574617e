#pragma once

#include "pluginhost/engine/CaptureResult.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <mutex>
#include <vector>

namespace kalvor::pluginhost
{
    /** The capture buffers of finished results, kept for the next capture of a series.

        A capture buffer is as long as its timeline, and the first write to each page of
        fresh memory costs the system far more than the write itself (a minute of ten
        channels is some 28,000 pages). Buffers handed back here have been written once, so
        a later capture writes memory that is already in place.

        Keeps no more buffers than the latest take handed out; a result still held keeps its
        own buffers. Take and give back from any thread.
    */
    class CaptureBufferPool
    {
    public:
        /** One buffer per entry of channelCounts, numSamples long, in the memory of a kept
            buffer with as many channels where there is one. Not cleared: its samples are
            whatever the memory held, and the render writes every sample it keeps. */
        std::vector<juce::AudioBuffer<float>> take (const std::vector<int>& channelCounts, int numSamples);

        /** Keeps the buses' audio for the next take, as far as the pool has room; a bus
            whose audio was kept is left without audio. */
        void giveBack (std::vector<CapturedBus>& buses) noexcept;

    private:
        std::mutex mutex;
        std::vector<juce::AudioBuffer<float>> kept;
        std::size_t keptAtMost = 0;
    };
} // namespace kalvor::pluginhost
