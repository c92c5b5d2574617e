#pragma once

// Helpers of the capture engine's tests: requests over the test instrument's notes, and
// one render from preparation to release.

#include "pluginhost/engine/PluginCapture.h"

namespace kalvor::pluginhost::tests
{
    inline constexpr double rate = 48000.0;

    /** An offline request of this length with no notes, capturing every bus. */
    CaptureRequest requestOf (int sampleCount, int blockSize = 512, double sampleRate = rate);

    /** Adds a note on channel 1 to the request's timeline. */
    void addNote (CaptureRequest& request, int note, int velocity, int noteOnSample, int noteOffSample);

    /** A silence stop with the standard 15 ms release. */
    SilenceStopPolicy silenceStop (int minimumSamples, float thresholdDb, double holdSeconds);

    /** Prepares, renders and releases one capture. */
    CaptureResult captureOnce (juce::AudioPluginInstance& plugin, CaptureRequest request);

    /** The captured bus with this index; fails the test when it is missing. */
    const CapturedBus& busOf (const CaptureResult& result, int busIndex);

    /** The request's MIDI through a fresh test instrument, every bus on as a capture turns
        them on and prepared alike, driven by a plain block loop: every channel of it. */
    juce::AudioBuffer<float> plainRenderOf (const CaptureRequest& request);

    /** Expects each captured bus (every bus, in order) to hold exactly its channels of the
        plain render, sample for sample, and to be exactly as long. */
    void expectBusesAsRendered (const CaptureResult& result, const juce::AudioBuffer<float>& plain);
} // namespace kalvor::pluginhost::tests
