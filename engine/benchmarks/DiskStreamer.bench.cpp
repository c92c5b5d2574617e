// The disk streamer's two hot paths next to their baselines in the same run: a layer's
// chunks loaded through the worker next to reading the same ranges with the layer's reader
// directly, and the playback side's look-up, span and release per block next to copying
// the same samples from a buffer in memory.

#include "engine/tests/StreamedSampleFixtures.h"
#include "engine/tests/StreamerTestAccess.h"
#include "testsupport/TestFolder.h"

#include <benchmark/benchmark.h>
#include <thread>

using TA = SamplesDiskStreamerTestAccess;
using namespace streamertest;

namespace
{
    constexpr int layerLength = 48000 * 30;
    constexpr int blockSize = 512;

    /** 128 KiB slots, enough of them for a whole 30-second mono layer, a 10 ms head and a
        look-ahead past the layer's end, so a stream at the head needs every chunk. */
    SamplesDiskStreamer::Configuration benchmarkConfiguration()
    {
        SamplesDiskStreamer::Configuration configuration;
        configuration.readChunkKb = 128;
        configuration.cacheMb = 8;
        configuration.residentHeadMs = 10.0f;
        configuration.loadAheadMs = 60000.0f;
        configuration.telemetryEnabled = false;
        return configuration;
    }

    struct StreamedFile
    {
        kalvor::testsupport::TestFolder folder { "streamer-bench" };
        std::filesystem::path mono = folder / "mono.wav";
        std::filesystem::path stereo = folder / "stereo.wav";

        StreamedFile()
        {
            writeNumberedFile (mono, 1, layerLength);
            writeNumberedFile (stereo, 2, 48000 * 2);
        }
    };

    const StreamedFile& files()
    {
        static const StreamedFile shared;
        return shared;
    }

    std::uint64_t readsSoFar (const SamplesDiskStreamer& streamer)
    {
        return TA::count (streamer, streamertelemetry::Counter::reads);
    }

    /** Every chunk of the layer loaded by the running worker thread for a stream at its
        head, from the stream's opening to the last chunk's arrival. */
    void chunksThroughTheWorkerThread (benchmark::State& state)
    {
        SamplesDiskStreamer streamer (benchmarkConfiguration());
        auto sample = makeStreamedSample ({ { files().mono, 0, layerLength } });
        const auto handle = streamer.registerSample (sample);
        const auto& record = sample->streamLayers[0];
        streamer.startWorkerIfEnabled();

        for (auto _ : state)
        {
            state.PauseTiming();
            streamer.clearCache();
            const auto target = readsSoFar (streamer) + static_cast<std::uint64_t> (record.chunkCount);
            std::this_thread::sleep_for (std::chrono::milliseconds (2)); // the restarted worker settles
            state.ResumeTiming();

            const auto stream = streamer.openStream (handle, record.residentHead);
            streamer.notify();

            // Looks now and then rather than spinning, to leave the worker its core.
            while (readsSoFar (streamer) < target)
                std::this_thread::sleep_for (std::chrono::microseconds (20));

            streamer.retireStream (stream);
        }

        state.SetBytesProcessed (state.iterations() * static_cast<int64_t> (record.layerLength - record.residentHead) * 4);
        state.counters["chunks"] = record.chunkCount;
    }

    /** The same, with the worker's rounds run on this thread: what choosing, reading and
        publishing cost without the thread's wake-ups. */
    void chunksThroughTheWorkerRounds (benchmark::State& state)
    {
        SamplesDiskStreamer streamer (benchmarkConfiguration());
        auto sample = makeStreamedSample ({ { files().mono, 0, layerLength } });
        const auto handle = streamer.registerSample (sample);
        const auto& record = sample->streamLayers[0];

        for (auto _ : state)
        {
            state.PauseTiming();
            streamer.clearCache();
            state.ResumeTiming();

            const auto stream = streamer.openStream (handle, record.residentHead);

            while (TA::runRound (streamer))
            {
            }

            streamer.retireStream (stream);
            TA::finishRetiredStreams (streamer);
        }

        if (readsSoFar (streamer) != static_cast<std::uint64_t> (state.iterations() * record.chunkCount))
            state.SkipWithError ("not every chunk was loaded");

        state.SetBytesProcessed (state.iterations() * static_cast<int64_t> (record.layerLength - record.residentHead) * 4);
        state.counters["chunks"] = record.chunkCount;
    }

    /** The same ranges read with a reader of the same file, each into a region of its own
        of a pool as large as the cache's. */
    void chunksReadDirectly (benchmark::State& state)
    {
        SamplesDiskStreamer streamer (benchmarkConfiguration());
        auto sample = makeStreamedSample ({ { files().mono, 0, layerLength } });
        streamer.registerSample (sample);
        const auto& record = sample->streamLayers[0];
        const auto reader = openLayerReader (files().mono);
        juce::AudioBuffer<float> pool (record.chunkCount, record.chunkLength);

        for (auto _ : state)
        {
            for (int c = 0; c < record.chunkCount; ++c)
            {
                const auto start = record.residentHead + c * record.chunkLength;
                const auto length = std::min (record.chunkLength, record.layerLength - start);
                float* destination[] = { pool.getWritePointer (c) };
                juce::AudioBuffer<float> chunk (destination, 1, record.chunkLength);
                reader->reader->read (&chunk, 0, length, record.firstSample + start, true, false);
                benchmark::DoNotOptimize (destination[0]);
            }
        }

        state.SetBytesProcessed (state.iterations() * static_cast<int64_t> (record.layerLength - record.residentHead) * 4);
        state.counters["chunks"] = record.chunkCount;
    }

    /** A stereo layer whose first chunks are resident, read block by block through spans. */
    void blocksThroughSpans (benchmark::State& state)
    {
        SamplesDiskStreamer streamer (benchmarkConfiguration());
        auto sample = makeStreamedSample ({ { files().stereo, 0, 48000 * 2 } });
        const auto handle = streamer.registerSample (sample);
        const auto& record = sample->streamLayers[0];

        for (int chunk = 0; chunk < 4; ++chunk)
            TA::loadNow (streamer, handle, 0, chunk);

        const auto first = record.residentHead;
        const auto end = record.residentHead + 4 * record.chunkLength - blockSize;
        juce::AudioBuffer<float> block (2, blockSize);
        auto position = first;

        for (auto _ : state)
        {
            if (streamer.readStreamed (handle, 0, position, block, 0, blockSize) != blockSize)
                state.SkipWithError ("a block was not resident");

            benchmark::DoNotOptimize (block.getReadPointer (1));
            position = position + blockSize > end ? first : position + blockSize;
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    /** The same blocks copied from the layer held in memory. */
    void blocksFromMemory (benchmark::State& state)
    {
        const auto layer = numberedAudio (2, 48000 * 2);
        const auto first = 480;
        const auto end = first + 4 * 16384 - blockSize;
        juce::AudioBuffer<float> block (2, blockSize);
        auto position = first;

        for (auto _ : state)
        {
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::copy (block.getWritePointer (channel), layer.getReadPointer (channel, position), blockSize);

            benchmark::DoNotOptimize (block.getReadPointer (1));
            position = position + blockSize > end ? first : position + blockSize;
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }
} // namespace

BENCHMARK (chunksThroughTheWorkerThread)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (chunksThroughTheWorkerRounds)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (chunksReadDirectly)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (blocksThroughSpans);
BENCHMARK (blocksFromMemory);
