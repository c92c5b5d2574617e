/*
 * Tests the WAV writers and the in-place mono conversion of captured audio. Files are written from
 * ramp buffers, read back with JUCE's WAV reader and compared sample by sample within one 24-bit
 * step. Their RIFF chunk list is walked directly to show that no metadata is added. Other tests
 * check channel mapping on bus files, that failed conversions and writes leave existing files
 * unchanged and no extra files behind, that a write never replaces an existing file, and that a
 * write cut short by a file-size limit is reported.
 */
#include "pluginhost/engine/CaptureWavFiles.h"
#include "app/Utf8Text.h"
#include "testsupport/Exceptions.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

using namespace kalvor::pluginhost;
using kalvor::testsupport::messageOf;
using kalvor::testsupport::TestFolder;

namespace
{
    /** One step of 24-bit PCM. */
    constexpr float quantum = 1.0f / 8388608.0f;

    using kalvor::studio::fileOf;

    /** Every channel a different ramp, so channels and sample positions can be told apart. */
    juce::AudioBuffer<float> ramps (int numChannels, int numSamples)
    {
        // Each value is ((i % 200) - 100) / 128, negated and halved on odd channels, plus 0.01 per
        // channel index: channel 1 at sample 0 is 0.390625 + 0.01 = 0.400625, and every value
        // stays inside ±1, so none clip.
        juce::AudioBuffer<float> audio (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                audio.setSample (channel, i, static_cast<float> ((i % 200) - 100) / 128.0f * (channel % 2 == 0 ? 1.0f : -0.5f) + 0.01f * static_cast<float> (channel));

        return audio;
    }

    struct ReadBack
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        unsigned int bitsPerSample = 0;
        // Defaults to true, so a false reading can only come from the reader.
        bool floatingPoint = true;
        juce::StringArray chunks;
    };

    /** The RIFF chunk identifiers of a WAV file, in file order. */
    juce::StringArray chunkIdsOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        juce::StringArray ids;
        // Chunks start after the 12-byte RIFF header: the RIFF tag, its size and the WAVE form
        // type.
        size_t position = 12;

        while (position + 8 <= bytes.getSize())
        {
            const auto* data = static_cast<const char*> (bytes.getData()) + position;
            ids.add (juce::String (data, 4));
            const auto size = juce::ByteOrder::littleEndianInt (data + 4);
            // Each chunk has an 8-byte header and is padded to an even size: a 3-byte body
            // advances the position by 8 + 3 + 1 = 12.
            position += 8 + size + (size & 1);
        }

        return ids;
    }

    ReadBack readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        // With deleteStreamIfOpeningFails true, the stream is freed when opening fails and is
        // owned by the reader otherwise.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            throw std::runtime_error ("not a WAV file");

        ReadBack result;
        result.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&result.audio, 0, result.audio.getNumSamples(), 0, true, true);
        result.sampleRate = reader->sampleRate;
        result.bitsPerSample = reader->bitsPerSample;
        result.floatingPoint = reader->usesFloatingPointData;
        result.chunks = chunkIdsOf (file);
        return result;
    }

    void expectSamples (const juce::AudioBuffer<float>& actual, int channel, std::function<float (int)> expected, const char* what)
    {
        // A tolerance of one 24-bit step covers the rounding that 24-bit storage introduces.
        for (int i = 0; i < actual.getNumSamples(); ++i)
            ASSERT_NEAR (actual.getSample (channel, i), expected (i), quantum) << what << ", channel " << channel << ", sample " << i;
    }

    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());

        // Sorted case-sensitively so the joined listing has a fixed order.
        names.sort (false);
        return names;
    }
} // namespace

TEST (CaptureWavFiles, CapturesAreWrittenAs24BitPcmWithoutMetadata)
{
    TestFolder folder ("wav");

    struct Case
    {
        int channels;
        double rate;
        int start;
        int count;
    };

    // Nonzero starts check that only the window from start onwards is written.
    const Case cases[] = { { 1, 44100.0, 0, 1001 }, { 2, 48000.0, 37, 2000 }, { 6, 96000.0, 5, 300 } };

    for (const auto& c : cases)
    {
        const auto source = ramps (c.channels, c.start + c.count);
        const auto file = fileOf (folder / ("capture-" + std::to_string (c.channels) + ".wav"));
        writeCaptureWav (file, source, c.rate, c.start, c.count);

        const auto back = readWav (file);
        EXPECT_EQ (back.audio.getNumChannels(), c.channels);
        EXPECT_EQ (back.audio.getNumSamples(), c.count);
        EXPECT_EQ (back.sampleRate, c.rate);
        EXPECT_EQ (back.bitsPerSample, 24u);
        EXPECT_FALSE (back.floatingPoint);

        // JUCE's writer pads the header with a JUNK chunk; anything else would be metadata.
        EXPECT_EQ (back.chunks.joinIntoString (","), "JUNK,fmt ,data") << c.channels << " channels";

        // Sample i of the file must be sample start + i of the source.
        for (int channel = 0; channel < c.channels; ++channel)
            expectSamples (
                back.audio, channel, [&] (int i)
                { return source.getSample (channel, c.start + i); },
                "capture");
    }
}

TEST (CaptureWavFiles, BusesAreStoredWithTheMappedChannelCount)
{
    TestFolder folder ("wav");
    const auto stereo = ramps (2, 600);
    const auto mono = ramps (1, 600);
    const auto three = ramps (3, 600);

    struct Case
    {
        const char* name;
        const juce::AudioBuffer<float>& bus;
        int stored;
        std::function<float (int channel, int i)> expected;
    };

    // Each case reads the 400 samples starting at 100: stereo to one and three to one average all
    // channels, mono to two repeats the channel, three to two drops the third, and mono to three
    // leaves the extra channels at zero.
    const Case cases[] = {
        { "stereo as one", stereo, 1, [&] (int, int i)
          { return (stereo.getSample (0, 100 + i) + stereo.getSample (1, 100 + i)) * 0.5f; } },
        { "mono as two", mono, 2, [&] (int, int i)
          { return mono.getSample (0, 100 + i); } },
        { "stereo as two", stereo, 2, [&] (int channel, int i)
          { return stereo.getSample (channel, 100 + i); } },
        { "three as two", three, 2, [&] (int channel, int i)
          { return three.getSample (channel, 100 + i); } },
        { "mono as three", mono, 3, [&] (int channel, int i)
          { return channel == 0 ? mono.getSample (0, 100 + i) : 0.0f; } },
        { "three as one", three, 1, [&] (int, int i)
          { return (three.getSample (0, 100 + i) + three.getSample (1, 100 + i) + three.getSample (2, 100 + i)) / 3.0f; } },
    };

    for (const auto& c : cases)
    {
        const auto file = fileOf (folder / (std::string (c.name) + ".wav"));
        writeBusWav (file, c.bus, c.stored, 44100.0, 100, 400);

        const auto back = readWav (file);
        ASSERT_EQ (back.audio.getNumChannels(), c.stored) << c.name;
        ASSERT_EQ (back.audio.getNumSamples(), 400) << c.name;

        for (int channel = 0; channel < c.stored; ++channel)
            expectSamples (
                back.audio, channel, [&] (int i)
                { return c.expected (channel, i); },
                c.name);
    }

    // A zero channel count is refused with this message before any file is created.
    EXPECT_EQ (messageOf ([&]
                          { writeBusWav (fileOf (folder / "none.wav"), stereo, 0, 44100.0, 0, 10); }),
               "Mapped output channel count must be positive");
    EXPECT_FALSE (fileOf (folder / "none.wav").exists());

    writeSilentWav (fileOf (folder / "silent.wav"), 22050.0, 2, 123);
    const auto silent = readWav (fileOf (folder / "silent.wav"));
    EXPECT_EQ (silent.audio.getNumChannels(), 2);
    EXPECT_EQ (silent.audio.getNumSamples(), 123);
    EXPECT_EQ (silent.sampleRate, 22050.0);
    // A peak magnitude of zero means every sample is silent.
    EXPECT_EQ (silent.audio.getMagnitude (0, 123), 0.0f);
}

TEST (CaptureWavFiles, StereoCapturesAreRewrittenAsTheirAverage)
{
    TestFolder folder ("wav");
    const auto stereo = ramps (2, 900);
    const auto file = fileOf (folder / "001-v127.wav");
    writeCaptureWav (file, stereo, 48000.0, 0, 900);
    const auto stored = readWav (file).audio;

    // Converted in place: the file keeps its name, and no other file is left in the folder.
    convertCapturedWavToMono (file);

    const auto back = readWav (file);
    ASSERT_EQ (back.audio.getNumChannels(), 1);
    ASSERT_EQ (back.audio.getNumSamples(), 900);
    EXPECT_EQ (back.sampleRate, 48000.0);
    EXPECT_EQ (back.bitsPerSample, 24u);
    expectSamples (
        back.audio, 0, [&] (int i)
        { return (stored.getSample (0, i) + stored.getSample (1, i)) * 0.5f; },
        "mono");
    EXPECT_EQ (namesIn (fileOf (folder.path())).joinIntoString (","), "001-v127.wav");
}

TEST (CaptureWavFiles, FilesThatAreNotStereoCapturesAreLeftAsTheyAre)
{
    TestFolder folder ("wav");
    const auto mono = fileOf (folder / "mono.wav");
    writeCaptureWav (mono, ramps (1, 500), 44100.0, 0, 500);
    const auto text = fileOf (folder / "text.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    const auto empty = fileOf (folder / "empty.wav");
    writeCaptureWav (empty, ramps (2, 10), 44100.0, 0, 0);
    const auto missing = fileOf (folder / "missing.wav");

    struct Case
    {
        juce::File file;
        const char* message;
    };

    // Mono, non-audio and zero-length files share one message and a missing file gets another;
    // each message ends with the file's full path.
    const Case cases[] = {
        { mono, "Captured stereo WAV cannot be converted to mono: " },
        { text, "Captured stereo WAV cannot be converted to mono: " },
        { empty, "Captured stereo WAV cannot be converted to mono: " },
        { missing, "Could not reopen captured WAV: " },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock before;
        c.file.loadFileAsData (before);

        EXPECT_EQ (messageOf ([&]
                              { convertCapturedWavToMono (c.file); }),
                   c.message + c.file.getFullPathName().toStdString());

        juce::MemoryBlock after;
        c.file.loadFileAsData (after);
        // A refused conversion leaves the file's bytes unchanged.
        EXPECT_EQ (before, after) << c.file.getFileName();
    }

    // missing.wav is not created by the failed conversion.
    EXPECT_EQ (namesIn (fileOf (folder.path())).joinIntoString (","), "empty.wav,mono.wav,text.wav");
}

TEST (CaptureWavFiles, AWriteThatDoesNotReachTheDiskWholeFails)
{
    TestFolder folder ("wav");
    const auto audio = ramps (1, 1001); // an odd number of 24-bit samples: the header adds a pad byte at close
    const auto complete = fileOf (folder / "complete.wav");
    writeCaptureWav (complete, audio, 44100.0, 0, 1001);
    const auto size = static_cast<std::uint64_t> (complete.getSize());
    // The finished file is even in size because of the pad byte.
    ASSERT_EQ (size % 2, 0u);

    // Writing to an existing file is refused, and its size stays the same.
    EXPECT_EQ (messageOf ([&]
                          { writeCaptureWav (complete, audio, 44100.0, 0, 1001); }),
               "Could not create captured WAV: " + complete.getFullPathName().toStdString() + " (the file already exists)");
    EXPECT_EQ (static_cast<std::uint64_t> (complete.getSize()), size);

    struct Case
    {
        const char* name;
        std::uint64_t cap;
    };

    // A cap of half the file cuts the audio, and one byte short drops only the closing pad byte;
    // both must be reported as failed writes.
    const Case cases[] = { { "cut in the audio", size / 2 }, { "missing the closing pad byte", size - 1 } };

    for (const auto& c : cases)
    {
        const auto file = fileOf (folder / (std::string (c.name) + ".wav"));
        // The cap lasts for this loop iteration.
        const kalvor::testsupport::ScopedFileSizeLimit cap (c.cap);
        EXPECT_EQ (messageOf ([&]
                              { writeCaptureWav (file, audio, 44100.0, 0, 1001); }),
                   "Could not write captured WAV: " + file.getFullPathName().toStdString())
            << c.name;
    }
}

TEST (CaptureWavFiles, AFailedMonoRewriteLeavesTheStereoFile)
{
    TestFolder folder ("wav");
    const auto file = fileOf (folder / "001-v127.wav");
    writeCaptureWav (file, ramps (2, 1001), 44100.0, 0, 1001);
    juce::MemoryBlock before;
    file.loadFileAsData (before);

    std::string message;
    {
        // Room for less than the mono file needs.
        const kalvor::testsupport::ScopedFileSizeLimit cap (before.getSize() / 3);
        message = messageOf ([&]
                             { convertCapturedWavToMono (file); });
    }

    // rfind at position 0 checks that the message starts with the write failure for a file in this
    // folder.
    EXPECT_TRUE (message.rfind ("Could not write captured WAV: " + kalvor::studio::utf8Of (folder.path()) + "/", 0) == 0) << message;

    juce::MemoryBlock after;
    file.loadFileAsData (after);
    // The stereo file survives byte for byte, and no partly written file remains beside it.
    EXPECT_EQ (before, after);
    EXPECT_EQ (namesIn (fileOf (folder.path())).joinIntoString (","), "001-v127.wav");
}
