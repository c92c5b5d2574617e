#pragma once

#include "sound/KalvorSynthesiserSound.h"

#include <cstdint>
#include <juce_audio_basics/juce_audio_basics.h>

class KalvorSynthesiser;

/** One voice of a KalvorSynthesiser: plays one note of one sound at a time.

    A voice kind says which sounds it can play and renders them. The synthesiser starts
    its notes and sets its key and pedal state; the voice ends a note in its stopNote, at
    once or after a tail, by calling clearCurrentNote.
*/
class KalvorSynthesiserVoice
{
public:
    KalvorSynthesiserVoice() = default;

    /** Releases the sound it plays. */
    virtual ~KalvorSynthesiserVoice();

    /** True when this voice kind can play the sound. */
    virtual bool canPlaySound (KalvorSynthesiserSound*) = 0;

    /** Starts the note; the synthesiser has already set the note, channel and sound. */
    virtual void startNote (int midiNoteNumber, float velocity, KalvorSynthesiserSound* sound, int currentPitchWheelPosition) = 0;

    /** Ends the note: at once (clearCurrentNote here) or, when a tail is allowed, after
        its tail. */
    virtual void stopNote (float velocity, bool allowTailOff) = 0;

    /** True while a note sounds, its tail included. */
    virtual bool isVoiceActive() const;

    virtual void pitchWheelMoved (int newPitchWheelValue) = 0;
    virtual void controllerMoved (int controllerNumber, int newControllerValue) = 0;

    /** Does nothing unless the voice kind reacts to aftertouch. */
    virtual void aftertouchChanged (int newAftertouchValue);

    /** Does nothing unless the voice kind reacts to channel pressure. */
    virtual void channelPressureChanged (int newChannelPressureValue);

    /** Renders through the float renderNextBlock: the range is converted into the voice's
        temporary buffer, rendered from its start and converted back (silence when the
        voice left the buffer marked clear). The buffer grows for a block larger than any
        before and never shrinks, so after prepareTemporaryBuffer this allocates nothing
        for blocks up to the prepared size. */
    virtual void renderNextBlock (juce::AudioBuffer<double>& outputBuffer, int startSample, int numSamples);

    /** Adds the voice's output for the range to what the buffer holds. */
    virtual void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) = 0;

    /** Stores the rate; the synthesiser passes its own on. */
    virtual void setCurrentPlaybackSampleRate (double newRate);

    /** True when the note it plays (or played last) came on the channel. */
    virtual bool isPlayingChannel (int midiChannel) const;

    /** True when this voice's start order is below the other's: its note started earlier
        or, weighted by velocity, counts as older. */
    bool wasStartedBefore (const KalvorSynthesiserVoice& other) const noexcept;

    /** Sizes the temporary buffer of the double-precision render for blocks of up to
        that many channels and samples, so rendering them allocates nothing. */
    void prepareTemporaryBuffer (int numChannels, int maximumBlockSize);

    /** The note playing, negative while the voice is idle. */
    int getCurrentlyPlayingNote() const noexcept { return currentlyPlayingNote; }

    /** The sound playing, null while the voice is idle. */
    KalvorSynthesiserSound::Ptr getCurrentlyPlayingSound() const noexcept { return currentlyPlayingSound; }

    /** The order in which notes count as started; see KalvorSynthesiser::startVoice. */
    std::uint32_t getStartOrder() const noexcept { return startOrder; }

    double getSampleRate() const noexcept { return currentSampleRate; }
    bool isKeyDown() const noexcept { return keyIsDown; }
    bool isSustainPedalDown() const noexcept { return sustainPedalDown; }
    bool isSostenutoPedalDown() const noexcept { return sostenutoPedalDown; }

    /** Active, with neither its key nor a pedal holding it: the note is on its way out. */
    bool isPlayingButReleased() const noexcept;

protected:
    /** Makes the voice idle: no note, no channel, no sound. Voice kinds call this when
        their note has ended. */
    void clearCurrentNote();

private:
    friend class KalvorSynthesiser;

    double currentSampleRate = 44100.0;
    int currentlyPlayingNote = -1;
    int currentPlayingMidiChannel = 0;
    std::uint32_t startOrder = 0;
    KalvorSynthesiserSound::Ptr currentlyPlayingSound;
    bool keyIsDown = false;
    bool sustainPedalDown = false;
    bool sostenutoPedalDown = false;
    juce::AudioBuffer<float> temporaryBuffer;

    JUCE_LEAK_DETECTOR (KalvorSynthesiserVoice)
};
