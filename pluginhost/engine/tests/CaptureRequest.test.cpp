// Request and note validation: every rule's message, in rule order.

#include "pluginhost/engine/CaptureRequest.h"

#include "testsupport/Exceptions.h"

#include <functional>
#include <gtest/gtest.h>

namespace
{
    using namespace kalvor::pluginhost;
    using kalvor::testsupport::messageOf;
    using kalvor::testsupport::noException;

    // Baseline that passes every rule: 1000 samples at 48 kHz in blocks of 512, a silence stop
    // with finite, positive settings and no bus list, and one note. Each case changes only what
    // its rule needs, so no other rule fails first.
    CaptureRequest validRequest()
    {
        CaptureRequest request;
        request.sampleRate = 48000.0;
        request.blockSize = 512;
        request.sampleCount = 1000;
        request.silenceStop = SilenceStopPolicy { 10, -60.0f, 0.015, 0.035, std::nullopt };
        // Channel 1, note 36, velocity 100, with the note-on at 0 and the note-off at 998, inside
        // the timeline.
        addCaptureNote (request.midiEvents, { 1, 36, 100, 0, 998 });
        return request;
    }

    // Every refusal message begins with this prefix, so the table lists only the rule's own words.
    std::string prefixed (const char* rule)
    {
        return std::string ("Invalid plug-in capture request: ") + rule;
    }
} // namespace

TEST (CaptureRequestValidation, EachRuleRefusesWithItsMessage)
{
    struct Case
    {
        const char* what;
        // Edits the fresh baseline copy before validation.
        std::function<void (CaptureRequest&)> change;
        const char* rule;
    };

    // Captured by reference in the lambdas that need them.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();

    // The boundary cases fix the ranges. A silence-stop minimum of 1000 is accepted and 1001
    // refused, so it runs from 1 to sampleCount. A note-off at 1000 is refused and one at 999
    // accepted, so events must sit before sampleCount. A threshold of -300 dB passes, with only
    // finiteness checked. Duplicates are caught even when they are not adjacent, processing modes
    // 2 and -1 are refused, and absent bus lists with no silence stop are accepted.
    const std::vector<Case> cases {
        { "valid", [] (CaptureRequest&) {}, nullptr },
        { "rate 0", [] (CaptureRequest& r)
          { r.sampleRate = 0.0; },
          "sample rate must be finite and greater than zero" },
        { "rate NaN", [&] (CaptureRequest& r)
          { r.sampleRate = nan; },
          "sample rate must be finite and greater than zero" },
        { "rate infinite", [&] (CaptureRequest& r)
          { r.sampleRate = infinity; },
          "sample rate must be finite and greater than zero" },
        { "block 0", [] (CaptureRequest& r)
          { r.blockSize = 0; },
          "block size must be greater than zero" },
        { "count 0", [] (CaptureRequest& r)
          { r.sampleCount = 0; r.midiEvents.clear(); },
          "sample count must be greater than zero" },
        { "empty capture list", [] (CaptureRequest& r)
          { r.capturedBuses = std::vector<int> {}; },
          "captured output bus selection must not be empty" },
        { "negative captured bus", [] (CaptureRequest& r)
          { r.capturedBuses = std::vector<int> { 0, -1 }; },
          "captured output bus indices must be non-negative" },
        { "captured bus twice, apart", [] (CaptureRequest& r)
          { r.capturedBuses = std::vector<int> { 2, 0, 2 }; },
          "captured output bus indices must be unique" },
        { "minimum 0", [] (CaptureRequest& r)
          { r.silenceStop->minimumSamples = 0; },
          "silence-stop minimum must fall inside the capture timeline" },
        { "minimum beyond the timeline", [] (CaptureRequest& r)
          { r.silenceStop->minimumSamples = 1001; },
          "silence-stop minimum must fall inside the capture timeline" },
        { "minimum at the timeline's end", [] (CaptureRequest& r)
          { r.silenceStop->minimumSamples = 1000; },
          nullptr },
        { "threshold infinite", [] (CaptureRequest& r)
          { r.silenceStop->thresholdDb = -std::numeric_limits<float>::infinity(); },
          "silence-stop threshold must be finite" },
        { "threshold -300 dB", [] (CaptureRequest& r)
          { r.silenceStop->thresholdDb = -300.0f; },
          nullptr },
        { "release 0", [] (CaptureRequest& r)
          { r.silenceStop->releaseSeconds = 0.0; },
          "silence-stop release must be finite and positive" },
        { "release NaN", [&] (CaptureRequest& r)
          { r.silenceStop->releaseSeconds = nan; },
          "silence-stop release must be finite and positive" },
        { "hold negative", [] (CaptureRequest& r)
          { r.silenceStop->holdSeconds = -1.0; },
          "silence-stop hold must be finite and positive" },
        { "hold infinite", [&] (CaptureRequest& r)
          { r.silenceStop->holdSeconds = infinity; },
          "silence-stop hold must be finite and positive" },
        { "empty watch list", [] (CaptureRequest& r)
          { r.silenceStop->buses = std::vector<int> {}; },
          "silence-stop output bus selection must not be empty" },
        { "negative watched bus", [] (CaptureRequest& r)
          { r.silenceStop->buses = std::vector<int> { -3 }; },
          "silence-stop output bus indices must be non-negative" },
        { "watched bus twice", [] (CaptureRequest& r)
          { r.silenceStop->buses = std::vector<int> { 1, 4, 1 }; },
          "silence-stop output bus indices must be unique" },
        { "mode 2", [] (CaptureRequest& r)
          { r.processingMode = static_cast<CaptureProcessingMode> (2); },
          "processing mode is not supported" },
        { "mode -1", [] (CaptureRequest& r)
          { r.processingMode = static_cast<CaptureProcessingMode> (-1); },
          "processing mode is not supported" },
        { "note-off at the timeline's end", [] (CaptureRequest& r)
          { r.midiEvents.clear(); addCaptureNote (r.midiEvents, { 1, 36, 100, 0, 1000 }); },
          "every MIDI event must fall inside the capture timeline" },
        { "note-off one sample earlier", [] (CaptureRequest& r)
          { r.midiEvents.clear(); addCaptureNote (r.midiEvents, { 1, 36, 100, 0, 999 }); },
          nullptr },
        { "event before the timeline", [] (CaptureRequest& r)
          { r.midiEvents.addEvent (juce::MidiMessage::controllerEvent (1, 4, 0), -1); },
          "every MIDI event must fall inside the capture timeline" },
        { "no silence stop and absent lists", [] (CaptureRequest& r)
          { r.silenceStop.reset(); r.capturedBuses.reset(); },
          nullptr },
        // The first failing rule wins.
        { "rate and block both bad", [] (CaptureRequest& r)
          { r.sampleRate = -1.0; r.blockSize = -1; },
          "sample rate must be finite and greater than zero" },
        { "duplicate capture and bad minimum", [] (CaptureRequest& r)
          { r.capturedBuses = std::vector<int> { 1, 1 }; r.silenceStop->minimumSamples = 0; },
          "captured output bus indices must be unique" },
    };

    // Each case starts from a fresh valid request; messageOf yields the thrown message or
    // noException, compared with the prefixed rule or with noException where no rule should fail.
    for (const auto& c : cases)
    {
        auto request = validRequest();
        c.change (request);
        EXPECT_EQ (messageOf ([&]
                              { validateCaptureRequest (request); }),
                   c.rule != nullptr ? prefixed (c.rule) : noException)
            << c.what;
    }
}

// The thrown type must be std::invalid_argument for a default request and a default note alike.
TEST (CaptureRequestValidation, RuleFailuresAreInvalidArguments)
{
    CaptureRequest request;
    EXPECT_THROW (validateCaptureRequest (request), std::invalid_argument);
    EXPECT_THROW (validateCaptureNote ({}), std::invalid_argument);
}

TEST (CaptureNotes, NoteRulesRefuseBeforeAnythingIsAdded)
{
    struct Case
    {
        CaptureNote note;
        const char* rule;
    };

    // Boundaries: channel 1 to 16, note 0 to 127, velocity 1 to 127, note-on at 0 or later,
    // note-off strictly after note-on (5 then 6 passes, 10 then 10 fails). The last note breaks
    // every rule and gets the channel message, so the channel is checked first.
    const std::vector<Case> cases {
        { { 1, 0, 1, 0, 1 }, nullptr },
        { { 16, 127, 127, 5, 6 }, nullptr },
        { { 0, 36, 100, 0, 10 }, "MIDI channel must be between 1 and 16" },
        { { 17, 36, 100, 0, 10 }, "MIDI channel must be between 1 and 16" },
        { { 1, -1, 100, 0, 10 }, "MIDI note number must be between 0 and 127" },
        { { 1, 128, 100, 0, 10 }, "MIDI note number must be between 0 and 127" },
        { { 1, 36, 0, 0, 10 }, "note velocity must be between 1 and 127" },
        { { 1, 36, 128, 0, 10 }, "note velocity must be between 1 and 127" },
        { { 1, 36, 100, -1, 10 }, "note-on sample must not be negative" },
        { { 1, 36, 100, 10, 10 }, "note-off sample must follow note-on sample" },
        { { 0, 128, 0, -1, -2 }, "MIDI channel must be between 1 and 16" },
    };

    for (const auto& c : cases)
    {
        // The same note must give the same message from the validator and from addCaptureNote.
        const auto expected = c.rule != nullptr ? prefixed (c.rule) : noException;
        EXPECT_EQ (messageOf ([&]
                              { validateCaptureNote (c.note); }),
                   expected);

        juce::MidiBuffer events;
        EXPECT_EQ (messageOf ([&]
                              { addCaptureNote (events, c.note); }),
                   expected);
        // A refused note adds nothing to the buffer, and an accepted one adds exactly a note-on
        // and a note-off.
        EXPECT_EQ (events.getNumEvents(), c.rule != nullptr ? 0 : 2);
    }

    // The validator returns the note-on sample.
    EXPECT_EQ (validateCaptureNote ({ 3, 60, 90, 44, 45 }), 44);
}

TEST (CaptureNotes, AddsANoteOnAndANoteOffAtTheirPositions)
{
    juce::MidiBuffer events;
    addCaptureNote (events, { 10, 42, 77, 5, 900 });

    std::vector<std::pair<int, std::vector<juce::uint8>>> seen;

    // Each event is recorded with its sample position and raw bytes, in buffer order.
    for (const auto metadata : events)
        seen.push_back ({ metadata.samplePosition, std::vector<juce::uint8> (metadata.data, metadata.data + metadata.numBytes) });

    // Channel 10 is status nibble 9, so the note-on is 0x99 and the note-off 0x89, the note-off
    // carrying velocity 0.
    const std::vector<std::pair<int, std::vector<juce::uint8>>> expected {
        { 5, { 0x99, 42, 77 } },
        { 900, { 0x89, 42, 0 } },
    };
    EXPECT_EQ (seen, expected);
}
