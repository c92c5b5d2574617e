/*
 * Plays MIDI through a pool of voices, each sounding one note of one sound at a time. MIDI
 * messages go through handleMidiEvent to the note, pedal and controller handlers, which change
 * voice state under one lock. Rendering asks each active voice for its block. When no idle voice
 * can play a note and stealing is on, the stealing code ranks the usable voices oldest first by a
 * start order that velocity pushes later. The stealing code keeps its scratch list and counts
 * under a second lock.
 */
#include "engine/KalvorSynthesiser.h"

#include "app/FloatCompare.h"

#include <algorithm>

namespace
{
    // A named functor rather than a lambda: sorting in the audio callback must not risk a
    // std::function or other hidden allocation.
    struct StartedEarlier
    {
        // Orders voices by whatever wasStartedBefore compares; used only to rank candidates for
        // stealing.
        bool operator() (const KalvorSynthesiserVoice* a, const KalvorSynthesiserVoice* b) const noexcept
        {
            return a->wasStartedBefore (*b);
        }
    };

    /** Equal start orders come out in no particular order. */
    void sortOldestFirst (std::vector<KalvorSynthesiserVoice*>& list)
    {
        // After this the front of the list is the first voice to give up.
        std::sort (list.begin(), list.end(), StartedEarlier());
    }

    bool isOnChannel (const KalvorSynthesiserVoice& voice, int midiChannel)
    {
        // A channel of 0 or below matches every voice, so system-wide calls such as allNotesOff
        // (0, ...) reach all channels.
        return midiChannel <= 0 || voice.isPlayingChannel (midiChannel);
    }

    /** 0 to 10: how much later than its start a note of this velocity counts as started. */
    std::uint32_t velocityWeight (float velocity) noexcept
    {
        // Zero, negative and NaN velocities all weigh 0, since NaN fails the comparison.
        if (! (velocity > 0.0f))
            return 0;

        // Velocities above 1 are capped, and the product is truncated: 0.55 gives 5, 1.0 gives 10.
        return static_cast<std::uint32_t> (std::min (velocity, 1.0f) * 10.0f);
    }
} // namespace

KalvorSynthesiser::KalvorSynthesiser()
{
    // Each channel's wheel starts at 0x2000, the centre of the 14-bit MIDI pitch wheel.
    lastPitchWheelValues.fill (0x2000);
}

KalvorSynthesiser::~KalvorSynthesiser() = default;

KalvorSynthesiserVoice* KalvorSynthesiser::addVoice (KalvorSynthesiserVoice* newVoice)
{
    // Reserving under stealLock keeps the vector from being resized while a stealing search is
    // filling it.
    const juce::ScopedLock sl (lock);

    {
        // Stealing lists every voice; reserving here keeps it from allocating later.
        const juce::ScopedLock steal (stealLock);
        // One more than the current count, because the new voice is added after this.
        usableVoices.reserve (static_cast<std::size_t> (voices.size() + 1));
    }

    // A voice added after prepareToRender or a rate change gets the same rate and buffer size as
    // the voices already there.
    newVoice->setCurrentPlaybackSampleRate (sampleRate);
    newVoice->prepareTemporaryBuffer (preparedChannels, preparedBlockSize);
    return voices.add (newVoice);
}

void KalvorSynthesiser::clearVoices()
{
    const juce::ScopedLock sl (lock);
    voices.clear();
}

KalvorSynthesiserSound* KalvorSynthesiser::addSound (const KalvorSynthesiserSound::Ptr& newSound)
{
    const juce::ScopedLock sl (lock);
    return sounds.add (newSound);
}

void KalvorSynthesiser::clearSounds()
{
    const juce::ScopedLock sl (lock);
    sounds.clear();
}

void KalvorSynthesiser::setNoteStealingEnabled (bool shouldSteal)
{
    const juce::ScopedLock sl (lock);
    shouldStealNotes = shouldSteal;
}

void KalvorSynthesiser::prepareToRender (int numChannels, int maximumBlockSize)
{
    const juce::ScopedLock sl (lock);
    // Both sizes are clamped to at least 1, so a zero or negative request still prepares a usable
    // buffer.
    preparedChannels = std::max (numChannels, 1);
    preparedBlockSize = std::max (maximumBlockSize, 1);

    for (auto* voice : voices)
        voice->prepareTemporaryBuffer (preparedChannels, preparedBlockSize);
}

int KalvorSynthesiser::getLastPitchWheelValue (int midiChannel) const noexcept
{
    jassert (midiChannel > 0 && midiChannel <= numMidiChannels);
    // Channels 1 to 16 map to slots 0 to 15; a channel outside that range is checked only by the
    // assertion.
    return lastPitchWheelValues[static_cast<std::size_t> (midiChannel - 1)];
}

//==============================================================================
void KalvorSynthesiser::startVoice (KalvorSynthesiserVoice* voice, KalvorSynthesiserSound* sound, int midiChannel, int midiNoteNumber, float velocity)
{
    if (voice == nullptr || sound == nullptr)
        return;

    // A voice reused while it still sounds is cut off at once, without a tail, before it takes the
    // new note.
    if (voice->currentlyPlayingSound != nullptr)
        voice->stopNote (0.0f, false);

    voice->currentlyPlayingNote = midiNoteNumber;
    voice->currentPlayingMidiChannel = midiChannel;

    ++lastNoteOnCounter;
    // Louder notes count as started up to 10 notes later, so they are stolen later. With the
    // counter at 100, a note of velocity 0.8 gets 108 and one of velocity 0 at counter 101 gets
    // 101, ranking as older.
    voice->startOrder = velocityWeight (velocity) + lastNoteOnCounter;

    voice->currentlyPlayingSound = sound;
    voice->keyIsDown = true;
    voice->sostenutoPedalDown = false;
    // A new note inherits the sustain pedal of its channel; sostenuto never carries over to a new
    // note.
    voice->sustainPedalDown = midiChannel >= 0 && sustainPedalsDown[midiChannel];

    voice->startNote (midiNoteNumber, velocity, sound, startPitchWheel);
}

void KalvorSynthesiser::stopVoice (KalvorSynthesiserVoice* voice, float velocity, bool allowTailOff)
{
    jassert (voice != nullptr);
    voice->stopNote (velocity, allowTailOff);
}

void KalvorSynthesiser::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl (lock);

    for (auto* sound : sounds)
    {
        if (! (sound->appliesToNote (midiNoteNumber) && sound->appliesToChannel (midiChannel)))
            continue;

        // A note struck again while it still sounds (held by a pedal, say) is stopped
        // first, with a tail and the new note's velocity.
        for (auto* voice : voices)
            if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel (midiChannel))
                stopVoice (voice, velocity, true);

        // With stealing off and every voice busy, findFreeVoice gives null and startVoice drops
        // the note silently. One note can start a voice for each sound that applies to it.
        startVoice (findFreeVoice (sound, midiChannel, midiNoteNumber, shouldStealNotes), sound, midiChannel, midiNoteNumber, velocity);
    }
}

void KalvorSynthesiser::noteOff (int midiChannel, int midiNoteNumber, float velocity, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);

    for (auto* voice : voices)
    {
        if (voice->getCurrentlyPlayingNote() != midiNoteNumber || ! voice->isPlayingChannel (midiChannel))
            continue;

        // Held for the duration: stopping may make the voice let go of its sound.
        if (const auto sound = voice->getCurrentlyPlayingSound())
        {
            if (sound->appliesToNote (midiNoteNumber) && sound->appliesToChannel (midiChannel))
            {
                // The key is marked up even when a pedal keeps the voice sounding, so a later
                // pedal release knows it may stop it.
                voice->keyIsDown = false;

                if (! (voice->sustainPedalDown || voice->sostenutoPedalDown))
                    stopVoice (voice, velocity, allowTailOff);
            }
        }
    }
}

void KalvorSynthesiser::allNotesOff (int midiChannel, bool allowTailOff)
{
    const juce::ScopedLock sl (lock);

    for (auto* voice : voices)
        if (isOnChannel (*voice, midiChannel))
            voice->stopNote (1.0f, allowTailOff);

    // Clears the sustain flags of all channels, whatever channel was given.
    sustainPedalsDown.clear();
}

void KalvorSynthesiser::handlePitchWheel (int midiChannel, int wheelValue)
{
    const juce::ScopedLock sl (lock);

    for (auto* voice : voices)
        if (isOnChannel (*voice, midiChannel))
            voice->pitchWheelMoved (wheelValue);
}

void KalvorSynthesiser::handleController (int midiChannel, int controllerNumber, int controllerValue)
{
    const juce::ScopedLock sl (lock);

    switch (controllerNumber)
    {
        case 0x40:
            // Controllers 64, 66 and 67 are the sustain, sostenuto and soft pedals, with values of
            // 64 and above counting as down. The handlers take the same lock again, which a
            // juce::ScopedLock over a CriticalSection allows.
            handleSustainPedal (midiChannel, controllerValue >= 64);
            break;
        case 0x42:
            handleSostenutoPedal (midiChannel, controllerValue >= 64);
            break;
        case 0x43:
            handleSoftPedal (midiChannel, controllerValue >= 64);
            break;
        default:
            break;
    }

    // Every controller, pedals included, is still passed on to the voices on the channel.
    for (auto* voice : voices)
        if (isOnChannel (*voice, midiChannel))
            voice->controllerMoved (controllerNumber, controllerValue);
}

void KalvorSynthesiser::handleAftertouch (int midiChannel, int midiNoteNumber, int aftertouchValue)
{
    const juce::ScopedLock sl (lock);

    for (auto* voice : voices)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber && isOnChannel (*voice, midiChannel))
            voice->aftertouchChanged (aftertouchValue);
}

void KalvorSynthesiser::handleChannelPressure (int midiChannel, int channelPressureValue)
{
    const juce::ScopedLock sl (lock);

    for (auto* voice : voices)
        if (isOnChannel (*voice, midiChannel))
            voice->channelPressureChanged (channelPressureValue);
}

void KalvorSynthesiser::handleSustainPedal (int midiChannel, bool isDown)
{
    jassert (midiChannel > 0 && midiChannel <= numMidiChannels);
    const juce::ScopedLock sl (lock);

    if (isDown)
    {
        // Only voices whose key is still down are caught by the pedal; notes already released keep
        // fading.
        sustainPedalsDown.setBit (midiChannel);

        for (auto* voice : voices)
            if (voice->isPlayingChannel (midiChannel) && voice->isKeyDown())
                voice->sustainPedalDown = true;
    }
    else
    {
        for (auto* voice : voices)
        {
            if (! voice->isPlayingChannel (midiChannel))
                continue;

            // Voices still held by their key or by sostenuto keep sounding; all others on the
            // channel stop with a tail.
            voice->sustainPedalDown = false;

            if (! (voice->isKeyDown() || voice->isSostenutoPedalDown()))
                stopVoice (voice, 1.0f, true);
        }

        sustainPedalsDown.clearBit (midiChannel);
    }
}

void KalvorSynthesiser::handleSostenutoPedal (int midiChannel, bool isDown)
{
    jassert (midiChannel > 0 && midiChannel <= numMidiChannels);
    const juce::ScopedLock sl (lock);

    for (auto* voice : voices)
    {
        if (! voice->isPlayingChannel (midiChannel))
            continue;

        // Pressing marks every voice on the channel, whether or not its key is down; releasing
        // stops with a tail each voice on the channel that carries the mark.
        if (isDown)
            voice->sostenutoPedalDown = true;
        else if (voice->isSostenutoPedalDown())
            stopVoice (voice, 1.0f, true);
    }
}

// The soft pedal and program changes change nothing here; voices still see the soft pedal through
// controllerMoved.
void KalvorSynthesiser::handleSoftPedal (int, bool) {}

void KalvorSynthesiser::handleProgramChange (int, int) {}

void KalvorSynthesiser::setCurrentPlaybackSampleRate (double newRate)
{
    const juce::ScopedLock sl (lock);

    // A rate that is approximately the same leaves sounding notes alone.
    if (kalvor::studio::approximatelyEqual (newRate, sampleRate))
        return;

    // Every note on every channel stops without a tail before the voices switch to the new rate.
    allNotesOff (0, false);
    sampleRate = newRate;

    for (auto* voice : voices)
        voice->setCurrentPlaybackSampleRate (newRate);
}

//==============================================================================
void KalvorSynthesiser::renderVoices (juce::AudioBuffer<double>& outputAudio, int startSample, int numSamples)
{
    // Only active voices are asked to render; each renders into the given range of the buffer.
    for (auto* voice : voices)
        if (voice->isVoiceActive())
            voice->renderNextBlock (outputAudio, startSample, numSamples);
}

void KalvorSynthesiser::renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples)
{
    for (auto* voice : voices)
        if (voice->isVoiceActive())
            voice->renderNextBlock (outputAudio, startSample, numSamples);
}

void KalvorSynthesiser::handleMidiEvent (const juce::MidiMessage& m)
{
    // 1 to 16 for channel messages, 0 for system messages.
    const auto channel = m.getChannel();

    if (m.isNoteOn())
    {
        noteOn (channel, m.getNoteNumber(), m.getFloatVelocity());
    }
    else if (m.isNoteOff())
    {
        noteOff (channel, m.getNoteNumber(), m.getFloatVelocity(), true);
    }
    else if (m.isAllNotesOff() || m.isAllSoundOff())
    {
        allNotesOff (channel, true);
    }
    else if (m.isPitchWheel())
    {
        const auto wheelPos = m.getPitchWheelValue();

        {
            const juce::ScopedLock sl (lock);
            // The stored value is what getLastPitchWheelValue later returns for this channel; it
            // is written before the voices are told.
            lastPitchWheelValues[static_cast<std::size_t> (channel - 1)] = wheelPos;
        }

        handlePitchWheel (channel, wheelPos);
    }
    else if (m.isAftertouch())
    {
        handleAftertouch (channel, m.getNoteNumber(), m.getAfterTouchValue());
    }
    else if (m.isChannelPressure())
    {
        handleChannelPressure (channel, m.getChannelPressureValue());
    }
    else if (m.isController())
    {
        handleController (channel, m.getControllerNumber(), m.getControllerValue());
    }
    else if (m.isProgramChange())
    {
        handleProgramChange (channel, m.getProgramChangeNumber());
    }
}

//==============================================================================
KalvorSynthesiserVoice* KalvorSynthesiser::findFreeVoice (KalvorSynthesiserSound* soundToPlay, int midiChannel, int midiNoteNumber, bool stealIfNoneAvailable)
{
    const juce::ScopedLock sl (lock);

    // An idle voice that can play the sound is always preferred, in voice-list order, before any
    // stealing.
    for (auto* voice : voices)
        if (! voice->isVoiceActive() && voice->canPlaySound (soundToPlay))
            return voice;

    if (stealIfNoneAvailable)
        return findVoiceToStealByNoteCount (soundToPlay, midiChannel, midiNoteNumber);

    return nullptr;
}

std::size_t KalvorSynthesiser::noteCountIndex (int midiNoteNumber) noexcept
{
    // Notes outside 0 to 127 share the last bucket.
    return midiNoteNumber >= 0 && midiNoteNumber < 128 ? static_cast<std::size_t> (midiNoteNumber) : numNoteCounts - 1;
}

KalvorSynthesiserVoice* KalvorSynthesiser::findVoiceToStealByNoteCount (KalvorSynthesiserSound* soundToPlay, int, int)
{
    // Takes no note of the channel or note; the choice rests only on how many usable voices sound
    // each note and on start order.
    const juce::ScopedLock sl (stealLock);

    usableVoices.clear();
    noteCounts.fill (0);

    for (auto* voice : voices)
    {
        if (voice->canPlaySound (soundToPlay))
        {
            usableVoices.push_back (voice); // within the capacity reserved by addVoice
            ++noteCounts[noteCountIndex (voice->getCurrentlyPlayingNote())];
        }
    }

    sortOldestFirst (usableVoices);

    if (usableVoices.empty())
        return nullptr;

    // A note that six or more voices sound gives up its oldest, so one roll on one drum
    // cannot take every voice from the other notes.
    for (auto* voice : usableVoices)
        if (noteCounts[noteCountIndex (voice->getCurrentlyPlayingNote())] > 5)
            return voice;

    // With no note above five voices, the oldest usable voice is taken.
    return usableVoices.front();
}

KalvorSynthesiserVoice* KalvorSynthesiser::findVoiceToSteal (KalvorSynthesiserSound* soundToPlay, int, int midiNoteNumber)
{
    const juce::ScopedLock sl (stealLock);

    // The lowest and highest notes held (not released) are protected: they are what a
    // player hears as bass and melody. Of equal notes, the voice earlier in the list.
    KalvorSynthesiserVoice* low = nullptr;
    KalvorSynthesiserVoice* top = nullptr;
    usableVoices.clear();

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay))
            continue;

        usableVoices.push_back (voice); // within the capacity reserved by addVoice

        if (voice->isPlayingButReleased())
            continue;

        const auto note = voice->getCurrentlyPlayingNote();

        if (low == nullptr || note < low->getCurrentlyPlayingNote())
            low = voice;

        if (top == nullptr || note > top->getCurrentlyPlayingNote())
            top = voice;
    }

    sortOldestFirst (usableVoices);

    // With one held voice as both lowest and highest, only that one is protected, so the last
    // fallback returns it as low.
    if (top == low)
        top = nullptr;

    // A voice already sounding the requested note is reused first, even a protected one.
    for (auto* voice : usableVoices)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber)
            return voice;

    const auto unprotected = [&] (const KalvorSynthesiserVoice* voice)
    { return voice != low && voice != top; };

    // Unprotected voices are then taken in three passes, oldest first: released notes, then notes
    // held only by a pedal, then any.
    for (auto* voice : usableVoices)
        if (unprotected (voice) && voice->isPlayingButReleased())
            return voice;

    for (auto* voice : usableVoices)
        if (unprotected (voice) && ! voice->isKeyDown())
            return voice;

    for (auto* voice : usableVoices)
        if (unprotected (voice))
            return voice;

    // Only protected voices are left here: the highest goes before the lowest. With no usable
    // voice at all, both are null and so is the result.
    return top != nullptr ? top : low;
}
