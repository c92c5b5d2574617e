// The live processor on the audio thread allocates nothing once it plays: a program of its
// own, since counting replaces the allocator.

#include "pluginhost/engine/OutputBuses.h"
#include "pluginhost/engine/PluginRealtimeProcessor.h"

#include "testsupport/HeapOperations.h"
#include "testsupport/TestInstrument.h"

#include <gtest/gtest.h>

namespace
{
    namespace ti = kalvor::testinstrument;
    using namespace kalvor::pluginhost;
    using namespace kalvor::testsupport;
} // namespace

TEST (PluginRealtimeProcessorAllocations, SteadyStatePlayAllocatesNothing)
{
    if (! heapOperationsAreCounted())
        GTEST_SKIP() << "a sanitiser owns the allocator";

    constexpr int block = 256;
    auto plugin = createTestPlugin();
    enableAllOutputBuses (*plugin);
    PluginRealtimeProcessor processor (*plugin);
    processor.prepare (48000.0, block);

    juce::AudioBuffer<float> outputs (2, block);
    const auto playBlocks = [&] (int blocks)
    {
        int operations = 0;

        for (int b = 0; b < blocks; ++b)
        {
            // Queued as the message thread would, outside the count: a kick and a snare
            // every few blocks, so voices overlap on every bus, and a controller now and then.
            if (b % 3 == 0)
                processor.addMidiMessage (juce::MidiMessage::noteOn (1, b % 2 == 0 ? ti::kickNote : ti::snareNote, (juce::uint8) (60 + b % 60)));

            if (b % 7 == 0)
                processor.addMidiMessage (juce::MidiMessage::controllerEvent (1, ti::clickController, b % 128));

            operations += heapOperationsOf ([&]
                                            { processor.process (outputs.getArrayOfWritePointers(), 2, block - (b % 4) * 16, {}); });
        }

        return operations;
    };

    // The first blocks allocate (the VST3 host's and the plug-in's own buffers settle); the
    // count covers the whole process call, JUCE's processBlock of the hosted plug-in included.
    EXPECT_GT (playBlocks (400), 0) << "the count sees allocations";
    EXPECT_EQ (playBlocks (400), 0);

    const auto activity = processor.takeBusActivity();
    EXPECT_GT (activity[ti::ambienceBus].peak, 0.0f);
}
