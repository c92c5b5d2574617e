#include "soundeditor/PeakPyramid.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if JUCE_INTEL
    #include <xmmintrin.h>
#endif

namespace
{
    // An order on samples in which "stronger" is "greater": the magnitude first, then the
    // sign, positive above negative. The strongest of many values is then their greatest
    // key, found without a branch per value.
    std::uint32_t strengthKey (float value) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return ((bits & 0x7fffffffu) << 1) | ((bits >> 31) ^ 1u);
    }

    float valueOfStrengthKey (std::uint32_t key) noexcept
    {
        const std::uint32_t bits = (key >> 1) | ((key & 1u) != 0 ? 0u : 0x80000000u);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    std::uint32_t strongestKeyOf (const float* values, int count) noexcept
    {
        std::uint32_t strongest = 0;

        for (int i = 0; i < count; ++i)
            strongest = std::max (strongest, strengthKey (values[i]));

        return strongest;
    }

    // Up to this many whole blocks are read from level 0 one by one (a short run of
    // neighbouring values); longer runs are combined level by level.
    constexpr int levelZeroRunLimit = 64;

    // Each range's edge blocks are asked for this many ranges ahead, so that the raw
    // samples have arrived from memory when the range is measured.
    constexpr int prefetchRangesAhead = 16;

    // Forced inline: GCC takes a separate function made only of prefetches for one without
    // effect and drops its calls.
    forcedinline void prefetchBlockAround (const float* samples, int total, int position) noexcept
    {
#if JUCE_INTEL
        // The block need not start on a cache line, so its last sample may lie on a fifth.
        const auto* last = samples + (total - 1);
        const auto* block = samples + std::min (position, total - 1) / PeakPyramid::blockSize * PeakPyramid::blockSize;

        for (int i = 0; i < PeakPyramid::blockSize; i += 16)
            _mm_prefetch (reinterpret_cast<const char*> (std::min (block + i, last)), _MM_HINT_T0);

        _mm_prefetch (reinterpret_cast<const char*> (std::min (block + PeakPyramid::blockSize - 1, last)), _MM_HINT_T0);
#else
        juce::ignoreUnused (samples, total, position);
#endif
    }
} // namespace

void PeakPyramid::build (const juce::AudioBuffer<float>& buffer)
{
    clear();
    numSamples = buffer.getNumSamples();
    numChannels = std::min (buffer.getNumChannels(), static_cast<int> (channels.size()));

    const auto numBlocks = (static_cast<size_t> (std::max (numSamples, 0)) + blockSize - 1) / blockSize;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto& levels = channels[static_cast<size_t> (channel)].levels;
        channels[static_cast<size_t> (channel)].data = buffer.getReadPointer (channel);

        std::vector<float> blocks (numBlocks, 0.0f);

        if (! buffer.hasBeenCleared())
        {
            for (size_t block = 0; block < numBlocks; ++block)
            {
                const auto first = static_cast<int> (block * blockSize);
                blocks[block] = measurePeak (buffer, channel, first, std::min (blockSize, numSamples - first));
            }
        }

        levels.push_back (std::move (blocks));

        while (levels.back().size() > 1)
        {
            const auto& below = levels.back();
            std::vector<float> above ((below.size() + 1) / 2);

            for (size_t i = 0; i + 1 < below.size(); i += 2)
                above[i / 2] = strongerOf (below[i], below[i + 1]);

            if (below.size() % 2 != 0)
                above.back() = below.back();

            levels.push_back (std::move (above));
        }
    }
}

void PeakPyramid::clear()
{
    for (auto& channel : channels)
        channel = {};

    numSamples = 0;
    numChannels = 0;
}

int PeakPyramid::getNumLevels (int channel) const
{
    if (channel < 0 || channel >= numChannels)
        return 0;

    return static_cast<int> (channels[static_cast<size_t> (channel)].levels.size());
}

bool PeakPyramid::isBuiltFrom (const juce::AudioBuffer<float>& buffer, int channel) const
{
    return channel < numChannels
           && buffer.getNumSamples() == numSamples
           && channels[static_cast<size_t> (channel)].data == buffer.getReadPointer (channel);
}

float PeakPyramid::measurePeak (const juce::AudioBuffer<float>& buffer, int channel, int firstSample, int count)
{
    if (count <= 0 || buffer.hasBeenCleared())
        return 0.0f;

    const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (channel, firstSample), count);
    return strongerOf (range.getStart(), range.getEnd());
}

float PeakPyramid::getPeak (const juce::AudioBuffer<float>& buffer, int channel, int firstSample, int count) const
{
    if (channel < 0 || channel >= buffer.getNumChannels())
        return 0.0f;

    const auto total = buffer.getNumSamples();
    const auto start = std::clamp (firstSample, 0, total);
    const auto end = static_cast<int> (std::clamp (static_cast<int64_t> (start) + std::max (count, 0), static_cast<int64_t> (start), static_cast<int64_t> (total)));

    // Whole blocks inside the range; the buffer's short last block counts as whole when
    // the range runs to the end of the buffer.
    const auto firstBlock = (start + blockSize - 1) / blockSize;
    const auto numBlocks = (total + blockSize - 1) / blockSize;
    const auto endBlock = end == total ? numBlocks : end / blockSize;

    if (endBlock <= firstBlock || ! isBuiltFrom (buffer, channel))
        return measurePeak (buffer, channel, start, end - start);

    const auto blocksStart = firstBlock * blockSize;
    const auto blocksEnd = std::min (endBlock * blockSize, total);

    const auto peak = strongerOf (measurePeak (buffer, channel, start, blocksStart - start),
                                  measurePeak (buffer, channel, blocksEnd, end - blocksEnd));

    return combineLevels (channels[static_cast<size_t> (channel)], firstBlock, endBlock, peak);
}

float PeakPyramid::combineLevels (const ChannelLevels& channelLevels, int firstBlock, int endBlock, float peak)
{
    const auto& levels = channelLevels.levels;
    auto low = static_cast<size_t> (firstBlock);
    auto high = static_cast<size_t> (endBlock);

    for (size_t level = 0; level < levels.size() && low < high; ++level)
    {
        const auto& values = levels[level];

        if (low % 2 != 0)
            peak = strongerOf (peak, values[low++]);

        if (high % 2 != 0)
            peak = strongerOf (peak, values[--high]);

        low /= 2;
        high /= 2;
    }

    return peak;
}

void PeakPyramid::getPeaks (const juce::AudioBuffer<float>& buffer, int channel, const int* edges, int numRanges, float* peaks) const
{
    if (numRanges <= 0)
        return;

    const auto total = buffer.getNumSamples();
    const auto rangeAt = [&] (int i)
    {
        const auto first = std::clamp (edges[i], 0, total);
        return std::pair { first, std::clamp (edges[i + 1], first, total) };
    };

    if (total <= 0 || channel < 0 || channel >= buffer.getNumChannels() || buffer.hasBeenCleared() || ! isBuiltFrom (buffer, channel))
    {
        for (int i = 0; i < numRanges; ++i)
        {
            const auto [first, end] = rangeAt (i);
            peaks[i] = getPeak (buffer, channel, first, end - first);
        }

        return;
    }

    // Neighbouring ranges share the block at their common edge: one range reads its end
    // and the next its start, so the block comes from memory once, ahead of both.
    const auto& channelLevels = channels[static_cast<size_t> (channel)];
    const auto* levelZero = channelLevels.levels.front().data();
    const auto numBlocks = static_cast<int> (channelLevels.levels.front().size());
    const auto* samples = buffer.getReadPointer (channel);

    for (int i = 0; i < std::min (prefetchRangesAhead, numRanges + 1); ++i)
        prefetchBlockAround (samples, total, std::clamp (edges[i], 0, total));

    for (int i = 0; i < numRanges; ++i)
    {
        if (i + prefetchRangesAhead <= numRanges)
            prefetchBlockAround (samples, total, std::clamp (edges[i + prefetchRangesAhead], 0, total));

        const auto [start, end] = rangeAt (i);
        const auto firstBlock = (start + blockSize - 1) / blockSize;
        const auto endBlock = end == total ? numBlocks : end / blockSize;

        if (endBlock <= firstBlock)
        {
            peaks[i] = measurePeak (buffer, channel, start, end - start);
            continue;
        }

        const auto blocksStart = firstBlock * blockSize;
        const auto blocksEnd = std::min (endBlock * blockSize, total);
        auto strongest = std::max (strengthKey (measurePeak (buffer, channel, start, blocksStart - start)),
                                   strengthKey (measurePeak (buffer, channel, blocksEnd, end - blocksEnd)));

        if (endBlock - firstBlock <= levelZeroRunLimit)
            strongest = std::max (strongest, strongestKeyOf (levelZero + firstBlock, endBlock - firstBlock));
        else
            strongest = std::max (strongest, strengthKey (combineLevels (channelLevels, firstBlock, endBlock, 0.0f)));

        peaks[i] = valueOfStrengthKey (strongest);
    }
}
