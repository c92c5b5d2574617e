/*
 * Helpers shared by the streamer tests. They write audio files whose samples are known, build
 * streamed samples over them and predict what streaming should return. `GatedReader` wraps a real
 * reader and blocks every read until it is opened, so a test can hold the worker inside a read.
 * `smallConfiguration` gives a cache of 2048-byte slots. The log helpers put a unique mark into
 * the shared log history and return only the lines logged after it.
 */
#include "engine/tests/StreamedSampleFixtures.h"

#include "app/LogHistory.h"
#include "app/Utf8Text.h"
#include "testsupport/AudioFixtures.h"

#include <algorithm>
#include <stdexcept>

namespace streamertest
{
    juce::AudioBuffer<float> numberedAudio (int numChannels, int length)
    {
        juce::AudioBuffer<float> audio (numChannels, length);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < length; ++i)
                audio.setSample (channel, i, static_cast<float> ((i * 37 + channel * 7919) % 20011) / 20011.0f - 0.5f);

        return audio;
    }

    juce::AudioBuffer<float> writeNumberedFile (const std::filesystem::path& file, int numChannels, int length, double sampleRate)
    {
        auto audio = numberedAudio (numChannels, length);
        // Written as 32-bit float WAV, so reading the file back gives the same float values that
        // are returned here for comparison.
        kalvor::testsupport::writeAudioFile (file, audio, sampleRate, kalvor::testsupport::TestAudioFormat::wavFloat32);
        return audio;
    }

    std::shared_ptr<FatSample::LayerReader> openLayerReader (const std::filesystem::path& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto holder = std::make_shared<FatSample::LayerReader>();
        holder->reader.reset (formats.createReaderFor (kalvor::studio::fileOf (file)));

        // `createReaderFor` returns null when no registered format can read the file. Throwing
        // here keeps a bad path from turning into a sample with no reader.
        if (holder->reader == nullptr)
            throw std::runtime_error ("cannot read " + kalvor::studio::utf8Of (file));

        return holder;
    }

    GatedReader::GatedReader (std::unique_ptr<juce::AudioFormatReader> sourceReader)
        : juce::AudioFormatReader (nullptr, "gated"),
          source (std::move (sourceReader))
    {
        // Copies the source's format fields so the streamer treats the gated reader exactly like
        // the one it wraps.
        sampleRate = source->sampleRate;
        bitsPerSample = source->bitsPerSample;
        lengthInSamples = source->lengthInSamples;
        numChannels = source->numChannels;
        usesFloatingPointData = source->usesFloatingPointData;
    }

    bool GatedReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile, int numSamples)
    {
        {
            std::unique_lock lock (mutex);
            readStarted = true;
            // Marks the read as started before blocking, so a test can see the worker waiting.
            // Once opened, the gate stays open for every later read.
            opened.wait (lock, [this]
                         { return isOpen; });
        }

        return source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
    }

    bool GatedReader::hasReadStarted() const
    {
        const std::lock_guard lock (mutex);
        return readStarted;
    }

    void GatedReader::open()
    {
        {
            const std::lock_guard lock (mutex);
            // The flag is set under the lock so a reader cannot miss it between checking and
            // waiting. Notifying after unlocking wakes every blocked reader.
            isOpen = true;
        }

        opened.notify_all();
    }

    std::shared_ptr<FatSample> makeStreamedSample (const std::vector<LayerSpec>& layers, double sampleRate)
    {
        auto sample = std::make_shared<FatSample> (sampleRate);

        for (const auto& layer : layers)
        {
            FatSample::StreamLayer record;
            // Each layer gets its own reader, even when several layers read the same file.
            record.reader = openLayerReader (layer.file);
            record.firstSample = layer.firstSample;
            record.layerLength = layer.length;
            record.fadeStart = layer.fadeStart;
            record.fadeLength = layer.fadeLength;
            record.chunkLength = layer.chunkLength;
            sample->streamLayers.push_back (std::move (record));
            // `maxLayerLength` ends as the longest layer in the list.
            sample->maxLayerLength = std::max<juce::int64> (sample->maxLayerLength, layer.length);
        }

        return sample;
    }

    juce::AudioBuffer<float> expectedLayer (const juce::AudioBuffer<float>& fileAudio, const FatSample::StreamLayer& record, juce::int64 firstSample)
    {
        // A mono layer gives both `pointers` entries channel 0, because `channels - 1` is 0, and
        // the one-channel view uses only the first.
        const auto channels = std::clamp (record.channels, 1, 2);
        juce::AudioBuffer<float> expected (channels, record.layerLength);

        for (int channel = 0; channel < channels; ++channel)
            expected.copyFrom (channel, 0, fileAudio, channel, static_cast<int> (firstSample), record.layerLength);

        // Applies the layer's fade-out to each streamed chunk as its own range. The last chunk is
        // cut to the layer's end: for 2000 samples, chunk 3 starts at 48 + 3 * 512 = 1584 and is
        // 416 long.
        for (int chunk = 0; chunk < record.chunkCount; ++chunk)
        {
            const auto start = record.residentHead + chunk * record.chunkLength;
            const auto length = std::min (record.chunkLength, record.layerLength - start);
            float* pointers[2] = { expected.getWritePointer (0, start), expected.getWritePointer (channels - 1, start) };
            juce::AudioBuffer<float> view (pointers, channels, length);
            record.applyFadeOut (view, start, length);
        }

        return expected;
    }

    SamplesDiskStreamer::Configuration smallConfiguration (int slots)
    {
        SamplesDiskStreamer::Configuration configuration;
        configuration.readChunkBytes = 2048;
        // A slot holds 2048 bytes, which is 512 mono float samples or 256 per channel in stereo.
        // `slots` sets how many such slots the cache holds.
        configuration.cacheBytes = static_cast<std::uint64_t> (slots) * 2048;
        configuration.residentHeadMs = 1.0f;
        configuration.loadAheadMs = 1000.0f;
        configuration.telemetryEnabled = false;
        return configuration;
    }

    std::string markLogHistory()
    {
        // Atomic, so marks made from different threads still get distinct numbers.
        static std::atomic<int> marks { 0 };
        auto mark = "-- test mark " + std::to_string (++marks) + " --";
        LogHistory::getInstance().add (mark);
        return mark;
    }

    std::vector<std::string> linesLoggedSince (const std::string& mark)
    {
        const auto lines = LogHistory::getInstance().snapshot();
        const auto found = std::find (lines.begin(), lines.end(), mark);
        // If the mark has left the history, every line in the snapshot is returned, not none.
        return { found == lines.end() ? lines.begin() : found + 1, lines.end() };
    }

    std::vector<std::string> linesLoggedDuring (const std::function<void()>& call)
    {
        const auto mark = markLogHistory();
        call();
        return linesLoggedSince (mark);
    }
} // namespace streamertest
