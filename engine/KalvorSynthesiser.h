#pragma once

#include "engine/KalvorSynthesiserVoice.h"

#include <array>
#include <cstdint>
#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

/** The engine's polyphonic synthesiser: turns MIDI into note starts and stops on its
    voices, keeps the pedal state of each MIDI channel and renders the active voices.

    Shaped like juce::Synthesiser, with three decisions of its own: a note's start order is
    weighted by its velocity, so stealing the oldest voice takes soft notes first; a voice
    to steal is found by note count; and rendering skips idle voices.

    Note handling takes the main lock (getLock). renderVoices takes none, so whoever calls
    it holds the main lock meanwhile. Once its voices are added, neither note handling nor
    rendering allocates: stealing works in scratch sized as voices are added.
*/
class KalvorSynthesiser
{
public:
    KalvorSynthesiser();
    virtual ~KalvorSynthesiser();

    /** Starts a voice for every sound that applies to the note and the channel, first
        stopping with tail-off any voice still sounding the note on the channel. */
    virtual void noteOn (int midiChannel, int midiNoteNumber, float velocity);

    /** Lifts the key of the voices playing the note on the channel and stops those that
        no pedal holds. */
    virtual void noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff);

    /** Stops every voice on the channel (every voice for a channel of 0 or less) and
        releases the sustain pedal of every channel. */
    virtual void allNotesOff (int midiChannel, bool allowTailOff);

    virtual void handlePitchWheel (int midiChannel, int wheelValue);

    /** Controllers 64, 66 and 67 work the sustain, sostenuto and soft pedals; every
        controller then reaches the channel's voices. */
    virtual void handleController (int midiChannel, int controllerNumber, int controllerValue);

    virtual void handleAftertouch (int midiChannel, int midiNoteNumber, int aftertouchValue);
    virtual void handleChannelPressure (int midiChannel, int channelPressureValue);
    virtual void handleSustainPedal (int midiChannel, bool isDown);
    virtual void handleSostenutoPedal (int midiChannel, bool isDown);

    /** Does nothing. */
    virtual void handleSoftPedal (int midiChannel, bool isDown);

    /** Does nothing. */
    virtual void handleProgramChange (int midiChannel, int programNumber);

    /** A new rate stops every note at once and reaches every voice; the same rate again
        changes nothing. */
    virtual void setCurrentPlaybackSampleRate (double sampleRate);

    /** Adds the output of every active voice to the range; idle voices are skipped. Call
        it with the main lock held. */
    virtual void renderVoices (juce::AudioBuffer<double>& outputAudio, int startSample, int numSamples);
    virtual void renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples);

protected:
    /** The first idle voice that can play the sound; otherwise, when stealing, one found
        by findVoiceToStealByNoteCount; otherwise none. */
    virtual KalvorSynthesiserVoice* findFreeVoice (KalvorSynthesiserSound* soundToPlay, int midiChannel, int midiNoteNumber, bool stealIfNoneAvailable);

    /** juce::Synthesiser's choice of a voice to steal, kept for derived synthesisers: a
        voice of the same note, else one that is neither the lowest nor the highest held
        note, released ones first, else the highest, else the lowest. */
    virtual KalvorSynthesiserVoice* findVoiceToSteal (KalvorSynthesiserSound* soundToPlay, int midiChannel, int midiNoteNumber);

    /** The oldest usable voice of a note that six or more usable voices sound, else the
        oldest usable voice; none when no voice can play the sound. */
    virtual KalvorSynthesiserVoice* findVoiceToStealByNoteCount (KalvorSynthesiserSound* soundToPlay, int midiChannel, int midiNoteNumber);

public:
    /** Dispatches one MIDI message to the note, pedal and controller operations. Declared
        after the voice finders to keep the operations in juce::Synthesiser's order. */
    virtual void handleMidiEvent (const juce::MidiMessage&);

    /** Takes ownership of the voice and prepares it for the current rate and block size;
        returns it. */
    KalvorSynthesiserVoice* addVoice (KalvorSynthesiserVoice* newVoice);

    /** Deletes every voice. */
    void clearVoices();

    int getNumVoices() const noexcept { return voices.size(); }
    KalvorSynthesiserVoice* getVoice (int index) const noexcept { return voices[index]; }

    /** Adds the sound; returns it. */
    KalvorSynthesiserSound* addSound (const KalvorSynthesiserSound::Ptr& newSound);

    /** Releases every sound. */
    void clearSounds();

    int getNumSounds() const noexcept { return sounds.size(); }
    KalvorSynthesiserSound* getSound (int index) const noexcept { return sounds[index].get(); }

    /** Whether a note with no free voice takes one from a note that sounds (on by default). */
    void setNoteStealingEnabled (bool shouldSteal);
    bool isNoteStealingEnabled() const noexcept { return shouldStealNotes; }

    /** Sizes every voice's scratch for the double-precision render of blocks of up to that
        many channels and samples, now and for voices added later (stereo, 2048 samples
        until told otherwise). */
    void prepareToRender (int numChannels, int maximumBlockSize);

    double getSampleRate() const noexcept { return sampleRate; }

    /** The last pitch-wheel value a MIDI message brought on the channel (1 to 16). */
    int getLastPitchWheelValue (int midiChannel) const noexcept;

    /** The lock of note handling; hold it around renderVoices. */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    /** Starts the note on the voice; nothing without a voice or a sound. The voice's start
        order is the note-on counter, counting this start, plus ten times the velocity
        (limited to 0 to 1) with the fraction dropped. */
    void startVoice (KalvorSynthesiserVoice* voice, KalvorSynthesiserSound* sound, int midiChannel, int midiNoteNumber, float velocity);

    /** The voice's stopNote. */
    void stopVoice (KalvorSynthesiserVoice* voice, float velocity, bool allowTailOff);

private:
    /** The note-count entry of a note: 0 to 127 their own, idle voices (and any note
        outside the MIDI range) the last. */
    static std::size_t noteCountIndex (int midiNoteNumber) noexcept;

    static constexpr int numMidiChannels = 16;
    static constexpr std::size_t numNoteCounts = 129;

    juce::CriticalSection lock;
    juce::OwnedArray<KalvorSynthesiserVoice> voices;
    juce::ReferenceCountedArray<KalvorSynthesiserSound> sounds;
    std::array<int, numMidiChannels> lastPitchWheelValues;
    double sampleRate = 0.0;
    std::uint32_t lastNoteOnCounter = 0;
    bool shouldStealNotes = true;
    juce::BigInteger sustainPedalsDown;

    juce::CriticalSection stealLock;
    std::vector<KalvorSynthesiserVoice*> usableVoices;
    std::array<int, numNoteCounts> noteCounts {};

    int startPitchWheel = 0x2000;
    int preparedChannels = 2;
    int preparedBlockSize = 2048;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KalvorSynthesiser)
};
