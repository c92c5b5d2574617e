// The disk streamer's two hot paths next to their baselines in the same run: a layer's
// chunks loaded through the worker next to reading the same ranges with the layer's reader
// directly (in the same iterations, the ratios printed), and the playback side's look-up,
// span and release per block next to copying the same samples from a buffer in memory.

#include "engine/tests/StreamedSampleFixtures.h"
#include "engine/tests/StreamerTestAccess.h"
#include "testsupport/TestFolder.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <numeric>
#include <sched.h>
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

    using Clock = std::chrono::steady_clock;

    double secondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    /** One layer's chunks loaded three ways, each with a streamer (or reader) of its own. */
    struct ChunkLoads
    {
        SamplesDiskStreamer threaded { benchmarkConfiguration() };
        SamplesDiskStreamer calling { benchmarkConfiguration() };
        std::shared_ptr<FatSample> threadedSample = makeStreamedSample ({ { files().mono, 0, layerLength } });
        std::shared_ptr<FatSample> callingSample = makeStreamedSample ({ { files().mono, 0, layerLength } });
        std::uint64_t threadedHandle = threaded.registerSample (threadedSample);
        std::uint64_t callingHandle = calling.registerSample (callingSample);
        const FatSample::StreamLayer& record = threadedSample->streamLayers[0];
        std::shared_ptr<FatSample::LayerReader> reader = openLayerReader (files().mono);
        juce::AudioBuffer<float> pool { record.chunkCount, record.chunkLength };

        ChunkLoads()
        {
            // With two cores to run on, this thread takes the first and the worker the
            // second, so that the two never wait for each other's core.
            std::vector<int> cores;
            cpu_set_t allowed;
            CPU_ZERO (&allowed);

            if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
                for (int cpu = 0; cpu < 32; ++cpu)
                    if (CPU_ISSET (cpu, &allowed))
                        cores.push_back (cpu);

            if (cores.size() >= 2)
            {
                juce::Thread::setCurrentThreadAffinityMask (1u << cores[0]);
                threaded.setAffinityMask (1u << cores[1]);
            }

            threaded.startWorkerIfEnabled();
        }

        /** Every chunk loaded by the running worker thread for a stream at the layer's head,
            from the stream's opening to the last chunk's arrival. */
        double throughTheWorkerThread()
        {
            threaded.clearCache();
            const auto target = readsSoFar (threaded) + static_cast<std::uint64_t> (record.chunkCount);
            std::this_thread::sleep_for (std::chrono::milliseconds (2)); // the restarted worker settles

            const auto started = Clock::now();
            const auto stream = threaded.openStream (threadedHandle, record.residentHead);
            threaded.notify();

            // Yields rather than sleeps: the arrival is seen at once, and the worker keeps a
            // core of its own even when both threads share one.
            while (readsSoFar (threaded) < target)
                std::this_thread::yield();

            const auto seconds = secondsSince (started);
            threaded.retireStream (stream);
            return seconds;
        }

        /** The same, with the worker's rounds run on this thread: what choosing, reading and
            publishing cost without the thread's wake-ups. */
        double throughTheWorkerRounds()
        {
            calling.clearCache();
            const auto target = readsSoFar (calling) + static_cast<std::uint64_t> (record.chunkCount);

            const auto started = Clock::now();
            const auto stream = calling.openStream (callingHandle, record.residentHead);

            while (TA::runRound (calling))
            {
            }

            const auto seconds = secondsSince (started);
            calling.retireStream (stream);
            TA::finishRetiredStreams (calling);
            return readsSoFar (calling) == target ? seconds : -1.0;
        }

        /** The same ranges read with a reader of the same file, each into a region of its own
            of a pool as large as the cache's. */
        double readDirectly()
        {
            const auto started = Clock::now();

            for (int c = 0; c < record.chunkCount; ++c)
            {
                const auto start = record.residentHead + c * record.chunkLength;
                const auto length = std::min (record.chunkLength, record.layerLength - start);
                float* destination[] = { pool.getWritePointer (c) };
                juce::AudioBuffer<float> chunk (destination, 1, record.chunkLength);
                reader->reader->read (&chunk, 0, length, record.firstSample + start, true, false);
                benchmark::DoNotOptimize (destination[0]);
            }

            return secondsSince (started);
        }
    };

    double medianOf (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        const auto middle = values.size() / 2;
        return values.empty() ? 0.0 : values.size() % 2 != 0 ? values[middle]
                                                             : 0.5 * (values[middle - 1] + values[middle]);
    }

    /** A layer's chunks through the running worker thread, through its rounds run on this
        thread, and read directly, in turn within each iteration so that the machine's other
        work falls on all three alike. The ratios are the medians of the iterations' own
        ratios: on a busy machine a thread now and then waits a whole time slice for a core,
        which says nothing about the streamer. Goal: the worker thread at most 1.2 times the
        direct reads (x_direct_thread). */
    void chunkLoads (benchmark::State& state)
    {
        ChunkLoads loads;
        std::vector<double> thread, rounds, direct;
        int turn = 0;

        for (auto _ : state)
        {
            // Each goes first in turn.
            for (int k = 0; k < 3; ++k)
            {
                switch ((turn + k) % 3)
                {
                    case 0:
                        thread.push_back (loads.throughTheWorkerThread());
                        break;
                    case 1:
                        rounds.push_back (loads.throughTheWorkerRounds());
                        break;
                    default:
                        direct.push_back (loads.readDirectly());
                        break;
                }
            }

            ++turn;
            state.SetIterationTime (thread.back());
        }

        if (std::any_of (rounds.begin(), rounds.end(), [] (double seconds)
                         { return seconds < 0.0; }))
            state.SkipWithError ("not every chunk was loaded");

        const auto ratios = [&] (const std::vector<double>& path)
        {
            std::vector<double> result;
            for (size_t i = 0; i < path.size(); ++i)
                result.push_back (path[i] / direct[i]);
            return result;
        };

        const auto sum = [] (const std::vector<double>& values)
        { return std::accumulate (values.begin(), values.end(), 0.0); };

        state.counters["chunks"] = loads.record.chunkCount;
        state.counters["thread_ms"] = 1000.0 * medianOf (thread);
        state.counters["rounds_ms"] = 1000.0 * medianOf (rounds);
        state.counters["direct_ms"] = 1000.0 * medianOf (direct);
        state.counters["x_direct_thread"] = medianOf (ratios (thread));
        state.counters["x_direct_rounds"] = medianOf (ratios (rounds));
        state.counters["x_direct_thread_of_sums"] = sum (thread) / sum (direct);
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

BENCHMARK (chunkLoads)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (60);
BENCHMARK (blocksThroughSpans);
BENCHMARK (blocksFromMemory);
