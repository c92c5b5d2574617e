/*
 * Writes one audio file per track, each holding that track's layers of every active hit end to
 * end, and returns each file's peak in dB. Worker threads take track indices from a shared
 * counter, then assemble and encode their tracks independently, counting progress under a mutex.
 * The calling thread waits on the condition variable and turns the two counts into a 0 to 1
 * progress value. Once every worker has finished, it rethrows the first failure or returns the
 * peaks.
 */
#include "sound/LayerFileRender.h"

#include "app/Utf8Text.h"

#include "app/Logging.h"
#include "app/Utf8Paths.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace
{
    enum class LayerFormat
    {
        wav24,
        flac16,
        flac24
    };

    LayerFormat layerFormatFor (const std::string& exportType)
    {
        if (exportType == "wav24bit")
            return LayerFormat::wav24;

        if (exportType == "flac16bit")
            return LayerFormat::flac16;

        if (exportType == "flac24bit")
            return LayerFormat::flac24;

        throw std::runtime_error ("fileExportType not recognised");
    }

    float peakDb (const juce::AudioBuffer<float>& buffer, bool holdsAudio)
    {
        // -100 dB stands for silence: no audio, an empty buffer or a zero peak. A peak of 0.5
        // gives 20·log10(0.5), about -6.02 dB.
        if (! holdsAudio || buffer.getNumSamples() == 0)
            return -100.0f;

        const auto peak = buffer.getMagnitude (0, buffer.getNumSamples());
        return peak > 0.0f ? std::max (20.0f * std::log10 (peak), -100.0f) : -100.0f;
    }

    /** Track i's layers of the active samples, end to end. Silent layers leave zeros. */
    juce::AudioBuffer<float> assembleTrack (const std::vector<std::shared_ptr<FatSample>>& samples, std::size_t track, bool& holdsAudio)
    {
        // The channel count comes from the first hit, active or not. Later layers with fewer
        // channels leave zeros in the remaining channels, and channels beyond this count are
        // dropped.
        const auto numChannels = samples.front()->layers.at (track).getNumChannels();
        juce::int64 total = 0;

        for (const auto& sample : samples)
            if (sample->active)
                total += sample->layers.at (track).getNumSamples();

        // The length is summed in 64 bits and checked, since the buffer takes an int sample count.
        if (total > std::numeric_limits<int>::max())
            throw std::runtime_error ("file length too big");

        juce::AudioBuffer<float> buffer (numChannels, static_cast<int> (total));
        holdsAudio = false;
        int offset = 0;

        for (const auto& sample : samples)
        {
            if (! sample->active)
                continue;

            const auto& layer = sample->layers[track];
            const auto length = layer.getNumSamples();
            // A cleared layer writes zeros and does not count towards holdsAudio, which stays
            // false when every active layer is silent or empty.
            const bool silent = layer.hasBeenCleared();

            for (int channel = 0; channel < numChannels; ++channel)
            {
                if (silent || channel >= layer.getNumChannels())
                    buffer.clear (channel, offset, length);
                else
                    buffer.copyFrom (channel, offset, layer, channel, 0, length);
            }

            holdsAudio = holdsAudio || (! silent && length > 0);
            offset += length;
        }

        return buffer;
    }

    /** The progress of the workers, reported on the calling thread as it changes. */
    struct Progress
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t assembled = 0;
        std::size_t written = 0;
        std::size_t workersDone = 0;
        std::exception_ptr failure;
    };
} // namespace

std::vector<float> renderLayerFiles (const RenderTarget& target,
                                     const std::vector<std::shared_ptr<FatSample>>& samples,
                                     const std::vector<std::filesystem::path>& layerFileNames,
                                     const std::string& exportType,
                                     double& progress,
                                     const std::function<void (double)>& onProgress)
{
    const auto report = [&] (double value)
    {
        progress = value;

        if (onProgress)
            onProgress (value);
    };

    report (0.0);

    // With no hits, progress goes straight to 1, no file is written and no peaks are returned.
    if (samples.empty())
    {
        report (1.0);
        return {};
    }

    const auto format = layerFormatFor (exportType);
    const auto numTracks = layerFileNames.size();

    // Only the first hit's layer count is checked here; a later hit with fewer layers makes at()
    // throw inside a worker.
    if (samples.front()->layers.size() != numTracks)
        throw std::logic_error ("every track needs one layer file name");

    target.prepareFolder();

    for (const auto& name : layerFileNames)
        studiolog::debug ("rendering to: {}", kalvor::studio::utf8Of (name));

    std::vector<float> peaks (numTracks, -100.0f);
    std::atomic<std::size_t> nextTrack { 0 };
    std::atomic<bool> failed { false };
    Progress shared;

    // Each track's file is independent of the others: assembling and encoding them on
    // several cores at once is what keeps a FLAC export of many tracks quick.
    const auto renderTracks = [&]
    {
        for (;;)
        {
            // fetch_add hands each track to exactly one worker. The failed check stops workers
            // from taking further tracks once any worker has thrown.
            const auto track = nextTrack.fetch_add (1);

            if (track >= numTracks || failed)
                break;

            try
            {
                bool holdsAudio = false;
                const auto buffer = assembleTrack (samples, track, holdsAudio);

                {
                    const std::lock_guard lock (shared.mutex);
                    ++shared.assembled;
                }

                // Notified outside the lock, so the woken caller does not immediately block on it.
                shared.changed.notify_one();

                switch (format)
                {
                    case LayerFormat::wav24:
                        target.writeWav (buffer, buffer.getNumSamples(), layerFileNames[track]);
                        break;
                    case LayerFormat::flac16:
                        target.writeFlac (buffer, buffer.getNumSamples(), layerFileNames[track], 16);
                        break;
                    case LayerFormat::flac24:
                        target.writeFlac (buffer, buffer.getNumSamples(), layerFileNames[track], 24);
                        break;
                }

                // Each worker writes only its own track's slot, so peaks needs no lock.
                peaks[track] = peakDb (buffer, holdsAudio);

                const std::lock_guard lock (shared.mutex);
                ++shared.written;
            }
            catch (...)
            {
                // Only the first exception is kept; later ones are dropped.
                failed = true;
                const std::lock_guard lock (shared.mutex);

                if (shared.failure == nullptr)
                    shared.failure = std::current_exception();
            }

            shared.changed.notify_one();
        }

        {
            const std::lock_guard lock (shared.mutex);
            ++shared.workersDone;
        }

        shared.changed.notify_one();
    };

    // hardware_concurrency may report 0, so at least one worker is used, and never more than there
    // are tracks. With no tracks there are no workers, and the wait below ends at once.
    const auto numWorkers = std::min<std::size_t> (numTracks, std::max (1u, std::thread::hardware_concurrency()));

    {
        std::vector<std::jthread> workers;
        workers.reserve (numWorkers);

        for (std::size_t i = 0; i < numWorkers; ++i)
            workers.emplace_back (renderTracks);

        std::size_t reportedAssembled = 0;
        std::size_t reportedWritten = 0;

        for (;;)
        {
            std::unique_lock lock (shared.mutex);
            shared.changed.wait (lock, [&]
                                 { return shared.assembled != reportedAssembled || shared.written != reportedWritten
                                          || shared.workersDone == numWorkers; });

            const bool finished = shared.workersDone == numWorkers;
            reportedAssembled = shared.assembled;
            reportedWritten = shared.written;
            lock.unlock();

            if (finished)
                break;

            // Assembly and writing each weigh half: of 4 tracks, 3 assembled and 1 written give
            // 0.5·0.75 + 0.5·0.25 = 0.5. The report runs outside the lock, so a slow callback does
            // not hold up the workers.
            if (! failed)
                report (0.5 * static_cast<double> (reportedAssembled) / static_cast<double> (numTracks)
                        + 0.5 * static_cast<double> (reportedWritten) / static_cast<double> (numTracks));
        }
    }

    // The jthreads joined when their vector left scope, so every worker has stopped before the
    // failure is rethrown.
    if (shared.failure != nullptr)
        std::rethrow_exception (shared.failure);

    report (1.0);
    return peaks;
}
