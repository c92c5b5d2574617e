// The engine's two hot paths next to their baselines in the same run: records through a
// message queue next to a plain copy of the same bytes into an array, and the
// synthesiser's render of 64 active voices next to calling the voices directly.

#include "engine/MessageFifo.h"
#include "engine/MixerNet.h"
#include "engine/tests/TestVoice.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{
    constexpr int recordsPerRound = MessageFifo<MixerNet::DataIn>::numSlots;

    std::vector<MixerNet::DataIn> numberedRecords()
    {
        std::vector<MixerNet::DataIn> records (recordsPerRound);

        for (int i = 0; i < recordsPerRound; ++i)
        {
            records[(size_t) i].command = i;
            records[(size_t) i].longArea[i % 320] = static_cast<std::uint8_t> (i);
            records[(size_t) i].wideValue = i * 3;
        }

        return records;
    }

    /** A full queue's worth of records pushed, then popped. */
    void queuePushAndPop (benchmark::State& state)
    {
        const auto records = numberedRecords();
        std::vector<MixerNet::DataIn> received (recordsPerRound);
        auto queue = std::make_unique<MessageFifo<MixerNet::DataIn>>();

        for (auto _ : state)
        {
            for (const auto& record : records)
                queue->push (record);

            for (auto& record : received)
                queue->pop (record);

            benchmark::DoNotOptimize (received.data());
            benchmark::ClobberMemory();
        }

        state.SetBytesProcessed (state.iterations() * recordsPerRound * static_cast<int64_t> (sizeof (MixerNet::DataIn)));
    }

    /** The same records copied into a plain array of as many slots and out again. */
    void plainArrayCopy (benchmark::State& state)
    {
        const auto records = numberedRecords();
        std::vector<MixerNet::DataIn> received (recordsPerRound);
        auto slots = std::make_unique<MixerNet::DataIn[]> (recordsPerRound);

        for (auto _ : state)
        {
            for (int i = 0; i < recordsPerRound; ++i)
                slots[(size_t) i] = records[(size_t) i];

            benchmark::ClobberMemory();

            for (int i = 0; i < recordsPerRound; ++i)
                received[(size_t) i] = slots[(size_t) i];

            benchmark::DoNotOptimize (received.data());
            benchmark::ClobberMemory();
        }

        state.SetBytesProcessed (state.iterations() * recordsPerRound * static_cast<int64_t> (sizeof (MixerNet::DataIn)));
    }

    constexpr int numVoices = 64;
    constexpr int blockSize = 512;

    /** A synthesiser with 64 test voices all sounding, one note each. */
    struct SixtyFourVoices
    {
        SixtyFourVoices()
        {
            synth.setCurrentPlaybackSampleRate (48000.0);
            synth.prepareToRender (2, blockSize);

            for (int i = 0; i < numVoices; ++i)
                synth.addVoice (new enginetest::TestVoice());

            synth.addSound (new enginetest::TestSound());

            for (int i = 0; i < numVoices; ++i)
                synth.noteOn (1, 30 + i, 0.5f);
        }

        KalvorSynthesiser synth;
        juce::AudioBuffer<float> buffer { 2, blockSize };
    };

    void synthesiserRenderVoices (benchmark::State& state)
    {
        SixtyFourVoices rig;

        for (auto _ : state)
        {
            rig.buffer.clear();
            rig.synth.renderVoices (rig.buffer, 0, blockSize);
            benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
        }

        state.SetItemsProcessed (state.iterations() * numVoices * blockSize);
    }

    void voicesRenderedDirectly (benchmark::State& state)
    {
        SixtyFourVoices rig;

        for (auto _ : state)
        {
            rig.buffer.clear();

            for (int i = 0; i < numVoices; ++i)
                rig.synth.getVoice (i)->renderNextBlock (rig.buffer, 0, blockSize);

            benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
        }

        state.SetItemsProcessed (state.iterations() * numVoices * blockSize);
    }
} // namespace

BENCHMARK (queuePushAndPop);
BENCHMARK (plainArrayCopy);
BENCHMARK (synthesiserRenderVoices);
BENCHMARK (voicesRenderedDirectly);
