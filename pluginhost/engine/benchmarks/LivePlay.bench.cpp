// How much live play costs beyond the plug-in's own work.
//
// One hosted test instrument, every bus enabled, plays 256-sample blocks at 48 kHz with a
// kick or a snare every 9 blocks (about 0.05 s, so hits overlap on every bus). Measured in
// the same iterations over the same number of blocks:
//  - live: PluginRealtimeProcessor::process into two device outputs, the notes queued
//    through addMidiMessage;
//  - plain: processBlock of the same instance, under its callback lock, into one reused
//    buffer with the same notes in the block's MIDI;
//  - copy: a memcpy of each block's samples (every channel of the plug-in);
//  - copy and sums: the same memcpy, plus the stereo difference's sums over each
//    two-channel bus of the block, written as the plainest loop.
// They alternate in short runs of blocks and are timed on this thread's CPU clock, so that
// the machine's other work and its clock changes fall on all alike: the live processor's
// own time is the small difference of two large ones.
// Goals: live at most 1.25 times plain (x_plain), and live's own extra time (meters,
// stereo difference, mix: live - plain) at most 2 times the copy and sums
// (extra_x_copy_and_sums). The copy alone (extra_x_copy) reads and writes every sample once
// but does no arithmetic, while the stereo difference is three running double-precision
// sums per sample pair whose order fixes the result's last bits: a chain of dependent
// additions that no vector unit shortens. The copy and sums is the least the meters ask.

#include "pluginhost/engine/OutputBuses.h"
#include "pluginhost/engine/PluginRealtimeProcessor.h"

#include "testsupport/TestInstrument.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <ctime>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::pluginhost;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int blocks = 4000;
    constexpr int blocksPerRun = 200;
    constexpr int blocksBetweenHits = 9;

    /** CPU seconds this thread spent on the work. */
    double secondsOf (const std::function<void()>& work)
    {
        const auto now = []
        {
            timespec time {};
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &time);
            return static_cast<double> (time.tv_sec) + static_cast<double> (time.tv_nsec) * 1.0e-9;
        };

        const auto started = now();
        work();
        return now() - started;
    }

    juce::MidiMessage hitOf (int block)
    {
        const auto hit = block / blocksBetweenHits;
        return juce::MidiMessage::noteOn (1, hit % 2 == 0 ? ti::kickNote : ti::snareNote, (juce::uint8) (60 + hit % 60));
    }

    /** JUCE's message thread (this one) and the live instrument, for the whole run. */
    struct Host
    {
        Host()
        {
            kalvor::pluginhost::enableAllOutputBuses (*plugin);
            processor.prepare (sampleRate, blockSize);
        }

        juce::ScopedJuceInitialiser_GUI juce;
        std::unique_ptr<juce::AudioPluginInstance> plugin = kalvor::testsupport::createTestPlugin (kalvor::testsupport::testInstrumentBundle(), sampleRate, blockSize);
        PluginRealtimeProcessor processor { *plugin };
    };

    /** The stereo difference's sums as the plainest loop writes them: every sample pair
        above the floor adds its squares and its difference's square to three double sums. */
    double plainStereoDifference (const float* left, const float* right, int numSamples, float signalFloor)
    {
        double leftSum = 0.0, rightSum = 0.0, differenceSum = 0.0;
        int counted = 0;

        for (int i = 0; i < numSamples; ++i)
        {
            if (std::max (std::abs (left[i]), std::abs (right[i])) <= signalFloor)
                continue;

            const auto difference = static_cast<double> (left[i]) - static_cast<double> (right[i]);
            leftSum += static_cast<double> (left[i]) * left[i];
            rightSum += static_cast<double> (right[i]) * right[i];
            differenceSum += difference * difference;
            ++counted;
        }

        const auto louder = counted > 0 ? std::max (std::sqrt (leftSum / counted), std::sqrt (rightSum / counted)) : 0.0;
        return louder > 0.0 ? std::sqrt (differenceSum / counted) / louder : -1.0;
    }

    Host& host()
    {
        static Host instance;
        return instance;
    }

    /** Blocks first to first + count - 1 of live play. */
    double liveRun (PluginRealtimeProcessor& processor, juce::AudioBuffer<float>& outputs, int first, int count)
    {
        return secondsOf ([&]
                          {
            for (int block = first; block < first + count; ++block)
            {
                if (block % blocksBetweenHits == 0)
                    processor.addMidiMessage (hitOf (block));

                processor.process (outputs.getArrayOfWritePointers(), 2, blockSize, {});
            } });
    }

    /** The same blocks through the plug-in's own call, each note where live play's MIDI
        collector puts a note queued just before the block: at its end, so that the plug-in
        renders the same in both. */
    double plainRun (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& blockMidi, int first, int count)
    {
        return secondsOf ([&]
                          {
            for (int block = first; block < first + count; ++block)
            {
                buffer.clear();
                blockMidi.clear();

                if (block % blocksBetweenHits == 0)
                    blockMidi.addEvent (hitOf (block), blockSize - 1);

                const juce::ScopedLock lock (plugin.getCallbackLock());
                plugin.processBlock (buffer, blockMidi);
            } });
    }
} // namespace

static void BM_LivePlay (benchmark::State& state)
{
    auto& h = host();
    const auto channels = std::max (h.plugin->getTotalNumInputChannels(), h.plugin->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer blockMidi;
    blockMidi.ensureSize (2048);

    const auto blockSamples = static_cast<std::size_t> (channels * blockSize);
    std::vector<float> copySource (blockSamples, 0.25f), copyTarget (blockSamples, 0.0f);
    double liveSeconds = 0.0, plainSeconds = 0.0, copySeconds = 0.0, copyAndSumsSeconds = 0.0;

    // The first channel of every two-channel bus, and the floor live play measures with.
    std::vector<int> stereoBuses;
    for (int bus = 0; bus < h.plugin->getBusCount (false); ++bus)
        if (h.plugin->getBus (false, bus)->getNumberOfChannels() == 2)
            stereoBuses.push_back (h.plugin->getChannelIndexInProcessBlockBuffer (false, bus, 0));
    const auto signalFloor = static_cast<float> (std::pow (10.0, -4.5));

    juce::AudioBuffer<float> outputs (2, blockSize);

    for (auto _ : state)
    {
        double seconds = 0.0;

        for (int first = 0; first < blocks; first += blocksPerRun)
        {
            // Each goes first every other run.
            const bool plainFirst = (first / blocksPerRun) % 2 == 1;

            if (plainFirst)
                plainSeconds += plainRun (*h.plugin, buffer, blockMidi, first, blocksPerRun);

            seconds += liveRun (h.processor, outputs, first, blocksPerRun);

            if (! plainFirst)
                plainSeconds += plainRun (*h.plugin, buffer, blockMidi, first, blocksPerRun);

            copySeconds += secondsOf ([&]
                                      {
                for (int block = 0; block < blocksPerRun; ++block)
                {
                    std::memcpy (copyTarget.data(), copySource.data(), blockSamples * sizeof (float));
                    benchmark::ClobberMemory();
                } });

            // Over the plug-in's last block: real audio, above and below the floor.
            copyAndSumsSeconds += secondsOf ([&]
                                             {
                for (int block = 0; block < blocksPerRun; ++block)
                {
                    std::memcpy (copyTarget.data(), copySource.data(), blockSamples * sizeof (float));

                    for (const auto left : stereoBuses)
                        benchmark::DoNotOptimize (plainStereoDifference (buffer.getReadPointer (left), buffer.getReadPointer (left + 1), blockSize, signalFloor));

                    benchmark::ClobberMemory();
                } });
        }

        liveSeconds += seconds;
        state.SetIterationTime (seconds);
    }

    const auto activity = h.processor.takeBusActivity();
    const auto silentBuses = std::count_if (activity.begin(), activity.end(), [] (const LiveBusActivity& bus)
                                            { return bus.peak <= 0.0f; });

    const auto iterations = static_cast<double> (state.iterations());
    state.counters["channels"] = channels;
    state.counters["silent_buses"] = static_cast<double> (silentBuses);
    state.counters["live_ms"] = 1000.0 * liveSeconds / iterations;
    state.counters["plain_ms"] = 1000.0 * plainSeconds / iterations;
    state.counters["copy_ms"] = 1000.0 * copySeconds / iterations;
    state.counters["x_plain"] = liveSeconds / plainSeconds;
    state.counters["copy_and_sums_ms"] = 1000.0 * copyAndSumsSeconds / iterations;
    state.counters["stereo_buses"] = static_cast<double> (stereoBuses.size());
    state.counters["extra_x_copy"] = (liveSeconds - plainSeconds) / copySeconds;
    state.counters["extra_x_copy_and_sums"] = (liveSeconds - plainSeconds) / copyAndSumsSeconds;
}

BENCHMARK (BM_LivePlay)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (32);
