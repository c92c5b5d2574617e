#pragma once

#include <cstdint>
#include <limits>

/** The arithmetic of disk streaming: sample counts as time, and which chunks of a layer a
    playing stream needs next. */
namespace diskstream
{
    /** "Never": a time no stream will reach. */
    constexpr std::uint64_t neverMicros = std::numeric_limits<std::uint64_t>::max();

    /** The time `numSamples` take at `sampleRate`, in whole microseconds rounded up: 0 for
        no samples; never for a rate that is not a positive finite number or a time that
        does not fit 64 bits. */
    std::uint64_t samplesToMicros (std::int64_t numSamples, double sampleRate) noexcept;

    /** Where a layer's streamed chunks lie: chunk c covers the layer positions from
        head + c x chunkLength up to the next chunk's start or the layer's end. */
    struct LayerGeometry
    {
        std::int64_t head = 0;
        std::int64_t length = 0;
        std::int64_t chunkLength = 0;
        std::int64_t chunkCount = 0;

        std::int64_t chunkStart (std::int64_t chunk) const noexcept { return head + chunk * chunkLength; }
        std::int64_t chunkEnd (std::int64_t chunk) const noexcept;
    };

    /** The first and last chunk (inclusive) a stream at `position` needs, looking `ahead`
        samples on: from the chunk holding the position (chunk 0 while still in the head) to
        the chunk holding the end of the look-ahead, both within the layer's chunks. */
    struct ChunkWindow
    {
        std::int64_t first = 0;
        std::int64_t last = 0;
    };

    ChunkWindow windowAt (const LayerGeometry& layer, std::int64_t position, std::int64_t ahead) noexcept;
} // namespace diskstream
