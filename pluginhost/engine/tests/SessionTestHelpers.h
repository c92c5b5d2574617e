#pragma once

// Helpers of the session's tests: a device whose part the test plays, a recorder of batch
// callbacks, and readings of live bus activity.

#include "pluginhost/engine/HostedPluginSession.h"
#include "pluginhost/engine/PluginRealtimeProcessor.h"

#include "app/AudioDevice.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace kalvor::pluginhost::tests
{
    /** A silent device, opened but never started: the test calls the callbacks itself. */
    class ManualDevice
    {
    public:
        ManualDevice (double sampleRate, int bufferSize, int outputChannels = 2);

        juce::AudioIODevice& get() { return *device; }

        /** One device callback of this many samples into the given number of outputs. */
        juce::AudioBuffer<float> render (juce::AudioIODeviceCallback& callback, int numSamples, int outputChannels = 2);

    private:
        std::unique_ptr<juce::AudioIODeviceType> type;
        std::unique_ptr<juce::AudioIODevice> device;
    };

    /** A session hosting the test instrument over a device manager without a device. */
    struct DevicelessSession
    {
        DevicelessSession();

        juce::AudioDeviceManager manager;
        HostedPluginSession session { manager };
    };

    /** One block of the processor into new device outputs. */
    juce::AudioBuffer<float> processBlock (PluginRealtimeProcessor& processor,
                                           int numSamples,
                                           int outputChannels = 2,
                                           const juce::AudioIODeviceCallbackContext& context = {});

    /** The largest magnitude over every channel of a buffer. */
    float peakOf (const juce::AudioBuffer<float>& buffer);

    /** Live readings merged over several polls: the largest peak and difference per bus. */
    struct MergedActivity
    {
        std::vector<float> peaks;
        std::vector<std::optional<double>> differences;

        void add (const std::vector<LiveBusActivity>& readings);
    };

    /** Records what a batch calls back, from any thread. */
    class BatchRecorder
    {
    public:
        HostedPluginSession::CaptureBatchCallbacks callbacks();

        std::vector<std::pair<std::size_t, CaptureResult>> takeResults();

        std::mutex mutex;
        std::vector<std::pair<std::size_t, CaptureResult>> results;
        std::vector<std::pair<std::size_t, std::size_t>> progress;
        std::atomic<bool> resultsOnMessageThread { false };
        std::atomic<int> completions { 0 };
        juce::String error;
        bool cancelled = false;

        /** Called at each progress report, on the message thread. */
        std::function<void (std::size_t completed)> onProgress;
    };

    /** The message of the std::exception an action throws on a thread of its own. */
    std::string messageOnAnotherThread (const std::function<void()>& action);
} // namespace kalvor::pluginhost::tests

namespace kalvor::pluginhost::tests
{
    /** A session hosting the test instrument, playing live on the studio device opened on
        the paced silent test device: 48 kHz, 256 samples, two outputs. */
    struct PacedSession
    {
        PacedSession();

        /** Opens the device again, as the audio settings would. */
        void openDevice();

        AudioDevice device;
        HostedPluginSession session { device.deviceManager };
    };
} // namespace kalvor::pluginhost::tests
