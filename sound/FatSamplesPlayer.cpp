/*
 * Previews one layer of one hit. The message thread builds shared sample sets from the importer's
 * hits and queues selections under the state's mutex. The audio callback only tries that mutex,
 * swaps a waiting selection in, mixes the chosen layer into the block and publishes its peak.
 * Selections carry growing ids, and stop clears the meters only while playingId still holds the id
 * of the selection that callback played.
 */
#include "sound/FatSamplesPlayer.h"

#include <algorithm>
#include <cmath>

FatSamplesPlayer::FatSamplesPlayer()
{
    sourcePlayer.setSource (this);
}

FatSamplesPlayer::~FatSamplesPlayer()
{
    // Detaching first means the device callback no longer reaches this source while its state is
    // being destroyed.
    sourcePlayer.setSource (nullptr);
}

void FatSamplesPlayer::play (int layer, int fatSample, float gainDb)
{
    // Decibels to linear gain: -6 dB gives 10^(-0.3), about 0.501. At -100 dB or lower the gain is
    // 0, and the layer still plays, silently, advancing its position.
    const auto gain = gainDb > -100.0f ? std::pow (10.0f, gainDb / 20.0f) : 0.0f;
    const std::lock_guard lock (state.mutex);
    queueSelection (layer, fatSample, gain, true);
}

void FatSamplesPlayer::fatSamplesUpdated (std::shared_ptr<DrumImporter::FatSampleList> samples)
{
    // Built before the mutex is taken, so these allocations never lengthen the time the audio
    // callback's try-lock can fail.
    auto set = std::make_shared<SampleSet>();

    if (samples != nullptr)
    {
        set->reserve (samples->size());

        for (const auto& sample : *samples)
        {
            LayerList layers;
            layers.reserve (sample->layers.size());

            // Each layer pointer shares ownership of its hit, so a set keeps its audio
            // alive after the importer has moved on to new samples.
            for (const auto& layer : sample->layers)
                layers.emplace_back (sample, &layer);

            set->push_back (std::move (layers));
        }
    }

    const std::lock_guard lock (state.mutex);
    state.samples = std::move (set);
    // Queued with play false, so the callback drops whatever it was playing when it takes this
    // selection; queueSelection clears the meters at once.
    queueSelection (-1, -1, 1.0f, false);
}

void FatSamplesPlayer::queueSelection (int layer, int fatSample, float gain, bool play)
{
    // Assigning here releases the set the audio callback handed back, on this thread.
    state.pendingSamples = state.samples;
    // Ids start at 1 and only grow, so 0 is free to mean that nothing plays.
    state.pendingId = ++state.selectionCounter;
    state.pendingGain = gain;
    state.pendingLayer = layer;
    state.pendingFatSample = fatSample;
    state.pendingPlay = play;
    state.hasPending = true;

    // Published at once, before the callback takes the selection, so the meters follow the new
    // choice immediately and start again from silence.
    state.playingLayer = layer;
    state.level = 0.0f;
    state.peakSinceRead = 0.0f;
    state.playingId = play ? state.pendingId : 0;
}

void FatSamplesPlayer::prepareToPlay (int, double) {}

void FatSamplesPlayer::releaseResources() {}

void FatSamplesPlayer::stop()
{
    state.playing = false;
    auto expected = state.currentId;

    // A newer selection queued meanwhile has published itself; leave it showing.
    if (state.playingId.compare_exchange_strong (expected, 0))
    {
        state.level = 0.0f;
        state.peakSinceRead = 0.0f;
    }
}

float FatSamplesPlayer::takeMeterLevel() noexcept
{
    // The exchange resets the held peak, so each read starts a new window. With block peaks 0.8
    // then 0.3 between two reads, the first read returns 0.8; a next read with no block in between
    // returns 0.3.
    return std::max (state.level.load(), state.peakSinceRead.exchange (0.0f));
}

void FatSamplesPlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& block)
{
    {
        // try_to_lock means the audio thread never waits on the message thread; while the lock is
        // busy, a waiting selection is simply taken on a later block.
        std::unique_lock lock (state.mutex, std::try_to_lock);

        if (lock.owns_lock() && state.hasPending)
        {
            // A swap, not a copy: the previous set goes back to the pending slot and is
            // released by the next queueing on the message thread, never here.
            std::swap (state.currentSamples, state.pendingSamples);
            state.currentId = state.pendingId;
            state.currentLayer = state.pendingLayer;
            state.currentFatSample = state.pendingFatSample;
            state.gain = state.pendingGain;
            state.playing = state.pendingPlay;
            state.position = 0;
            state.hasPending = false;
        }
    }

    if (! state.playing)
        return;

    const auto* samples = state.currentSamples.get();

    if (samples == nullptr || state.currentFatSample < 0 || static_cast<std::size_t> (state.currentFatSample) >= samples->size())
        return stop();

    const auto& layers = (*samples)[static_cast<std::size_t> (state.currentFatSample)];

    if (state.currentLayer < 0 || static_cast<std::size_t> (state.currentLayer) >= layers.size())
        return stop();

    const auto* layer = layers[static_cast<std::size_t> (state.currentLayer)].get();

    if (layer == nullptr || layer->getNumChannels() < 1 || state.position >= layer->getNumSamples())
        return stop();

    auto* buffer = block.buffer;

    if (buffer == nullptr || buffer->getNumChannels() < 1 || block.numSamples < 1
        || block.startSample < 0 || block.startSample >= buffer->getNumSamples())
        return;

    // Bounded by what is left of the layer, the block length and the room after startSample. A
    // 1000-sample layer at position 900 with a 512-sample block gives 100, after which the
    // position reaches the end and playback stops.
    const auto count = std::min ({ layer->getNumSamples() - state.position,
                                   block.numSamples,
                                   buffer->getNumSamples() - block.startSample });
    const auto outputChannels = std::min (buffer->getNumChannels(), 2);
    // A mono device gets the average of a multi-channel layer's channels 0 and 1. Otherwise a mono
    // layer feeds each written output, and a wider layer sends its channels 0 and 1 to outputs 0
    // and 1.
    const bool mixDown = buffer->getNumChannels() == 1 && layer->getNumChannels() > 1;
    const auto gain = state.gain;
    float peak = 0.0f;

    for (int channel = 0; channel < outputChannels; ++channel)
    {
        auto* out = buffer->getWritePointer (channel, block.startSample);

        if (mixDown)
        {
            const auto* left = layer->getReadPointer (0, state.position);
            const auto* right = layer->getReadPointer (1, state.position);

            for (int i = 0; i < count; ++i)
            {
                const auto value = (left[i] + right[i]) * 0.5f * gain;
                out[i] += value;
                peak = std::max (peak, std::abs (value));
            }
        }
        else
        {
            const auto source = layer->getNumChannels() == 1 ? 0 : channel;
            const auto* in = layer->getReadPointer (source, state.position);

            for (int i = 0; i < count; ++i)
            {
                const auto value = in[i] * gain;
                out[i] += value;
                peak = std::max (peak, std::abs (value));
            }
        }
    }

    state.position += count;
    peak = std::clamp (peak, 0.0f, 1.0f);
    state.level = peak;

    // Raises the held peak only when this block is louder, and retries if the message thread reset
    // it in the meantime.
    for (auto held = state.peakSinceRead.load(); peak > held;)
        if (state.peakSinceRead.compare_exchange_weak (held, peak))
            break;

    if (state.position >= layer->getNumSamples())
        stop();
}
