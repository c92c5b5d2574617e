#pragma once

#include "sound/StreamedSampleRegistry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

/** The registry of samples that the audio engine streams from disk.

    Samples are registered under 64-bit handles: the low 16 bits are the registry slot,
    the bits above a generation that changes every time the slot is reused, so a stale
    handle never names a newer sample. The audio thread reads registered samples through
    spans; a sample may only be unregistered while no span is active.

    This holds the registry, the request queue positions and the span count only; the
    streaming cache and its worker thread are not part of it.
*/
class SamplesDiskStreamer : public StreamedSampleRegistry
{
public:
    SamplesDiskStreamer();

    /** Registers a sample in a free slot and returns its handle (never 0, always above
        0xFFFF). The registry keeps only a weak reference to the sample. */
    std::uint64_t registerSample (std::weak_ptr<const void> sample);

    /** Releases the registrations of the handles. Handles that are 0, not above 0xFFFF or
        no longer registered are ignored; an empty list does nothing. Also empties the
        request queue. Throws std::runtime_error, changing nothing, while an audio span
        is active. */
    void unregisterSamples (const std::vector<std::uint64_t>& handles) override;

    /** True while the handle names a registered sample. */
    bool isRegistered (std::uint64_t handle) const;

    /** Marks an audio span as active while it lives: the audio thread reads a sample. */
    class ScopedSpan
    {
    public:
        explicit ScopedSpan (SamplesDiskStreamer& owner);
        ~ScopedSpan();

        ScopedSpan (const ScopedSpan&) = delete;
        ScopedSpan& operator= (const ScopedSpan&) = delete;

    private:
        SamplesDiskStreamer& streamer;
    };

    /** Files a chunk request (the audio thread asks for data it found missing). */
    void queueRequest();

    /** Positions of the request queue: requests filed and requests taken. */
    std::uint32_t requestWritePosition() const { return writePosition.load(); }
    std::uint32_t requestReadPosition() const { return readPosition.load(); }

    static constexpr std::uint64_t slotMask = 0xFFFF;
    static constexpr std::size_t maxSlots = 0x10000;

private:
    struct Slot
    {
        std::uint64_t handle = 0;
        std::uint64_t generation = 0;
        std::weak_ptr<const void> sample;
    };

    mutable std::mutex registryMutex;
    std::vector<Slot> slots;
    std::vector<std::size_t> freeSlots;
    std::atomic<int> activeSpans { 0 };
    std::atomic<std::uint32_t> writePosition { 0 };
    std::atomic<std::uint32_t> readPosition { 0 };
};
