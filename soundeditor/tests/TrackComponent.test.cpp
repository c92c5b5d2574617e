/*
 * Tests one track row in the sound editor. It checks the row's layout at three sizes, how the row
 * finds its track in a shared importer by index, and how mixer-input and gain edits are written
 * back into the track. It also checks that a fault raised at an edit is logged while the track
 * keeps its values, and which mouse presses on the height handle lead to listener calls.
 * RecordingTrackListener turns each callback into a short string, so a whole sequence can be
 * compared in one assertion. TwoTracks builds an importer holding a mono file and a stereo file
 * with the same hits, and gives the second track a mixer input and a pregain that the tests can
 * read back.
 */
#include "SoundEditorTestSupport.h"

#include "app/WorkflowEdge.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

using namespace editortest;

namespace
{
    // Records callbacks in the order they arrive, as text such as "resized 3 25".
    struct RecordingTrackListener : TrackComponent::Listener
    {
        void trackSelected (int index) override { events.push_back ("selected " + std::to_string (index)); }
        void trackResizeStarted (int index) override { events.push_back ("started " + std::to_string (index)); }
        void trackResized (int index, int distance) override { events.push_back ("resized " + std::to_string (index) + " " + std::to_string (distance)); }
        void trackResizeEnded (int index) override { events.push_back ("ended " + std::to_string (index)); }

        std::vector<std::string> events;
    };

    /** A background importer (it posts nothing) with a mono and a stereo track. */
    struct TwoTracks
    {
        TwoTracks()
        {
            // k = 0 gives a mono track and k = 1 a stereo one, each with the same hits and initial
            // cuts.
            for (int k = 0; k < 2; ++k)
            {
                auto recording = soundtest::hitsAt (hitPositions, hitLevels, soundLength);
                recording.numChannels = k + 1;
                soundtest::addLongWavTrack (*importer, folder, "take" + std::to_string (k) + ".wav", recording, initialCuts);
            }

            // Only track 1 gets these values, so a row can be shown to read them from its own
            // track.
            importer->tracks->at (1)->mixerInput = "snare-top-dyn";
            importer->tracks->at (1)->pregain = 3.5;
        }

        kalvor::testsupport::TestFolder folder;
        std::shared_ptr<DrumImporter> importer = std::make_shared<DrumImporter> (false);
    };

    // Turns a screen point (x 5, screenY) into the component's local coordinates and builds a
    // mouse event carrying the given buttons. The tests pass these events straight to the row's
    // handlers.
    juce::MouseEvent pressOn (juce::Component& component, juce::ModifierKeys buttons, int screenY)
    {
        const auto local = component.getLocalPoint (nullptr, juce::Point<int> (5, screenY)).toFloat();
        return kalvor::testsupport::mouseEventAt (component, local, buttons);
    }
} // namespace

TEST (TrackComponent, LayoutCases)
{
    struct Case
    {
        int width, height;
        int headerWidth;
        juce::Rectangle<int> meter;
    };

    // Rows 500 px wide get a 200 px header, while rows of 600 or 1400 px get 240 px. The meter is
    // 4 px wide and sits 8 px left of the waveform. Its top is 12 px down at a height of 200 and
    // 10 px down at a height of 60. The height handle is always the bottom 6 px across the full
    // width.
    for (const auto& c : { Case { 500, 200, 200, { 192, 12, 4, 176 } },
                           Case { 600, 200, 240, { 232, 12, 4, 176 } },
                           Case { 1400, 60, 240, { 232, 10, 4, 40 } } })
    {
        TrackComponent row (0, false);
        row.setSize (c.width, c.height);
        EXPECT_EQ (row.getWaveform().getX(), c.headerWidth);
        EXPECT_EQ (row.getWaveform().getWidth(), c.width - c.headerWidth);
        EXPECT_EQ (row.getLevelMeter().getBounds(), c.meter);
        EXPECT_EQ (row.getHeightHandle().getBounds(), juce::Rectangle<int> (0, c.height - 6, c.width, 6));
    }
}

TEST (TrackComponent, ShowsItsTrackFromTheImporter)
{
    TwoTracks sound;
    // Index 2 points past the two tracks in the importer.
    TrackComponent mono (0, false), stereo (1, false), missing (2, false);

    for (auto* row : { &mono, &stereo, &missing })
        row->tracksLoaded (sound.importer->tracks, soundLength);

    EXPECT_FALSE (mono.isStereo());
    EXPECT_TRUE (stereo.isStereo());
    EXPECT_EQ (stereo.getNameLabel().getText(), juce::String (sound.importer->tracks->at (1)->name));
    // The stereo track's mixer input selects item 5. The mono track has no input set, and the box
    // then reports 0.
    EXPECT_EQ (stereo.getMixerInputBox().getSelectedId(), 5);
    EXPECT_EQ (mono.getMixerInputBox().getSelectedId(), 0);
    EXPECT_EQ (stereo.getGainSlider().getValue(), 3.5);
    EXPECT_EQ (stereo.getWaveform().getTrack(), sound.importer->tracks->at (1));

    EXPECT_EQ (missing.getTrack(), nullptr) << "an index beyond the tracks is ignored";
    EXPECT_EQ (missing.getNameLabel().getText(), "...");
}

TEST (TrackComponent, MixerInputAndGainEditsGoIntoTheTrack)
{
    TwoTracks sound;
    TrackComponent row (0, false);
    row.tracksLoaded (sound.importer->tracks, soundLength);
    auto& track = *sound.importer->tracks->at (0);
    auto& box = row.getMixerInputBox();

    // Typed text that names an input is stored as is.
    box.setText ("kick-in", juce::sendNotificationSync);
    EXPECT_EQ (track.mixerInput, "kick-in");

    // Choosing an item by id stores that item's input name.
    box.setSelectedId (17, juce::sendNotificationSync);
    EXPECT_EQ (track.mixerInput, "cymbals-hihat");

    // Text that names no input is rejected: the track keeps its last value and the box shows it
    // again.
    box.setText ("drums", juce::sendNotificationSync); // not an input of the module
    EXPECT_EQ (track.mixerInput, "cymbals-hihat");
    EXPECT_EQ (box.getText(), "cymbals-hihat");

    // Empty text clears the track's mixer input.
    box.setText ("", juce::sendNotificationSync);
    EXPECT_EQ (track.mixerInput, "");

    row.getGainSlider().setValue (-4.2, juce::sendNotificationSync);
    EXPECT_NEAR (track.pregain, -4.2, 1e-9);
    // The stored pregain is the slider's own value, so any rounding the slider does is kept. That
    // is why the -4.2 check above is only approximate.
    EXPECT_EQ (track.pregain, row.getGainSlider().getValue());
    EXPECT_TRUE (soundtest::logged (fmt::format ("[debug]: pregain changed: {}", track.pregain)));
}

// The sound editor shows no failure box of its own for an edit: a fault at one of its
// edges is logged, the track keeps what it had, and the next edit goes in.
TEST (TrackComponent, AFaultAtAnEditIsLoggedAndTheTrackStaysAsItWas)
{
    // Each entry names a fault point and an edit that passes through it.
    struct Edge
    {
        const char* edge;
        std::function<void (TrackComponent&)> edit;
    };

    const std::vector<Edge> edges {
        { "track gain", [] (TrackComponent& row)
          { row.getGainSlider().setValue (-4.0, juce::sendNotificationSync); } },
        { "track mixer input", [] (TrackComponent& row)
          { row.getMixerInputBox().setText ("kick-in", juce::sendNotificationSync); } },
        { "waveform key", [] (TrackComponent& row)
          { EXPECT_TRUE (row.getWaveform().keyPressed (juce::KeyPress ('+', juce::ModifierKeys::shiftModifier, '+'))); } },
    };

    for (const auto& edge : edges)
    {
        const std::string name = edge.edge;
        const auto sentence = "Injected fault at the " + name;
        SCOPED_TRACE (name);

        TwoTracks sound;
        TrackComponent row (0, false);
        row.tracksLoaded (sound.importer->tracks, soundLength);
        const auto& track = *sound.importer->tracks->at (0);
        // Records the mixer input, the pregain and the chop starts before the edit, so they can be
        // compared after the fault.
        const auto before = std::tuple (track.mixerInput, track.pregain, soundtest::chopStarts (track));

        {
            // The hook is called with the name of each edge that is passed, and it throws only at
            // the edge under test. The inner block limits the fault to this one edit.
            const workflowedge::ScopedFault fault ([name, sentence] (std::string_view at)
                                                   {
                                                       if (at == name)
                                                           throw std::runtime_error (sentence); });
            edge.edit (row);
        }

        // A failed edit is logged as "[error]: <edge> failed: <message>".
        EXPECT_TRUE (soundtest::logged ("[error]: " + name + " failed: " + sentence));
        EXPECT_EQ (std::tuple (track.mixerInput, track.pregain, soundtest::chopStarts (track)), before);

        // After the fault the row must still accept edits.
        row.getGainSlider().setValue (2.0, juce::sendNotificationSync);
        EXPECT_NEAR (track.pregain, 2.0, 1e-9);
    }
}

// Row index 3 shows up in every recorded event. A right-button press with its release produces no
// event, because no drag began. A left press, a 25 px drag and a release produce started, resized
// and ended events. After that, a press on the name label and a left click on the waveform each
// produce a selection.
TEST (TrackComponent, HeightHandleDragsWithTheLeftButtonOnly)
{
    TrackComponent row (3, false);
    row.setSize (800, 200);
    RecordingTrackListener listener;
    row.addListener (&listener);
    row.getWaveform().addWaveformListener (&row); // as the page wires it
    auto& handle = row.getHeightHandle();
    // 2 px below the handle's top edge, inside its 6 px height.
    const auto handleY = handle.getScreenY() + 2;

    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    row.mouseDown (pressOn (handle, right, handleY));
    row.mouseUp (pressOn (handle, {}, handleY));
    EXPECT_TRUE (listener.events.empty()) << "no drag, so no end";

    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    row.mouseDown (pressOn (handle, left, handleY));
    row.mouseDrag (pressOn (handle, left, handleY + 25));
    row.mouseUp (pressOn (handle, {}, handleY + 25));

    // A click on the name selects the track like a click on the waveform.
    row.mouseDown (pressOn (row.getNameLabel(), left, row.getNameLabel().getScreenY() + 2));
    leftClick (row.getWaveform(), 10.0f);

    EXPECT_EQ (listener.events, (std::vector<std::string> { "started 3", "resized 3 25", "ended 3", "selected 3", "selected 3" }));
    row.removeListener (&listener);
}
