#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/** One recorded track of a sound (one microphone): its audio, its cuts and the chops
    derived from them.

    Every track of a sound holds the same hits, so they are cut at the same places. A
    cut and its chop are one record keyed by the cut's position; positions, active flags
    and round-robin shifts are what the user edits, spans and levels are derived by
    makeChops. The importer owns its tracks; views and jobs may share them. A track is
    used by the thread that uses its importer and takes no locks.
*/
class Track
{
public:
    /** The last RMS measurement of a chop, reused while all its inputs are unchanged. */
    struct RmsCache
    {
        int windowMs = 0;
        int start = 0;
        int windowSamples = 0;
        int numChannels = 0;
        double sampleRate = 0.0;
        float valueDb = -100.0f;
    };

    /** The last tail search and peak measurement of a chop, reused while the chop's span,
        the threshold and the track's buffer object are unchanged (a track's audio is
        never changed in place). */
    struct ScanCache
    {
        std::weak_ptr<juce::AudioBuffer<float>> buffer;
        int start = 0;
        int boundEnd = 0;
        float threshold = 0.0f;
        float releaseCoefficient = 0.0f;
        int holdSamples = 0;
        int end = 0;
        std::optional<float> peakDb;
    };

    /** One hit's span of the track. Copied by value when the chops are rebuilt or the
        track is cloned; the cut records handed to DrumImporter::addTrack are Chops too,
        of which only start, active and rrShift matter. */
    struct Chop
    {
        /** First sample of the hit in the track buffer; the chop's key (the cut position). */
        int start = 0;
        /** One past the hit's span: the file's end for individual files, the end found
            by the last rebuild for a long WAV (0 before the first rebuild). */
        int end = 0;
        /** Samples of the hit after the end limits and tail trimming. */
        int length = 0;
        /** The hit takes part in the sound. */
        bool active = true;
        /** Individual files: the file name's text before its distinguishing number. */
        std::string namePrefix;
        /** Individual files: that number as written. */
        std::string nameNumber;
        /** The hit's level in dB, from the reference track, adjusted by the grouping. */
        double level = -100.0;
        /** The user's offset to a louder (positive) or quieter (negative) group. */
        int rrShift = 0;
        /** Individual files: the hit file's name with extension. */
        std::string fileName;
        /** The last RMS measurement of this chop. */
        std::optional<RmsCache> rmsCache;
        /** The last tail search of this chop. */
        std::optional<ScanCache> scanCache;
    };

    /** Hears of cut edits; the importer that owns the track. */
    class Delegate
    {
    public:
        /** The cuts were edited: false after an active-flag toggle, true otherwise. */
        virtual void cutsChanged (bool cutsMoved) = 0;

    protected:
        ~Delegate() = default;
    };

    using ChopMap = std::map<int, std::shared_ptr<Chop>>;

    /** A track with no sound yet and the basic audio formats registered. */
    Track();

    /** Fills the track from individual files, one hit each: sorts them in natural order,
        reads them end to end into one buffer, makes one chop per file and names the track
        from the file names. Throws std::runtime_error on a file that cannot be read, on
        files of different sample rates and on a total beyond 2147483647 samples. */
    void loadTrackFiles (juce::Array<juce::URL> trackFiles);

    /** Fills the track from one long recording and names it after the file. Throws
        std::runtime_error on a missing file, a file that is not audio and a file longer
        than 2147483647 samples. The chops come from cuts, not from here. */
    void loadLongWav (const juce::URL& file);

    /** Rebuilds the chops: spans from the cuts (or the individual files), limited to
        `maxChopLengthSeconds` (0: no limit) and ended by the tail trimmer at
        `silenceDb`, with levels from the reference track. The reference track fills
        `referenceLevels` (hit key to peak dB); the other tracks read it. On a failure
        the previous chops stay in place. */
    void makeChops (int trackPosition, float silenceDb, double maxChopLengthSeconds, std::map<int, float>& referenceLevels);

    /** Lays the chops of an individual-WAV track out in common slots of the given
        lengths, so that hit i starts at the same sample on every track. */
    void alignChops (const std::vector<int>& slotLengths);

    /** Forgets every chop's RMS measurement. */
    void clearRmsCache();

    /** Copies a cut record's active flag and round-robin shift onto the chop at its start. */
    void copyCutFlags (const Chop& record);

    /** Sets the level of the chop at the position. */
    void setChopLevel (int position, float levelDb);

    /** Tells the delegate that the cuts were edited (it recalculates the sound). */
    void notifyCutsChanged (bool cutsMoved);

    /** Toggles the active flag of the chop at the position; `notify` recalculates. */
    void setCutActive (int position, bool notify);

    /** Moves the chop at the position one round-robin group up or down; `notify` recalculates. */
    void shiftChop (int position, bool up, bool notify);

    /** A copy with its own buffer and chops, attached to no importer. */
    std::shared_ptr<Track> clone() const;

    /** The RMS level in dB of the chop at the position over the first `windowMs` ms of
        the hit (less when the chop is shorter), cached in the chop. Throws
        std::out_of_range when no chop starts there. */
    float chopRmsDb (int position, int windowMs);

    /** True when the audio came from individual files, false for a long WAV. */
    bool individualWavs = false;
    /** The track's name. */
    std::string name;
    /** Sample rate in Hz of the (first) audio file. */
    double sampleRate = 0.0;
    /** The track's audio files, in the order used. */
    juce::Array<juce::URL> files;
    /** The mixer input this track feeds: empty or one of mixerInputNames. */
    std::string mixerInput;
    /** The track's gain as set on its header. */
    double pregain = 0.0;
    /** The chops keyed by their start sample. */
    std::shared_ptr<ChopMap> chops = std::make_shared<ChopMap>();
    /** The track's audio, all channels of the file(s). */
    std::shared_ptr<juce::AudioBuffer<float>> buffer;
    /** The audio's length in samples as loaded. */
    int totalLength = 0;
    /** Opens the track's files. */
    juce::AudioFormatManager formatManager;
    /** The importer that owns the track; null once the track has left it. */
    Delegate* delegate = nullptr;
    /** Position of the reference track in the importer: the first track. */
    int referenceTrackIndex = 0;

private:
    Chop* findChop (int position) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Track)
};
