/*
 * Implements the rollback guard: the constructor only binds references, and the destructor decides
 * from their current values whether to unregister, so the bound flag, pointer and vector must
 * outlive the guard.
 */
#include "sound/StreamedSampleRegistration.h"

#include "app/Logging.h"

StreamedSampleRegistrationRollback::StreamedSampleRegistrationRollback (const bool& committedFlag,
                                                                        StreamedSampleRegistry* const& attachedStreamer,
                                                                        const std::vector<std::uint64_t>& registeredHandles) noexcept
    : committed (committedFlag),
      streamer (attachedStreamer),
      handles (registeredHandles)
{
}

StreamedSampleRegistrationRollback::~StreamedSampleRegistrationRollback()
{
    // Read at destruction, so a commit made after construction still suppresses the unregister
    // call.
    if (committed || streamer == nullptr || handles.empty())
        return;

    try
    {
        streamer->unregisterSamples (handles);
    }
    catch (const std::exception& e)
    {
        // A destructor must not throw; registrations left behind only cost cache slots.
        studiolog::error ("SamplesDiskStreamer [CRITICAL cause=registration-rollback-failed]: {}", e.what());
    }
}
