#pragma once

#include <atomic>
#include <cstdint>

/** Lets a thread that has unpublished something the playback side may have read wait
    until no playback operation that could still hold it runs, without the playback side
    ever waiting.

    Each playback operation runs inside a Section: entering counts it under the current
    epoch's parity, leaving uncounts it. waitForEarlierReaders moves the epoch on twice,
    each time waiting for the count of the parity it left to drain, so every section that
    began before the call has ended when it returns, while sections that begin meanwhile
    count under the new parity and cannot hold it up for long. A section that begins after
    a value was unpublished cannot see it: entering and the loads inside are sequentially
    consistent with the unpublishing store and the wait's loads. */
class PlaybackGracePeriod
{
public:
    /** One playback operation. Never blocks. */
    class Section
    {
    public:
        explicit Section (PlaybackGracePeriod& owner) noexcept
            : grace (owner),
              parity (owner.enter())
        {
        }

        ~Section() { grace.leave (parity); }

        Section (const Section&) = delete;
        Section& operator= (const Section&) = delete;

    private:
        PlaybackGracePeriod& grace;
        const int parity;
    };

    /** Returns once every section that had begun before the call has ended. One caller at
        a time. */
    void waitForEarlierReaders() noexcept;

private:
    int enter() noexcept;
    void leave (int parity) noexcept;

    std::atomic<std::uint32_t> epoch { 0 };
    std::atomic<std::int32_t> sections[2] {};
};
