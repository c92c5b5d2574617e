/*
 * Tests FatSamplesPlayer, which plays one layer of one fat sample into an audio callback. The
 * message thread calls `fatSamplesUpdated` to hand over a sample list and `play` to pick a layer,
 * sample and dB gain. The audio callback `getNextAudioBlock` adds the selection into the block,
 * publishes the playing id, layer and level through atomic state, and must neither block on
 * `state.mutex` nor allocate. The tests drive the callback directly through Block, except the
 * last, which runs it on a silent audio device.
 */
#include "sound/FatSamplesPlayer.h"
#include "testsupport/HeapOperations.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/SilentAudioDevice.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

using kalvor::testsupport::heapOperationsOf;

namespace
{
    /** A hit whose first layer has `length` samples of the values per channel; the second
        layer is one channel at 0.05. */
    std::shared_ptr<FatSample> hitWithChannels (const std::vector<float>& channelValues, int length)
    {
        // Both layers span the whole buffer with no fade and a 0 dB level, so the layer audio is
        // played as written.
        auto sample = std::make_shared<FatSample> (48000.0);
        juce::AudioBuffer<float> first (static_cast<int> (channelValues.size()), length);
        juce::AudioBuffer<float> second (1, length);

        for (int channel = 0; channel < first.getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (first.getWritePointer (channel), channelValues[static_cast<std::size_t> (channel)], length);

        juce::FloatVectorOperations::fill (second.getWritePointer (0), 0.05f, length);
        sample->addLayer (first, 0, length, 0, 0.0f);
        sample->addLayer (second, 0, length, 0, 0.0f);
        return sample;
    }

    std::shared_ptr<DrumImporter::FatSampleList> listOf (std::initializer_list<std::shared_ptr<FatSample>> samples)
    {
        return std::make_shared<DrumImporter::FatSampleList> (samples);
    }

    /** One block of `numChannels` channels, each holding 0.1 beforehand. */
    struct Block
    {
        explicit Block (int numChannels, int numSamples = 64) : audio (numChannels, numSamples)
        {
            for (int channel = 0; channel < numChannels; ++channel)
                juce::FloatVectorOperations::fill (audio.getWritePointer (channel), 0.1f, numSamples);
        }

        void render (FatSamplesPlayer& player)
        {
            // The player adds to what the block already holds, so each output sample is 0.1 plus
            // the layer's contribution.
            player.getNextAudioBlock (juce::AudioSourceChannelInfo (&audio, 0, audio.getNumSamples()));
        }

        juce::AudioBuffer<float> audio;
    };
} // namespace

TEST (FatSamplesPlayer, MixesTheLayerIntoTheDeviceChannels)
{
    struct Case
    {
        std::vector<float> layerChannels;
        int blockChannels;
        std::vector<float> expected;
    };

    // Expected values are 0.1 plus the mixed layer. Stereo into mono gives (0.2 + 0.4) / 2 = 0.3,
    // so 0.1 + 0.3. Mono into stereo copies 0.2 to both channels. Extra layer channels are
    // dropped, and extra block channels keep 0.1.
    const Case cases[] = {
        { { 0.2f, 0.4f }, 1, { 0.1f + 0.3f } }, // stereo into mono: the average
        { { 0.2f }, 2, { 0.3f, 0.3f } }, // mono into stereo: both channels
        { { 0.2f, 0.4f, 0.8f }, 2, { 0.3f, 0.5f } }, // three channels: the first two
        { { 0.2f, 0.4f }, 4, { 0.3f, 0.5f, 0.1f, 0.1f } }, // only two channels are written
    };

    for (const auto& c : cases)
    {
        FatSamplesPlayer player;
        player.fatSamplesUpdated (listOf ({ hitWithChannels (c.layerChannels, 1000) }));
        // The arguments are layer index, sample index and gain in dB.
        player.play (0, 0, 0.0f);

        Block block (c.blockChannels);
        block.render (player);

        for (int channel = 0; channel < c.blockChannels; ++channel)
            EXPECT_FLOAT_EQ (block.audio.getSample (channel, 63), c.expected[static_cast<std::size_t> (channel)])
                << c.layerChannels.size() << " into " << c.blockChannels << ", channel " << channel;
    }
}

TEST (FatSamplesPlayer, PublishesWhatPlaysUntilTheLayerEnds)
{
    FatSamplesPlayer player;
    player.fatSamplesUpdated (listOf ({ hitWithChannels ({ 0.5f }, 100), hitWithChannels ({ 0.25f }, 100) }));

    // Layer 1 of sample 1 is the mono 0.05 layer. At -6 dB the gain is 10^(-6/20) ≈ 0.501187.
    player.play (1, 1, -6.0f);
    const auto id = player.state.playingId.load();
    EXPECT_NE (id, 0);
    EXPECT_EQ (player.state.playingLayer.load(), 1);

    Block block (1);
    block.render (player);
    EXPECT_NEAR (block.audio.getSample (0, 0), 0.1f + 0.05f * 0.501187f, 1e-6f);
    // The published level is the peak of what was added, not of the block's sum.
    EXPECT_NEAR (player.state.level.load(), 0.05f * 0.501187f, 1e-6f);
    EXPECT_EQ (player.state.playingId.load(), id);

    // The layer is 100 samples long, so the second 64-sample block reaches the end, and the id and
    // level are reset to 0.
    block.render (player); // the last 36 samples
    EXPECT_EQ (player.state.playingId.load(), 0);
    EXPECT_EQ (player.state.level.load(), 0.0f);

    // -100 dB plays in silence, but is still shown as playing.
    player.play (0, 0, -100.0f);
    Block silent (1);
    silent.render (player);
    EXPECT_FLOAT_EQ (silent.audio.getSample (0, 10), 0.1f);
    EXPECT_NE (player.state.playingId.load(), 0);
    EXPECT_EQ (player.state.playingLayer.load(), 0);
}

TEST (FatSamplesPlayer, MetersSeeTheLoudestBlockSinceTheyLastLooked)
{
    // A hit whose first block is loud and whose tail is quiet, as a drum's is.
    auto hit = std::make_shared<FatSample> (48000.0);
    juce::AudioBuffer<float> audio (1, 64 * 4);
    juce::FloatVectorOperations::fill (audio.getWritePointer (0), 0.8f, 64);
    juce::FloatVectorOperations::fill (audio.getWritePointer (0, 64), 0.1f, 64 * 3);
    hit->addLayer (audio, 0, audio.getNumSamples(), 0, 0.0f);

    FatSamplesPlayer player;
    player.fatSamplesUpdated (listOf ({ hit }));
    player.play (0, 0, 0.0f);
    // `play` clears the meter, so it reads 0 before any block is rendered.
    EXPECT_EQ (player.takeMeterLevel(), 0.0f);

    Block block (1);
    block.render (player);
    block.render (player);
    block.render (player);
    // `takeMeterLevel` returns the highest level since the previous call. After the call the held
    // value becomes the current block's level, not 0, which is why the next call returns 0.1
    // without any new render.
    EXPECT_FLOAT_EQ (player.takeMeterLevel(), 0.8f) << "the loud block was played between two looks";
    EXPECT_FLOAT_EQ (player.takeMeterLevel(), 0.1f) << "then the tail playing now";

    // A new selection starts from silence, not from the last hit's peak.
    block.render (player);
    // Selecting again resets the meter, even though the previous block held level 0.1.
    player.play (0, 0, -100.0f);
    EXPECT_EQ (player.takeMeterLevel(), 0.0f);
}

TEST (FatSamplesPlayer, ASelectionThatDoesNotExistEndsPlayback)
{
    FatSamplesPlayer player;
    player.fatSamplesUpdated (listOf ({ hitWithChannels ({ 0.5f }, 1000) }));

    // Each pair is (layer, sample): a layer past the end, a sample past the end, and a negative
    // layer. None of them adds audio or shows as playing.
    for (const auto& [layer, sample] : { std::pair { 2, 0 }, std::pair { 0, 1 }, std::pair { -1, 0 } })
    {
        player.play (layer, sample, 0.0f);
        Block block (1);
        block.render (player);
        EXPECT_FLOAT_EQ (block.audio.getSample (0, 0), 0.1f);
        EXPECT_EQ (player.state.playingId.load(), 0);
        EXPECT_EQ (player.state.level.load(), 0.0f);
    }
}

TEST (FatSamplesPlayer, NewSamplesStopPlayback)
{
    FatSamplesPlayer player;
    const auto samples = listOf ({ hitWithChannels ({ 0.5f }, 1000) });
    player.fatSamplesUpdated (samples);
    player.play (0, 0, 0.0f);
    Block block (1);
    block.render (player);
    ASSERT_NE (player.state.playingId.load(), 0);

    // Handing over a sample list, even the same one, clears the playing id at once on the message
    // thread, and the next block adds nothing.
    player.fatSamplesUpdated (samples);
    EXPECT_EQ (player.state.playingId.load(), 0);
    Block next (1);
    next.render (player);
    EXPECT_FLOAT_EQ (next.audio.getSample (0, 0), 0.1f);
}

TEST (FatSamplesPlayer, TheCallbackNeverWaitsForTheMutex)
{
    FatSamplesPlayer player;
    player.fatSamplesUpdated (listOf ({ hitWithChannels ({ 0.25f }, 1000), hitWithChannels ({ 0.5f }, 1000) }));
    player.play (0, 0, 0.0f);
    Block first (1);
    first.render (player);

    // This queues sample 1 (0.5) while sample 0 (0.25) is playing. The callback takes the new
    // selection only when it can get the mutex.
    player.play (0, 1, 0.0f);

    std::promise<void> locked;
    std::promise<void> unlock;
    std::thread holder ([&]
                        {
                            const std::lock_guard lock (player.state.mutex);
                            locked.set_value();
                            unlock.get_future().wait(); });
    locked.get_future().wait();

    // While the message thread holds the mutex, the callback returns at once and plays
    // the selection it has for one more block.
    Block held (1);
    auto callback = std::async (std::launch::async, [&]
                                { held.render (player); });
    // The timeout bounds the wait so a blocking callback fails the assertion instead of hanging.
    // The mutex is released before the assertion, so the holder thread is always joined.
    const auto status = callback.wait_for (kalvor::testsupport::scaledTimeout());
    unlock.set_value();
    holder.join();
    ASSERT_EQ (status, std::future_status::ready) << "the audio callback waited for the mutex";
    // 0.1 + 0.25: the old selection kept playing because the mutex was held. The following block
    // gets 0.1 + 0.5 once the lock is free.
    EXPECT_FLOAT_EQ (held.audio.getSample (0, 0), 0.35f);

    Block after (1);
    after.render (player);
    EXPECT_FLOAT_EQ (after.audio.getSample (0, 0), 0.6f);
}

TEST (FatSamplesPlayer, TheCallbackAllocatesNothing)
{
    if (! kalvor::testsupport::heapOperationsAreCounted())
        GTEST_SKIP() << "the sanitiser owns the allocator";

    FatSamplesPlayer player;
    player.fatSamplesUpdated (listOf ({ hitWithChannels ({ 0.25f, 0.5f }, 100), hitWithChannels ({ 0.5f }, 1000) }));
    Block block (2);

    player.play (0, 0, 0.0f);
    // The first render takes the queued selection. The second reaches the end of the 100-sample
    // layer after 64 + 36 samples.
    EXPECT_EQ (heapOperationsOf ([&]
                                 { block.render (player); }),
               0)
        << "taking a selection and playing it";
    EXPECT_EQ (heapOperationsOf ([&]
                                 { block.render (player); }),
               0)
        << "reaching the end of the layer";

    player.play (1, 1, 0.0f);
    block.render (player);
    // The render after this swaps in the new list. The old list is passed back for the message
    // thread to release, so no freeing happens on the audio side.
    player.fatSamplesUpdated (listOf ({ hitWithChannels ({ 0.5f }, 1000) }));
    EXPECT_EQ (heapOperationsOf ([&]
                                 { block.render (player); }),
               0)
        << "swapping in a new sample set, the old one handed back";
    EXPECT_EQ (heapOperationsOf ([&]
                                 { block.render (player); }),
               0)
        << "idle";

    // The counter itself works: the message-thread side does allocate.
    EXPECT_GT (heapOperationsOf ([&]
                                 { player.fatSamplesUpdated (listOf ({})); }),
               0);
}

TEST (FatSamplesPlayer, PlaysOnTheAudioDevice)
{
    juce::AudioDeviceManager manager;
    kalvor::testsupport::installSilentAudioDevice (manager);
    // Zero inputs and two outputs. An empty error string means the device opened.
    ASSERT_EQ (manager.initialise (0, 2, nullptr, false), juce::String());

    FatSamplesPlayer player;
    player.fatSamplesUpdated (listOf ({ hitWithChannels ({ 0.5f }, 4800) }));
    manager.addAudioCallback (&player.sourcePlayer);

    player.play (0, 0, 0.0f);
    EXPECT_NE (player.state.playingId.load(), 0);
    // 4800 samples at 48 kHz is 0.1 s. The message loop is pumped until the callback has played to
    // the end and cleared the id.
    EXPECT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return player.state.playingId.load() == 0; }))
        << "a tenth of a second of audio plays to its end";

    manager.removeAudioCallback (&player.sourcePlayer);
    manager.closeAudioDevice();
}
