#include "pluginhost/engine/CaptureBufferPool.h"

#include <algorithm>
#include <utility>

namespace kalvor::pluginhost
{
    std::vector<juce::AudioBuffer<float>> CaptureBufferPool::take (const std::vector<int>& channelCounts, int numSamples)
    {
        std::vector<juce::AudioBuffer<float>> reusable;

        {
            const std::lock_guard lock (mutex);
            reusable = std::exchange (kept, {});

            // Room for every buffer handed out now, so that giving them back never allocates.
            kept.reserve (channelCounts.size());
            keptAtMost = channelCounts.size();
        }

        std::vector<juce::AudioBuffer<float>> buffers;
        buffers.reserve (channelCounts.size());

        for (const auto channels : channelCounts)
        {
            juce::AudioBuffer<float> buffer;

            // Only a buffer with as many channels: its channels lie where they lay before,
            // over the memory written then (and the buffer's own channel list stays in range).
            const auto match = std::find_if (reusable.begin(), reusable.end(), [channels] (const juce::AudioBuffer<float>& candidate)
                                             { return candidate.getNumChannels() == channels; });

            if (match != reusable.end())
            {
                buffer = std::move (*match);
                reusable.erase (match);
            }

            // In the memory the buffer has when that is large enough, without clearing it.
            buffer.setSize (channels, numSamples, false, false, true);
            buffers.push_back (std::move (buffer));
        }

        // Buffers nobody took are freed here.
        return buffers;
    }

    void CaptureBufferPool::giveBack (std::vector<CapturedBus>& buses) noexcept
    {
        const std::lock_guard lock (mutex);

        for (auto& bus : buses)
        {
            if (kept.size() >= keptAtMost)
                return;

            if (bus.audio.getNumChannels() > 0)
                kept.push_back (std::move (bus.audio));
        }
    }
} // namespace kalvor::pluginhost
