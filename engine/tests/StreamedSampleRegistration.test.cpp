/*
 * Checks the rollback guard of a streamed-sample registration in three passes: it leaves a
 * committed registration alone, logs and declines to unregister while a span of the sample's cache
 * is held, and unregisters once that span is released.
 */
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
        // The returned guard lives only until the closing brace, so whatever rollback it performs
        // has happened by the next check.
        const auto rollback = rollbackStreamedSampleRegistration (committed, attached, handles);
    }

    EXPECT_EQ (sample->streamingHandle.load(), handles[0]) << "a committed registration stays";

    committed = false;
    // Loading chunk 0 of layer 0 and then acquiring a 100-sample span keeps a reader active on the
    // sample, which the uncommitted rollback must not tear down.
    ASSERT_GE (TA::loadNow (streamer, handles[0], 0, 0), 0);
    CacheSpan span;
    ASSERT_TRUE (streamer.acquireSpan (handles[0], 0, 100, span));
    const auto lines = linesLoggedDuring ([&]
                                          { const auto rollback = rollbackStreamedSampleRegistration (committed, attached, handles); });
    // The span is released only after the refusal has been logged, so that the next rollback meets
    // no active reader.
    span.release();

    EXPECT_EQ (lines,
               (std::vector<std::string> {
                   "[error]: SamplesDiskStreamer [CRITICAL cause=sample-unregister-active-reader]: refusing to unregister cache metadata while a stream span is active",
                   "[error]: SamplesDiskStreamer [CRITICAL cause=registration-rollback-failed]: cannot unregister streamed samples while an audio span is still active" }))
        << "logged, not thrown";
    EXPECT_EQ (sample->streamingHandle.load(), handles[0]);

    {
        // Same call as before, still uncommitted, but with no span held it succeeds: the handle is
        // reset to 0 and the registry entry disappears.
        const auto rollback = rollbackStreamedSampleRegistration (committed, attached, handles);
    }

    EXPECT_EQ (sample->streamingHandle.load(), 0u);
    EXPECT_EQ (TA::findEntry (streamer, handles[0]), nullptr);
}
