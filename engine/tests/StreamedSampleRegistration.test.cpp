#include "engine/SamplesDiskStreamer.h"

#include "app/LogHistory.h"
#include "sound/StreamedSampleRegistration.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    bool logged (const std::string& line)
    {
        const auto lines = LogHistory::getInstance().snapshot();
        return std::find (lines.begin(), lines.end(), line) != lines.end();
    }
} // namespace

TEST (StreamedSampleRegistration, AnUncommittedRegistrationIsRolledBack)
{
    SamplesDiskStreamer streamer;
    auto sample = std::make_shared<int> (0);
    std::vector<std::uint64_t> handles { streamer.registerSample (sample) };
    StreamedSampleRegistry* attached = &streamer;
    bool committed = true;

    {
        const auto rollback = rollbackStreamedSampleRegistration (committed, attached, handles);
    }

    EXPECT_TRUE (streamer.isRegistered (handles[0])) << "a committed registration stays";

    committed = false;

    {
        const SamplesDiskStreamer::ScopedSpan span (streamer);
        const auto rollback = rollbackStreamedSampleRegistration (committed, attached, handles);
    }

    EXPECT_TRUE (logged ("[error]: SamplesDiskStreamer [CRITICAL cause=registration-rollback-failed]: cannot unregister streamed samples while an audio span is still active"));
    EXPECT_TRUE (streamer.isRegistered (handles[0]));

    {
        const auto rollback = rollbackStreamedSampleRegistration (committed, attached, handles);
    }

    EXPECT_FALSE (streamer.isRegistered (handles[0]));
}
