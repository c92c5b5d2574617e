#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <juce_audio_formats/juce_audio_formats.h>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/** One hit across all tracks: a multi-layer sample with one layer per track (the same
    hit as every microphone heard it), cut from the track buffers with a linear fade-out.

    Held by shared pointer: the importer's list, the grouping's working list and the
    preview players share the same objects. A recalculation makes new ones.
*/
class FatSample
{
public:
    /** The open audio file a streamed layer is read from. Only the disk streamer's worker
        thread reads through it, since a reader is not safe on two threads at once. */
    struct LayerReader
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
    };

    /** How the audio engine streams one layer from disk. This subsystem creates every
        record with no fade, unit gain and no file; the owner of a streamed sample names the
        layer's file (reader, first sample, length) and the streamer's registration fills in
        the head, chunk and channel fields. A registered sample's records do not change. */
    struct StreamLayer
    {
        int fadeStart = 0;
        int fadeLength = 0;
        float gain = 1.0f;

        /** The file holding the layer; none for a layer kept wholly in memory. */
        std::shared_ptr<LayerReader> reader;
        /** Where the layer starts in its file, in samples. */
        juce::int64 firstSample = 0;
        /** The layer's length in samples. */
        int layerLength = 0;
        /** The part of the layer kept in memory, from its start, in samples. */
        int residentHead = 0;
        /** Samples per streamed chunk (the last chunk may be shorter). */
        int chunkLength = 0;
        /** Chunks after the resident head. */
        int chunkCount = 0;
        /** Channels streamed. */
        int channels = 0;

        /** The fade's gain at a position: 1 before the fade (or without one), falling
            linearly to 0 at its end, 0 afterwards. */
        float fadeGainAt (juce::int64 position) const;

        /** The fade's gain at the end of a block of `length` samples from `position`. */
        float fadeGainAtBlockEnd (juce::int64 position, int length) const;

        /** Applies the part of the fade that falls inside the block, which holds
            `length` samples of the layer from `position`. */
        void applyFadeOut (juce::AudioBuffer<float>& block, juce::int64 position, int length) const;
    };

    /** What several loadLayerFile tasks share: the files to read and their results.
        `results` must have one slot per file before the tasks start. */
    struct LayerFileJob
    {
        std::vector<std::string> fileNames;
        std::filesystem::path folder;
        std::mutex mutex;
        std::vector<juce::AudioBuffer<float>> results;
    };

    /** An empty sample; a rate of 0 or less stands for 44100 Hz. */
    explicit FatSample (double sampleRateToUse);

    /** Appends a layer copied from `source` between `start` and `end`, faded out over its
        last `fadeOutMs` ms (the whole layer when it is shorter). The layer's level is
        `levelDb` when above -100, else its own peak. */
    void addLayer (const juce::AudioBuffer<float>& source, int start, int end, int fadeOutMs, float levelDb);

    /** As addLayer, for a layer cut from a track's shared buffer. When layer
        `layerIndex` of `previous` (the same hit in an earlier calculation) was cut from
        the same span of the same buffer object with the same fade, its audio is shared
        instead of copied again. A track's audio is never changed in place (new audio
        comes in a new buffer), so the same buffer object means the same samples. */
    void addLayer (const std::shared_ptr<juce::AudioBuffer<float>>& source,
                   int start,
                   int end,
                   int fadeOutMs,
                   float levelDb,
                   const FatSample* previous,
                   std::size_t layerIndex);

    /** Task body that reads file `index` of the job into its result slot (all channels).
        Throws std::runtime_error for a missing, unreadable or too long file. Safe to run
        for several indices at once. */
    void loadLayerFile (LayerFileJob& job, int index);

    /** One buffer per track, in track order: the hit's span, fade applied. The buffers
        refer to audio this sample shares with the same hit's other calculations; they
        are read, never written. */
    std::vector<juce::AudioBuffer<float>> layers;
    /** One streaming record per layer. */
    std::vector<StreamLayer> streamLayers;
    /** Per layer: its span in the source track, or in the rendered layer file after a render. */
    std::vector<std::pair<int, int>> spans;
    /** The hit takes part in the sound (copied from the first track's chop). */
    bool active = true;
    /** The user's round-robin offset, cleared once it has been applied. */
    int rrShift = 0;
    /** The hit's position: the start of its first layer in its track. */
    int start = 0;
    /** Sample rate in Hz. */
    double sampleRate = 44100.0;
    /** One level in dB per layer. */
    std::vector<float> levels;
    /** The longest layer in samples. */
    juce::int64 maxLayerLength = 0;
    /** Opens layer files. */
    juce::AudioFormatManager formatManager;
    /** The layer whose level stands for the hit: the first track's. */
    std::size_t referenceLayer = 0;
    /** The disk streamer's handle of this sample; 0 while it is not registered for
        streaming. Set and cleared by the streamer, possibly from another thread. */
    std::atomic<std::uint64_t> streamingHandle { 0 };

private:
    /** The samples of one layer and where they were cut from. Never changed once made,
        so the samples of successive calculations and the threads that play or render
        them may share it. */
    struct LayerAudio
    {
        juce::AudioBuffer<float> audio;
        std::vector<float*> channels;
        std::weak_ptr<juce::AudioBuffer<float>> source;
        int sourceStart = 0;
        int sourceEnd = 0;
        int fadeOutMs = 0;
        double sampleRate = 0.0;
    };

    static std::shared_ptr<const LayerAudio> cutLayer (const juce::AudioBuffer<float>& source,
                                                       int start,
                                                       int end,
                                                       int fadeOutMs,
                                                       double sampleRate,
                                                       std::weak_ptr<juce::AudioBuffer<float>> origin);
    void appendLayer (std::shared_ptr<const LayerAudio> audio, bool silent, int start, int end, float levelDb);

    /** What `layers` refer to, one per layer. */
    std::vector<std::shared_ptr<const LayerAudio>> layerAudio;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FatSample)
};
