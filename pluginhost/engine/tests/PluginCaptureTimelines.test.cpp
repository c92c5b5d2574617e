// Preparation, re-arming, pacing, cancelling and release of a capture through the test
// instrument, as a batch of the hosted-plug-in session drives them.

#include "pluginhost/engine/tests/CaptureTestHelpers.h"

#include "testsupport/Exceptions.h"
#include "testsupport/TestInstrument.h"
#include "testsupport/TestTimeouts.h"
#include "testsupport/ThreadWaits.h"

#include <atomic>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::pluginhost;
    using namespace kalvor::pluginhost::tests;
    using namespace kalvor::testsupport;

    // Decodes the instrument's report from main's left and right samples at one position. It only
    // means something while the report parameter is set.
    ti::Report reportAt (const CaptureResult& result, int sample)
    {
        const auto& main = busOf (result, ti::mainBus).audio;
        return ti::decodeReport (main.getSample (0, sample), main.getSample (1, sample));
    }

    /** A play head of the test's own, to see that release gives it back. */
    struct HostPlayHead final : juce::AudioPlayHead
    {
        // Returns an empty position, so the test can tell this play head apart from the one a
        // capture installs.
        juce::Optional<PositionInfo> getPosition() const override { return PositionInfo {}; }
    };
} // namespace

// Offline mode reports a non-realtime host and paced realtime does not. In both modes the play
// head's sample time runs from 0 to 959, reports the requested transport state and offers no host
// time.
TEST (PluginCaptureTimelines, ReportShowsWhatTheInstrumentWasToldPerMode)
{
    auto plugin = createTestPlugin();
    setTestInstrumentParameter (*plugin, ti::reportParameter, 1);

    struct Case
    {
        CaptureProcessingMode mode;
        bool playing;
    };

    for (const auto& c : { Case { CaptureProcessingMode::offline, false },
                           Case { CaptureProcessingMode::offline, true },
                           Case { CaptureProcessingMode::pacedRealtime, true } })
    {
        auto request = requestOf (960); // 20 ms, so the paced render stays short
        request.processingMode = c.mode;
        request.transportIsPlaying = c.playing;

        const auto result = captureOnce (*plugin, request);
        const auto first = reportAt (result, 0);
        const auto last = reportAt (result, 959);

        EXPECT_EQ (first.timeInSamples, 0);
        EXPECT_EQ (last.timeInSamples, 959);
        EXPECT_EQ (first.nonRealtime, c.mode == CaptureProcessingMode::offline);
        EXPECT_EQ (first.playing, c.playing);
        EXPECT_FALSE (first.hostTime);
    }
}

TEST (PluginCaptureTimelines, ReArmedTimelinesContinueThePlayHeadWithoutPreparingAgain)
{
    auto plugin = createTestPlugin();
    setTestInstrumentParameter (*plugin, ti::reportParameter, 1);

    // The first timeline runs 1000 samples and is then re-armed for 700 samples on two buses.
    auto capture = PluginCapture::create (*plugin, requestOf (1000));
    const auto first = capture.process();

    auto next = requestOf (700);
    next.capturedBuses = std::vector<int> { ti::mainBus, ti::kickBus };
    ASSERT_TRUE (capture.prepareNextTimeline (std::move (next)));
    const auto second = capture.process();
    capture.release();

    EXPECT_EQ (second.sampleCount, 700);
    EXPECT_EQ (second.buses.size(), 2u);

    // Sample 0 of the second timeline reports time 1000, right after 999. The prepare and reset
    // counts are unchanged, so re-arming neither prepared nor reset the instrument.
    const auto before = reportAt (first, 999);
    const auto after = reportAt (second, 0);
    EXPECT_EQ (before.timeInSamples, 999);
    EXPECT_EQ (after.timeInSamples, 1000);
    EXPECT_EQ (after.prepareCount, before.prepareCount);
    EXPECT_EQ (after.resetCount, before.resetCount);
}

TEST (PluginCaptureTimelines, ACaptureInMemoryOfALouderLongerOneHoldsOnlyItsOwnAudio)
{
    // Every bus sounds within the loud timeline's first 14000 samples, and both
    // timelines are silent by their ends (re-armed ones continue what still sounds). The
    // quiet one sounds on some buses only, never on the snare's.
    auto loud = requestOf (24000);

    // Notes start at 0, 2000, 4000, 6000 and 8000. Starts divisible by 4000 are kicks (0, 4000,
    // 8000) and the others are snares (2000, 6000).
    for (int start = 0; start <= 8000; start += 2000)
        addNote (loud, start % 4000 == 0 ? ti::kickNote : ti::snareNote, 120, start, start + 1000);

    auto quiet = requestOf (14000);
    addNote (quiet, ti::kickNote, 40, 0, 100);
    const auto quietAudio = plainRenderOf (quiet);

    // Re-armed timelines of one capture (a batch) and new captures sharing a pool.
    for (const bool reArmed : { true, false })
    {
        SCOPED_TRACE (reArmed ? "re-armed timelines" : "captures sharing a pool");
        auto plugin = createTestPlugin();
        // The re-armed pass passes no pool and reuses one capture. The other pass creates a new
        // capture for each timeline, all on one shared pool.
        const auto sharedPool = reArmed ? nullptr : std::make_shared<CaptureBufferPool>();
        auto capture = std::make_unique<PluginCapture> (PluginCapture::create (*plugin, loud, sharedPool));

        // Re-arms when allowed. Otherwise, or if re-arming is refused, it releases the capture and
        // prepares a new one for the request.
        const auto captureNext = [&] (const CaptureRequest& request)
        {
            if (! reArmed || ! capture->prepareNextTimeline (request))
            {
                capture->release();
                capture = std::make_unique<PluginCapture> (PluginCapture::create (*plugin, request, sharedPool));
            }

            return capture->process();
        };

        // The result is kept in an optional so it can be dropped later, handing its memory back.
        std::optional<CaptureResult> loudResult = capture->process();
        ASSERT_EQ (loudResult->buses.size(), ti::busChannels.size());
        std::vector<juce::AudioBuffer<float>> loudAudio;
        std::vector<const float*> loudMemory;

        for (const auto& bus : loudResult->buses)
        {
            ASSERT_GT (bus.audio.getMagnitude (0, 14000), 0.01f) << bus.busIndex;
            loudAudio.push_back (bus.audio);
            // Records each bus's first-channel address so a later capture's reuse of that memory
            // can be checked.
            loudMemory.push_back (bus.audio.getReadPointer (0));
        }

        // While the loud result is held, its memory is its own.
        std::optional<CaptureResult> whileHeld = captureNext (quiet);
        expectBusesAsRendered (*whileHeld, quietAudio);

        for (std::size_t position = 0; position < loudAudio.size(); ++position)
        {
            const auto& bus = loudResult->buses[position].audio;
            // While the loud result is alive, the quiet capture gets different memory, and memcmp
            // shows all 24000 loud samples on every channel still intact.
            EXPECT_NE (whileHeld->buses[position].audio.getReadPointer (0), bus.getReadPointer (0));

            for (int channel = 0; channel < bus.getNumChannels(); ++channel)
                EXPECT_EQ (std::memcmp (bus.getReadPointer (channel), loudAudio[position].getReadPointer (channel), 24000 * sizeof (float)), 0)
                    << position << " " << channel;
        }

        // Once it ended, the next capture writes in its memory.
        loudResult.reset();
        whileHeld.reset();
        const auto afterwards = captureNext (quiet);

        for (std::size_t position = 0; position < loudMemory.size(); ++position)
            EXPECT_EQ (afterwards.buses[position].audio.getReadPointer (0), loudMemory[position]) << position;

        expectBusesAsRendered (afterwards, quietAudio);
        capture->release();
    }
}

TEST (PluginCaptureTimelines, ReArmingIsRefusedWhenThePreparationWouldDiffer)
{
    HostPlayHead otherPlayHead;

    struct Case
    {
        const char* what;
        std::function<void (CaptureRequest&)> change;
        bool accepted;
    };

    // Only the timeline may change, such as sample count and bus selection. Any change to rate,
    // block size, mode, transport or the play head restored on release makes re-arming return
    // false.
    const std::vector<Case> cases {
        { "same settings, other timeline", [] (CaptureRequest& r)
          { r.sampleCount = 5; r.capturedBuses = std::vector<int> { 2 }; },
          true },
        { "rate", [] (CaptureRequest& r)
          { r.sampleRate = 44100.0; },
          false },
        { "block size", [] (CaptureRequest& r)
          { r.blockSize = 256; },
          false },
        { "mode", [] (CaptureRequest& r)
          { r.processingMode = CaptureProcessingMode::pacedRealtime; },
          false },
        { "transport", [] (CaptureRequest& r)
          { r.transportIsPlaying = true; },
          false },
        { "play head after release", [&] (CaptureRequest& r)
          { r.playHeadAfterRelease = &otherPlayHead; },
          false },
    };

    auto plugin = createTestPlugin();

    for (const auto& c : cases)
    {
        // Each case uses a fresh capture, processed once, because re-arming needs a completed
        // render.
        auto capture = PluginCapture::create (*plugin, requestOf (100));
        capture.process();

        auto next = requestOf (100);
        c.change (next);
        EXPECT_EQ (capture.prepareNextTimeline (std::move (next)), c.accepted) << c.what;
        capture.release();
    }
}

TEST (PluginCaptureTimelines, ReArmingNeedsACompletedRenderAndAnUnchangedLayout)
{
    auto plugin = createTestPlugin();
    auto capture = PluginCapture::create (*plugin, requestOf (100));

    // Before any render, re-arming is refused. An invalid request is reported as invalid even
    // then, so the request is checked before the capture's state.
    EXPECT_EQ (messageOf ([&]
                          { capture.prepareNextTimeline (requestOf (100)); }),
               "Cannot prepare another timeline before the previous capture completed successfully");
    EXPECT_EQ (messageOf ([&]
                          { capture.prepareNextTimeline (requestOf (-1)); }),
               "Invalid plug-in capture request: sample count must be greater than zero");

    capture.process();
    EXPECT_EQ (messageOf ([&]
                          { capture.process(); }),
               "A prepared plug-in capture can only be processed once");

    // A prepared instance refuses layout changes, so the layout changes while released.
    plugin->releaseResources();
    auto layout = plugin->getBusesLayout();
    layout.outputBuses.getReference (ti::ambienceBus) = juce::AudioChannelSet::disabled();
    ASSERT_TRUE (plugin->setBusesLayout (layout));

    EXPECT_EQ (messageOf ([&]
                          { capture.prepareNextTimeline (requestOf (100)); }),
               "The plug-in changed its bus layout between capture items");
    // After release, process and re-arming both fail with their own messages, while a second
    // release returns quietly.
    capture.release();

    EXPECT_EQ (messageOf ([&]
                          { capture.process(); }),
               "Cannot process a released plug-in capture");
    EXPECT_EQ (messageOf ([&]
                          { capture.prepareNextTimeline (requestOf (100)); }),
               "Cannot prepare another timeline before the previous capture completed successfully");
    EXPECT_NO_THROW (capture.release());
}

TEST (PluginCaptureTimelines, ASuspendedPluginFailsTheRenderAndReleaseStillRestoresIt)
{
    // The instance starts at 44100 Hz with 256-sample blocks, realtime and under the test's own
    // play head. Preparation switches it to offline at the capture rate, enables ambience and
    // installs its own play head.
    auto plugin = createTestPlugin (testInstrumentBundle(), 44100.0, 256);
    HostPlayHead hostPlayHead;
    plugin->setPlayHead (&hostPlayHead);
    plugin->setRateAndBufferSizeDetails (44100.0, 256);
    const auto previousLayout = plugin->getBusesLayout();
    ASSERT_FALSE (plugin->isNonRealtime());

    auto request = requestOf (2000);
    request.playHeadAfterRelease = &hostPlayHead;
    auto capture = PluginCapture::create (*plugin, request);

    EXPECT_TRUE (plugin->isNonRealtime());
    EXPECT_EQ (plugin->getSampleRate(), rate);
    EXPECT_EQ (plugin->getBus (false, ti::ambienceBus)->getNumberOfChannels(), 4);
    EXPECT_NE (plugin->getPlayHead(), &hostPlayHead);
    EXPECT_FALSE (capture.isSafelyReleased());

    plugin->suspendProcessing (true);
    EXPECT_EQ (messageOf ([&]
                          { capture.process(); }),
               "The plug-in suspended audio processing during capture");
    plugin->suspendProcessing (false);

    // Release restores everything despite the failed render, namely the play head, realtime mode,
    // layout, rate and block size.
    capture.release();
    EXPECT_TRUE (capture.isSafelyReleased());
    EXPECT_EQ (plugin->getPlayHead(), &hostPlayHead);
    EXPECT_FALSE (plugin->isNonRealtime());
    EXPECT_TRUE (plugin->getBusesLayout() == previousLayout);
    EXPECT_FALSE (plugin->getBus (false, ti::ambienceBus)->isEnabled());
    EXPECT_EQ (plugin->getSampleRate(), 44100.0);
    EXPECT_EQ (plugin->getBlockSize(), 256);
    // The play head is a local declared after the plug-in and is destroyed first, so the plug-in
    // must stop pointing at it.
    plugin->setPlayHead (nullptr);
}

TEST (PluginCaptureTimelines, CancellingAPacedRenderWakesItsWaitAtOnce)
{
    // Blocks of a minute at 8 kHz: the first block's wall-clock wait outlasts the deadline
    // below unless the cancel wakes it.
    auto plugin = createTestPlugin (testInstrumentBundle(), 8000.0, 480000);
    // 600 seconds at 8 kHz in 60-second blocks, captured on the kick bus only.
    auto request = requestOf (8000 * 600, 8000 * 60, 8000.0);
    request.processingMode = CaptureProcessingMode::pacedRealtime;
    request.capturedBuses = std::vector<int> { ti::kickBus };
    auto capture = PluginCapture::create (*plugin, request);

    std::atomic<std::int64_t> renderThread { 0 };
    auto rendering = std::async (std::launch::async, [&]
                                 {
                                     renderThread = currentSystemThreadId();
                                     return messageOf ([&] { capture.process(); }); });

    // Spins until the render thread has stored its id, so the wait check below looks at the right
    // thread.
    while (renderThread == 0)
        std::this_thread::yield();

    // The cancel is sent only after the render thread is seen waiting, so the cancel must wake
    // that wait rather than arrive first.
    ASSERT_TRUE (waitUntilThreadWaits (renderThread));

    std::thread ([&]
                 { capture.cancel(); })
        .join();

    // The render must finish within the scaled timeout, far less than a minute-long block, and
    // report cancellation.
    ASSERT_EQ (rendering.wait_for (kalvor::testsupport::scaledTimeout()), std::future_status::ready);
    EXPECT_EQ (rendering.get(), "Plug-in capture was cancelled");

    capture.release();
    EXPECT_TRUE (capture.isSafelyReleased());
    // A cancelled render counts as not completed, so re-arming stays refused even after release.
    EXPECT_EQ (messageOf ([&]
                          { capture.prepareNextTimeline (request); }),
               "Cannot prepare another timeline before the previous capture completed successfully");
}

TEST (PluginCaptureTimelines, PreparationAndReleaseBelongToTheMessageThread)
{
    auto plugin = createTestPlugin();
    auto capture = PluginCapture::create (*plugin, requestOf (100));
    capture.process();

    const auto offThread = [] (auto&& action)
    {
        // The lambda takes action by reference. get() blocks until the other thread finishes, so
        // the reference stays valid.
        return std::async (std::launch::async, [&]
                           { return messageOf (action); })
            .get();
    };

    // Creation, re-arming and release each refuse to run off the message thread, each with its own
    // message.
    EXPECT_EQ (offThread ([&]
                          { PluginCapture::create (*plugin, requestOf (100)); }),
               "Plug-in capture preparation must run on the JUCE message thread");
    EXPECT_EQ (offThread ([&]
                          { capture.prepareNextTimeline (requestOf (100)); }),
               "Plug-in capture next-timeline preparation must run on the JUCE message thread");
    EXPECT_EQ (offThread ([&]
                          { capture.release(); }),
               "Plug-in capture release must run on the JUCE message thread");

    // Release on the test's own thread succeeds after the refused attempt, so the refusal left the
    // capture releasable.
    capture.release();
}
