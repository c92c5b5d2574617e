// Capture batches of the session: the hand-over from live play and back, shared
// preparations, cancellation, errors, unloading and the message-thread rule.

#include "pluginhost/engine/tests/CaptureTestHelpers.h"
#include "pluginhost/engine/tests/SessionTestHelpers.h"

#include "testsupport/Exceptions.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestInstrument.h"

#include <gtest/gtest.h>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::pluginhost;
    using namespace kalvor::pluginhost::tests;
    using namespace kalvor::testsupport;

    /** A short offline kick capture. */
    CaptureRequest kickRequest (int sampleCount = 4800, int blockSize = 512)
    {
        // 4800 samples in blocks of 512 with one kick note by default. Tests vary the count and
        // block size to control which items share a preparation.
        auto request = requestOf (sampleCount, blockSize);
        addNote (request, ti::kickNote, 100, 10, 100);
        return request;
    }

    /** A paced capture far longer than any test waits. */
    CaptureRequest pacedRequest()
    {
        // Sixty seconds at 48000 Hz, paced in real time. In these tests it is still running when
        // it gets cancelled or unloaded.
        auto request = requestOf (60 * 48000);
        request.processingMode = CaptureProcessingMode::pacedRealtime;
        return request;
    }

    std::vector<CaptureRequest> batchOf (std::initializer_list<CaptureRequest> requests)
    {
        // Lets a braced list of requests be passed where a vector is expected.
        return std::vector<CaptureRequest> (requests);
    }

    bool completes (BatchRecorder& recorder)
    {
        // True once the recorder has counted a completion, as reported by pumpMessagesUntil.
        return pumpMessagesUntil ([&]
                                  { return recorder.completions > 0; });
    }
} // namespace

TEST (HostedPluginSessionBatch, LivePlayHandsOverToTheBatchAndResumesAfterIt)
{
    PacedSession paced;
    auto& session = paced.session;
    ASSERT_TRUE (session.isLivePlaying());

    BatchRecorder recorder;
    auto callbacks = recorder.callbacks();
    bool liveWhenCompleted = false;
    // Wraps the recorder's completion so that isLivePlaying is sampled at the moment the
    // completion runs, then forwards to the original.
    callbacks.onComplete = [&, record = callbacks.onComplete] (juce::String error, bool cancelled)
    {
        liveWhenCompleted = session.isLivePlaying();
        record (error, cancelled);
    };

    ASSERT_TRUE (session.captureBatch (batchOf ({ kickRequest(), kickRequest() }), std::move (callbacks)));
    ASSERT_TRUE (completes (recorder));

    EXPECT_EQ (recorder.error, "");
    EXPECT_FALSE (recorder.cancelled);
    // Progress arrives after each item as (items done, items in batch).
    EXPECT_EQ (recorder.progress, (std::vector<std::pair<size_t, size_t>> { { 1, 2 }, { 2, 2 } }));
    // The recorder saw no result delivered on the message thread.
    EXPECT_FALSE (recorder.resultsOnMessageThread.load());
    const auto results = recorder.takeResults();
    ASSERT_EQ (results.size(), 2u);
    // Each result is paired with the index of its item in the batch.
    EXPECT_EQ (results[0].first, 0u);
    EXPECT_EQ (results[1].first, 1u);
    EXPECT_EQ (results[1].second.buses.size(), (size_t) ti::busCount);
    EXPECT_GT (busOf (results[0].second, ti::kickBus).audio.getMagnitude (0, 0, 4800), 0.1f);

    // Live play is back by itself, already when the completion runs.
    EXPECT_TRUE (liveWhenCompleted);
    // After the batch, a live note reaches the kick bus again.
    session.sendLiveMidiMessage (juce::MidiMessage::noteOn (1, ti::kickNote, (juce::uint8) 100));
    MergedActivity activity;
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    {
        activity.add (session.takeLiveOutputActivity());
        // The size check keeps the kick bus index in range before its peak is read.
        return activity.peaks.size() > ti::kickBus && activity.peaks[ti::kickBus] > 0.0f; }));
}

TEST (HostedPluginSessionBatch, EqualItemsShareOnePreparationAndOneTimeline)
{
    DevicelessSession host;
    // With this parameter set to 1, the test instrument writes a report into the main bus, which
    // is decoded below.
    setTestInstrumentParameter (*host.session.getPluginInstance(), ti::reportParameter, 1);

    BatchRecorder recorder;
    ASSERT_TRUE (host.session.captureBatch (batchOf ({ kickRequest (1000), kickRequest (700), kickRequest (900), kickRequest (1000, 256) }),
                                            recorder.callbacks()));
    ASSERT_TRUE (completes (recorder));
    ASSERT_EQ (recorder.error, "");

    const auto results = recorder.takeResults();
    ASSERT_EQ (results.size(), 4u);
    std::vector<ti::Report> reports;

    for (const auto& [index, result] : results)
    {
        const auto& main = busOf (result, ti::mainBus).audio;
        // The report is read from the first sample of both main channels.
        reports.push_back (ti::decodeReport (main.getSample (0, 0), main.getSample (1, 0)));
    }

    // The first three continue one another; the fourth, with another block size, is
    // prepared afresh (the VST3 host's reset prepares the plug-in once more) and starts again.
    EXPECT_EQ (reports[0].timeInSamples, 0);
    // Item 1 continues at the end of item 0 (1000). Item 2 continues at 1000 + 700 = 1700.
    EXPECT_EQ (reports[1].timeInSamples, 1000);
    EXPECT_EQ (reports[2].timeInSamples, 1700);
    EXPECT_EQ (reports[3].timeInSamples, 0);
    // The first three items share a block size of 512, so no extra preparation happens between
    // them.
    EXPECT_EQ (reports[1].prepareCount, reports[0].prepareCount);
    EXPECT_EQ (reports[2].prepareCount, reports[0].prepareCount);
    EXPECT_GT (reports[3].prepareCount, reports[0].prepareCount);
}

TEST (HostedPluginSessionBatch, EndsWithTheTextOfWhatWentWrong)
{
    auto invalid = kickRequest();
    // A sample count of zero makes the item invalid.
    invalid.sampleCount = 0;

    struct Case
    {
        const char* name;
        std::vector<CaptureRequest> requests;
        std::function<void()> onProgress;
        const char* error;
        size_t results;
    };

    std::vector<Case> cases;
    // results is the number of items delivered before the error. An invalid third item still
    // yields the first two.
    cases.push_back ({ "invalid third item", batchOf ({ kickRequest(), kickRequest(), invalid }), {}, "Invalid plug-in capture request: sample count must be greater than zero", 2 });
    cases.push_back ({ "invalid first item", batchOf ({ invalid }), {}, "Invalid plug-in capture request: sample count must be greater than zero", 0 });
    // A progress callback that throws after the first item ends the batch with one result. The
    // thrown text is wrapped in the batch's error.
    cases.push_back ({ "failing progress", batchOf ({ kickRequest(), kickRequest() }), []
                       { throw std::runtime_error ("the bar broke"); },
                       "The capture progress callback failed: the bar broke",
                       1 });

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DevicelessSession host;
        BatchRecorder recorder;
        // Forwards each progress report to the case's optional action.
        recorder.onProgress = [&c] (size_t)
        {
            if (c.onProgress)
                c.onProgress();
        };

        ASSERT_TRUE (host.session.captureBatch (std::move (c.requests), recorder.callbacks()));
        ASSERT_TRUE (completes (recorder));
        EXPECT_EQ (recorder.error, c.error);
        EXPECT_FALSE (recorder.cancelled);
        EXPECT_EQ (recorder.takeResults().size(), c.results);
        // An ending caused by an error still produces exactly one completion.
        EXPECT_EQ (recorder.completions, 1);
    }
}

TEST (HostedPluginSessionBatch, CancelStopsARenderOrTheBatchBetweenItems)
{
    // During a paced render the render's own text; between items none.
    for (const auto duringRender : { true, false })
    {
        SCOPED_TRACE (duringRender);
        DevicelessSession host;
        auto& session = host.session;
        BatchRecorder recorder;
        // Progress first fires after the first kick. Posting the cancel lets it land while the
        // paced item renders, which yields the render's cancellation text. Calling it directly
        // stops the batch before the paced item, with empty text.
        recorder.onProgress = [&] (size_t)
        {
            if (duringRender) // once the paced item has been launched
                juce::MessageManager::callAsync ([&session]
                                                 { session.cancelCapture(); });
            else
                session.cancelCapture();
        };

        ASSERT_TRUE (session.captureBatch (batchOf ({ kickRequest(), pacedRequest(), kickRequest() }), recorder.callbacks()));
        ASSERT_TRUE (completes (recorder));
        EXPECT_EQ (recorder.error, duringRender ? "Plug-in capture was cancelled" : "");
        EXPECT_TRUE (recorder.cancelled);
        // Either way, only the first kick is delivered.
        EXPECT_EQ (recorder.takeResults().size(), 1u);
        EXPECT_EQ (recorder.progress.size(), 1u);
    }

    // A one-item capture cancelled before it starts reports the cancellation as its text.
    DevicelessSession host;
    std::optional<std::pair<bool, juce::String>> outcome;
    ASSERT_TRUE (host.session.capture (kickRequest(), [&] (std::optional<CaptureResult> result, juce::String error)
                                       { outcome.emplace (result.has_value(), error); }));
    // The cancel comes straight after capture returns, before any message is pumped.
    host.session.cancelCapture();
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return outcome.has_value(); }));
    EXPECT_FALSE (outcome->first);
    EXPECT_EQ (outcome->second, "Plug-in capture was cancelled");
}

TEST (HostedPluginSessionBatch, RefusesWhatItCannotRun)
{
    // No plug-in is hosted yet, and no device is set up by the test.
    juce::AudioDeviceManager manager;
    HostedPluginSession session (manager);
    bool called = false;
    const auto watching = [&called]
    {
        HostedPluginSession::CaptureBatchCallbacks callbacks;
        callbacks.onResult = [&called] (size_t, CaptureResult)
        { called = true; };
        callbacks.onProgress = [&called] (size_t, size_t)
        { called = true; };
        callbacks.onComplete = [&called] (juce::String, bool)
        { called = true; };
        return callbacks;
    };

    // Refused because no plug-in is hosted.
    EXPECT_FALSE (session.captureBatch (batchOf ({ kickRequest() }), watching()));
    // Hosting a null instance fails and leaves the session without an instance.
    EXPECT_EQ (session.hostPlugin (nullptr).getErrorMessage(), "Cannot host an empty plug-in instance");
    EXPECT_EQ (session.getPluginInstance(), nullptr);

    ASSERT_TRUE (session.hostPlugin (createTestPlugin()).wasOk());
    // An empty batch is refused.
    EXPECT_FALSE (session.captureBatch ({}, watching()));

    BatchRecorder running;
    ASSERT_TRUE (session.captureBatch (batchOf ({ pacedRequest() }), running.callbacks()));
    // A second batch is refused while the first is still running.
    EXPECT_FALSE (session.captureBatch (batchOf ({ kickRequest() }), watching()));

    // Requested from another thread, the batch call fails with the message-thread text.
    EXPECT_EQ (messageOnAnotherThread ([&]
                                       { session.captureBatch (batchOf ({ kickRequest() }), watching()); }),
               "Hosted plug-in capture batch request must run on the JUCE message thread");

    juce::String hostedElsewhere;
    std::thread other ([&]
                       { hostedElsewhere = session.hostPlugin (nullptr).getErrorMessage(); });
    other.join();
    EXPECT_EQ (hostedElsewhere, "Hosted plug-in loading must run on the JUCE message thread");

    // Ending the running batch lets the posted-message check below run with the session idle.
    session.cancelCapture();
    ASSERT_TRUE (completes (running));
    EXPECT_TRUE (running.cancelled);

    // Anything the refused batches might have posted has arrived after this.
    ASSERT_TRUE (deliverPostedMessages());
    // None of the refused requests ever invoked a callback.
    EXPECT_FALSE (called);
}

TEST (HostedPluginSessionBatch, UnloadingDuringABatchEndsItWithoutAnotherCallback)
{
    DevicelessSession host;
    BatchRecorder recorder;
    ASSERT_TRUE (host.session.captureBatch (batchOf ({ kickRequest(), pacedRequest(), kickRequest() }), recorder.callbacks()));
    // Once the first kick has reported progress, the paced item is under way.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return recorder.progress.size() == 1; }));

    host.session.unloadPlugin();
    EXPECT_EQ (host.session.getPluginInstance(), nullptr);
    EXPECT_FALSE (host.session.isLivePlaying());

    ASSERT_TRUE (deliverPostedMessages());
    // Unloading ends the batch silently: no completion, and no further progress or results.
    EXPECT_EQ (recorder.completions, 0);
    EXPECT_EQ (recorder.progress.size(), 1u);
    EXPECT_EQ (recorder.takeResults().size(), 1u);
    // With no plug-in hosted, a batch is refused even with empty callbacks.
    EXPECT_FALSE (host.session.captureBatch (batchOf ({ kickRequest() }), {}));
}

TEST (HostedPluginSessionBatch, CapturesWithoutAnAudioDevice)
{
    DevicelessSession host;
    EXPECT_EQ (host.session.getLiveAudioError(), "No Studio audio output device is active");
    EXPECT_FALSE (host.session.isLivePlaying());
    // Even without a device, activity has one entry per bus.
    EXPECT_TRUE (host.session.takeLiveOutputActivity().size() == (size_t) ti::busCount);

    std::optional<CaptureResult> captured;
    // The sentinel tells "not called yet" apart from a successful call, whose text is empty.
    juce::String error = "<not called>";
    ASSERT_TRUE (host.session.capture (kickRequest(), [&] (std::optional<CaptureResult> result, juce::String text)
                                       {
        captured = std::move (result);
        error = text; }));
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return error != "<not called>"; }));
    EXPECT_EQ (error, "");
    ASSERT_TRUE (captured.has_value());
    EXPECT_GT (busOf (*captured, ti::kickBus).audio.getMagnitude (0, 0, captured->sampleCount), 0.1f);
    // An offline capture leaves the live error text unchanged.
    EXPECT_EQ (host.session.getLiveAudioError(), "No Studio audio output device is active");
}
