#pragma once

// The implementation of PluginCapture; only PluginCapture's own sources include this.

#include "pluginhost/engine/PluginCapture.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kalvor::pluginhost
{
    /** The play head a plug-in sees during a capture: the position in samples and seconds
        and the transport's playing flag, nothing else. */
    class CapturePlayHead final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;

        double sampleRate = 0.0;
        bool transportIsPlaying = false;
        std::int64_t positionSamples = 0;
    };

    class PluginCapture::Impl
    {
    public:
        Impl (juce::AudioPluginInstance& pluginToCapture, CaptureRequest firstRequest, std::shared_ptr<CaptureBufferPool> buffersToReuse);

        void prepare();
        bool prepareNextTimeline (CaptureRequest next);
        CaptureResult process();
        void cancel();
        void release();
        bool isSafelyReleased() const;

    private:
        /** A capture buffer per selected bus of this request, as long as its timeline and
            not yet written by it (the memory may hold an earlier result's audio). */
        std::vector<CapturedBus> makeCaptureBuses (const CaptureRequest& forRequest) const;

        /** Positions in captureBuses of the buses the request's silence stop watches. */
        std::vector<std::size_t> checkSilenceStopBuses (const CaptureRequest& forRequest,
                                                        const std::vector<CapturedBus>& captureBuses) const;

        void copyCapturedBlock (const juce::AudioBuffer<float>& processBuffer, int blockStart, int blockLength);
        void collectPeaks (float* peaks, int blockStart, int blockLength) const noexcept;
        void waitForWallClock (std::chrono::steady_clock::time_point start, int renderedSamples);
        void throwIfCancelled() const;

        juce::AudioPluginInstance& plugin;
        CaptureRequest request;
        std::shared_ptr<CaptureBufferPool> bufferPool;
        CapturePlayHead playHead;
        juce::AudioProcessor::BusesLayout previousLayout;
        juce::AudioPlayHead* playHeadAfterRelease = nullptr;
        bool previousNonRealtime = false;
        double previousSampleRate = 0.0;
        int previousBlockSize = 0;
        juce::AudioProcessor::BusesLayout captureLayout;
        std::vector<CapturedBus> buses;
        std::vector<std::size_t> silenceStopBuses;
        int processChannels = 0;
        int latencySamples = 0;
        std::int64_t renderedPosition = 0;

        mutable std::mutex stateMutex;
        std::mutex pacingMutex;
        std::condition_variable pacingWake;
        bool playHeadInstalled = false;
        bool resourcesPrepared = false;
        bool processed = false;
        bool completedSuccessfully = false;
        bool processing = false;
        bool released = false;
        std::atomic<bool> cancelled { false };
    };
} // namespace kalvor::pluginhost
