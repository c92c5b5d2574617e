#pragma once

#include "sound/DrumImporter.h"

#include <atomic>
#include <juce_audio_devices/juce_audio_devices.h>
#include <memory>
#include <mutex>
#include <vector>

/** Previews one layer of one hit on the audio device.

    The message thread chooses what to play (play, or new samples from the importer) and
    queues the choice under the state's mutex; the audio callback only tries that mutex,
    never waits for it and allocates nothing: when the message thread holds it, the
    callback plays its current choice for one more block. What plays and how loud is
    published through atomics for the level meters.

    Connect `sourcePlayer` to a device manager as an audio callback.
*/
class FatSamplesPlayer final : public juce::AudioSource,
                               public DrumImporter::Listener
{
public:
    /** The layers of one hit, in track order. Each pointer keeps its whole hit alive. */
    using LayerList = std::vector<std::shared_ptr<const juce::AudioBuffer<float>>>;
    /** One entry per hit, in the importer's order. */
    using SampleSet = std::vector<LayerList>;

    /** Everything the two threads share, and the audio thread's own playback. */
    struct State
    {
        std::mutex mutex;
        /** The newest sample set. */
        std::shared_ptr<const SampleSet> samples;

        // The selection waiting for the audio callback.
        std::shared_ptr<const SampleSet> pendingSamples;
        juce::int64 pendingId = 0;
        int pendingLayer = -1;
        int pendingFatSample = -1;
        float pendingGain = 1.0f;
        bool pendingPlay = false;

        /** Counts the selections queued; the newest one's id. */
        juce::int64 selectionCounter = 0;
        /** A selection waits to be taken. */
        bool hasPending = false;

        // The current playback, touched by the audio callback only.
        std::shared_ptr<const SampleSet> currentSamples;
        juce::int64 currentId = 0;
        int currentLayer = -1;
        int currentFatSample = -1;
        int position = 0;
        float gain = 1.0f;
        bool playing = false;

        // Published for the level meters.
        /** The selection playing, 0 when nothing plays. */
        std::atomic<juce::int64> playingId { 0 };
        /** The layer (track) selected last. */
        std::atomic<int> playingLayer { -1 };
        /** Peak of the last block played, 0 to 1. */
        std::atomic<float> level { 0.0f };
        /** Highest block peak since the meters last took it: a meter reading at its frame
            rate would otherwise miss a hit's loudest blocks between two reads. */
        std::atomic<float> peakSinceRead { 0.0f };
    };

    FatSamplesPlayer();
    ~FatSamplesPlayer() override;

    /** Plays layer `layer` of hit `fatSample` at `gainDb` (-100 dB or lower is silent).
        Message thread; may wait for the audio callback to leave the mutex. */
    void play (int layer, int fatSample, float gainDb);

    /** Takes the importer's new samples and stops what is playing. Message thread. */
    void fatSamplesUpdated (std::shared_ptr<DrumImporter::FatSampleList> samples) override;

    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;

    /** The level a meter shows now: the last block's peak, or the highest one played since
        the previous call when that is louder. Message thread. */
    float takeMeterLevel() noexcept;

    /** Adds the current selection to the block. Audio thread: never blocks or allocates. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& block) override;

    /** The device callback that plays this player. */
    juce::AudioSourcePlayer sourcePlayer;
    State state;

private:
    void queueSelection (int layer, int fatSample, float gain, bool play);
    void stop();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FatSamplesPlayer)
};
