#pragma once

#include <juce_core/juce_core.h>

/** A sound the audio engine's synthesiser can play: it says which notes and MIDI channels
    it answers to. Reference-counted, as the synthesiser shares its sounds with its voices. */
class KalvorSynthesiserSound : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<KalvorSynthesiserSound>;

    ~KalvorSynthesiserSound() override = default;

    /** True when the sound plays for the MIDI note. */
    virtual bool appliesToNote (int midiNoteNumber) = 0;

    /** True when the sound plays for the MIDI channel. */
    virtual bool appliesToChannel (int midiChannel) = 0;

    /** Whatever the engine attached to the sound; the synthesiser itself does not use it. */
    virtual void* getAttachment() const = 0;
};
