/*
 * Tests KalvorSynthesiser's voice handling through TestVoice and TestSound, whose counters
 * (starts, stops, renders) and last-received values show what the synthesiser called. Rig builds a
 * 48 kHz synthesiser, adds the voices and keeps typed pointers to them, then adds one sound.
 * OpenSynthesiser exposes the protected voice finders so that stealing choices can be checked
 * directly before a note-on acts on them. The areas covered are start order, stealing, MIDI
 * dispatch, pedals, sample-rate changes, layered sounds and rendering into a sub-range.
 */
#include "engine/tests/TestVoice.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
    /** Opens up the voice finders to the tests. */
    class OpenSynthesiser : public KalvorSynthesiser
    {
    public:
        using KalvorSynthesiser::findFreeVoice;
        using KalvorSynthesiser::findVoiceToSteal;
        using KalvorSynthesiser::findVoiceToStealByNoteCount;
    };

    /** A synthesiser at 48 kHz with test voices and one test sound for every note. */
    struct Rig
    {
        // The pointer addVoice returns is cast back to TestVoice and kept, so tests can read what
        // each voice recorded. tail is passed to every voice; tests that need notes to ring out
        // after release pass a non-zero value.
        explicit Rig (int numVoices, int tail = 0)
        {
            // The rate is set before any note plays. OnlyANewSampleRateStopsTheNotes depends on
            // 48000 already being current.
            synth.setCurrentPlaybackSampleRate (48000.0);

            for (int i = 0; i < numVoices; ++i)
                voices.push_back (static_cast<TestVoice*> (synth.addVoice (new TestVoice (0, tail))));

            sound = synth.addSound (new TestSound());
        }

        /** The voices playing the note, in list order. */
        std::vector<TestVoice*> voicesOn (int note) const
        {
            // The result follows the order of addVoice calls, so front() is the earliest-added
            // voice on that note.
            std::vector<TestVoice*> found;

            for (auto* voice : voices)
                if (voice->getCurrentlyPlayingNote() == note)
                    found.push_back (voice);

            return found;
        }

        OpenSynthesiser synth;
        std::vector<TestVoice*> voices;
        KalvorSynthesiserSound* sound = nullptr;
    };
} // namespace

// Voice 0 starts first but reports 11, while voice 1 starts second and reports 2. The
// full-velocity note is pushed 10 later and the zero-velocity one is not, so wasStartedBefore
// ranks voice 1 as older. The start pitch wheel is the centre value 0x2000, since no wheel message
// was sent.
TEST (KalvorSynthesiser, LoudNotesCountAsStartedLater)
{
    Rig rig (2);
    rig.synth.noteOn (1, 38, 1.0f);
    rig.synth.noteOn (1, 40, 0.0f);

    EXPECT_EQ (rig.voices[0]->getStartOrder(), 11u);
    EXPECT_EQ (rig.voices[1]->getStartOrder(), 2u);
    EXPECT_TRUE (rig.voices[1]->wasStartedBefore (*rig.voices[0]));
    EXPECT_EQ (rig.voices[0]->startPitchWheel, 0x2000);
}

TEST (KalvorSynthesiser, StealsTheOldestVoiceOfANoteSixVoicesSound)
{
    struct Case
    {
        int voicesOn38;
        bool expectA38Voice;
    };

    // Two voices on 42 are the oldest of all. Only a sixth voice on 38 makes 38 give one up.
    for (const auto& c : { Case { 6, true }, Case { 5, false } })
    {
        // There are two voices for the 42s plus one for each 38, so every voice is busy when note
        // 50 arrives.
        Rig rig (2 + c.voicesOn38);
        rig.synth.noteOn (1, 42, 0.0f);
        rig.synth.noteOn (2, 42, 0.0f);

        for (int i = 0; i < c.voicesOn38; ++i)
            rig.synth.noteOn (i + 1, 38, 0.0f);

        auto* expected = c.expectA38Voice ? rig.voicesOn (38).front() : rig.voicesOn (42).front();
        // With six voices on 38, the count-based finder takes the oldest 38 even though both 42s
        // are older. With five, it falls back to the oldest voice overall, the first 42.
        EXPECT_EQ (rig.synth.findVoiceToStealByNoteCount (rig.sound, 1, 50), expected) << c.voicesOn38;

        // A new note takes that voice: stopped at once, then restarted.
        rig.synth.noteOn (16, 50, 0.5f);
        ASSERT_EQ (rig.voicesOn (50).size(), 1u);
        EXPECT_EQ (rig.voicesOn (50).front(), expected);
        EXPECT_EQ (static_cast<TestVoice*> (expected)->lastStopVelocity, 0.0f);
        EXPECT_FALSE (static_cast<TestVoice*> (expected)->lastStopAllowedTail);
    }
}

// The finders return null for this sound both with and without stealing. After that, note-on with
// only this sound installed starts nothing.
TEST (KalvorSynthesiser, FindsNoVoiceForASoundNoVoiceCanPlay)
{
    Rig rig (2);
    const KalvorSynthesiserSound::Ptr foreign (new TestSound ({}, 1));

    for (const auto steal : { false, true })
    {
        EXPECT_EQ (rig.synth.findFreeVoice (foreign.get(), 1, 38, steal), nullptr);
        EXPECT_EQ (rig.synth.findVoiceToSteal (foreign.get(), 1, 38), nullptr);
    }

    rig.synth.clearSounds();
    rig.synth.addSound (foreign);
    rig.synth.noteOn (1, 38, 1.0f);
    EXPECT_TRUE (rig.voicesOn (38).empty());

    // With every voice busy and stealing off, a new note finds none either.
    rig.synth.addSound (new TestSound());
    rig.synth.noteOn (1, 38, 1.0f);
    rig.synth.noteOn (1, 40, 1.0f);
    rig.synth.setNoteStealingEnabled (false);
    // Both voices are busy with 38 and 40 and stealing is off, so 42 is dropped and neither voice
    // is taken from its note.
    rig.synth.noteOn (1, 42, 1.0f);
    EXPECT_TRUE (rig.voicesOn (42).empty());
    EXPECT_EQ (rig.voicesOn (38).size() + rig.voicesOn (40).size(), 2u);
}

TEST (KalvorSynthesiser, JuceStyleStealingSparesTheLowestAndHighestHeldNotes)
{
    Rig rig (4, 1000);

    // The start order is 40, 36, 50, 45, so 40 is the oldest voice. 36 is the lowest held note and
    // 50 the highest.
    for (const auto note : { 40, 36, 50, 45 })
        rig.synth.noteOn (1, note, 0.0f);

    // The same note first, whatever its age.
    EXPECT_EQ (rig.synth.findVoiceToSteal (rig.sound, 1, 50), rig.voicesOn (50).front());

    // Otherwise the oldest that is neither the lowest (36) nor the highest (50) held note.
    EXPECT_EQ (rig.synth.findVoiceToSteal (rig.sound, 1, 60), rig.voicesOn (40).front());

    // A released note, ringing out, goes before an older held one.
    rig.synth.noteOff (1, 45, 1.0f, true);
    ASSERT_TRUE (rig.voicesOn (45).front()->isPlayingButReleased());
    EXPECT_EQ (rig.synth.findVoiceToSteal (rig.sound, 1, 60), rig.voicesOn (45).front());
}

TEST (KalvorSynthesiser, MidiMessagesReachTheirOperations)
{
    struct Case
    {
        juce::MidiMessage message;
        bool stopsChannelOne;
    };

    // A note-on of velocity 0 lifts the key; controllers 123 and 120 end every note of
    // the channel with a tail. Channel 2's note is never touched.
    for (const auto& c : { Case { juce::MidiMessage::noteOn (1, 38, (juce::uint8) 0), true },
                           Case { juce::MidiMessage::allNotesOff (1), true },
                           Case { juce::MidiMessage::allSoundOff (1), true },
                           Case { juce::MidiMessage::controllerEvent (1, 7, 100), false } })
    {
        // The first note-on goes to voices[0] on channel 1 and the second to voices[1] on channel
        // 2. Controller 7 is the control case that stops nothing.
        Rig rig (3, 100);
        rig.synth.handleMidiEvent (juce::MidiMessage::noteOn (1, 38, 0.5f));
        rig.synth.handleMidiEvent (juce::MidiMessage::noteOn (2, 38, 0.5f));
        rig.synth.handleMidiEvent (c.message);

        EXPECT_EQ (rig.voices[0]->stops, c.stopsChannelOne ? 1 : 0) << c.message.getDescription();
        EXPECT_TRUE (rig.voices[0]->lastStopAllowedTail || ! c.stopsChannelOne);
        EXPECT_EQ (rig.voices[1]->stops, 0) << c.message.getDescription();
    }

    Rig rig (2);
    // Each message after this is routed by channel, and aftertouch also by note. Voice 0 plays
    // channel 3 note 60 and voice 1 plays channel 4 note 62. A field of -1 means the voice never
    // received that kind of message.
    rig.synth.handleMidiEvent (juce::MidiMessage::noteOn (3, 60, 1.0f));
    rig.synth.handleMidiEvent (juce::MidiMessage::noteOn (4, 62, 1.0f));
    rig.synth.handleMidiEvent (juce::MidiMessage::pitchWheel (3, 0x1234));
    rig.synth.handleMidiEvent (juce::MidiMessage::aftertouchChange (3, 60, 77));
    rig.synth.handleMidiEvent (juce::MidiMessage::aftertouchChange (4, 60, 78));
    rig.synth.handleMidiEvent (juce::MidiMessage::channelPressureChange (4, 55));
    rig.synth.handleMidiEvent (juce::MidiMessage::controllerEvent (3, 74, 9));

    EXPECT_EQ (rig.synth.getLastPitchWheelValue (3), 0x1234);
    EXPECT_EQ (rig.voices[0]->lastPitchWheel, 0x1234);
    EXPECT_EQ (rig.voices[1]->lastPitchWheel, -1);
    EXPECT_EQ (rig.voices[0]->lastAftertouch, 77);
    EXPECT_EQ (rig.voices[1]->lastAftertouch, -1) << "aftertouch of a note the voice does not play";
    EXPECT_EQ (rig.voices[1]->lastChannelPressure, 55);
    EXPECT_EQ (rig.voices[0]->lastChannelPressure, -1);
    EXPECT_EQ (rig.voices[0]->lastController, 74);
    EXPECT_EQ (rig.voices[1]->lastController, -1);
}

TEST (KalvorSynthesiser, PedalsHoldReleasedKeys)
{
    Rig rig (3);
    rig.synth.noteOn (1, 40, 1.0f);
    // At this moment only 40 is held, so the sostenuto latches 40 alone. 36 and 38 arrive
    // afterwards and are covered only by the sustain pedal pressed next.
    rig.synth.handleController (1, 66, 127); // sostenuto catches 40 only
    rig.synth.noteOn (1, 36, 1.0f);
    rig.synth.noteOn (1, 38, 1.0f);
    rig.synth.handleController (1, 64, 127);
    auto* held = rig.voicesOn (36).front();
    auto* sustained = rig.voicesOn (38).front();
    auto* sostenuto = rig.voicesOn (40).front();

    rig.synth.noteOff (1, 38, 1.0f, true);
    rig.synth.noteOff (1, 40, 1.0f, true);
    EXPECT_EQ (sustained->stops + sostenuto->stops, 0) << "the pedals hold them";

    // Lifting sustain ends only 38. 40 stays under the sostenuto and 36 is still keyed down.
    rig.synth.handleController (1, 64, 0);
    EXPECT_EQ (sustained->stops, 1);
    EXPECT_TRUE (sustained->lastStopAllowedTail);
    EXPECT_EQ (sostenuto->stops, 0) << "its sostenuto pedal is down";
    EXPECT_EQ (held->stops, 0) << "its key is down";

    rig.synth.handleController (1, 66, 0);
    EXPECT_EQ (sostenuto->stops, 1);
}

TEST (KalvorSynthesiser, AllNotesOffOnOneChannelReleasesEverySustainPedal)
{
    Rig rig (2);
    rig.synth.handleSustainPedal (1, true);
    rig.synth.handleSustainPedal (3, true);
    // The pedal of channel 1 is released too, not only that of channel 3, so a new note on channel
    // 1 starts without a pedal.
    rig.synth.allNotesOff (3, true);

    rig.synth.noteOn (1, 38, 1.0f);
    EXPECT_FALSE (rig.voicesOn (38).front()->isSustainPedalDown());

    rig.synth.handleSustainPedal (1, true);
    rig.synth.noteOn (1, 40, 1.0f);
    EXPECT_TRUE (rig.voicesOn (40).front()->isSustainPedalDown()) << "a pedal down before the note holds it";
}

TEST (KalvorSynthesiser, OnlyANewSampleRateStopsTheNotes)
{
    Rig rig (1);
    rig.synth.noteOn (1, 38, 1.0f);

    rig.synth.setCurrentPlaybackSampleRate (48000.0);
    // A rate one representable step below 48000 still counts as unchanged, so the voice keeps
    // playing.
    rig.synth.setCurrentPlaybackSampleRate (std::nextafter (48000.0, 0.0));
    EXPECT_EQ (rig.voices[0]->stops, 0);
    EXPECT_TRUE (rig.voices[0]->isVoiceActive());

    // Only a real change stops the note, without a tail, and passes the new rate to the voice.
    rig.synth.setCurrentPlaybackSampleRate (44100.0);
    EXPECT_EQ (rig.voices[0]->stops, 1);
    EXPECT_FALSE (rig.voices[0]->lastStopAllowedTail);
    EXPECT_FALSE (rig.voices[0]->isVoiceActive());
    EXPECT_EQ (rig.voices[0]->getSampleRate(), 44100.0);
}

TEST (KalvorSynthesiser, ANoteStruckAgainRingsOutBesideTheNewOne)
{
    Rig rig (2, 1000);
    rig.synth.handleSustainPedal (1, true);
    rig.synth.noteOn (1, 38, 0.5f);
    // The pedal keeps 38 sounding after its key is lifted. The second strike then stops the held
    // voice with the new velocity 0.8, letting it tail off, and starts voices[1] for the new note.
    rig.synth.noteOff (1, 38, 0.0f, true);
    rig.synth.noteOn (1, 38, 0.8f);

    EXPECT_EQ (rig.voices[0]->stops, 1);
    EXPECT_EQ (rig.voices[0]->lastStopVelocity, 0.8f);
    EXPECT_TRUE (rig.voices[0]->isTailingOff());
    EXPECT_EQ (rig.voices[1]->starts, 1);
    EXPECT_TRUE (rig.voices[1]->isKeyDown());
}

TEST (KalvorSynthesiser, EverySoundOfTheNoteStartsItsOwnVoice)
{
    Rig rig (3, 1000);
    rig.synth.clearSounds();
    auto* snare = rig.synth.addSound (new TestSound ({ 38 }));
    auto* layer = rig.synth.addSound (new TestSound ({ 38, 40 }));
    rig.synth.addSound (new TestSound ({ 40 }));

    // Two of the three sounds include note 38, so two voices start in sound-list order: the
    // snare-only sound on voices[0] and the layered sound on voices[1]. voices[2] stays idle.
    rig.synth.noteOn (1, 38, 1.0f);

    const auto playing = rig.voicesOn (38);
    ASSERT_EQ (playing.size(), 2u);
    EXPECT_EQ (playing[0]->getCurrentlyPlayingSound().get(), snare);
    EXPECT_EQ (playing[1]->getCurrentlyPlayingSound().get(), layer);
    EXPECT_EQ (playing[0]->starts + playing[1]->starts, 2);
    EXPECT_FALSE (rig.voices[2]->isVoiceActive());
}

TEST (KalvorSynthesiser, RendersOnlyActiveVoicesIntoTheRange)
{
    Rig rig (2);
    rig.synth.noteOn (1, 69, 1.0f);

    juce::AudioBuffer<float> floats (2, 64);
    juce::AudioBuffer<double> doubles (2, 64);
    floats.clear();
    doubles.clear();
    doubles.setSample (1, 63, 0.25);

    // This renders 32 samples starting at 16, so only indices 16 to 47 may change.
    rig.synth.renderVoices (floats, 16, 32);

    // The same note again, rendered in double precision.
    rig.synth.noteOn (1, 69, 1.0f);
    rig.synth.renderVoices (doubles, 16, 32);

    float peak = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 64; ++i)
        {
            const auto inRange = i >= 16 && i < 48;
            const auto value = floats.getSample (channel, i);
            peak = std::max (peak, std::abs (value));
            EXPECT_EQ (value != 0.0f, inRange && i > 16) << channel << " " << i; // a sine starts at 0
            // Index 63 is outside the rendered range, so the 0.25 set before rendering survives
            // and is the one expected difference.
            EXPECT_NEAR (doubles.getSample (channel, i), value + (channel == 1 && i == 63 ? 0.25 : 0.0), 1.0e-7) << channel << " " << i;
        }

    EXPECT_GT (peak, 0.5f);
    EXPECT_EQ (rig.voices[0]->renders, 2);
    EXPECT_EQ (rig.voices[1]->renders, 0) << "idle voices are skipped";
}
