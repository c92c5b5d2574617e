/*
 * Helpers for the capture engine's tests. They build requests and silence-stop policies with fixed
 * defaults, run one capture from creation through processing to release, and look up captured
 * buses. They also render the same MIDI through a fresh test instrument as a reference, against
 * which expectBusesAsRendered checks each captured bus channel by channel.
 */
#include "pluginhost/engine/tests/CaptureTestHelpers.h"

#include "testsupport/TestInstrument.h"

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
        // Always channel 1.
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
        // The capture's release runs before the result is handed back.
        capture.release();
        return result;
    }

    const CapturedBus& busOf (const CaptureResult& result, int busIndex)
    {
        for (const auto& bus : result.buses)
            if (bus.busIndex == busIndex)
                return bus;

        ADD_FAILURE() << "bus " << busIndex << " was not captured";
        // ADD_FAILURE only records the failure, so a throw is still needed because no bus
        // reference can be returned.
        throw std::out_of_range ("bus not captured");
    }

    juce::AudioBuffer<float> plainRenderOf (const CaptureRequest& request)
    {
        auto reference = testsupport::createTestPlugin();
        auto layout = reference->getBusesLayout();
        // The ambience bus is set to quadraphonic, matching the layout a capture turns on; a
        // refused layout ends the render with an error.
        layout.outputBuses.getReference (testinstrument::ambienceBus) = juce::AudioChannelSet::quadraphonic();

        if (! reference->setBusesLayout (layout))
            throw std::runtime_error ("the test instrument refused every bus");

        reference->setNonRealtime (true);
        // Prepared offline with the request's rate and block size, as the capture is.
        reference->prepareToPlay (request.sampleRate, request.blockSize);
        auto plain = testsupport::renderPlugin (*reference, request.midiEvents, request.sampleCount, request.blockSize);
        reference->releaseResources();
        return std::move (plain.audio);
    }

    void expectBusesAsRendered (const CaptureResult& result, const juce::AudioBuffer<float>& plain)
    {
        ASSERT_EQ (result.buses.size(), testinstrument::busChannels.size());
        // The plain render stacks every bus's channels in bus order, so each bus starts where the
        // previous one's channels end: a stereo bus 0 puts bus 1 at channel 2.
        int firstChannel = 0;

        for (const auto& bus : result.buses)
        {
            SCOPED_TRACE (bus.busIndex);
            ASSERT_EQ (bus.audio.getNumChannels(), testinstrument::busChannels[(std::size_t) bus.busIndex]);
            ASSERT_EQ (bus.audio.getNumSamples(), plain.getNumSamples());

            for (int channel = 0; channel < bus.audio.getNumChannels(); ++channel)
                for (int i = 0; i < plain.getNumSamples(); ++i)
                    ASSERT_EQ (bus.audio.getSample (channel, i), plain.getSample (firstChannel + channel, i)) << channel << " " << i;

            firstChannel += bus.audio.getNumChannels();
        }
    }
} // namespace kalvor::pluginhost::tests
