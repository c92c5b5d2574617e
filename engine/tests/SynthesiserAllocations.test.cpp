/*
 * Checks that once voices exist and rendering is prepared, note handling (stealing, pedals,
 * note-off, pitch wheel) and rendering into float, double and mono buffers perform no heap
 * operations. This is checked twice: from idle voices and again from voices ringing out after
 * all-notes-off.
 */
#include "engine/tests/TestVoice.h"
#include "testsupport/HeapOperations.h"

#include <gtest/gtest.h>

using namespace enginetest;

using kalvor::testsupport::heapOperationsOf;

namespace
{
    // Subclassed only to make findVoiceToSteal callable from the test.
    class OpenSynthesiser : public KalvorSynthesiser
    {
    public:
        using KalvorSynthesiser::findVoiceToSteal;
    };
} // namespace

TEST (SynthesiserAllocations, NoteHandlingAndRenderingAllocateNothingOnceVoicesExist)
{
    // Without the counting hook every count would be meaningless, so the test is skipped rather
    // than failed.
    if (! kalvor::testsupport::heapOperationsAreCounted())
        GTEST_SKIP() << "the sanitiser owns the allocator";

    // The count sees both kinds of allocation: operator new and JUCE's heap blocks.
    EXPECT_EQ (heapOperationsOf ([]
                                 { delete new int (1); }),
               2);
    EXPECT_EQ (heapOperationsOf ([]
                                 { juce::HeapBlock<char> block (16); }),
               2);

    OpenSynthesiser synth;
    synth.setCurrentPlaybackSampleRate (48000.0);
    synth.prepareToRender (2, 512);

    for (int i = 0; i < 16; ++i)
        synth.addVoice (new TestVoice (0, 64));

    auto* sound = synth.addSound (new TestSound());
    juce::AudioBuffer<float> floats (2, 512);
    juce::AudioBuffer<double> doubles (2, 512);
    juce::AudioBuffer<double> mono (1, 512);

    const auto rendering = [&]
    {
        // Full, partial, odd and single-sample blocks; the mono render starts at 512 - blockSize
        // so each block ends exactly at the buffer's end.
        for (const auto blockSize : { 512, 128, 511, 1 })
        {
            synth.renderVoices (floats, 0, blockSize);
            synth.renderVoices (doubles, 0, blockSize);
            synth.renderVoices (mono, 512 - blockSize, blockSize);
        }
    };

    // Every voice busy, most on one note, so further notes steal by note count.
    const auto noteHandling = [&]
    {
        // 48 notes over 16 voices on channels 1 to 3: every fourth is note 50 (12 of them) and the
        // rest note 38 (36), with velocities stepping 0.0 to 1.0.
        for (int i = 0; i < 48; ++i)
            synth.noteOn (1 + i % 3, i % 4 == 0 ? 50 : 38, static_cast<float> (i % 11) / 10.0f);

        // Sustain pedal down, then a note-off while it is held, then pedal up, so both the
        // deferred and the released note-off paths run.
        synth.handleMidiEvent (juce::MidiMessage::controllerEvent (1, 64, 127));
        synth.noteOff (1, 38, 0.5f, true);
        synth.handleMidiEvent (juce::MidiMessage::controllerEvent (1, 64, 0));
        synth.handleMidiEvent (juce::MidiMessage::pitchWheel (2, 100));
        EXPECT_NE (synth.findVoiceToSteal (sound, 1, 60), nullptr);
    };

    EXPECT_EQ (heapOperationsOf (noteHandling), 0);
    EXPECT_EQ (heapOperationsOf (rendering), 0);

    // With tail-off allowed, the 64-sample tails keep the voices ringing, so the second pass
    // starts from busy, tailing voices.
    synth.allNotesOff (0, true);
    EXPECT_EQ (heapOperationsOf (noteHandling), 0) << "again, from voices ringing out";
    EXPECT_EQ (heapOperationsOf (rendering), 0);
}
