// How much an offline capture render costs beyond the plug-in's own work.
//
// One hosted test instrument renders 60 s of its kit at 48 kHz (kick and snare every
// 0.05 s, so hits overlap) in 512-sample blocks, all five buses captured and watched by a
// silence stop whose hold outlasts the timeline. Measured in the same iterations:
//  - render: PluginCapture::process;
//  - plain: the same instance driven by processBlock with the same blocks and MIDI into
//    one reused buffer;
//  - copy: a memcpy of as many samples as the capture keeps.
// The captures are a series sharing one buffer pool, as a batch's timelines do, and one
// capture before the measured ones leaves the pool as a series does: each render writes
// memory an earlier one wrote, as the plain loop writes its one buffer again.
// Goals: render at most 1.15 times plain (x_plain), and the render's own extra time
// (render - plain) at most 1.5 times the copy (extra_x_copy). For information: the
// capture's preparation (prepare_ms: the plug-in's preparation and the capture buffers
// from the pool) next to the plug-in's preparation alone (plugin_prepare_ms), and the
// first capture's preparation and render, into fresh memory (first_capture_ms).

#include "pluginhost/engine/OutputBuses.h"
#include "pluginhost/engine/PluginCapture.h"

#include "testsupport/TestInstrument.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::pluginhost;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int sampleCount = 60 * 48000;

    double secondsOf (const std::function<void()>& work)
    {
        const auto started = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    }

    CaptureRequest kitRequest()
    {
        CaptureRequest request;
        request.sampleRate = sampleRate;
        request.blockSize = blockSize;
        request.sampleCount = sampleCount;

        const auto spacing = static_cast<int> (0.05 * sampleRate);

        for (int start = 0, hit = 0; start + spacing < sampleCount; start += spacing, ++hit)
            addCaptureNote (request.midiEvents, { 1, hit % 2 == 0 ? ti::kickNote : ti::snareNote, 60 + hit % 60, start, start + spacing / 2 });

        SilenceStopPolicy policy;
        policy.minimumSamples = 1;
        policy.thresholdDb = -90.0f;
        policy.releaseSeconds = 0.015;
        policy.holdSeconds = 2.0 * sampleCount / sampleRate;
        request.silenceStop = policy;
        return request;
    }

    /** JUCE's message thread (this one) and the hosted instrument, for the whole run. */
    struct Host
    {
        juce::ScopedJuceInitialiser_GUI juce;
        std::unique_ptr<juce::AudioPluginInstance> plugin = kalvor::testsupport::createTestPlugin (kalvor::testsupport::testInstrumentBundle(), sampleRate, blockSize);
        const CaptureRequest request = kitRequest();
    };

    Host& host()
    {
        static Host instance;
        return instance;
    }

    /** The plain loop over the same blocks and MIDI, prepared as a capture prepares
        (the preparation's time goes to pluginPrepareSeconds). */
    double plainLoop (juce::AudioPluginInstance& plugin, const CaptureRequest& request, double& pluginPrepareSeconds)
    {
        pluginPrepareSeconds += secondsOf ([&]
                                           {
            plugin.setNonRealtime (true);
            plugin.prepareToPlay (sampleRate, blockSize);
            plugin.reset(); });

        const auto channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer blockMidi;
        blockMidi.ensureSize (static_cast<std::size_t> (request.midiEvents.data.size()));

        const auto seconds = secondsOf ([&]
                                        {
            for (int start = 0; start < sampleCount; start += blockSize)
            {
                const auto length = std::min (blockSize, sampleCount - start);
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, length);
                block.clear();
                blockMidi.clear();
                blockMidi.addEvents (request.midiEvents, start, length, -start);

                const juce::ScopedLock lock (plugin.getCallbackLock());
                plugin.processBlock (block, blockMidi);
            } });

        plugin.releaseResources();
        return seconds;
    }

    /** One capture of the series from preparation to release; its result ends with it. */
    double captureOnce (Host& h, const std::shared_ptr<CaptureBufferPool>& buffers)
    {
        return secondsOf ([&]
                          {
            auto capture = PluginCapture::create (*h.plugin, h.request, buffers);
            const auto result = capture.process();
            capture.release(); });
    }
} // namespace

static void BM_OfflineCaptureRender (benchmark::State& state)
{
    auto& h = host();
    enableAllOutputBuses (*h.plugin);
    const auto channels = h.plugin->getTotalNumOutputChannels();
    const auto keptSamples = static_cast<std::size_t> (channels) * static_cast<std::size_t> (sampleCount);

    std::vector<float> copySource (keptSamples, 0.25f), copyTarget (keptSamples, 0.0f);
    double renderSeconds = 0.0, plainSeconds = 0.0, copySeconds = 0.0, prepareSeconds = 0.0, pluginPrepareSeconds = 0.0;
    int rendered = 0;

    // A series of its own for every run, so that its first capture writes fresh memory.
    const auto buffers = std::make_shared<CaptureBufferPool>();
    const auto firstCaptureSeconds = captureOnce (h, buffers);

    for (auto _ : state)
    {
        // Each goes first every other time.
        const bool plainFirst = (state.iterations() % 2) == 1;

        if (plainFirst)
            plainSeconds += plainLoop (*h.plugin, h.request, pluginPrepareSeconds);

        std::optional<PluginCapture> capture;
        prepareSeconds += secondsOf ([&]
                                     { capture.emplace (PluginCapture::create (*h.plugin, h.request, buffers)); });

        CaptureResult result;
        const auto seconds = secondsOf ([&]
                                        { result = capture->process(); });
        capture->release();
        rendered = result.sampleCount;

        if (! plainFirst)
            plainSeconds += plainLoop (*h.plugin, h.request, pluginPrepareSeconds);

        copySeconds += secondsOf ([&]
                                  { std::memcpy (copyTarget.data(), copySource.data(), keptSamples * sizeof (float)); });
        benchmark::DoNotOptimize (copyTarget.data());

        renderSeconds += seconds;
        state.SetIterationTime (seconds);
    }

    const auto iterations = static_cast<double> (state.iterations());
    state.counters["channels"] = channels;
    state.counters["rendered_s"] = rendered / sampleRate;
    state.counters["render_ms"] = 1000.0 * renderSeconds / iterations;
    state.counters["plain_ms"] = 1000.0 * plainSeconds / iterations;
    state.counters["copy_ms"] = 1000.0 * copySeconds / iterations;
    state.counters["prepare_ms"] = 1000.0 * prepareSeconds / iterations;
    state.counters["plugin_prepare_ms"] = 1000.0 * pluginPrepareSeconds / iterations;
    state.counters["first_capture_ms"] = 1000.0 * firstCaptureSeconds;
    state.counters["x_plain"] = renderSeconds / plainSeconds;
    state.counters["extra_x_copy"] = (renderSeconds - plainSeconds) / copySeconds;
}

BENCHMARK (BM_OfflineCaptureRender)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (8);
