#include "pluginhost/engine/tests/CaptureTestHelpers.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace kalvor::pluginhost::tests
{
    CaptureRequest requestOf (int sampleCount, int blockSize, double sampleRate)
    {
        CaptureRequest request;
        request.sampleRate = sampleRate;
        request.blockSize = blockSize;
        request.sampleCount = sampleCount;
        return request;
    }

    void addNote (CaptureRequest& request, int note, int velocity, int noteOnSample, int noteOffSample)
    {
        addCaptureNote (request.midiEvents, { 1, note, velocity, noteOnSample, noteOffSample });
    }

    SilenceStopPolicy silenceStop (int minimumSamples, float thresholdDb, double holdSeconds)
    {
        SilenceStopPolicy policy;
        policy.minimumSamples = minimumSamples;
        policy.thresholdDb = thresholdDb;
        policy.releaseSeconds = 0.015;
        policy.holdSeconds = holdSeconds;
        return policy;
    }

    CaptureResult captureOnce (juce::AudioPluginInstance& plugin, CaptureRequest request)
    {
        auto capture = PluginCapture::create (plugin, std::move (request));
        auto result = capture.process();
        capture.release();
        return result;
    }

    const CapturedBus& busOf (const CaptureResult& result, int busIndex)
    {
        for (const auto& bus : result.buses)
            if (bus.busIndex == busIndex)
                return bus;

        ADD_FAILURE() << "bus " << busIndex << " was not captured";
        throw std::out_of_range ("bus not captured");
    }
} // namespace kalvor::pluginhost::tests
