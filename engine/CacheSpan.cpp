/*
 * Returns a span's slot to its streamer once and empties the span, whether it is released, reset
 * or destroyed.
 */
#include "engine/CacheSpan.h"

#include "engine/SamplesDiskStreamer.h"

CacheSpan::~CacheSpan()
{
    release();
}

void CacheSpan::release() noexcept
{
    if (slotIndex >= 0 && streamer != nullptr)
        streamer->releaseSpanSlot (slotIndex);

    streamer = nullptr;
    slotIndex = -1;
    samples = nullptr;
    stride = 0;
    start = 0;
    length = 0;
    channels = 0;
}
