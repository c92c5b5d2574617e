/*
 * Drives WaveformComponent views on an EditorPage with simulated clicks, wheel events and key
 * presses, then checks the cuts, chops, selection, zoom, cursor and preview that result. Edits
 * made in one track's view show up on every track. takeRecalculations reports how many
 * recalculations the importer ran since it was last called, so each test reads it to pin the count
 * for that step. The helpers build expected cut lists from initialCuts without changing it.
 */
#include "SoundEditorTestSupport.h"

#include "sound/FatSamplesPlayer.h"
#include "testsupport/ComponentQueries.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
    // Takes the list by value, so initialCuts is left untouched, and sorts after adding so the
    // result compares equal to the view's ordered cut list.
    std::vector<int> withCut (std::vector<int> cuts, int position)
    {
        cuts.push_back (position);
        std::sort (cuts.begin(), cuts.end());
        return cuts;
    }

    // Erase-remove drops every copy of the position; a position not in the list leaves the list
    // unchanged.
    std::vector<int> withoutCut (std::vector<int> cuts, int position)
    {
        cuts.erase (std::remove (cuts.begin(), cuts.end(), position), cuts.end());
        return cuts;
    }

    // Looks the chop up by the sample position of its cut and dereferences it, so the position
    // must be a current cut.
    const Track::Chop& chopAt (const WaveformComponent& waveform, int position)
    {
        return *waveform.getTrack()->chops->at (position);
    }
} // namespace

TEST (WaveformComponent, RightClickAddsTheSameCutToEveryTrackWithOneRecalculation)
{
    EditorPage editor;
    ASSERT_EQ (cutsOf (editor.waveform (0)), initialCuts);

    // 84000 is not among initialCuts, so the click on the second track adds a new cut rather than
    // warning.
    rightClick (editor.waveform (1), xOfSample (editor.waveform (1), 84000));

    const auto expected = withCut (initialCuts, 84000);
    EXPECT_EQ (cutsOf (editor.waveform (0)), expected);
    EXPECT_EQ (cutsOf (editor.waveform (1)), expected);
    EXPECT_EQ (editor.takeRecalculations(), 1) << "the importer hears of the cut once";

    // The recalculation's notifications rebuild the markers of both tracks.
    EXPECT_EQ (markerPositions (editor.waveform (0)), expected);
    EXPECT_EQ (markerPositions (editor.waveform (1)), expected);
    EXPECT_EQ (editor.importer->fatSamples->size(), expected.size());
}

TEST (WaveformComponent, RightClickOnACutWarnsInTheClickedTrackOnly)
{
    EditorPage editor;
    auto& clicked = editor.waveform (0);
    // 36000 is already a cut, so this click only opens the clicked view's warning and leaves every
    // track's cuts alone.
    rightClick (clicked, xOfSample (clicked, 36000));

    EXPECT_TRUE (clicked.getWarningBox().isOpen());
    EXPECT_FALSE (editor.waveform (1).getWarningBox().isOpen());
    ASSERT_EQ (kalvor::testsupport::findAlertWindows ("").size(), 1u);
    EXPECT_EQ (kalvor::testsupport::getAlertMessage (*kalvor::testsupport::findAlertWindows ("").front()), WaveformComponent::markerAlreadyThereMessage);
    EXPECT_EQ (cutsOf (editor.waveform (1)), initialCuts);
    EXPECT_EQ (editor.takeRecalculations(), 0);
}

TEST (WaveformComponent, RightClickOutsideTheAudioAddsNothingAndSaysSo)
{
    EditorPage editor;
    auto& waveform = editor.waveform (0);

    // A view whose sound runs on past this track's audio.
    waveform.tracksLoaded (editor.importer->tracks, soundLength * 2);
    waveform.setSize (waveform.getWidth(), waveform.getHeight());
    const auto beyond = xOfSample (waveform, soundLength + 1000);

    // Valid cut positions run from 0 to soundLength - 1; soundLength itself and -1 are both
    // refused with outsideAudio.
    EXPECT_EQ (waveform.addCut (soundLength, false), WaveformComponent::CutResult::outsideAudio);
    EXPECT_EQ (waveform.addCut (-1, false), WaveformComponent::CutResult::outsideAudio);

    rightClick (waveform, beyond);
    EXPECT_EQ (cutsOf (waveform), initialCuts);
    EXPECT_FALSE (waveform.getWarningBox().isOpen());
    EXPECT_TRUE (soundtest::logged ("[info]: no cut added: " + std::to_string (juce::roundToInt (waveform.xToTime (beyond) * sampleRate)) + " is outside the track's audio"));
    EXPECT_EQ (editor.takeRecalculations(), 0);
}

TEST (WaveformComponent, LockedCutsIgnoreRightAndControlClicks)
{
    EditorPage editor (1);
    // A separate view built with true as its second argument. It loads the same tracks, so its
    // cuts can be compared with initialCuts.
    WaveformComponent locked (0, true);
    locked.setBounds (editor.waveform (0).getBounds());
    locked.tracksLoaded (editor.importer->tracks, soundLength);

    rightClick (locked, xOfSample (locked, 84000));
    controlClick (locked, xOfSample (locked, 37000));

    EXPECT_EQ (cutsOf (locked), initialCuts);
    EXPECT_FALSE (locked.getWarningBox().isOpen());
    EXPECT_EQ (editor.takeRecalculations(), 0);
}

TEST (WaveformComponent, ControlClickDeletesTheCutAtTheClickOnEveryTrack)
{
    struct Case
    {
        const char* where;
        int clickedSample;
        int deletedCut; // -1: none
    };

    // The cut deleted is the nearest one at or before the clicked sample. 37000 removes 36000, a
    // click exactly on 48000 removes 48000, and 90000, past the last cut, removes 72000. A click
    // before the first cut deletes nothing.
    const Case cases[] {
        { "inside a chop", 37000, 36000 },
        { "exactly on a cut's start", 48000, 48000 },
        { "on the first cut", 12000, 12000 },
        { "inside the last chop", 90000, 72000 },
        { "before the first cut", 1000, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        EditorPage editor;
        controlClick (editor.waveform (0), xOfSample (editor.waveform (0), c.clickedSample));

        const auto expected = c.deletedCut >= 0 ? withoutCut (initialCuts, c.deletedCut) : initialCuts;
        EXPECT_EQ (cutsOf (editor.waveform (0)), expected);
        EXPECT_EQ (cutsOf (editor.waveform (1)), expected);
        EXPECT_EQ (markerPositions (editor.waveform (0)), expected) << "its marker goes at once";
        // Only a real deletion triggers a recalculation; the miss instead logs the out-of-bound
        // error checked below.
        EXPECT_EQ (editor.takeRecalculations(), c.deletedCut >= 0 ? 1 : 0);

        if (c.deletedCut < 0)
        {
            EXPECT_TRUE (soundtest::logged ("[error]: can't delete marker, out of bound"));
        }
    }
}

TEST (WaveformComponent, ClickSelectsTheGroupOnEveryTrack)
{
    EditorPage editor;
    // 37000 falls in the chop starting at 36000, so that cut becomes the selection and its group
    // partner 48000 joins it.
    leftClick (editor.waveform (0), xOfSample (editor.waveform (0), 37000));

    for (int track = 0; track < 2; ++track)
    {
        const auto& waveform = editor.waveform (track);
        EXPECT_EQ (waveform.getSelectedCut(), 36000);
        ASSERT_EQ (waveform.getSelection().size(), 2u) << "-12 and -13 dB share a group";
        EXPECT_TRUE (waveform.getMarkers().at (36000)->selected);
        EXPECT_TRUE (waveform.getMarkers().at (48000)->selected);
        EXPECT_FALSE (waveform.getMarkers().at (12000)->selected);
    }

    // Only the view that was clicked marks its marker primary; the mirrored selection on the other
    // track does not.
    EXPECT_TRUE (editor.waveform (0).getMarkers().at (36000)->primary) << "clicked here";
    EXPECT_FALSE (editor.waveform (1).getMarkers().at (36000)->primary) << "mirrored";
    EXPECT_EQ (editor.page.getSelectedTrack(), 0);
}

TEST (WaveformComponent, BackspaceTogglesTheSelectedChopAndPlusMinusShiftItOnEveryTrack)
{
    EditorPage editor;
    auto& waveform = editor.waveform (1);
    // 61000 falls in the chop starting at 60000, which selects it from the second track.
    leftClick (waveform, xOfSample (waveform, 61000));
    ASSERT_EQ (waveform.getSelectedCut(), 60000);

    // Backspace flips the selected chop's active flag on every track, with one recalculation per
    // press; the second press turns it back on.
    EXPECT_TRUE (waveform.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_FALSE (chopAt (editor.waveform (0), 60000).active);
    EXPECT_FALSE (chopAt (editor.waveform (1), 60000).active);
    EXPECT_EQ (editor.takeRecalculations(), 1);

    EXPECT_TRUE (waveform.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_TRUE (chopAt (editor.waveform (0), 60000).active);
    EXPECT_EQ (editor.takeRecalculations(), 1);

    // Shift with '+' raises rrShift by one on both tracks. Two plain '-' presses then take it from
    // 1 to -1, and each press costs one recalculation.
    EXPECT_TRUE (waveform.keyPressed (juce::KeyPress ('+', juce::ModifierKeys::shiftModifier, '+')));
    EXPECT_EQ (chopAt (editor.waveform (0), 60000).rrShift, 1);
    EXPECT_EQ (chopAt (editor.waveform (1), 60000).rrShift, 1);
    EXPECT_EQ (editor.takeRecalculations(), 1);

    EXPECT_TRUE (waveform.keyPressed (juce::KeyPress ('-', {}, '-')));
    EXPECT_TRUE (waveform.keyPressed (juce::KeyPress ('-', {}, '-')));
    EXPECT_EQ (chopAt (editor.waveform (0), 60000).rrShift, -1);
    EXPECT_EQ (chopAt (editor.waveform (1), 60000).rrShift, -1);
    EXPECT_EQ (editor.takeRecalculations(), 2);

    EXPECT_FALSE (waveform.keyPressed (juce::KeyPress ('-', juce::ModifierKeys::shiftModifier, '_'))) << "'-' only without Shift";
    EXPECT_FALSE (waveform.keyPressed (juce::KeyPress ('x', {}, 'x')));
}

TEST (WaveformComponent, ZoomKeepsTheCentreAndStopsAtTheWholeSound)
{
    EditorPage editor (1);
    auto& waveform = editor.waveform (0);
    const auto total = waveform.getTotalLength();

    // Zooming out at zoom 1 stays at 1, because the whole sound is already visible.
    waveform.zoomHorizontally (false);
    EXPECT_EQ (waveform.getZoom(), 1.0);
    EXPECT_EQ (waveform.getVisibleLength(), total);

    // Each zoom-in doubles the zoom, 1 → 2 → 4. The view's centre stays at the sound's middle to
    // within one pixel's worth of time, total / width.
    waveform.zoomHorizontally (true);
    waveform.zoomHorizontally (true);
    EXPECT_EQ (waveform.getZoom(), 4.0);
    EXPECT_DOUBLE_EQ (waveform.getVisibleLength(), total / 4.0);
    EXPECT_NEAR (waveform.getVisibleStart() + waveform.getVisibleLength() / 2.0, total / 2.0, total / waveform.getWidth());

    // Shift+Up and Shift+Down scale the amplitude and back.
    const auto before = waveform.getVerticalZoom();
    // The factor is 1.5 each way, so one step up and one step down return the exact starting
    // value.
    waveform.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_DOUBLE_EQ (waveform.getVerticalZoom(), before * 1.5);
    waveform.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_DOUBLE_EQ (waveform.getVerticalZoom(), before);
}

TEST (WaveformComponent, WheelZoomAndScrollAreMirroredOnEveryTrackAndTheRuler)
{
    EditorPage editor;
    auto& first = editor.waveform (0);
    auto& second = editor.waveform (1);
    const auto total = first.getTotalLength();
    const auto mouseX = 240.0f;
    const auto timeUnderMouse = first.xToTime (mouseX);

    // Control with a wheel delta of 0.5 takes the zoom from 1 to 6 on both tracks. The time under
    // the mouse at x 240 stays fixed.
    wheelAt (first, mouseX, 0.5f, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));

    for (auto* waveform : { &first, &second })
    {
        EXPECT_DOUBLE_EQ (waveform->getZoom(), 6.0);
        EXPECT_DOUBLE_EQ (waveform->getVisibleLength(), total / 6.0);
        EXPECT_NEAR (waveform->xToTime (mouseX), timeUnderMouse, 1e-9) << "the time under the mouse stays";
    }

    EXPECT_DOUBLE_EQ (editor.page.getTimeline().getVisibleStart(), first.getVisibleStart());
    EXPECT_DOUBLE_EQ (editor.page.getTimeline().getVisibleLength(), total / 6.0);

    // A plain wheel scrolls a fifth of the view per unit, on both tracks.
    const auto start = first.getVisibleStart();
    wheelAt (second, mouseX, 0.5f, {});
    // With the view at total / 6, a delta of 0.5 moves the start by total / 6 / 5 · 0.5, a tenth
    // of the view. The other track and the scroll bar take the same start.
    EXPECT_DOUBLE_EQ (first.getVisibleStart(), start + total / 6.0 / 5.0 * 0.5);
    EXPECT_DOUBLE_EQ (second.getVisibleStart(), first.getVisibleStart());
    EXPECT_DOUBLE_EQ (editor.page.getScrollBar().getCurrentRangeStart(), first.getVisibleStart());

    // Control+wheel down divides the zoom by 6 again.
    wheelAt (second, mouseX, -0.5f, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    EXPECT_NEAR (first.getZoom(), 1.0, 1e-12);
    EXPECT_NEAR (second.getVisibleStart(), 0.0, 1e-9);
}

TEST (WaveformComponent, HitNavigationStaysInTheFocusedViewAndMovesTheOthersCursor)
{
    EditorPage editor;
    auto& first = editor.waveform (0);
    auto& second = editor.waveform (1);

    // The detector reports a hit at the end of the first millisecond block above its threshold.
    const auto block = 48;

    EXPECT_TRUE (first.keyPressed (juce::KeyPress ('n', {}, 'n')));
    // 'n' jumps to the next hit's reported position: first hitPositions[0] + 48, then
    // hitPositions[1] + 48. The second view's cursor is moved to match.
    EXPECT_EQ (first.getCursor(), hitPositions[0] + block);
    EXPECT_EQ (second.getCursor(), first.getCursor()) << "followed through the cursor";

    first.keyPressed (juce::KeyPress ('n', {}, 'n'));
    EXPECT_EQ (first.getCursor(), hitPositions[1] + block);
    EXPECT_EQ (second.getCursor(), first.getCursor());

    first.keyPressed (juce::KeyPress ('p', {}, 'p'));
    EXPECT_EQ (first.getCursor(), hitPositions[0] + block);

    EXPECT_FALSE (first.keyPressed (juce::KeyPress ('n', juce::ModifierKeys::ctrlModifier, 'n'))) << "Control+N is not a waveform key";
}

TEST (WaveformComponent, RefreshedHitLinesFadeOutAndDisappear)
{
    EditorPage editor (1);
    auto& waveform = editor.waveform (0);

    // 's' runs the hit detection; each found hit must lie within one 48-sample block of its known
    // position.
    EXPECT_TRUE (waveform.keyPressed (juce::KeyPress ('s', {}, 's')));
    const auto& hits = waveform.getCalculatedHits();
    ASSERT_EQ (hits.size(), hitPositions.size());

    for (size_t i = 0; i < hits.size(); ++i)
        EXPECT_NEAR (hits[i], hitPositions[i], 48);

    // The hit lines are temporary: pumping the message loop lets them fade until the list of
    // calculated hits is empty.
    EXPECT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&waveform]
                                                         { return waveform.getCalculatedHits().empty(); }));
}

TEST (WaveformComponent, SpacePreviewsTheSelectedChopsInOrder)
{
    EditorPage editor;
    const auto player = std::make_shared<FatSamplesPlayer>(); // on no device: its choices stay queued
    editor.importer->addListener (player.get());
    editor.page.setPlayer (player);
    auto& waveform = editor.waveform (1);
    const juce::KeyPress space (juce::KeyPress::spaceKey);

    // With no selection, Space is still consumed but starts nothing, so no marker plays and the
    // player's playing id stays 0.
    EXPECT_TRUE (waveform.keyPressed (space)) << "nothing selected: nothing plays";
    EXPECT_EQ (MarkerComponent::getPlayingMarker(), nullptr);
    EXPECT_EQ (player->state.playingId.load(), 0);

    leftClick (waveform, xOfSample (waveform, 37000));
    const auto& selection = waveform.getSelection();
    ASSERT_EQ (selection.size(), 2u);

    std::vector<int> highlighted, played;
    // Three presses cycle through the two-chop selection and wrap back to its first chop. Each
    // press highlights the marker in this view and queues that chop's fat sample.
    for (int press = 0; press < 3; ++press)
    {
        EXPECT_TRUE (waveform.keyPressed (space));
        auto* playing = MarkerComponent::getPlayingMarker();
        ASSERT_NE (playing, nullptr);
        EXPECT_EQ (playing->getParentComponent(), &waveform) << "only the focused view previews";
        highlighted.push_back (playing->chop->start);

        // This track's layer of the chop's hit, at 0 dB.
        EXPECT_NE (player->state.playingId.load(), 0);
        EXPECT_EQ (player->state.playingLayer.load(), 1);
        EXPECT_EQ (player->state.pendingGain, 1.0f);
        played.push_back (player->state.pendingFatSample);
    }

    EXPECT_EQ (highlighted, (std::vector<int> { selection[0].position, selection[1].position, selection[0].position }));
    EXPECT_EQ (played, (std::vector<int> { selection[0].chopIndex, selection[1].chopIndex, selection[0].chopIndex }));

    // The player is declared after the editor and so is destroyed first. The page and the
    // importer's listeners must drop it before then.
    editor.page.setPlayer (nullptr);
    editor.importer->listeners.remove (player.get());
}
