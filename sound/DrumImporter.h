#pragma once

#include "app/ScopedMessageBox.h"
#include "sound/DrumSound.h"
#include "sound/ExportFolder.h"
#include "sound/FatSample.h"
#include "sound/RoundRobinGroup.h"
#include "sound/Track.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <juce_events/juce_events.h>
#include <memory>
#include <rapidjson/document.h>
#include <string>
#include <utility>
#include <vector>

/** The model of one sound under construction: its recorded tracks cut into chops, the
    multi-layer samples and round-robin groups computed from them, the sound's settings
    and the bookkeeping of its project file.

    Always made with make_shared. The editor's importer is made with notifications on
    and used on the message thread; background importers (loading, cloning, capture
    clean-up, exports) are made with notifications off, post nothing, show no box and are
    used by the one job thread that made them. Listeners hear of changes asynchronously
    on the message thread, never after the importer is gone.

    The members are public: the sound-properties panel and the other operations of this
    subsystem read and write them directly.
*/
class DrumImporter final : public Track::Delegate
{
public:
    /** The statistics of one round-robin group. */
    struct Stat
    {
        /** Number of active members. */
        int activeHits = 0;
        /** The group's range in dB relative to the loudest hit. */
        float minDb = 0.0f;
        float maxDb = 0.0f;
        /** The separation in force when the groups were made. */
        float separationDb = 0.0f;
        /** The position of every member, in member order. */
        std::vector<int> hits;
    };

    using TrackList = std::vector<std::shared_ptr<Track>>;
    using StatList = std::vector<Stat>;
    using FatSampleList = std::vector<std::shared_ptr<FatSample>>;
    using DbRange = std::pair<float, float>;
    using GroupList = std::vector<std::unique_ptr<RoundRobinGroup>>;

    /** The settings round-robin import planning groups captured files with. */
    struct RoundRobinImportOptions
    {
        /** Level difference in dB that separates groups. */
        float separationDb = 2.0f;
        /** Files kept per group; 0 keeps all. */
        int maxRoundRobins = 0;
        /** 0 = peak, 1 = RMS. */
        int roundRobinGrouping = 1;
        /** RMS window in ms. */
        int rmsWindowMs = 50;
        /** The tail silence threshold in dB. */
        float silenceDb = -85.0f;
        /** Longest chop in seconds; 0 = no limit. */
        double maxChopLength = 0.0;
    };

    /** How a track's files are taken: one hit per file, or one long recording. */
    enum class TrackImportMode
    {
        individualWavs = 0,
        longWav = 1
    };

    /** Hears of the importer's changes, always on the message thread. Listeners must be
        removed from `listeners` before they are destroyed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The importer's settings or names changed. */
        virtual void infoUpdated (DrumImporter*) {}

        /** Progress of a long operation, 0 to 1. */
        virtual void progressChanged (float) {}

        /** New round-robin statistics (the list may be null), with the tracks, the
            sample fade-out in seconds, a reserved value (always 0) and the chart's dB ranges. */
        virtual void samplesStatsUpdated (const std::shared_ptr<StatList>&,
                                          const std::shared_ptr<TrackList>&,
                                          double,
                                          double,
                                          const std::vector<DbRange>&) {}

        /** Tracks were added or removed, or a track's name or mixer input changed. */
        virtual void tracksLoaded (const std::shared_ptr<TrackList>&, int) {}

        /** New multi-layer samples. */
        virtual void fatSamplesUpdated (std::shared_ptr<FatSampleList>) {}
    };

    /** An empty sound; `notificationsEnabled` makes it the editor's importer. */
    explicit DrumImporter (bool notificationsEnabled);

    /** Detaches the tracks (a track that outlives its importer no longer calls back) and
        makes postings still queued find no importer. */
    ~DrumImporter();

    //==============================================================================
    // The importer and its listeners

    /** Resets the importer to an empty sound and posts statistics, info and samples. */
    void clear();

    /** Registers a listener once; null is ignored. Remove one with `listeners.remove`. */
    void addListener (Listener* listener);

    /** Post the current state to every listener on the message thread; nothing when
        notifications are off. */
    void updateInfo();
    void updateSamplesStats();
    void updateTracksLoad();
    void updateFatSamples();

    /** Switches notifications on and posts info, tracks, statistics and samples, so every
        listener receives the whole state once (adopting a background-loaded sound). */
    void enableNotifications();

    /** A track's cuts were edited: recalculates at once. */
    void cutsChanged (bool cutsMoved) override;

    /** Shows an asynchronous warning box (notifications on only), replacing one still open. */
    void showWarning (const std::string& title, const std::string& message);

    /** Sets the round-robin separation (any value), drops the chart's ranges and recalculates. */
    void setSeparationDb (float newSeparationDb);

    //==============================================================================
    // Tracks

    /** Loads a track from its files and appends it; `cuts` (long WAV) or their flags
        (individual files) come from a project. A long WAV given no cuts takes those of
        the sound's first track. Recalculates and posts tracks and info.
        Returns whether the sound is individual-WAV. Throws on bad arguments, files that
        cannot be read, a layout or sample rate that does not match the sound's. */
    bool addTrack (const juce::Array<juce::URL>& trackFiles, TrackImportMode mode, const std::vector<Track::Chop>& cuts);

    /** Removes a track (out-of-range indices are ignored), recalculates and posts. */
    void removeTrack (int index);

    /** Renames a track and sets its mixer input (empty or a known input); posts tracks. */
    void setTrackMetadata (int index, std::string trackName, std::string input);

    /** Lays the chops of every individual-WAV track out in common slots. */
    void equaliseChopSlots();

    //==============================================================================
    // Multi-layer samples and round-robin groups

    /** Rebuilds chops, samples, groups and statistics and posts them. Keeps the chart's
        ranges only when `keepRangesIfUnchanged` and every group kept its range. Failures
        are shown as a warning by the editor's importer and thrown by background ones. */
    void calculateAlternativeSamples (bool keepRangesIfUnchanged);

    /** True when every track has as many active chops as the first. */
    bool haveEqualActiveChopCounts() const;

    /** Rebuilds every track's chops, the first track giving the levels. */
    void rebuildAllChops();

    /** Makes each track's loudest active chop 0 dB. */
    void normaliseChopLevels();

    /** One new multi-layer sample per chop of the first track, in chop order. */
    std::shared_ptr<FatSampleList> buildFatSamples() const;

    /** Groups the samples into round robins by level (reordering the list), quietest
        group first, applying rrShift and the round-robin limit. */
    GroupList groupRoundRobins (FatSampleList& samples);

    /** Sets the RMS window (1 to 1000 ms); recalculates when grouping by RMS. */
    void setRmsWindowMs (int windowMs);

    /** Sets the grouping, 0 = peak or 1 = RMS, and recalculates. */
    void setRoundRobinGrouping (int grouping);

    /** Sets the level of the chop at the position on every track. */
    void setChopLevel (int position, float levelDb);

    //==============================================================================
    // Sound project

    /** Replaces the sound with the project file's. `progress` follows the load, and
        `onProgress` (may be empty) hears of it; `isCancelled` (may be empty) is asked
        before the load, before each track and after the last. Throws on any failure,
        leaving the importer cleared or partly loaded: load into a fresh importer. */
    void loadSoundProject (const std::filesystem::path& file,
                           double& progress,
                           const std::function<bool()>& isCancelled,
                           const std::function<void (double)>& onProgress);

    /** Checks a parsed project: std::runtime_error for a member's problem,
        std::invalid_argument for the layout of "audioFiles". */
    static void validateSoundProject (const rapidjson::Value& project);

    /** The chart's dB ranges stored in the project, in file order; empty when absent. */
    static std::vector<DbRange> readAlternativeSampleDbRanges (const rapidjson::Value& project);

    /** The sound project text of the current state. Throws std::runtime_error when the
        sound has tracks but no sample rate. */
    std::string toJson() const;

    /** Writes the project to `projectFile` through a temporary file beside it that
        replaces it only when complete. Returns the empty text on success, else the
        sentence that says why; never throws. */
    juce::String saveSoundProject();

    /** saveSoundProject, showing a failure in a warning box (notifications on only). */
    bool save();

    /** True when the project text differs from the one last saved or loaded. Never throws. */
    bool hasUnsavedChanges() const;

    /** A background importer (notifications off) holding a copy of this sound, its
        tracks and settings; it has no samples or statistics until it calculates. */
    std::shared_ptr<DrumImporter> clone() const;

    //==============================================================================
    // Round-robin import planning and captured-sound clean-up

    /** The indices (ascending) of the captured reference files to import: the files
        grouped by level, at most `maxRoundRobins` per group. Throws std::invalid_argument
        for bad options and for missing, duplicate or unreadable files. */
    static std::vector<std::size_t> planRoundRobinImport (const juce::Array<juce::URL>& files, const RoundRobinImportOptions& options);

    /** planRoundRobinImport with this sound's settings; the sound must have no tracks
        (std::logic_error). */
    std::vector<std::size_t> planRoundRobinImportForEmptySound (const juce::Array<juce::URL>& files) const;

    /** Sets the most hits kept per group (0 = unlimited, at most 128) and recalculates. */
    void setMaxRoundRobins (unsigned int limit);

    /** Reduces a sound built from captured individual-WAV tracks to the hits its final
        round-robin groups keep, rebuilding it until nothing more is dropped. Returns the
        indices, into the first track's files as they were, of the files that remain.
        Changes the sound only when every pass succeeded. */
    std::vector<std::size_t> cleanUpCapturedSound (const std::function<bool()>& isCancelled);

    //==============================================================================
    // Export

    /** Renders the sound's layer files and its ".preset.json" into the export target
        folder, or packs them into a ".sound-zip" beside it. Returns the number of active
        hits exported, 0 when nothing was. Throws on failure. */
    int exportToFile (double& progress, bool makeArchive, const std::function<void (double)>& onProgress);

    /** `exportPath` when absolute, else joined to `projectFolder`. */
    std::filesystem::path exportTargetPath() const;

    /** The folder an export writes into: the target itself, or with `makeArchive` a new
        private temporary folder that is removed again with the returned object. */
    static ExportFolder makeExportFolder (const std::filesystem::path& target, bool makeArchive);

    /** One layer file name per track: "track-<k>-<legal name><extension>". */
    static std::vector<std::filesystem::path> makeExportFileNames (const std::vector<std::filesystem::path>& sourceNames,
                                                                   const std::string& exportType);

    /** Throws, in the export's words, when a file the export writes into `folder` (or
        its archive) would have a path too long for Windows. */
    void refuseTooLongExportPaths (const std::filesystem::path& folder,
                                   const std::vector<std::filesystem::path>& layerFileNames,
                                   const std::filesystem::path& archive) const;

    /** The sound's ".preset.json" in the folder, named after the sound. */
    std::filesystem::path presetPathIn (const std::filesystem::path& folder) const;

    /** Writes the sound's ".preset.json" for the module into the folder. */
    void writePresetJson (const DrumSound& sound,
                          const std::filesystem::path& folder,
                          const std::vector<std::filesystem::path>& layerFileNames) const;

    /** Appends "alternativeSamples" (one object per group) to the preset's sound object. */
    void addAlternativeSamples (const DrumSound& sound, rapidjson::Value& soundObject, rapidjson::Document::AllocatorType& allocator) const;

    /** Writes the layer files of the active samples into `folder`/`renderFolderName`,
        sets `layerMaxDb` and rewrites each active sample's spans to its place in the files.
        Reorders the list, quietest first. */
    void renderSamples (FatSampleList& samples,
                        double& progress,
                        const std::filesystem::path& folder,
                        const std::vector<std::filesystem::path>& layerFileNames,
                        const std::function<void (double)>& onProgress);

    /** Moves the groups into a new drum sound ordered by level with contiguous ranges. */
    juce::ReferenceCountedObjectPtr<DrumSound> makeDrumSound (GroupList groups) const;

    //==============================================================================
    /** The ".k-studio" file the sound was loaded from or saved to. */
    std::filesystem::path projectFile;
    /** When false nothing is posted and no warning is shown. */
    bool notificationsEnabled;
    /** The project object as last loaded (an empty object for a new sound). */
    std::shared_ptr<rapidjson::Document> projectDocument;
    /** The project text last saved or loaded. */
    std::string savedProjectText;
    /** Sample rate of the sound in Hz: -1 until a track is added. */
    double sampleRate = -1.0;
    /** Most hits kept per round-robin group; 0 = unlimited. */
    int maxRoundRobins = 0;
    /** 0 = peak, 1 = RMS. */
    int roundRobinGrouping = 1;
    /** RMS window in ms. */
    int rmsWindowMs = 50;
    /** The registered listeners. */
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;
    /** The tracks are individual-WAV tracks (one file per hit); fixed by the first track. */
    bool individualWavs = false;
    /** The warning box last shown. */
    kalvor::studio::ScopedMessageBox messageBox;
    /** Samples of the longest track; every track added is padded to it. */
    int longestTrackLength = 0;
    /** The sound's name. */
    std::string name;
    /** Device playback values. */
    std::string transientMode;
    double transientAttack = 0.0;
    double transientDuration = 0.0;
    /** Silence threshold in dB that ends a chop's tail. */
    float silenceDb = -85.0f;
    /** Longest chop in seconds; 0 = no limit. */
    double maxChopLength = 0.0;
    /** Fade-out at the end of every sample layer, in ms. */
    int sampleFadeOutMs = 20;
    /** Device playback values. */
    double chokeTime = 0.0;
    bool selfDampening = false;
    bool crossFading = false;
    /** Sample format of an export: "wav24bit", "flac16bit" or "flac24bit". */
    std::string fileExportType = "wav24bit";
    /** Each track's name as it was when the track was added. */
    std::vector<std::filesystem::path> trackSourceNames;
    /** Level difference in dB that separates round-robin groups. */
    float separationDb = 2.0f;
    /** Per-track peak level found by the last render. */
    std::vector<float> layerMaxDb;
    /** The groups' dB ranges as adjusted in the round-robin chart. */
    std::vector<DbRange> alternativeSampleDbRanges;
    /** The folder audio paths of the project are relative to. */
    std::filesystem::path projectFolder;
    /** Export target. */
    std::filesystem::path exportPath;
    /** Folder of the rendered layer files as the device preset names it. */
    std::filesystem::path renderFolderName = "render";
    /** Handed to listeners with every statistics posting; always 0. */
    double reservedStatsValue = 0.0;
    /** The tracks in order; the list object is kept and edited in place. */
    std::shared_ptr<TrackList> tracks = std::make_shared<TrackList>();
    /** One entry per round-robin group; null until the first calculation. */
    std::shared_ptr<StatList> stats;
    /** One multi-layer sample per hit, in chop order; a new list every calculation. */
    std::shared_ptr<FatSampleList> fatSamples = std::make_shared<FatSampleList>();

private:
    template <typename Call>
    void post (Call&& call);

    JUCE_DECLARE_WEAK_REFERENCEABLE (DrumImporter)
    JUCE_DECLARE_NON_COPYABLE (DrumImporter)
};
