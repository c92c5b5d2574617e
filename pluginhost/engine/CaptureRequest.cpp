/*
 * Checks capture requests and single notes against fixed rules and throws std::invalid_argument on
 * the first broken one, each message starting with the shared invalidCaptureRequestPrefix.
 * Optional bus selections share one helper for the rules on emptiness, negative indices and
 * duplicates. addCaptureNote validates its note before adding a raw note-on and note-off to a MIDI
 * buffer.
 */
#include "pluginhost/engine/CaptureRequest.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kalvor::pluginhost
{
    namespace
    {
        [[noreturn]] void refuse (const char* rule)
        {
            // Every refusal message is the shared prefix followed by the rule's text.
            throw std::invalid_argument (std::string (invalidCaptureRequestPrefix) + rule);
        }

        /** Rules 4 to 6 and 11 to 13: a present selection is not empty, holds no negative
            index and no index twice. */
        void checkBusSelection (const std::optional<std::vector<int>>& selection,
                                const char* emptyRule,
                                const char* negativeRule,
                                const char* duplicateRule)
        {
            // An absent selection passes; only a present but empty one is refused.
            if (! selection.has_value())
                return;

            if (selection->empty())
                refuse (emptyRule);

            if (std::any_of (selection->begin(), selection->end(), [] (int index)
                             { return index < 0; }))
                refuse (negativeRule);

            // Sorting a copy puts duplicates next to each other: {3, 1, 3} becomes {1, 3, 3},
            // which adjacent_find catches.
            auto sorted = *selection;
            std::sort (sorted.begin(), sorted.end());

            if (std::adjacent_find (sorted.begin(), sorted.end()) != sorted.end())
                refuse (duplicateRule);
        }
    } // namespace

    void validateCaptureRequest (const CaptureRequest& request)
    {
        if (! std::isfinite (request.sampleRate) || request.sampleRate <= 0.0)
            refuse ("sample rate must be finite and greater than zero");

        if (request.blockSize <= 0)
            refuse ("block size must be greater than zero");

        if (request.sampleCount <= 0)
            refuse ("sample count must be greater than zero");

        checkBusSelection (request.capturedBuses,
                           "captured output bus selection must not be empty",
                           "captured output bus indices must be non-negative",
                           "captured output bus indices must be unique");

        // The silence-stop rules apply only when a policy is set; its minimum must lie in
        // 1..sampleCount.
        if (const auto& policy = request.silenceStop)
        {
            if (policy->minimumSamples < 1 || policy->minimumSamples > request.sampleCount)
                refuse ("silence-stop minimum must fall inside the capture timeline");

            if (! std::isfinite (policy->thresholdDb))
                refuse ("silence-stop threshold must be finite");

            if (! std::isfinite (policy->releaseSeconds) || policy->releaseSeconds <= 0.0)
                refuse ("silence-stop release must be finite and positive");

            if (! std::isfinite (policy->holdSeconds) || policy->holdSeconds <= 0.0)
                refuse ("silence-stop hold must be finite and positive");

            checkBusSelection (policy->buses,
                               "silence-stop output bus selection must not be empty",
                               "silence-stop output bus indices must be non-negative",
                               "silence-stop output bus indices must be unique");
        }

        // Comparing the raw value also catches an enum value cast from an integer outside its
        // named modes.
        const auto mode = static_cast<std::int32_t> (request.processingMode);

        if (mode != static_cast<std::int32_t> (CaptureProcessingMode::offline)
            && mode != static_cast<std::int32_t> (CaptureProcessingMode::pacedRealtime))
            refuse ("processing mode is not supported");

        // Event positions must lie in [0, sampleCount), so an event at sampleCount itself is
        // refused.
        for (const auto metadata : request.midiEvents)
            if (metadata.samplePosition < 0 || metadata.samplePosition >= request.sampleCount)
                refuse ("every MIDI event must fall inside the capture timeline");
    }

    std::int32_t validateCaptureNote (const CaptureNote& note)
    {
        // Unsigned comparisons, so that negative values fail the upper bound as well.
        if (static_cast<std::uint32_t> (note.channel) - 1u >= 16u)
            refuse ("MIDI channel must be between 1 and 16");

        // A negative note converts to a huge unsigned value and fails this check too.
        if (static_cast<std::uint32_t> (note.note) >= 128u)
            refuse ("MIDI note number must be between 0 and 127");

        // Velocity 0 wraps to the largest unsigned value after subtracting 1, so it fails along
        // with 128 and above.
        if (static_cast<std::uint32_t> (note.velocity) - 1u > 126u)
            refuse ("note velocity must be between 1 and 127");

        if (note.noteOnSample < 0)
            refuse ("note-on sample must not be negative");

        // Note-off must come strictly after note-on. Neither position is checked against a
        // capture's sample count here.
        if (note.noteOffSample <= note.noteOnSample)
            refuse ("note-off sample must follow note-on sample");

        return note.noteOnSample;
    }

    void addCaptureNote (juce::MidiBuffer& events, const CaptureNote& note)
    {
        validateCaptureNote (note);

        // The channel already passed validation, so channel - 1 lies in 0..15 and fills the status
        // byte's low nibble.
        const auto status = static_cast<std::uint8_t> (note.channel - 1);
        const auto number = static_cast<std::uint8_t> (note.note & 0x7f);
        const std::uint8_t noteOn[] { static_cast<std::uint8_t> (0x90 | status), number, static_cast<std::uint8_t> (note.velocity) };
        // The note-off is sent with velocity 0.
        const std::uint8_t noteOff[] { static_cast<std::uint8_t> (0x80 | status), number, 0 };

        // Both events are placed at their sample positions within the buffer.
        events.addEvent (noteOn, 3, note.noteOnSample);
        events.addEvent (noteOff, 3, note.noteOffSample);
    }
} // namespace kalvor::pluginhost
