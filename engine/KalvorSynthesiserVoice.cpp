/*
 * Base behaviour shared by every voice kind: activity is read from the note number, which
 * clearCurrentNote sets to -1, and the double-precision render is carried out by the voice kind's
 * float render through a scratch buffer. The synthesiser writes the note, channel, sound, start
 * order and key and pedal flags directly as a friend; this code only reads them, and
 * prepareTemporaryBuffer sizes the scratch beforehand so rendering need not allocate.
 */
#include "engine/KalvorSynthesiserVoice.h"

KalvorSynthesiserVoice::~KalvorSynthesiserVoice() = default;

bool KalvorSynthesiserVoice::isVoiceActive() const
{
    return currentlyPlayingNote >= 0;
}

void KalvorSynthesiserVoice::aftertouchChanged (int) {}

void KalvorSynthesiserVoice::channelPressureChanged (int) {}

void KalvorSynthesiserVoice::renderNextBlock (juce::AudioBuffer<double>& outputBuffer, int startSample, int numSamples)
{
    if (numSamples <= 0)
        return;

    const auto numChannels = outputBuffer.getNumChannels();

    // Never shrinks its memory: a smaller block than the largest seen or prepared reuses it.
    temporaryBuffer.setSize (numChannels, numSamples, false, false, true);

    // The range is copied in first because the float render adds to what the buffer holds: without
    // it, copying back would overwrite the mix already in outputBuffer with this voice alone.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* source = outputBuffer.getReadPointer (channel, startSample);
        auto* destination = temporaryBuffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            destination[i] = static_cast<float> (source[i]);
    }

    renderNextBlock (temporaryBuffer, 0, numSamples);

    // A buffer marked clear may still hold old samples, so the flag, not the data, decides: the
    // whole range of every channel is zeroed instead of copied back.
    if (temporaryBuffer.hasBeenCleared())
    {
        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::clear (outputBuffer.getWritePointer (channel, startSample), numSamples);

        return;
    }

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* source = temporaryBuffer.getReadPointer (channel);
        auto* destination = outputBuffer.getWritePointer (channel, startSample);

        for (int i = 0; i < numSamples; ++i)
            destination[i] = static_cast<double> (source[i]);
    }
}

void KalvorSynthesiserVoice::setCurrentPlaybackSampleRate (double newRate)
{
    currentSampleRate = newRate;
}

bool KalvorSynthesiserVoice::isPlayingChannel (int midiChannel) const
{
    return currentPlayingMidiChannel == midiChannel;
}

bool KalvorSynthesiserVoice::wasStartedBefore (const KalvorSynthesiserVoice& other) const noexcept
{
    return startOrder < other.startOrder;
}

void KalvorSynthesiserVoice::prepareTemporaryBuffer (int numChannels, int maximumBlockSize)
{
    if (numChannels > 0 && maximumBlockSize > 0)
        temporaryBuffer.setSize (numChannels, maximumBlockSize, false, false, true);
}

bool KalvorSynthesiserVoice::isPlayingButReleased() const noexcept
{
    return isVoiceActive() && ! (keyIsDown || sostenutoPedalDown || sustainPedalDown);
}

void KalvorSynthesiserVoice::clearCurrentNote()
{
    currentlyPlayingNote = -1;
    currentlyPlayingSound = nullptr;
    currentPlayingMidiChannel = 0;
}
