#pragma once

#include "pluginhost/engine/CaptureBufferPool.h"
#include "pluginhost/engine/CaptureRequest.h"
#include "pluginhost/engine/CaptureResult.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kalvor::pluginhost
{
    /** What a render that was cancelled throws, and so the error text of a batch whose
        cancel stopped a render. */
    inline constexpr const char* renderCancelledMessage = "Plug-in capture was cancelled";

    /** Renders capture requests through a hosted plug-in, outside the audio device.

        Preparation readies the plug-in for the request's rate and block size and installs a
        play head; the render feeds the request's MIDI block by block under the plug-in's
        callback lock, copies the captured buses, ends early by the silence-stop rule and,
        paced, waits for the wall clock after every block. A finished capture can be re-armed
        for the next request of a batch when nothing its preparation depends on changed, so
        the plug-in sees one continuous timeline. Release puts back everything preparation
        changed on the plug-in.

        Create, re-arm and release on the message thread; process on one worker thread;
        cancel from any thread. A handle without implementation (moved from) throws
        std::logic_error "Plug-in capture has no implementation" from every operation.
    */
    class PluginCapture
    {
    public:
        class Impl;

        /** Validates the request, prepares the plug-in for it and returns the capture. A
            failed preparation undoes itself before the exception passes on.

            The capture's buffers come from bufferPool and go back to it when their result
            ends, so that each timeline writes memory an earlier one already wrote. Captures
            made one after another may share a pool; without one, the capture keeps its own
            for its re-armed timelines. */
        static PluginCapture create (juce::AudioPluginInstance& plugin,
                                     CaptureRequest request,
                                     std::shared_ptr<CaptureBufferPool> bufferPool = {});

        PluginCapture (PluginCapture&&) noexcept;
        PluginCapture& operator= (PluginCapture&&) noexcept;
        PluginCapture (const PluginCapture&) = delete;
        PluginCapture& operator= (const PluginCapture&) = delete;

        /** Releases the plug-in first when that has not happened (on the message thread).
            The implementation is freed only once the plug-in no longer points at its play
            head; otherwise its memory is deliberately left allocated. */
        ~PluginCapture();

        /** Re-arms a successfully finished capture for the next request. False when the
            request needs another preparation (rate, block size, mode, transport flag or
            release play head differ): release this capture and create a new one. */
        bool prepareNextTimeline (CaptureRequest request);

        /** Renders the current timeline once. Worker thread. */
        CaptureResult process();

        /** Makes a running render throw "Plug-in capture was cancelled" at its next block or
            at once from a paced wait. Any thread. */
        void cancel();

        /** Undoes the preparation; safe to call twice. */
        void release();

        /** True once released, not rendering and with the plug-in's play head put back. */
        bool isSafelyReleased() const;

    private:
        explicit PluginCapture (std::unique_ptr<Impl> implementation) noexcept;
        Impl& checkedImpl() const;
        void dispose() noexcept;

        std::unique_ptr<Impl> impl;
    };
} // namespace kalvor::pluginhost
