#pragma once

#include "pluginhost/engine/CaptureDriver.h"
#include "pluginhost/engine/HiHatDiscoverySettings.h"
#include "pluginhost/engine/HiHatOpeningAnalysis.h"

#include <functional>
#include <memory>
#include <optional>

namespace kalvor::pluginhost
{
    /** Finds a hosted hi-hat's opening ranges: captures the hi-hat note at every controller
        value 0..127, looks for ring-time jumps, captures the values on both sides of each
        jump again to rule out round-robin variation, and reports the ranges.

        Runs on the message thread; only the measurement of each hit happens on the capture
        worker. Once the runner is destroyed none of its callbacks runs again, and a batch
        still running in the session completes into nothing.
    */
    class HiHatDiscoveryRunner
    {
    public:
        struct Callbacks
        {
            /** After each capture: hits done, hits in this pass, and the pass's status. */
            std::function<void (std::size_t done, std::size_t total, juce::String status)> onProgress;

            /** Exactly once per started discovery: the result when there is one, the failure
                text, and whether it was cancelled. */
            std::function<void (std::optional<HiHatDiscoveryResult> result, juce::String message, bool cancelled)> onFinished;
        };

        class State;

        /** Drives the session, which must outlive the runner. */
        explicit HiHatDiscoveryRunner (HostedPluginSession& session);

        /** Throws std::invalid_argument when the driver cannot begin or cancel a batch. */
        explicit HiHatDiscoveryRunner (CaptureDriver driver);

        /** Cancels a running discovery without calling back. */
        ~HiHatDiscoveryRunner();

        HiHatDiscoveryRunner (const HiHatDiscoveryRunner&) = delete;
        HiHatDiscoveryRunner& operator= (const HiHatDiscoveryRunner&) = delete;

        /** Empty when the discovery started; otherwise the reason, and no callback is called. */
        juce::String start (const HiHatDiscoverySettings& settings, Callbacks callbacks);

        /** The discovery finishes as cancelled. */
        void cancel();

        bool isRunning() const;

    private:
        std::shared_ptr<State> state;
    };
} // namespace kalvor::pluginhost
