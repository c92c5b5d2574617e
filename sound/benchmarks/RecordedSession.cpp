/*
 * Builds a reproducible multi-microphone session for benchmarks: each track is seeded noise at -75
 * dB with a decaying sine at every cut, all tracks share the hit levels, and each later track is
 * 1.5 dB quieter and higher in pitch. loadRecordedSession writes each track to a 24-bit WAV, adds
 * it to the importer as a long WAV with the same cuts and then removes the file.
 */
#include "RecordedSession.h"

#include "app/Logging.h"
#include "app/Utf8Text.h"
#include "testsupport/AudioFixtures.h"

#include <cmath>
#include <random>
#include <string>

namespace soundbench
{
    std::vector<int> cutPositions()
    {
        std::vector<int> positions;

        // Hit i starts at i * cutSpacing + 100, so the first starts at 100.
        for (int i = 0; i < numCuts; ++i)
            positions.push_back (i * cutSpacing + 100);

        return positions;
    }

    juce::AudioBuffer<float> recordTrack (int trackIndex, const std::vector<float>& hitLevelsDb)
    {
        juce::AudioBuffer<float> audio (1, trackLength);
        auto* samples = audio.getWritePointer (0);
        // Seeded per track, so the tracks get different noise that is the same on every run.
        std::mt19937 noiseSource (static_cast<unsigned> (trackIndex) + 1);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        const auto noiseFloor = kalvor::testsupport::gainFromDb (-75.0f);

        for (int i = 0; i < trackLength; ++i)
            samples[i] = noiseFloor * noise (noiseSource);

        // Track 2 sits 3 dB below track 0.
        const auto distanceDb = -1.5f * static_cast<float> (trackIndex);
        const auto decayPerSample = std::exp (-1.0 / (0.08 * sampleRate)); // 80 ms time constant
        const auto positions = cutPositions();

        for (std::size_t hit = 0; hit < positions.size(); ++hit)
        {
            const auto start = positions[hit];
            auto gain = static_cast<double> (kalvor::testsupport::gainFromDb (hitLevelsDb[hit] + distanceDb));
            // Track 0 rings at 80 Hz and track 1 at 120 Hz, each track 40 Hz higher.
            const auto frequency = 2.0 * juce::MathConstants<double>::pi * (80.0 + 40.0 * trackIndex) / sampleRate;

            // Each hit lasts cutSpacing samples, ending where the next hit starts, or at the
            // track's end.
            for (int i = start; i < std::min (trackLength, start + cutSpacing); ++i, gain *= decayPerSample)
                samples[i] += static_cast<float> (gain * std::sin (frequency * (i - start)));
        }

        return audio;
    }

    std::vector<float> hitLevelsDb()
    {
        // A fixed seed gives the same levels, between -24 and 0 dB, on every run.
        std::mt19937 levels (7);
        std::uniform_real_distribution<float> levelDb (-24.0f, 0.0f);
        std::vector<float> result;

        for (int i = 0; i < numCuts; ++i)
            result.push_back (levelDb (levels));

        return result;
    }

    std::shared_ptr<DrumImporter> loadRecordedSession (const std::filesystem::path& folder)
    {
        auto importer = std::make_shared<DrumImporter> (false);
        setLogLevel ("warn");

        const auto levels = hitLevelsDb();
        std::vector<Track::Chop> cuts;

        for (const auto position : cutPositions())
        {
            Track::Chop cut;
            cut.start = position;
            cuts.push_back (cut);
        }

        for (int t = 0; t < numTracks; ++t)
        {
            const auto file = folder / ("mic" + std::to_string (t + 1) + ".wav");
            kalvor::testsupport::writeAudioFile (file, recordTrack (t, levels), sampleRate, kalvor::testsupport::TestAudioFormat::wav24);
            importer->addTrack ({ juce::URL (kalvor::studio::fileOf (file)) }, DrumImporter::TrackImportMode::longWav, cuts);
            std::filesystem::remove (file);
        }

        return importer;
    }
} // namespace soundbench
