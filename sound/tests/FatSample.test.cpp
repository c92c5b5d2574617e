/*
 * Exercises FatSample, which holds one hit as a set of audio layers cut from source buffers.
 * `addLayer` copies a span, applies a linear fade-out to its end and records a level, span, start
 * and longest length for each layer. StreamLayer computes the same kind of fade on the fly for
 * streamed playback. `loadLayerFile` reads one named file into a preallocated result slot, so
 * separate threads can each fill their own index.
 */
#include "SoundTestSupport.h"

#include <gtest/gtest.h>
#include <thread>

using kalvor::testsupport::TestFolder;

namespace
{
    juce::AudioBuffer<float> constant (int numChannels, int length, float value)
    {
        juce::AudioBuffer<float> audio (numChannels, length);

        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::fill (audio.getWritePointer (channel), value, length);

        return audio;
    }
} // namespace

TEST (FatSample, AFadeLongerThanTheLayerCoversItAll)
{
    const auto source = constant (2, 1000, 0.5f);
    FatSample sample (48000.0);
    // The arguments are source, start sample, end sample, fade in ms and level in dB. The fade
    // gain at offset j into the fade is (fadeLength - j) / fadeLength. With the fade clamped to
    // the 100-sample span, index 50 gets 50/100 and index 99 gets 1/100.
    sample.addLayer (source, 200, 300, 20, -100.0f); // 20 ms is 960 samples, more than 100

    const auto& layer = sample.layers.at (0);
    ASSERT_EQ (layer.getNumSamples(), 100);
    EXPECT_EQ (layer.getNumChannels(), 2);
    EXPECT_FLOAT_EQ (layer.getSample (1, 0), 0.5f);
    EXPECT_NEAR (layer.getSample (1, 50), 0.5f * 0.5f, 1e-6);
    EXPECT_NEAR (layer.getSample (0, 99), 0.5f / 100.0f, 1e-6) << "the last sample keeps 1/fadeLength";
    // A level of -100 dB means "not given". 20·log10(0.5) ≈ -6.02 dB comes from the 0.5 peak.
    EXPECT_NEAR (sample.levels.at (0), 20.0f * std::log10 (0.5f), 1e-4) << "no level given: the layer's own peak";
    EXPECT_EQ (sample.start, 200);
    EXPECT_EQ (sample.spans.at (0), std::make_pair (200, 300));
    EXPECT_EQ (sample.maxLayerLength, 100);
    // Layers added through `addLayer` get a stream layer with unity gain and no fade, since the
    // fade is already baked into the copied audio.
    EXPECT_EQ (sample.streamLayers.at (0).gain, 1.0f);
    EXPECT_EQ (sample.streamLayers.at (0).fadeLength, 0);
}

TEST (FatSample, ShortFadesTouchOnlyTheEnd)
{
    const auto source = constant (1, 48000, 1.0f);
    FatSample sample (48000.0);
    // At 48 kHz, 10 ms is 480 samples, so the fade covers indices 4320 to 4799 of the 4800-sample
    // layer.
    sample.addLayer (source, 0, 4800, 10, -3.0f); // 480 samples of fade
    sample.addLayer (source, 100, 200, 0, -6.0f); // no fade at all

    const auto& faded = sample.layers.at (0);
    EXPECT_EQ (faded.getSample (0, 4800 - 481), 1.0f);
    // Index 4320 is fade offset 0, whose gain (480 - 0) / 480 is still exactly 1.
    EXPECT_EQ (faded.getSample (0, 4800 - 480), 1.0f);
    EXPECT_NEAR (faded.getSample (0, 4799), 1.0f / 480.0f, 1e-6);
    EXPECT_EQ (sample.layers.at (1).getSample (0, 99), 1.0f);
    // Given levels are stored as they are, with no peak measurement.
    EXPECT_EQ (sample.levels, (std::vector<float> { -3.0f, -6.0f }));
    EXPECT_EQ (sample.start, 0) << "the first layer's start";
    EXPECT_EQ (sample.maxLayerLength, 4800);
}

TEST (FatSample, SilentLayers)
{
    juce::AudioBuffer<float> silent (1, 1000);
    silent.clear();
    // A rate of 0 falls back to 44100 Hz.
    FatSample sample (0.0);
    EXPECT_EQ (sample.sampleRate, 44100.0) << "no rate yet";

    sample.addLayer (silent, 0, 500, 20, -100.0f);
    // With zero peak and no level given, the level stays at the -100 dB floor rather than taking
    // the log of zero.
    EXPECT_EQ (sample.levels.at (0), -100.0f);
    EXPECT_TRUE (sample.layers.at (0).hasBeenCleared());
    EXPECT_EQ (sample.layers.at (0).getMagnitude (0, 500), 0.0f);
}

TEST (FatSample, StreamFadeRules)
{
    // Gain is 1 up to fadeStart and falls linearly over fadeLength samples. At 125, (150 - 125) /
    // 50 = 0.5. From 150 on it is 0.
    FatSample::StreamLayer fade;
    fade.fadeStart = 100;
    fade.fadeLength = 50;
    EXPECT_EQ (fade.fadeGainAt (0), 1.0f);
    EXPECT_EQ (fade.fadeGainAt (100), 1.0f);
    EXPECT_EQ (fade.fadeGainAt (125), 0.5f);
    EXPECT_EQ (fade.fadeGainAt (150), 0.0f);
    EXPECT_EQ (fade.fadeGainAt (1000), 0.0f);
    // `fadeGainAtBlockEnd(position, length)` is the gain at position + length, here 100 + 25 =
    // 125.
    EXPECT_EQ (fade.fadeGainAtBlockEnd (100, 25), 0.5f);
    EXPECT_EQ (fade.fadeGainAtBlockEnd (125, 0), 0.5f);
    EXPECT_EQ (FatSample::StreamLayer {}.fadeGainAt (1000), 1.0f) << "no fade";

    // A block of 64 samples from position 90 sees the fade from block offset 10 to 60.
    auto block = constant (2, 64, 1.0f);
    // Block index i is stream position 90 + i. Index 35 is position 125, giving gain 0.5. Index 59
    // is position 149, giving 1/50 = 0.02. Samples outside [fadeStart, fadeStart + fadeLength) are
    // left as they are.
    fade.applyFadeOut (block, 90, 64);
    EXPECT_EQ (block.getSample (0, 9), 1.0f);
    EXPECT_EQ (block.getSample (1, 10), 1.0f);
    EXPECT_NEAR (block.getSample (1, 35), 0.5f, 1e-6);
    EXPECT_NEAR (block.getSample (0, 59), 0.02f, 1e-6);
    EXPECT_EQ (block.getSample (0, 60), 1.0f) << "outside the fade region: untouched";
}

TEST (FatSample, LayerFilesLoadInParallelIntoTheirSlots)
{
    TestFolder folder;
    kalvor::testsupport::writeSingleHit (folder / "kick-1.wav", 300, -6.0f, 300, 48000.0, 2);
    kalvor::testsupport::writeSingleHit (folder / "kick-2.wav", 500, 0.0f, 500);
    kalvor::testsupport::writeFile (folder / "notes.wav", "not audio");

    FatSample sample (48000.0);
    FatSample::LayerFileJob job;
    job.fileNames = { "kick-1.wav", "kick-2.wav", "missing.wav", "notes.wav" };
    job.folder = folder.path();
    // The results are sized before the threads start, so each `loadLayerFile` call writes only its
    // own slot and the vector never reallocates while shared.
    job.results.resize (job.fileNames.size());

    std::thread first ([&]
                       { sample.loadLayerFile (job, 0); });
    std::thread second ([&]
                        { sample.loadLayerFile (job, 1); });
    first.join();
    second.join();

    EXPECT_EQ (job.results[0].getNumChannels(), 2);
    EXPECT_EQ (job.results[0].getNumSamples(), 300);
    EXPECT_NEAR (job.results[0].getMagnitude (1, 0, 300), kalvor::testsupport::gainFromDb (-6.0f), 1e-6);
    EXPECT_EQ (job.results[1].getNumSamples(), 500);

    // A missing file and a file that is not audio each throw `std::runtime_error` naming the file.
    // Indices 2 and 3 are loaded on this thread after the parallel ones have finished.
    try
    {
        sample.loadLayerFile (job, 2);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "missing.wav does not exist");
    }

    try
    {
        sample.loadLayerFile (job, 3);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "notes.wav is not an audio file Studio can read");
    }
}
