#include "sound/StreamedSampleRegistration.h"
#include "engine/tests/StreamedSampleFixtures.h"
#include "engine/tests/StreamerTestAccess.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using TA = SamplesDiskStreamerTestAccess;
using namespace streamertest;

TEST (StreamedSampleRegistration, AnUncommittedRegistrationIsRolledBack)
{
    kalvor::testsupport::TestFolder folder ("rollback");
    writeNumberedFile (folder / "mono.wav", 1, 3000);
    SamplesDiskStreamer streamer (smallConfiguration());
    auto sample = makeStreamedSample ({ { folder / "mono.wav", 0, 2000 } });
    std::vector<std::uint64_t> handles { streamer.registerSample (sample) };
    StreamedSampleRegistry* attached = &streamer;
    bool committed = true;

    {
        const auto rollback = rollbackStreamedSampleRegistration (committed, attached, handles);
    }

    EXPECT_EQ (sample->streamingHandle.load(), handles[0]) << "a committed registration stays";

    committed = false;
    ASSERT_GE (TA::loadNow (streamer, handles[0], 0, 0), 0);
    const std::string failure = "[error]: SamplesDiskStreamer [CRITICAL cause=registration-rollback-failed]: cannot unregister streamed samples while an audio span is still active";
    const auto failuresBefore = timesLogged (failure);

    {
        CacheSpan span;
        ASSERT_TRUE (streamer.acquireSpan (handles[0], 0, 100, span));
        const auto rollback = rollbackStreamedSampleRegistration (committed, attached, handles);
    }

    EXPECT_EQ (timesLogged (failure), failuresBefore + 1) << "logged, not thrown";
    EXPECT_EQ (sample->streamingHandle.load(), handles[0]);

    {
        const auto rollback = rollbackStreamedSampleRegistration (committed, attached, handles);
    }

    EXPECT_EQ (sample->streamingHandle.load(), 0u);
    EXPECT_EQ (TA::findEntry (streamer, handles[0]), nullptr);
}
