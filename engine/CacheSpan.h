#pragma once

#include <cstdint>

class SamplesDiskStreamer;

/** A read of one resident chunk by the playback side. While the span holds a cache slot,
    the slot counts it as a reader, and no eviction, unregistration or clearing touches the
    slot. Releasing the span (or destroying or resetting it) gives the slot back.

    Made empty; SamplesDiskStreamer::acquireSpan fills it. Not copyable: a span is one
    reader. */
class CacheSpan
{
public:
    CacheSpan() noexcept = default;
    ~CacheSpan();

    CacheSpan (const CacheSpan&) = delete;
    CacheSpan& operator= (const CacheSpan&) = delete;

    /** Stops reading the slot; the span is empty afterwards. Nothing happens when empty. */
    void release() noexcept;

    /** The same as release. */
    void reset() noexcept { release(); }

    bool isEmpty() const noexcept { return slotIndex < 0; }

    /** The cache slot read, -1 when empty. */
    int getSlotIndex() const noexcept { return slotIndex; }

    /** The first layer position the span exposes. */
    int getStart() const noexcept { return start; }

    /** The number of samples per channel the span exposes. */
    int getLength() const noexcept { return length; }

    int getNumChannels() const noexcept { return channels; }

    /** The samples of a channel (the last channel for a higher index), from getStart on. */
    const float* getChannel (int channel) const noexcept
    {
        return channel > 0 && channels > 1 ? samples + stride : samples;
    }

private:
    friend class SamplesDiskStreamer;

    SamplesDiskStreamer* streamer = nullptr;
    int slotIndex = -1;
    const float* samples = nullptr;
    std::int32_t stride = 0;
    std::int32_t start = 0;
    std::int32_t length = 0;
    std::int32_t channels = 0;
};
