#include "engine/PlaybackGracePeriod.h"

#include <thread>

int PlaybackGracePeriod::enter() noexcept
{
    const auto parity = static_cast<int> (epoch.load() & 1u);
    sections[parity].fetch_add (1);
    return parity;
}

void PlaybackGracePeriod::leave (int parity) noexcept
{
    sections[parity].fetch_sub (1, std::memory_order_release);
}

void PlaybackGracePeriod::waitForEarlierReaders() noexcept
{
    // Twice: a section may have read the epoch just before an earlier wait moved it on and
    // counted itself under the old parity after that wait had seen it drained.
    for (int round = 0; round < 2; ++round)
    {
        const auto parity = static_cast<int> (epoch.fetch_add (1) & 1u);

        while (sections[parity].load (std::memory_order_acquire) != 0)
            std::this_thread::yield();
    }
}
