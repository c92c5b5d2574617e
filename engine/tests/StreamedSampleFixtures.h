#pragma once

#include "engine/SamplesDiskStreamer.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** Streamed samples on disk for the disk streamer's tests and benchmarks. */
namespace streamertest
{
    /** Audio whose every sample differs from its neighbours' and from the other channel's,
        so that a sample read from the wrong place shows. */
    juce::AudioBuffer<float> numberedAudio (int numChannels, int length);

    /** Writes numberedAudio as a 32-bit float WAV file (exact samples) and returns it. */
    juce::AudioBuffer<float> writeNumberedFile (const std::filesystem::path& file, int numChannels, int length, double sampleRate = 48000.0);

    /** One layer of a streamed sample: a stretch of a file, with a fade-out. */
    struct LayerSpec
    {
        std::filesystem::path file;
        juce::int64 firstSample = 0;
        int length = 0;
        int fadeStart = 0;
        int fadeLength = 0;
        /** Set beforehand to ask for a chunk length; 0 lets registration choose. */
        int chunkLength = 0;
    };

    /** Opens the file's reader through JUCE's formats; throws when it cannot. */
    std::shared_ptr<FatSample::LayerReader> openLayerReader (const std::filesystem::path& file);

    /** A reader that holds every read until its gate opens: a disk that does not answer. */
    class GatedReader : public juce::AudioFormatReader
    {
    public:
        explicit GatedReader (std::unique_ptr<juce::AudioFormatReader> source);

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile, int numSamples) override;

        /** True once a read has started. */
        bool hasReadStarted() const;

        /** Lets the held read and every later one through. */
        void open();

    private:
        std::unique_ptr<juce::AudioFormatReader> source;
        mutable std::mutex mutex;
        std::condition_variable opened;
        bool isOpen = false;
        bool readStarted = false;
    };

    /** A sample whose layers are streamed from the files, not held in memory. */
    std::shared_ptr<FatSample> makeStreamedSample (const std::vector<LayerSpec>& layers, double sampleRate = 48000.0);

    /** The layer as the streamer must deliver it: the file's stretch with the fade applied
        chunk by chunk, as the registered record lays the chunks out. */
    juce::AudioBuffer<float> expectedLayer (const juce::AudioBuffer<float>& fileAudio, const FatSample::StreamLayer& record, juce::int64 firstSample);

    /** A configuration small enough for tests: 2 KiB slots (512 mono samples), `slots`
        of them, a 1 ms head (48 samples at 48 kHz), a second of look-ahead and no
        telemetry. */
    SamplesDiskStreamer::Configuration smallConfiguration (int slots = 8);

    /** Puts a line of its own into the log history and returns it, to find what is
        logged after it (the history keeps only its last lines, many of them alike). */
    std::string markLogHistory();

    /** The lines logged after the mark (all the history holds once the mark has gone). */
    std::vector<std::string> linesLoggedSince (const std::string& mark);

    /** The lines the call logged. */
    std::vector<std::string> linesLoggedDuring (const std::function<void()>& call);
} // namespace streamertest
