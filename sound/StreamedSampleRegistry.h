#pragma once

#include <cstdint>
#include <vector>

/** What the sound model needs of the engine's disk streamer. The engine builds on the
    sound library, so the sound library names the streamer only through this interface,
    which the streamer implements. */
class StreamedSampleRegistry
{
public:
    virtual ~StreamedSampleRegistry() = default;

    /** Releases the registrations of the handles; throws std::runtime_error, changing
        nothing, when they cannot be released now. */
    virtual void unregisterSamples (const std::vector<std::uint64_t>& handles) = 0;
};
