#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace kalvor::pluginhost
{
    /** How a capture is rendered. Stored as a 32-bit int; validation refuses other values. */
    enum class CaptureProcessingMode : std::int32_t
    {
        /** The plug-in is told it runs non-real-time; blocks are rendered as fast as possible. */
        offline = 0,

        /** The plug-in is told it runs in real time; the render waits for the wall clock
            after every block. */
        pacedRealtime = 1
    };

    /** The rule that ends a render early once the watched output buses have gone quiet. */
    struct SilenceStopPolicy
    {
        /** The render never stops before this many samples; 1 to the request's sample count. */
        std::int32_t minimumSamples = 0;

        /** Silence threshold in dBFS; -200 or lower means only digital silence counts as quiet. */
        float thresholdDb = 0.0f;

        /** Release time of the peak envelope follower, in seconds (finite, positive). */
        double releaseSeconds = 0.0;

        /** How long the envelope must stay at or below the threshold, in seconds (finite, positive). */
        double holdSeconds = 0.0;

        /** The output-bus indices whose audio is watched; absent means every captured bus. */
        std::optional<std::vector<int>> buses;
    };

    /** One render of the hosted plug-in: its timeline, MIDI and what is captured. */
    struct CaptureRequest
    {
        /** The rate the plug-in is prepared at for this render, Hz. */
        double sampleRate = 0.0;

        /** The largest block handed to the plug-in's process call, in samples. */
        int blockSize = 0;

        /** Length of the capture timeline; the render produces at most this many samples. */
        int sampleCount = 0;

        /** Every MIDI event of the timeline at its sample position (0 = the render's first sample). */
        juce::MidiBuffer midiEvents;

        CaptureProcessingMode processingMode = CaptureProcessingMode::offline;

        /** Absent: the render always runs the whole timeline. */
        std::optional<SilenceStopPolicy> silenceStop;

        /** Output-bus indices to capture; absent: every output bus of the plug-in. */
        std::optional<std::vector<int>> capturedBuses;

        /** What the capture play head reports as the host transport's playing state. */
        bool transportIsPlaying = false;

        /** The play head the plug-in is given back when the prepared capture is released
            (not owned). The studio's own requests leave it null. */
        juce::AudioPlayHead* playHeadAfterRelease = nullptr;
    };

    /** One note of a capture timeline. */
    struct CaptureNote
    {
        /** MIDI channel, 1 to 16. */
        std::int32_t channel = 0;

        /** Note number, 0 to 127. */
        std::int32_t note = 0;

        /** Note-on velocity, 1 to 127. */
        std::int32_t velocity = 0;

        /** Position of the note-on, at least 0. */
        std::int32_t noteOnSample = 0;

        /** Position of the note-off, after the note-on. */
        std::int32_t noteOffSample = 0;
    };

    /** The prefix of every request and note validation message. */
    inline constexpr const char* invalidCaptureRequestPrefix = "Invalid plug-in capture request: ";

    /** Checks a request rule by rule; the first failing rule throws std::invalid_argument
        with invalidCaptureRequestPrefix and the rule's message. */
    void validateCaptureRequest (const CaptureRequest& request);

    /** Checks a note (same prefix and exception type as the request rules) and returns its
        note-on position. */
    std::int32_t validateCaptureNote (const CaptureNote& note);

    /** Validates the note, then adds its note-on and its note-off (velocity 0) to the buffer.
        A refused note adds nothing. Whether the note fits a timeline is checked later, by
        validateCaptureRequest. */
    void addCaptureNote (juce::MidiBuffer& events, const CaptureNote& note);
} // namespace kalvor::pluginhost
