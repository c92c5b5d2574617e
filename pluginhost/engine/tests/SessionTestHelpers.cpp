/*
 * Implements the test helpers that drive a hosted plug-in session without a running audio device,
 * or on a paced silent one, and that collect what the session reports. ManualDevice and
 * processBlock fill fresh output buffers with 7.0 and hand them to a device callback or a realtime
 * processor, so peakOf and direct reads expose anything left unwritten. MergedActivity folds
 * repeated bus readings into per-bus maxima. BatchRecorder turns a capture batch's callbacks into
 * recorded results, progress and completion state.
 */
#include "pluginhost/engine/tests/SessionTestHelpers.h"

#include "testsupport/Exceptions.h"
#include "testsupport/SilentAudioDevice.h"
#include "testsupport/TestInstrument.h"

#include <gtest/gtest.h>

namespace kalvor::pluginhost::tests
{
    ManualDevice::ManualDevice (double sampleRate, int bufferSize, int outputChannels)
        : type (testsupport::makeSilentAudioDeviceType())
    {
        // The device comes from the silent type, which is declared first, so it is built first and
        // destroyed last.
        device.reset (type->createDevice (testsupport::silentDeviceName, {}));
        juce::BigInteger outputs;
        // Channels 0 to outputChannels − 1 are enabled; no input channels are opened.
        outputs.setRange (0, outputChannels, true);

        // open returns an error text, empty on success, so any text, or a null device, ends
        // construction with an exception.
        if (device == nullptr || device->open ({}, outputs, sampleRate, bufferSize).isNotEmpty())
            throw std::runtime_error ("The silent test device did not open");
    }

    juce::AudioBuffer<float> ManualDevice::render (juce::AudioIODeviceCallback& callback, int numSamples, int outputChannels)
    {
        juce::AudioBuffer<float> outputs (outputChannels, numSamples);

        // Whatever the callback leaves unwritten would show.
        for (int channel = 0; channel < outputChannels; ++channel)
            juce::FloatVectorOperations::fill (outputs.getWritePointer (channel), 7.0f, numSamples);

        // No inputs and an empty context; the test drives the callback itself, since the device is
        // never started.
        callback.audioDeviceIOCallbackWithContext (nullptr, 0, outputs.getArrayOfWritePointers(), outputChannels, numSamples, {});
        return outputs;
    }

    DevicelessSession::DevicelessSession()
    {
        // A failure to host the plug-in is recorded as a test failure without stopping
        // construction.
        EXPECT_TRUE (session.hostPlugin (testsupport::createTestPlugin()).wasOk());
    }

    juce::AudioBuffer<float> processBlock (PluginRealtimeProcessor& processor,
                                           int numSamples,
                                           int outputChannels,
                                           const juce::AudioIODeviceCallbackContext& context)
    {
        juce::AudioBuffer<float> outputs (outputChannels, numSamples);

        for (int channel = 0; channel < outputChannels; ++channel)
            juce::FloatVectorOperations::fill (outputs.getWritePointer (channel), 7.0f, numSamples);

        processor.process (outputs.getArrayOfWritePointers(), outputChannels, numSamples, context);
        return outputs;
    }

    float peakOf (const juce::AudioBuffer<float>& buffer)
    {
        // Starting from zero, a buffer with no channels reads as silent.
        float peak = 0.0f;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            peak = std::max (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));

        return peak;
    }

    void MergedActivity::add (const std::vector<LiveBusActivity>& readings)
    {
        for (const auto& reading : readings)
        {
            const auto index = static_cast<std::size_t> (reading.busIndex);

            // Both vectors grow together up to the bus index, with new peaks at zero and new
            // differences empty. A first reading for bus 3 makes four entries, and buses never
            // reported keep those values.
            if (peaks.size() <= index)
            {
                peaks.resize (index + 1, 0.0f);
                differences.resize (index + 1);
            }

            peaks[index] = std::max (peaks[index], reading.peak);

            // A reading without a stereo difference leaves the stored one alone; when nothing is
            // stored yet, the value is compared against 0.
            if (reading.stereoDifference.has_value())
                differences[index] = std::max (differences[index].value_or (0.0), *reading.stereoDifference);
        }
    }

    HostedPluginSession::CaptureBatchCallbacks BatchRecorder::callbacks()
    {
        HostedPluginSession::CaptureBatchCallbacks batch;

        batch.onResult = [this] (std::size_t index, CaptureResult result)
        {
            // Notes whether any result arrived on the message thread; nothing here clears the
            // flag.
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                resultsOnMessageThread = true;

            // results is shared with takeResults, which may run on another thread, so both hold
            // the same lock.
            const std::lock_guard lock (mutex);
            results.emplace_back (index, std::move (result));
        };

        batch.onProgress = [this] (std::size_t completed, std::size_t total)
        {
            progress.emplace_back (completed, total);

            if (onProgress)
                onProgress (completed);
        };

        batch.onComplete = [this] (juce::String text, bool wasCancelled)
        {
            error = text;
            cancelled = wasCancelled;
            // Completions are counted instead of flagged, so a second completion would show.
            ++completions;
        };

        return batch;
    }

    std::vector<std::pair<std::size_t, CaptureResult>> BatchRecorder::takeResults()
    {
        const std::lock_guard lock (mutex);
        // Swaps in an empty vector under the lock, so each result is handed out once.
        return std::exchange (results, {});
    }

    std::string messageOnAnotherThread (const std::function<void()>& action)
    {
        std::string message;
        std::thread other ([&]
                           { message = testsupport::messageOf (action); });
        // Joined before returning, so the references the thread holds to message and action stay
        // valid.
        other.join();
        return message;
    }
} // namespace kalvor::pluginhost::tests

namespace kalvor::pluginhost::tests
{
    PacedSession::PacedSession()
    {
        // Installs the silent device type so that the following open can find the device by name.
        testsupport::installSilentAudioDevice (device.deviceManager);
        openDevice();
        // session is a member built before this body runs, so the plug-in is hosted after the
        // device is open.
        EXPECT_TRUE (session.hostPlugin (testsupport::createTestPlugin()).wasOk());
    }

    void PacedSession::openDevice()
    {
        // The constructor and any later reopen share this call, so both use the same device
        // settings.
        device.open ("", testsupport::silentDeviceName, 256, 0, 2, 48000.0, 2);
    }
} // namespace kalvor::pluginhost::tests
