#pragma once

// Helpers shared by the sound library's tests: a listener that records what the
// importer posts, and quick ways to build importers from generated recordings.

#include "app/LogHistory.h"
#include "app/Utf8Text.h"
#include "sound/DrumImporter.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/Exceptions.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestFolder.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace soundtest
{
    using kalvor::testsupport::messageOf;

    /** Records every posting as a short line ("info", "stats 3", "tracks 2 4800",
    "samples 5"), in arrival order. */
    class RecordingListener : public DrumImporter::Listener
    {
    public:
        void infoUpdated (DrumImporter*) override { events.push_back ("info"); }

        void samplesStatsUpdated (const std::shared_ptr<DrumImporter::StatList>& stats,
                                  const std::shared_ptr<DrumImporter::TrackList>&,
                                  double fadeOutSeconds,
                                  double reserved,
                                  const std::vector<DrumImporter::DbRange>& ranges) override
        {
            events.push_back ("stats " + std::to_string (stats != nullptr ? stats->size() : 0));
            lastFadeOutSeconds = fadeOutSeconds;
            lastReserved = reserved;
            lastRanges = ranges;
        }

        void tracksLoaded (const std::shared_ptr<DrumImporter::TrackList>& tracks, int length) override
        {
            events.push_back ("tracks " + std::to_string (tracks->size()) + " " + std::to_string (length));
        }

        void fatSamplesUpdated (std::shared_ptr<DrumImporter::FatSampleList> samples) override
        {
            events.push_back ("samples " + std::to_string (samples->size()));
            lastSamples = std::move (samples);
        }

        std::vector<std::string> events;
        double lastFadeOutSeconds = -1.0;
        double lastReserved = -1.0;
        std::vector<DrumImporter::DbRange> lastRanges;
        std::shared_ptr<DrumImporter::FatSampleList> lastSamples;
    };

    using kalvor::testsupport::deliverPostedMessages;

    inline juce::URL urlOf (const std::filesystem::path& file)
    {
        return juce::URL (kalvor::studio::fileOf (file));
    }

    inline juce::Array<juce::URL> urlsOf (const std::vector<std::filesystem::path>& files)
    {
        juce::Array<juce::URL> urls;

        for (const auto& file : files)
            urls.add (urlOf (file));

        return urls;
    }

    /** Cut records at the positions, active, without shift. */
    inline std::vector<Track::Chop> cutsAt (const std::vector<int>& positions)
    {
        std::vector<Track::Chop> cuts;

        for (const auto position : positions)
        {
            Track::Chop cut;
            cut.start = position;
            cuts.push_back (cut);
        }

        return cuts;
    }

    /** One square-wave hit of `length` samples at each position, with its level. */
    inline kalvor::testsupport::TestRecording hitsAt (const std::vector<int>& positions,
                                                      const std::vector<float>& levelsDb,
                                                      int length,
                                                      int hitLength = 480)
    {
        kalvor::testsupport::TestRecording recording;
        recording.length = length;

        for (std::size_t i = 0; i < positions.size(); ++i)
            recording.hits.push_back ({ positions[i], hitLength, levelsDb[i] });

        return recording;
    }

    /** Writes the recording into the folder and adds it to the importer as a long-WAV
    track cut at the hit positions. */
    inline void addLongWavTrack (DrumImporter& importer,
                                 const kalvor::testsupport::TestFolder& folder,
                                 const std::string& fileName,
                                 const kalvor::testsupport::TestRecording& recording,
                                 const std::vector<int>& cutPositions)
    {
        const auto file = folder / kalvor::studio::pathFromUtf8 (fileName);
        kalvor::testsupport::writeRecording (file, recording);
        importer.addTrack ({ urlOf (file) }, DrumImporter::TrackImportMode::longWav, cutsAt (cutPositions));
    }

    /** True when the log history holds the line. */
    inline bool logged (const std::string& line)
    {
        const auto lines = LogHistory::getInstance().snapshot();
        return std::find (lines.begin(), lines.end(), line) != lines.end();
    }

    /** The chop starts of a track, ascending. */
    inline std::vector<int> chopStarts (const Track& track)
    {
        std::vector<int> starts;

        for (const auto& [position, chop] : *track.chops)
            starts.push_back (position);

        return starts;
    }
} // namespace soundtest

namespace soundtest
{
    /** A loaded-project importer: the project text written into the folder and loaded. */
    inline std::shared_ptr<DrumImporter> loadProject (const std::filesystem::path& file)
    {
        auto importer = std::make_shared<DrumImporter> (false);
        double progress = 0.0;
        importer->loadSoundProject (file, progress, {}, {});
        return importer;
    }
} // namespace soundtest
