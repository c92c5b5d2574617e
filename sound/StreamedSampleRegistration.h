#pragma once

#include "sound/StreamedSampleRegistry.h"

#include <cstdint>
#include <vector>

/** Undoes a streamed-sample registration that was not committed: when it ends without
    `committed` set, with a streamer attached and handles registered, it unregisters those
    handles. It reads the three through references, so the registration can fill them in
    after the guard was made. A failure to unregister is logged as critical and never
    leaves the guard. */
class StreamedSampleRegistrationRollback
{
public:
    StreamedSampleRegistrationRollback (const bool& committed,
                                        StreamedSampleRegistry* const& streamer,
                                        const std::vector<std::uint64_t>& handles) noexcept;
    ~StreamedSampleRegistrationRollback();

    StreamedSampleRegistrationRollback (const StreamedSampleRegistrationRollback&) = delete;
    StreamedSampleRegistrationRollback& operator= (const StreamedSampleRegistrationRollback&) = delete;

private:
    const bool& committed;
    StreamedSampleRegistry* const& streamer;
    const std::vector<std::uint64_t>& handles;
};

/** The guard of a registration, made where the registration starts:
    `const auto rollback = rollbackStreamedSampleRegistration (committed, streamer, handles);` */
inline StreamedSampleRegistrationRollback rollbackStreamedSampleRegistration (const bool& committed,
                                                                              StreamedSampleRegistry* const& streamer,
                                                                              const std::vector<std::uint64_t>& handles) noexcept
{
    return { committed, streamer, handles };
}
