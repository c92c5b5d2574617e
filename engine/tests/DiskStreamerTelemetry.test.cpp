// The streamer's telemetry: when it publishes, what status it reports and which line it
// logs. The status events are caught through the streamer's event sink; the clock is the
// test's.

#include "engine/tests/StreamedSampleFixtures.h"
#include "engine/tests/StreamerTestAccess.h"

#include <gtest/gtest.h>
#include <numeric>
#include <random>

using streamertelemetry::Counter;
using TA = SamplesDiskStreamerTestAccess;
using namespace streamertest;

namespace
{
    /** A streamer with telemetry on, whose status events and telemetry lines the test sees.
        Its clock starts at 1000 ms. */
    struct TelemetryFixture
    {
        // By default the interval is one second and streaming is on. With enabled false, the
        // payload shows no cache slots, as the zero-percentage test checks.
        explicit TelemetryFixture (std::uint32_t intervalMs = 1000, bool enabled = true)
            : streamer (configuration (intervalMs, enabled))
        {
            // Every event must carry the streamer's name. Both the parsed and the raw payload are
            // kept: the raw one is used where the exact text matters.
            TA::setEventSink (streamer, [this] (const std::string& name, const std::string& payload)
                              {
                                  EXPECT_EQ (name, "samplesDiskStreamer");
                                  payloads.push_back (juce::JSON::parse (payload));
                                  rawPayloads.push_back (payload); });
            TA::publishTelemetryAt (streamer, now); // starts the first interval
        }

        // This is static, so a test can change the configuration before building its own streamer,
        // as the telemetry-off case does.
        static SamplesDiskStreamer::Configuration configuration (std::uint32_t intervalMs, bool enabled)
        {
            auto c = smallConfiguration();
            c.enabled = enabled;
            c.telemetryEnabled = true;
            c.telemetryIntervalMs = intervalMs;
            return c;
        }

        /** Publishes one interval later; returns the telemetry line it logged, if any. */
        std::string publishAfter (double ms)
        {
            now += ms;
            // Only lines logged during this one publish are caught. More than one line per publish
            // fails the test.
            const auto lines = linesLoggedDuring ([this]
                                                  { TA::publishTelemetryAt (streamer, now); });
            EXPECT_LE (lines.size(), 1u);
            return lines.empty() ? std::string() : lines.back();
        }

        // This returns a void var when nothing has been published yet.
        juce::var lastStatus() const { return payloads.empty() ? juce::var() : payloads.back()["status"]; }

        SamplesDiskStreamer streamer;
        double now = 1000.0;
        std::vector<juce::var> payloads;
        std::vector<std::string> rawPayloads;
    };
} // namespace

// The cases fit 64 per second of interval, rounded up, with at least 8. For example, 126 ms gives
// 8.064, which rounds up to 9, and 100 ms gives 6.4, which is raised to 8.
TEST (DiskStreamerTelemetry, PositionRejectThreshold)
{
    const struct
    {
        std::uint32_t intervalMs;
        std::uint64_t threshold;
    } cases[] = { { 1000, 64 }, { 100, 8 }, { 0, 8 }, { 126, 9 }, { 5000, 320 } };

    for (const auto& c : cases)
        EXPECT_EQ (streamertelemetry::positionRejectThreshold (c.intervalMs), c.threshold) << c.intervalMs;
}

TEST (DiskStreamerTelemetry, PublishesOncePerInterval)
{
    TelemetryFixture f (1000);
    EXPECT_TRUE (f.payloads.empty()) << "the first call only starts the interval";
    f.publishAfter (999);
    EXPECT_TRUE (f.payloads.empty());
    f.publishAfter (1);
    EXPECT_EQ (f.payloads.size(), 1u);

    // This is only 1 ms after the previous publish, far short of an interval.
    TA::publishTelemetryAt (f.streamer, f.now + 1, true);
    EXPECT_EQ (f.payloads.size(), 2u) << "the final call publishes whatever the interval holds";

    TelemetryFixture everyRound (0);
    // With a zero interval, the constructor's first call already publishes, and every later call
    // does too.
    EXPECT_EQ (everyRound.payloads.size(), 1u);
    everyRound.publishAfter (0);
    EXPECT_EQ (everyRound.payloads.size(), 2u);
    EXPECT_EQ (int (everyRound.payloads.back()["activeStreamHandles"]["positionRejectWarningThreshold"]), 8);

    // With telemetry off, not even a final publish reaches the sink.
    auto off = TelemetryFixture::configuration (0, true);
    off.telemetryEnabled = false;
    SamplesDiskStreamer silent (off);
    int events = 0;
    TA::setEventSink (silent, [&] (const std::string&, const std::string&)
                      { ++events; });
    TA::publishTelemetryAt (silent, 5000.0, true);
    EXPECT_EQ (events, 0);
}

TEST (DiskStreamerTelemetry, AQuietRoundIsHealthyAndLogsNothing)
{
    TelemetryFixture f;
    TA::counters (f.streamer).add (Counter::requests, 3);
    TA::counters (f.streamer).add (Counter::deadlineDeferrals, 2); // not trouble on its own

    // The interval saw requests and deferrals but nothing else, so no line is logged. The
    // deferrals still appear in the payload.
    EXPECT_EQ (f.publishAfter (1000), "");
    EXPECT_EQ (f.lastStatus().toString(), "healthy");
    EXPECT_EQ (int (f.payloads.back()["streaming"]["deadlineDeferralsThisInterval"]), 2);
}

TEST (DiskStreamerTelemetry, OneAudioHoleIsCriticalForAMinute)
{
    TelemetryFixture f;
    // The arguments are a sample handle, layer 1, position 777 and 64 missing samples. The line
    // prints the handle in decimal: 0x30002 = 3 × 65536 + 2 = 196610.
    f.streamer.reportAudioHole (0x30002, 1, 777, 64);

    const auto line = f.publishAfter (1000);
    EXPECT_EQ (line.rfind ("[error]: SamplesDiskStreamer telemetry [CRITICAL cause=audio-hole]: audioHoles=1 holeSamples=64 ", 0), 0u) << line;
    EXPECT_NE (line.find ("lastAudioHole sample=196610 layer=1 pos=777 samples=64 lastCacheExhaustion sample=0 layer=0 chunk=0"), std::string::npos) << line;
    EXPECT_EQ (f.lastStatus().toString(), "critical");
    EXPECT_EQ (int (f.payloads.back()["underruns"]["last60Seconds"]), 1);

    EXPECT_EQ (f.publishAfter (30000), "") << "no new holes, no line";
    EXPECT_EQ (f.lastStatus().toString(), "critical");
    // The clock is now 60 s past the publish that reported the hole, and the status is still
    // critical. It returns to healthy at the next publish, 61 s after.
    f.publishAfter (30000);
    EXPECT_EQ (f.lastStatus().toString(), "critical") << "60 s after the hole";
    f.publishAfter (1000);
    EXPECT_EQ (f.lastStatus().toString(), "healthy");
    EXPECT_EQ (int (f.payloads.back()["underruns"]["last60Seconds"]), 0);
}

TEST (DiskStreamerTelemetry, SlowReadsAloneWarnWithoutChangingTheStatus)
{
    TelemetryFixture f;
    // This records a finished 512-sample read of chunk 5 that took 25000 µs, which the line shows
    // as 25.00 ms.
    TA::noteCompletedRead (f.streamer, { 0x10001, 0, 5, 0, 0 }, 512, 25000);

    const auto line = f.publishAfter (1000);
    EXPECT_EQ (line.rfind ("[warn]: SamplesDiskStreamer telemetry [WARNING cause=slow-read]: ", 0), 0u) << line;
    EXPECT_NE (line.find ("reads=1 readSamples=512 avgRead=25.00ms maxRead=25.00ms"), std::string::npos) << line;
    EXPECT_NE (line.find ("lastSlowRead sample=65537 layer=0 chunk=5 read=25.00ms"), std::string::npos) << line;
    // A slow read logs a warning but leaves the status healthy.
    EXPECT_EQ (f.lastStatus().toString(), "healthy");
    EXPECT_DOUBLE_EQ (double (f.payloads.back()["diskRead"]["intervalMaxMs"]), 25.0);
}

TEST (DiskStreamerTelemetry, CausesAndStatus)
{
    using Counts = std::vector<std::pair<Counter, std::uint64_t>>;

    const struct
    {
        Counts counts;
        std::string status;
        std::string line; // the start of the line; empty when none is logged
    } cases[] = {
        { { { Counter::audioHoles, 1 }, { Counter::cacheMisses, 2 }, { Counter::registryMisses, 1 } }, "critical", "[error]: SamplesDiskStreamer telemetry [CRITICAL cause=registry-miss]" },
        { { { Counter::audioHoles, 1 }, { Counter::staleMisses, 1 }, { Counter::slowReads, 1 } }, "critical", "[error]: SamplesDiskStreamer telemetry [CRITICAL cause=stale-miss]" },
        { { { Counter::audioHoles, 2 }, { Counter::slowReads, 1 } }, "critical", "[error]: SamplesDiskStreamer telemetry [CRITICAL cause=late-read]" },
        { { { Counter::retirementConflicts, 1 }, { Counter::slowReads, 1 } }, "warning", "[warn]: SamplesDiskStreamer telemetry [WARNING cause=active-stream-retirement-conflict]" },
        { { { Counter::finishConflicts, 1 } }, "warning", "[warn]: SamplesDiskStreamer telemetry [WARNING cause=active-stream-finish-conflict]" },
        { { { Counter::positionInvalidIndex, 1 } }, "warning", "[warn]: SamplesDiskStreamer telemetry [WARNING cause=stream-position-invalid-index]" },
        { { { Counter::positionHandleMismatch, 64 }, { Counter::positionInactiveState, 64 } }, "healthy", "" },
        { { { Counter::positionHandleMismatch, 65 } }, "warning", "[warn]: SamplesDiskStreamer telemetry [WARNING cause=stream-position-handle-mismatch]" },
        { { { Counter::positionInactiveState, 65 }, { Counter::failedReads, 1 } }, "warning", "[warn]: SamplesDiskStreamer telemetry [WARNING cause=stream-position-inactive-state]" },
        { { { Counter::failedReads, 1 }, { Counter::cacheExhaustions, 1 } }, "warning", "[warn]: SamplesDiskStreamer telemetry [WARNING cause=failed-read]" },
        { { { Counter::cacheExhaustions, 1 } }, "warning", "[warn]: SamplesDiskStreamer telemetry [WARNING cause=cache-exhaustion]" },
        { { { Counter::queueFull, 1 } }, "warning", "[warn]: SamplesDiskStreamer telemetry [WARNING cause=request-queue-full]" },
        { { { Counter::activeQueueFull, 1 } }, "warning", "[warn]: SamplesDiskStreamer telemetry [WARNING cause=active-stream-queue-full]" },
        { { { Counter::rangeMisses, 1 }, { Counter::loadingMisses, 1 } }, "healthy", "[warn]: SamplesDiskStreamer telemetry [WARNING cause=span-range-miss]" },
        { { { Counter::deadlineDeferrals, 5 }, { Counter::requests, 9 }, { Counter::evictions, 3 } }, "healthy", "" },
    };

    // Each case gets a fresh fixture, so no counter carries over into the next case.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line.empty() ? c.status : c.line);
        TelemetryFixture f;

        for (const auto& [counter, amount] : c.counts)
            TA::counters (f.streamer).add (counter, amount);

        const auto line = f.publishAfter (1000);
        EXPECT_EQ (f.lastStatus().toString().toStdString(), c.status);

        if (c.line.empty())
            EXPECT_EQ (line, "");
        else
            EXPECT_EQ (line.rfind (c.line + ": ", 0), 0u) << line;
    }
}

TEST (DiskStreamerTelemetry, WithoutCacheSlotsThePercentagesAreZero)
{
    // With streaming off, there are no slots. Every percentage comes out as 0.0, and none is
    // derived from a zero total.
    TelemetryFixture f (1000, false);
    f.publishAfter (1000);
    ASSERT_EQ (f.rawPayloads.size(), 1u);
    const auto& payload = f.rawPayloads.back();
    EXPECT_NE (payload.find ("\"usedMb\":0.00,\"capacityMb\":0.00,\"pressurePercent\":0.0,\"peakPressurePercent\":0.0,\"totalSlots\":0,"), std::string::npos) << payload;
    EXPECT_NE (payload.find ("\"headroomSlots\":0,\"headroomPercent\":0.0,"), std::string::npos) << payload;
}

TEST (DiskStreamerTelemetry, DeliveryPercentile)
{
    // The values 1 to 20 are shuffled, so the percentile cannot depend on their order. The 95th
    // percentile of 20 values is the 19th smallest.
    std::vector<std::uint64_t> twenty (20);
    std::iota (twenty.begin(), twenty.end(), 1);
    std::shuffle (twenty.begin(), twenty.end(), std::mt19937 (7));
    const auto ofTwenty = streamertelemetry::deliveryOf (twenty);
    EXPECT_EQ (ofTwenty.p95Micros, 19u) << "the 19th smallest";
    EXPECT_EQ (ofTwenty.maxMicros, 20u);

    std::vector<std::uint64_t> one { 4321 };
    EXPECT_EQ (streamertelemetry::deliveryOf (one).p95Micros, 4321u);
    std::vector<std::uint64_t> none;
    // An empty list yields zero rather than failing.
    EXPECT_EQ (streamertelemetry::deliveryOf (none).maxMicros, 0u);
}

TEST (DiskStreamerTelemetry, PeaksAreHeldForTenSeconds)
{
    TelemetryFixture f;
    // The latencies are in microseconds: the largest, 5000, is the 5.0 ms peak.
    TA::deliveryLatencies (f.streamer) = { 2000, 5000, 1000 };
    TA::noteCompletedRead (f.streamer, { 0x10001, 0, 0, 0, 0 }, 512, 3000);

    const double expectedPeaks[][2] = {
        { 5.0, 3.0 }, // the interval's maximum
        { 5.0, 3.0 }, // held
        { 0.0, 0.0 }, // ten seconds after: what this interval saw
    };
    // The publishes happen 1 s, 6 s and 11 s after the interval starts. The last one comes 10 s
    // after the first peak was reported, so the held peak gives way to that interval's own value
    // of 0.
    const double steps[] = { 1000, 5000, 5000 };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        f.publishAfter (steps[i]);
        const auto& payload = f.payloads.back();
        EXPECT_DOUBLE_EQ (double (payload["diskDelivery"]["peakMs"]), expectedPeaks[i][0]) << i;
        EXPECT_DOUBLE_EQ (double (payload["diskRead"]["peakMs"]), expectedPeaks[i][1]) << i;
    }

    EXPECT_DOUBLE_EQ (double (f.payloads.front()["diskDelivery"]["p95Ms"]), 5.0);
    EXPECT_DOUBLE_EQ (double (f.payloads.back()["diskDelivery"]["p95Ms"]), 0.0);
}

TEST (DiskStreamerTelemetry, ThePayloadsKeysInOrder)
{
    TelemetryFixture f;
    f.publishAfter (1000);
    ASSERT_EQ (f.payloads.size(), 1u);

    std::vector<std::string> keys;
    // This walks nested objects depth first in property order, building dotted paths, so the list
    // also checks key order.
    const std::function<void (const juce::var&, const std::string&)> collect = [&] (const juce::var& value, const std::string& prefix)
    {
        if (auto* object = value.getDynamicObject())
            for (const auto& property : object->getProperties())
            {
                keys.push_back (prefix + property.name.toString().toStdString());
                collect (property.value, keys.back() + ".");
            }
    };
    collect (f.payloads.back(), "");

    const std::vector<std::string> expected {
        "status", "intervalMs", "cache", "cache.usedMb", "cache.capacityMb", "cache.pressurePercent", "cache.peakPressurePercent", "cache.totalSlots", "cache.freeSlots", "cache.evictableSlots", "cache.reusableSlots", "cache.workingSetSlots", "cache.headroomSlots", "cache.headroomPercent", "cache.exhaustionsThisInterval", "streaming", "streaming.marginMs", "streaming.residentHeadMs", "streaming.residentHeadPercent", "streaming.loadAheadMs", "streaming.loadAheadPercent", "streaming.deadlineDeferralsThisInterval", "diskRead", "diskRead.intervalMaxMs", "diskRead.peakMs", "diskRead.peakHoldMs", "diskDelivery", "diskDelivery.p95Ms", "diskDelivery.maxMs", "diskDelivery.peakMs", "diskDelivery.peakHoldMs", "underruns", "underruns.last60Seconds", "activeStreamHandles", "activeStreamHandles.active", "activeStreamHandles.retiring", "activeStreamHandles.retirementConflicts", "activeStreamHandles.finishConflicts", "activeStreamHandles.positionInvalidIndex", "activeStreamHandles.positionHandleMismatch", "activeStreamHandles.positionInactiveState", "activeStreamHandles.positionRejectWarningThreshold", "chunkRequestQueue", "chunkRequestQueue.pending", "chunkRequestQueue.peakPendingThisInterval", "chunkRequestQueue.capacity"
    };
    EXPECT_EQ (keys, expected);

    // A streamer of 8 idle slots of 2 KiB, a 1 ms head and a second of look-ahead.
    EXPECT_EQ (f.rawPayloads.back(),
               "{\"status\":\"healthy\",\"intervalMs\":1000,\"cache\":{\"usedMb\":0.00,\"capacityMb\":0.02,\"pressurePercent\":0.0,"
               "\"peakPressurePercent\":0.0,\"totalSlots\":8,\"freeSlots\":8,\"evictableSlots\":0,\"reusableSlots\":8,"
               "\"workingSetSlots\":0,\"headroomSlots\":8,\"headroomPercent\":100.0,\"exhaustionsThisInterval\":0},"
               "\"streaming\":{\"marginMs\":1.00,\"residentHeadMs\":1.00,\"residentHeadPercent\":0.00,\"loadAheadMs\":1000.00,"
               "\"loadAheadPercent\":0.00,\"deadlineDeferralsThisInterval\":0},\"diskRead\":{\"intervalMaxMs\":0.00,\"peakMs\":0.00,"
               "\"peakHoldMs\":10000},\"diskDelivery\":{\"p95Ms\":0.00,\"maxMs\":0.00,\"peakMs\":0.00,\"peakHoldMs\":10000},"
               "\"underruns\":{\"last60Seconds\":0},\"activeStreamHandles\":{\"active\":0,\"retiring\":0,\"retirementConflicts\":0,"
               "\"finishConflicts\":0,\"positionInvalidIndex\":0,\"positionHandleMismatch\":0,\"positionInactiveState\":0,"
               "\"positionRejectWarningThreshold\":64},\"chunkRequestQueue\":{\"pending\":0,\"peakPendingThisInterval\":0,"
               "\"capacity\":4096}}");
}
