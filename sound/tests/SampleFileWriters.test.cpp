/*
 * Tests how rendered hits reach disk: renderSamples writes one file per track holding that track's
 * layer of every active hit, quietest hit first, and records each hit's spans, each track's
 * loudest level and progress from 0 to 1. A RenderTarget writes the WAV and FLAC files, creates a
 * missing folder and replaces an old file. An unknown export type or a failed write ends the
 * render with an error message.
 */
#include "SoundTestSupport.h"

#include "app/Utf8Text.h"
#include "sound/RenderTarget.h"
#include "testsupport/FileSizeLimit.h"

#include <gtest/gtest.h>

using namespace soundtest;
using kalvor::testsupport::gainFromDb;
using kalvor::testsupport::TestFolder;

namespace
{
    constexpr double rate = 48000.0;

    /** A hit of `length` samples at `levelDb` on a mono first track and 6 dB quieter on
        a stereo second track, every sample at the level's magnitude. */
    std::shared_ptr<FatSample> hit (int length, float levelDb)
    {
        auto sample = std::make_shared<FatSample> (rate);
        juce::AudioBuffer<float> first (1, length);
        juce::AudioBuffer<float> second (2, length);
        first.clear();
        second.clear();
        first.applyGainRamp (0, length, 1.0f, 1.0f); // keeps it marked silent until written
        juce::FloatVectorOperations::fill (first.getWritePointer (0), gainFromDb (levelDb), length);

        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (second.getWritePointer (channel), gainFromDb (levelDb - 6.0f), length);

        // Layers are added in track order, so layer 0 goes to the first track's file and layer 1
        // to the second's.
        sample->addLayer (first, 0, length, 0, levelDb);
        sample->addLayer (second, 0, length, 0, levelDb - 6.0f);
        return sample;
    }

    struct Rendered
    {
        std::shared_ptr<DrumImporter> importer;
        DrumImporter::FatSampleList samples;
        std::vector<std::filesystem::path> names;
        std::vector<double> progress;
    };

    Rendered render (const TestFolder& folder, DrumImporter::FatSampleList samples, const std::string& type = "wav24bit")
    {
        // The samples are moved into the result so the checks read the same list renderSamples
        // worked on.
        Rendered result { std::make_shared<DrumImporter> (false), std::move (samples), {}, {} };
        result.importer->sampleRate = rate;
        result.importer->fileExportType = type;
        // File names come from the track names and the type, which decides the extension.
        result.names = DrumImporter::makeExportFileNames ({ "Kick In", "Kick Out" }, type);
        double progress = 0.0;
        result.importer->renderSamples (result.samples, progress, folder.path(), result.names, [&] (double p)
                                        { result.progress.push_back (p); });
        return result;
    }

    std::unique_ptr<juce::AudioFormatReader> readerFor (const std::filesystem::path& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (kalvor::studio::fileOf (file)));
    }

    juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
    {
        juce::AudioBuffer<float> audio (static_cast<int> (reader.numChannels), static_cast<int> (reader.lengthInSamples));
        reader.read (audio.getArrayOfWritePointers(), audio.getNumChannels(), 0, audio.getNumSamples());
        return audio;
    }
} // namespace

TEST (SampleFileWriters, LayerFilesHoldTheActiveHitsQuietestFirst)
{
    struct Format
    {
        const char* type;
        const char* extension;
        unsigned int bits;
        float tolerance;
    };

    // 16-bit FLAC rounds each sample to a step of about 3e-5, so it gets a looser tolerance than
    // the 24-bit formats.
    for (const auto& format : { Format { "wav24bit", ".wav", 24, 1e-6f }, Format { "flac16bit", ".flac", 16, 1e-4f }, Format { "flac24bit", ".flac", 24, 1e-6f } })
    {
        TestFolder folder;
        // Written quietest first, the -20 dB hit fills samples 0 to 499, the -12 dB one 500 to
        // 1499 and the -3 dB one 1500 to 3499, 3500 in all.
        const auto rendered = render (folder, { hit (1000, -12.0f), hit (2000, -3.0f), hit (500, -20.0f) }, format.type);

        for (int track = 0; track < 2; ++track)
        {
            const auto file = folder / "render" / rendered.names[static_cast<std::size_t> (track)];
            EXPECT_EQ (file.extension(), format.extension);
            const auto reader = readerFor (file);
            ASSERT_NE (reader, nullptr) << file;
            EXPECT_EQ (reader->lengthInSamples, 3500);
            EXPECT_EQ (reader->bitsPerSample, format.bits);
            EXPECT_EQ (reader->numChannels, track == 0 ? 1u : 2u);
            EXPECT_EQ (reader->sampleRate, rate);

            const auto audio = readAll (*reader);
            const auto offset = track == 0 ? 0.0f : -6.0f;
            EXPECT_NEAR (audio.getSample (0, 0), gainFromDb (-20.0f + offset), format.tolerance) << format.type;
            EXPECT_NEAR (audio.getSample (audio.getNumChannels() - 1, 499), gainFromDb (-20.0f + offset), format.tolerance);
            EXPECT_NEAR (audio.getSample (0, 500), gainFromDb (-12.0f + offset), format.tolerance);
            EXPECT_NEAR (audio.getSample (0, 1500), gainFromDb (-3.0f + offset), format.tolerance);
            EXPECT_NEAR (audio.getSample (0, 3499), gainFromDb (-3.0f + offset), format.tolerance);
        }

        // Each track's loudest hit: -3 dB on the first, -9 on the second.
        EXPECT_NEAR (rendered.importer->layerMaxDb.at (0), -3.0f, 0.01f);
        EXPECT_NEAR (rendered.importer->layerMaxDb.at (1), -9.0f, 0.01f);

        const std::vector<std::pair<int, int>> quietest { { 0, 500 }, { 0, 500 } };
        const std::vector<std::pair<int, int>> middle { { 500, 1500 }, { 500, 1500 } };
        const std::vector<std::pair<int, int>> loudest { { 1500, 3500 }, { 1500, 3500 } };
        // samples[0] is now the -20 dB hit, so renderSamples leaves the list sorted quietest
        // first; each span is a half-open sample range, one per track.
        EXPECT_EQ (rendered.samples[0]->spans, quietest);
        EXPECT_EQ (rendered.samples[1]->spans, middle);
        EXPECT_EQ (rendered.samples[2]->spans, loudest);

        EXPECT_EQ (rendered.progress.front(), 0.0);
        EXPECT_EQ (rendered.progress.back(), 1.0);
        EXPECT_TRUE (std::is_sorted (rendered.progress.begin(), rendered.progress.end()));
    }
}

TEST (SampleFileWriters, InactiveHitsAreLeftOutAndKeepTheirSpans)
{
    TestFolder folder;
    auto inactive = hit (700, -1.0f);
    inactive->active = false;
    // Spans set by hand on an inactive hit must come through the render untouched.
    inactive->spans = { { 42, 742 }, { 42, 742 } };
    const auto rendered = render (folder, { hit (100, -6.0f), inactive });

    // Only the 100-sample active hit is written.
    EXPECT_EQ (readerFor (folder / "render" / rendered.names[0])->lengthInSamples, 100);
    EXPECT_EQ (inactive->spans, (std::vector<std::pair<int, int>> { { 42, 742 }, { 42, 742 } }));
}

TEST (SampleFileWriters, WithoutActiveHitsTheFilesAreEmptyAndSilent)
{
    TestFolder folder;
    auto only = hit (300, -6.0f);
    only->active = false;
    const auto rendered = render (folder, { only });

    // With no active hit the files still exist with no samples, and each track's loudest level is
    // the -100 dB floor.
    EXPECT_EQ (readerFor (folder / "render" / rendered.names[1])->lengthInSamples, 0);
    EXPECT_EQ (rendered.importer->layerMaxDb, (std::vector<float> { -100.0f, -100.0f }));
}

TEST (SampleFileWriters, AMissingFolderIsCreatedAndAnOldFileReplaced)
{
    TestFolder folder;
    const RenderTarget target { rate, folder / "deep/render" };
    juce::AudioBuffer<float> audio (1, 64);
    audio.clear();

    // Asked for FLAC under a .wav name, the target writes hits.flac, not hits.wav, at the 16 bits
    // requested.
    target.writeFlac (audio, 64, "hits.wav", 16);
    EXPECT_TRUE (logged ("[warn]: this path does not exit: " + kalvor::studio::utf8Of (folder / "deep/render") + ", creating it ..."));
    EXPECT_FALSE (std::filesystem::exists (folder / "deep/render/hits.wav"));
    EXPECT_EQ (readerFor (folder / "deep/render/hits.flac")->bitsPerSample, 16u);

    kalvor::testsupport::writeFile (folder / "deep/render/hits.wav", "not audio");
    // A file that is not audio sits at this path; writing 32 of the 64 samples replaces it.
    target.writeWav (audio, 32, "hits.wav");
    EXPECT_EQ (readerFor (folder / "deep/render/hits.wav")->lengthInSamples, 32);
}

TEST (SampleFileWriters, AnUnknownTypeWritesNothing)
{
    TestFolder folder;
    // The unknown type is refused before any render folder is made.
    EXPECT_EQ (messageOf ([&]
                          { render (folder, { hit (100, -6.0f) }, "mp3"); }),
               "fileExportType not recognised");
    EXPECT_FALSE (std::filesystem::exists (folder / "render"));
}

TEST (SampleFileWriters, AFailedWriteFailsTheRender)
{
    for (const auto* type : { "wav24bit", "flac24bit" })
    {
        TestFolder folder;
        std::string message;

        {
            // The limit is too small for a 48000-sample hit, so the write fails; the inner block
            // confines the limit to the render.
            const kalvor::testsupport::ScopedFileSizeLimit limit (100);
            message = messageOf ([&]
                                 { render (folder, { hit (48000, -6.0f) }, type); });
        }

        // The message must begin with a path under render/ whose file name starts with track-.
        EXPECT_EQ (message.rfind ("could not write " + kalvor::studio::utf8Of (folder / "render/track-"), 0), 0u) << type << ": " << message;
    }
}
