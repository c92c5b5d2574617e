#include "soundeditor/PeakPyramid.h"

#include <algorithm>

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

    auto peak = strongerOf (measurePeak (buffer, channel, start, blocksStart - start),
                            measurePeak (buffer, channel, blocksEnd, end - blocksEnd));

    const auto& levels = channels[static_cast<size_t> (channel)].levels;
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
