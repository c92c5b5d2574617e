#pragma once

// The sound editor page over a real importer that holds generated long-WAV tracks, and
// the synthesised input the page's tests drive it with.

#include "sound/tests/SoundTestSupport.h"
#include "soundeditor/TracksViewComponent.h"
#include "testsupport/MouseEvents.h"

#include <cmath>
#include <vector>

namespace editortest
{
    inline constexpr double sampleRate = 48000.0;
    inline constexpr int soundLength = 96000;

    /** Seven hits 250 ms apart (long enough a silence for the hit detector before each);
        the recordings are cut at all but the last. */
    inline const std::vector<int> hitPositions { 12000, 24000, 36000, 48000, 60000, 72000, 84000 };
    inline const std::vector<float> hitLevels { 0.0f, -1.0f, -12.0f, -13.0f, -24.0f, -25.0f, -6.0f };
    inline const std::vector<int> initialCuts { 12000, 24000, 36000, 48000, 60000, 72000 };

    /** One hit shaped like a drum: a decaying 180 Hz sine whose first peaks reach the level. */
    inline void addDecayingHit (juce::AudioBuffer<float>& audio, int start, float levelDb, float channelGain)
    {
        const auto gain = kalvor::testsupport::gainFromDb (levelDb) * channelGain;
        const auto length = std::min (audio.getNumSamples() - start, 9000);

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            for (int i = 0; i < length; ++i)
            {
                const auto t = i / sampleRate;
                const auto value = gain * std::sin (2.0 * juce::MathConstants<double>::pi * 180.0 * t) * std::exp (-t / 0.03);
                audio.setSample (channel, start + i, static_cast<float> (value) * (channel == 0 ? 1.0f : 0.7f));
            }
    }

    /** How many recalculations (statistics postings) the recorder heard since the last
        call, after delivering what is posted. */
    inline int takeRecalculations (soundtest::RecordingListener& recorder)
    {
        soundtest::deliverPostedMessages();
        const auto count = std::count_if (recorder.events.begin(), recorder.events.end(), [] (const std::string& event)
                                          { return event.rfind ("stats", 0) == 0; });
        recorder.events.clear();
        return static_cast<int> (count);
    }

    /** A page 1200 x 900 showing an editor importer with `numTracks` long-WAV tracks of the
        hits (track k 3 dB quieter than track k - 1; the second track in stereo), cut at
        initialCuts, every posting of the set-up delivered. `recorder` hears the importer
        from the start. With decaying hits the recordings look like drums (for pictures);
        otherwise each hit is a square wave at exactly its level. */
    struct EditorPage
    {
        explicit EditorPage (int numTracks = 2, bool decayingHits = false)
        {
            importer->addListener (&recorder);
            page.setSize (1200, 900);
            page.setImporter (importer);

            for (int k = 0; k < numTracks; ++k)
            {
                const auto file = folder / ("take" + std::to_string (k + 1) + ".wav");
                const auto channels = k == 1 ? 2 : 1;

                if (decayingHits)
                {
                    juce::AudioBuffer<float> audio (channels, soundLength);
                    audio.clear();

                    for (size_t h = 0; h < hitPositions.size(); ++h)
                        addDecayingHit (audio, hitPositions[h], hitLevels[h] - 3.0f * static_cast<float> (k), 0.9f);

                    kalvor::testsupport::writeAudioFile (file, audio, sampleRate);
                }
                else
                {
                    auto recording = soundtest::hitsAt (hitPositions, hitLevels, soundLength);
                    recording.numChannels = channels;

                    for (auto& hit : recording.hits)
                        hit.levelDb -= 3.0f * static_cast<float> (k);

                    kalvor::testsupport::writeRecording (file, recording);
                }

                importer->addTrack ({ soundtest::urlOf (file) }, DrumImporter::TrackImportMode::longWav, soundtest::cutsAt (initialCuts));
                page.addTrackComponent (static_cast<size_t> (k), false);
            }

            soundtest::deliverPostedMessages();
            recorder.events.clear();
        }

        ~EditorPage()
        {
            importer->listeners.remove (&recorder);
        }

        WaveformComponent& waveform (int track) { return page.getTrackView (track)->getWaveform(); }

        /** How many recalculations the importer posted since the last call. */
        int takeRecalculations() { return editortest::takeRecalculations (recorder); }

        kalvor::testsupport::TestFolder folder;
        soundtest::RecordingListener recorder;
        std::shared_ptr<DrumImporter> importer = std::make_shared<DrumImporter> (true);
        TracksViewComponent page;
    };

    /** The x in the waveform a little after this sample, so that a click maps back to it. */
    inline float xOfSample (const WaveformComponent& waveform, int position)
    {
        const auto seconds = (position + 0.25) / waveform.getSampleRate();
        return static_cast<float> ((seconds - waveform.getVisibleStart()) * waveform.getWidth() / waveform.getVisibleLength());
    }

    /** A mouse press at x with the framework's modifier state set as the hardware would set it. */
    inline void pressAt (juce::Component& component, float x, juce::ModifierKeys modifiers)
    {
        juce::ModifierKeys::currentModifiers = modifiers;
        component.mouseDown (kalvor::testsupport::mouseEventAt (component, { x, 20.0f }, modifiers));
        juce::ModifierKeys::currentModifiers = {};
    }

    inline void rightClick (WaveformComponent& waveform, float x)
    {
        pressAt (waveform, x, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    }

    inline void controlClick (WaveformComponent& waveform, float x)
    {
        pressAt (waveform, x, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    }

    inline void leftClick (juce::Component& component, float x)
    {
        pressAt (component, x, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    }

    /** A wheel move over the waveform at x with these keys held. */
    inline void wheelAt (WaveformComponent& waveform, float x, float deltaY, juce::ModifierKeys keys)
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = deltaY;
        juce::ModifierKeys::currentModifiers = keys;
        waveform.mouseWheelMove (kalvor::testsupport::mouseEventAt (waveform, { x, 20.0f }, keys), wheel);
        juce::ModifierKeys::currentModifiers = {};
    }

    /** The chop starts of a track. */
    inline std::vector<int> cutsOf (const WaveformComponent& waveform)
    {
        return soundtest::chopStarts (*waveform.getTrack());
    }

    /** The positions of the markers a waveform shows. */
    inline std::vector<int> markerPositions (const WaveformComponent& waveform)
    {
        std::vector<int> positions;

        for (const auto& [position, marker] : waveform.getMarkers())
            positions.push_back (position);

        return positions;
    }
} // namespace editortest
