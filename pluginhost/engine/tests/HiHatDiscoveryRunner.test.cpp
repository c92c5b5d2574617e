// Hi-hat opening discovery through a session hosting the test instrument: its requests,
// progress, the instrument's hi-hat modes, refusals, cancellation and destruction.

#include "pluginhost/engine/HiHatDiscoveryRunner.h"
#include "pluginhost/engine/tests/SessionTestHelpers.h"

#include "testsupport/Exceptions.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestInstrument.h"

#include <gtest/gtest.h>
#include <numeric>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::pluginhost;
    using namespace kalvor::pluginhost::tests;
    using namespace kalvor::testsupport;

    /** Low rate and short captures keep a discovery of 257 captures quick. */
    HiHatDiscoverySettings quickSettings()
    {
        // 1.5 s at 8000 Hz caps each capture at 12000 samples.
        HiHatDiscoverySettings settings;
        settings.sampleRate = 8000.0;
        settings.maximumCaptureSeconds = 1.5;
        return settings;
    }

    /** The test instrument in one of its hi-hat modes, without an audio device. */
    struct HiHatHost : DevicelessSession
    {
        // Sets the hi-hat mode before any capture runs, so every capture of the discovery hears
        // the same instrument behaviour.
        explicit HiHatHost (ti::HiHatMode mode = ti::HiHatMode::plateaus)
        {
            setTestInstrumentParameter (*session.getPluginInstance(), ti::hiHatModeParameter, static_cast<int> (mode));
        }
    };

    /** A driver over the session that records the note-offs it sends and the controller
        values each batch sets, in request order. */
    struct RecordingDriver
    {
        explicit RecordingDriver (HostedPluginSession& s) : session (s) {}

        CaptureDriver make (bool withNoteOff = true)
        {
            auto driver = CaptureDriver::forSession (session);
            // Wraps the session's own beginBatch and passes every batch through unchanged. It
            // first records the third byte (the value) of each control-change event, found by a
            // high status nibble of 0xb.
            driver.beginBatch = [this, begin = driver.beginBatch] (std::vector<CaptureRequest> requests, HostedPluginSession::CaptureBatchCallbacks callbacks)
            {
                // Each batch gets its own list, even one with no control changes, so the outer
                // vector counts batches.
                auto& values = batchValues.emplace_back();

                for (const auto& request : requests)
                    for (const auto event : request.midiEvents)
                        if ((event.data[0] & 0xf0) == 0xb0)
                            values.push_back (event.data[2]);

                return begin (std::move (requests), std::move (callbacks));
            };

            // With withNoteOff false the driver has no way to send a note-off, which tests how the
            // runner behaves without one.
            if (withNoteOff)
                driver.sendNoteOff = [this, send = driver.sendNoteOff] (int channel, int note)
                {
                    noteOffs.emplace_back (channel, note);
                    send (channel, note);
                };
            else
                driver.sendNoteOff = nullptr;

            return driver;
        }

        // Held by reference, so the session must outlive the driver and any CaptureDriver made
        // from it.
        HostedPluginSession& session;
        std::vector<std::pair<int, int>> noteOffs;
        std::vector<std::vector<int>> batchValues;
    };

    struct Progress
    {
        size_t done;
        size_t total;
        juce::String status;

        // Defaulted comparison, so whole progress histories can be compared with EXPECT_EQ.
        bool operator== (const Progress&) const = default;
    };

    /** Records what a discovery calls back. */
    struct Outcome
    {
        // Both callbacks capture this, so the Outcome must outlive every call a runner can make.
        HiHatDiscoveryRunner::Callbacks callbacks()
        {
            return { [this] (size_t done, size_t total, juce::String status)
                     {
                         progress.push_back ({ done, total, status });

                         // Lets a test act from inside a progress report, for example to cancel at
                         // a chosen point.
                         if (onProgress)
                             onProgress (progress.back());
                     },
                     [this] (std::optional<HiHatDiscoveryResult> found, juce::String text, bool wasCancelled)
                     {
                         ++finishes;
                         result = std::move (found);
                         message = text;
                         cancelled = wasCancelled;
                     } };
        }

        std::vector<Progress> progress;
        std::function<void (const Progress&)> onProgress;
        int finishes = 0;
        std::optional<HiHatDiscoveryResult> result;
        juce::String message;
        bool cancelled = false;
    };

    // Pumps the message loop until the finish callback has run, for at most a minute, and reports
    // whether it ran.
    bool finishes (Outcome& outcome)
    {
        return pumpMessagesUntil ([&]
                                  { return outcome.finishes > 0; },
                                  std::chrono::minutes (1)); // 266 captures
    }

    // The literal is split after the escapes so that the digits of 127 are not read as more hex
    // digits of \x93.
    const juce::String scanning = juce::String (juce::CharPointer_UTF8 ("Scanning CC 0\xe2\x80\x93"
                                                                        "127"));
    const juce::String checking = "Checking boundaries";
} // namespace

TEST (HiHatDiscoveryRunner, BuildsAPedalAndAHitRequestPerValueAndAClosingOne)
{
    HiHatDiscoverySettings settings; // the defaults
    settings.midiChannel = 16;
    std::vector<int> values (128);
    std::iota (values.begin(), values.end(), 0);

    const auto requests = buildHiHatDiscoveryRequests (settings, values);
    // One pedal request and one hit request for each of the 128 values, plus one closing request:
    // 2 × 128 + 1 = 257.
    ASSERT_EQ (requests.size(), 257u);

    const auto eventsOf = [] (const CaptureRequest& request)
    {
        std::vector<std::vector<int>> events;

        for (const auto event : request.midiEvents)
            events.push_back ({ event.samplePosition, event.data[0], event.data[1], event.data[2] });

        return events;
    };

    // The pedal request for value 0: a note-off for note 42 on channel 16 (0x8f), then controller
    // 4 set to 0.
    EXPECT_EQ (eventsOf (requests[0]), (std::vector<std::vector<int>> { { 0, 0x8f, 42, 0 }, { 0, 0xbf, 4, 0 } }));
    EXPECT_EQ (eventsOf (requests[1]), (std::vector<std::vector<int>> { { 0, 0x9f, 42, 100 } }));
    // Index 254 = 2 × 127 is the pedal request for the last value; index 256 is the closing
    // request, which only releases the note.
    EXPECT_EQ (eventsOf (requests[254]), (std::vector<std::vector<int>> { { 0, 0x8f, 42, 0 }, { 0, 0xbf, 4, 127 } }));
    EXPECT_EQ (eventsOf (requests[256]), (std::vector<std::vector<int>> { { 0, 0x8f, 42, 0 } }));

    for (size_t index = 0; index < requests.size(); ++index)
    {
        const auto& request = requests[index];
        SCOPED_TRACE (index);
        EXPECT_EQ (request.sampleRate, 44100.0);
        EXPECT_EQ (request.blockSize, 512);
        // 10 seconds at the default 44100 Hz.
        EXPECT_EQ (request.sampleCount, 441000);
        EXPECT_FALSE (request.capturedBuses.has_value());
        EXPECT_FALSE (request.transportIsPlaying);
        ASSERT_TRUE (request.silenceStop.has_value());
        // Odd indices are hits and must run at least 1 s (44100 samples); pedal and closing
        // requests need only 0.1 s (4410).
        EXPECT_EQ (request.silenceStop->minimumSamples, index % 2 == 1 ? 44100 : 4410);
        EXPECT_EQ (request.silenceStop->thresholdDb, -90.0f);
        EXPECT_EQ (request.silenceStop->releaseSeconds, 0.015);
        EXPECT_EQ (request.silenceStop->holdSeconds, 0.1);
        EXPECT_FALSE (request.silenceStop->buses.has_value());
        EXPECT_NO_THROW (validateCaptureRequest (request));
    }

    EXPECT_EQ (messageOf ([&]
                          { buildHiHatDiscoveryRequests (settings, {}); }),
               "Hi-hat discovery needs at least one controller value");
    EXPECT_EQ (messageOf ([&]
                          { buildHiHatDiscoveryRequests (settings, { 3, 128 }); }),
               "Hi-hat controller values must be between 0 and 127");
    // One sample over the 8192 limit.
    settings.blockSize = 8193;
    EXPECT_EQ (messageOf ([&]
                          { buildHiHatDiscoveryRequests (settings, { 3 }); }),
               "Block size must be between 16 and 8192 samples.");
}

TEST (HiHatDiscoveryRunner, ConfirmsTheInstrumentsTwoOpenings)
{
    HiHatHost host (ti::HiHatMode::plateaus);
    setTestInstrumentParameter (*host.session.getPluginInstance(), ti::roundRobinParameter, 1);
    RecordingDriver driver (host.session);
    HiHatDiscoveryRunner runner (driver.make());
    Outcome outcome;

    ASSERT_EQ (runner.start (quickSettings(), outcome.callbacks()), "");
    EXPECT_TRUE (runner.isRunning());
    ASSERT_TRUE (finishes (outcome));
    EXPECT_FALSE (runner.isRunning());
    EXPECT_EQ (outcome.message, "");
    EXPECT_FALSE (outcome.cancelled);

    // 257 sweep captures, then 63, 64, 64, 63: nine more.
    std::vector<Progress> expected;

    // The count rises once per value, after that value's hit capture (every second capture); the
    // 257th, closing capture leaves it at 128.
    for (size_t completed = 1; completed <= 257; ++completed)
        expected.push_back ({ std::min<size_t> (completed / 2, 128), 128, scanning });

    // Confirmation repeats this with four values: four pairs plus a closing capture make nine, and
    // completed / 2 is capped at 4.
    for (size_t completed = 1; completed <= 9; ++completed)
        expected.push_back ({ std::min<size_t> (completed / 2, 4), 4, checking });

    EXPECT_EQ (outcome.progress, expected);

    std::vector<int> sweep (128);
    std::iota (sweep.begin(), sweep.end(), 0);
    // One batch for the sweep, then one for the values on either side of the boundary between 63
    // and 64.
    EXPECT_EQ (driver.batchValues, (std::vector<std::vector<int>> { sweep, { 63, 64, 64, 63 } }));
    // A finished run sends no separate note-off, because the closing request inside each batch
    // releases the note.
    EXPECT_TRUE (driver.noteOffs.empty());

    ASSERT_TRUE (outcome.result.has_value());
    EXPECT_TRUE (outcome.result->rangesConfirmed);
    EXPECT_TRUE (outcome.result->edgeValues.empty());
    EXPECT_EQ (formatHiHatDiscoveryReport (*outcome.result),
               juce::String (juce::CharPointer_UTF8 ("2 opening ranges found:\nOpening 1: CC 0\xe2\x80\x93"
                                                     "63\nOpening 2: CC 64\xe2\x80\x93"
                                                     "127")));
}

TEST (HiHatDiscoveryRunner, ExplainsWhatTheInstrumentsOtherHiHatsAllow)
{
    struct Case
    {
        const char* name;
        ti::HiHatMode mode;
        int controller;
        // An empty report means the run ends without a result and with message set instead.
        const char* report; // empty: no result
        const char* message;
    };

    const Case cases[] {
        { "flat", ti::HiHatMode::flat, ti::hiHatController, "1 opening range found:\nOpening 1: CC 0\xe2\x80\x93"
                                                            "127\nNo duration changes detected; openings with similar tails cannot be distinguished.",
          "" },
        { "ramp", ti::HiHatMode::ramp, ti::hiHatController, "No reliable opening ranges found.\nTail duration changes were gradual or inconsistent; no discrete opening ranges were inferred.", "" },
        { "one ringing value", ti::HiHatMode::ringing, ti::hiHatController, "No reliable opening ranges found.\nSome output tails did not return to silence and were excluded.\nA complete CC 0-127 sweep is required before ranges can be inferred.", "" },
        { "drone", ti::HiHatMode::plateaus, ti::droneController, "", "Plug-in audio did not settle before the next hi-hat hit. Stop grooves or sustained audio and try again." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HiHatHost host (c.mode);
        RecordingDriver driver (host.session);
        HiHatDiscoveryRunner runner (driver.make());
        auto settings = quickSettings();
        settings.controllerNumber = c.controller;
        Outcome outcome;

        ASSERT_EQ (runner.start (settings, outcome.callbacks()), "");
        ASSERT_TRUE (finishes (outcome));
        EXPECT_EQ (outcome.message, juce::String (c.message));
        EXPECT_FALSE (outcome.cancelled);
        EXPECT_EQ (outcome.result.has_value(), std::string_view (c.report).size() > 0);

        if (outcome.result.has_value())
        {
            EXPECT_EQ (formatHiHatDiscoveryReport (*outcome.result), juce::String (juce::CharPointer_UTF8 (c.report)));
        }

        // Only a failed batch releases the hi-hat.
        EXPECT_EQ (driver.noteOffs.size(), juce::String (c.message).isEmpty() ? 0u : 1u);
    }
}

TEST (HiHatDiscoveryRunner, RefusesToStartWithTheReason)
{
    HiHatHost host;
    juce::AudioDeviceManager emptyManager;
    HostedPluginSession empty (emptyManager);

    auto badController = quickSettings();
    badController.controllerNumber = 120;
    auto tooFewObservations = quickSettings();
    tooFewObservations.confirmationObservations = 2;

    // This runner's batch keeps the host session busy, which the last case relies on.
    HiHatDiscoveryRunner busy (host.session);
    Outcome running;
    ASSERT_EQ (busy.start (quickSettings(), running.callbacks()), "");

    struct Case
    {
        HostedPluginSession& session;
        HiHatDiscoverySettings settings;
        const char* reason;
    };

    const Case cases[] {
        { host.session, badController, "MIDI controller must be between 0 and 119." },
        { host.session, tooFewObservations, "Confirmation observations must be between 3 and 16." },
        { empty, quickSettings(), "Load a plug-in and finish other captures before discovering hi-hat openings" },
        { host.session, quickSettings(), "Load a plug-in and finish other captures before discovering hi-hat openings" }, // the busy runner's batch
    };

    // Shared by every refused start, so afterwards one check shows that none of them called back.
    Outcome refused;

    for (const auto& c : cases)
    {
        HiHatDiscoveryRunner runner (c.session);
        EXPECT_EQ (runner.start (c.settings, refused.callbacks()), c.reason);
        EXPECT_FALSE (runner.isRunning());
    }

    // A second start on a running runner is refused without disturbing the discovery already in
    // progress.
    EXPECT_EQ (busy.start (quickSettings(), refused.callbacks()), "Hi-hat discovery is already running");
    busy.cancel();
    ASSERT_TRUE (finishes (running));
    EXPECT_TRUE (running.cancelled);
    EXPECT_FALSE (running.result.has_value());

    // Delivers anything still posted, so a late callback to refused would be caught here.
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_TRUE (refused.progress.empty());
    EXPECT_EQ (refused.finishes, 0);

    // A default-constructed CaptureDriver has nothing to capture with, so the constructor throws.
    EXPECT_EQ (messageOf ([]
                          { HiHatDiscoveryRunner runner (CaptureDriver {}); }),
               "Hi-hat discovery requires a capture driver");
}

TEST (HiHatDiscoveryRunner, CancelDuringConfirmationReleasesTheHiHat)
{
    for (const auto withNoteOff : { true, false })
    {
        SCOPED_TRACE (withNoteOff);
        HiHatHost host;
        RecordingDriver driver (host.session);
        HiHatDiscoveryRunner runner (driver.make (withNoteOff));
        Outcome outcome;
        // Cancels at the first confirmation report, while the hi-hat note from the checking batch
        // may still be held.
        outcome.onProgress = [&runner] (const Progress& progress)
        {
            if (progress.status == checking)
                runner.cancel();
        };

        ASSERT_EQ (runner.start (quickSettings(), outcome.callbacks()), "");
        ASSERT_TRUE (finishes (outcome));
        EXPECT_FALSE (outcome.result.has_value());
        EXPECT_TRUE (outcome.cancelled);
        EXPECT_EQ (outcome.message, "");
        EXPECT_EQ (outcome.progress.back().status, checking);
        // Channel 1 and note 42 come from the default settings; without sendNoteOff nothing can be
        // recorded.
        const auto expected = withNoteOff ? std::vector<std::pair<int, int>> { { 1, 42 } } : std::vector<std::pair<int, int>> {};
        EXPECT_EQ (driver.noteOffs, expected);
    }
}

TEST (HiHatDiscoveryRunner, ADestroyedRunnerCallsNothingButItsBatchReleasesTheHiHat)
{
    HiHatHost host;
    RecordingDriver driver (host.session);
    auto runner = std::make_unique<HiHatDiscoveryRunner> (driver.make());
    Outcome outcome;
    auto settings = quickSettings();
    settings.midiChannel = 3;
    settings.noteNumber = 44;

    ASSERT_EQ (runner->start (settings, outcome.callbacks()), "");
    // Waits for a few progress reports so the batch is under way before the runner is destroyed.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return outcome.progress.size() >= 3; }));
    runner.reset();
    const auto progressBefore = outcome.progress.size();

    // The batch outlives the runner and still sends the note-off on the configured channel 3 and
    // note 44.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return ! driver.noteOffs.empty(); }));
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (driver.noteOffs, (std::vector<std::pair<int, int>> { { 3, 44 } }));
    EXPECT_EQ (outcome.progress.size(), progressBefore);
    EXPECT_EQ (outcome.finishes, 0);

    // The session is free again.
    EXPECT_TRUE (host.session.captureBatch ({ buildHiHatDiscoveryRequests (quickSettings(), { 1 }).front() }, {}));
}
