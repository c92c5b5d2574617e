/*
 * Converts sample counts to microseconds, and picks the range of chunks a stream needs, clamped to
 * the layer's chunks.
 */
#include "engine/DiskStreamMath.h"

#include <algorithm>
#include <cmath>

namespace diskstream
{
    std::uint64_t samplesToMicros (std::int64_t numSamples, double sampleRate) noexcept
    {
        if (numSamples <= 0)
            return 0;

        if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
            return neverMicros;

        // Rounds up: 48000 samples at 44100 Hz are 1088435.37 µs, so the result is 1088436.
        const auto micros = std::ceil (static_cast<double> (numSamples) * 1000000.0 / sampleRate);

        // 2^64 is exact in a double; anything at or beyond it does not fit.
        if (! (micros < 18446744073709551616.0))
            return neverMicros;

        return static_cast<std::uint64_t> (micros);
    }

    std::int64_t LayerGeometry::chunkEnd (std::int64_t chunk) const noexcept
    {
        return std::min (chunkStart (chunk) + chunkLength, length);
    }

    ChunkWindow windowAt (const LayerGeometry& layer, std::int64_t position, std::int64_t ahead) noexcept
    {
        const auto lastChunk = std::max<std::int64_t> (0, layer.chunkCount - 1);
        const auto clampChunk = [lastChunk] (std::int64_t chunk)
        { return std::clamp<std::int64_t> (chunk, 0, lastChunk); };

        // A layer without a positive chunk length gives chunks 0 to 0 rather than dividing by that
        // length.
        if (layer.chunkLength <= 0)
            return {};

        const auto first = clampChunk ((std::max (position, layer.head) - layer.head) / layer.chunkLength);
        // The look-ahead stops at the layer's last sample. Example: head 100, chunk length 1000,
        // length 10000, position 50, ahead 2000. first is (100-100)/1000 = 0, the end is 2050, and
        // last is (2050-100)/1000 = 1.
        const auto windowEnd = position + ahead <= layer.length - 1 ? std::max (layer.head, position + ahead)
                                                                    : layer.length - 1;
        return { first, clampChunk ((windowEnd - layer.head) / layer.chunkLength) };
    }
} // namespace diskstream
