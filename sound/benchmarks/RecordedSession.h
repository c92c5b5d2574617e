#pragma once

// The recorded session the sound benchmarks work on: 16 mono tracks of 3 minutes at
// 48 kHz, 400 cuts, one drum hit per cut (an exponentially decaying tone over a -75 dB
// noise floor, so no tail dies away before the next cut, as in a real room), loaded
// through the real long-WAV path.

#include "sound/DrumImporter.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace soundbench
{
    constexpr int numTracks = 16;
    constexpr double sampleRate = 48000.0;
    constexpr int trackLength = 3 * 60 * 48000;
    constexpr int numCuts = 400;
    constexpr int cutSpacing = trackLength / numCuts;

    /** The cut positions, one per hit. */
    std::vector<int> cutPositions();

    /** The level in dB of each hit of the session, one per cut. */
    std::vector<float> hitLevelsDb();

    /** One microphone's recording of the session: every hit at its own level, the
    microphone further away (quieter and duller) the higher its number. */
    juce::AudioBuffer<float> recordTrack (int trackIndex, const std::vector<float>& hitLevelsDb);

    /** A background importer holding the session, its recordings written into the folder
    and loaded from there (they are removed again once loaded). */
    std::shared_ptr<DrumImporter> loadRecordedSession (const std::filesystem::path& folder);
} // namespace soundbench
