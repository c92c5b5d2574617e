#include "engine/SamplesDiskStreamer.h"

#include <stdexcept>

SamplesDiskStreamer::SamplesDiskStreamer()
{
    // Slot 0 is never used, so that no valid handle is ever small enough to be mistaken
    // for a plain slot index.
    slots.resize (1);
}

std::uint64_t SamplesDiskStreamer::registerSample (std::weak_ptr<const void> sample)
{
    const std::lock_guard lock (registryMutex);
    std::size_t index = 0;

    if (! freeSlots.empty())
    {
        index = freeSlots.back();
        freeSlots.pop_back();
    }
    else
    {
        if (slots.size() >= maxSlots)
            throw std::runtime_error ("the streamed-sample registry is full");

        index = slots.size();
        slots.emplace_back();
    }

    auto& slot = slots[index];
    slot.generation += 1;
    slot.handle = (slot.generation << 16) | static_cast<std::uint64_t> (index);
    slot.sample = std::move (sample);
    return slot.handle;
}

void SamplesDiskStreamer::unregisterSamples (const std::vector<std::uint64_t>& handles)
{
    if (handles.empty())
        return;

    const std::lock_guard lock (registryMutex);

    if (activeSpans.load() > 0)
        throw std::runtime_error ("cannot unregister streamed samples while an audio span is still active");

    // Requests may name the samples that go; none of them is worth serving any more.
    writePosition.exchange (0);
    readPosition.exchange (0);

    for (const auto handle : handles)
    {
        if (handle <= slotMask)
            continue;

        const auto index = static_cast<std::size_t> (handle & slotMask);

        if (index >= slots.size() || slots[index].handle != handle)
            continue;

        slots[index].handle = 0;
        slots[index].sample.reset();
        freeSlots.push_back (index);
    }
}

bool SamplesDiskStreamer::isRegistered (std::uint64_t handle) const
{
    const std::lock_guard lock (registryMutex);
    const auto index = static_cast<std::size_t> (handle & slotMask);
    return handle > slotMask && index < slots.size() && slots[index].handle == handle;
}

SamplesDiskStreamer::ScopedSpan::ScopedSpan (SamplesDiskStreamer& owner)
    : streamer (owner)
{
    streamer.activeSpans.fetch_add (1);
}

SamplesDiskStreamer::ScopedSpan::~ScopedSpan()
{
    streamer.activeSpans.fetch_sub (1);
}

void SamplesDiskStreamer::queueRequest()
{
    writePosition.fetch_add (1);
}
