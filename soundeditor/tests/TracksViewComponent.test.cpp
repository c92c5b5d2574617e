/*
 * Tests the sound editor page, which holds a header with title and counts, the hit chart, a
 * viewport of track rows with a shared horizontal scroll bar, footer hints and a return-to-kit
 * button. Header texts come from a timer, and button clicks and meter levels arrive through the
 * message loop, so many checks wait with pumpMessagesUntil instead of reading at once. EditorPage
 * supplies a page with an importer already loaded with two tracks and their chops. drawsIn detects
 * anything drawn over the window background, with a tolerance of 8. rowHeights lists each row's
 * current height in order.
 */
#include "SoundEditorTestSupport.h"

#include "sound/FatSamplesPlayer.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/SilentAudioDevice.h"
#include "testsupport/Snapshots.h"
#include "ui/style/StudioColours.h"

#include <gtest/gtest.h>

using namespace editortest;
using kalvor::testsupport::pumpMessagesUntil;

namespace
{
    // Counts clicks on the return-to-kit button.
    struct KitListener : TracksViewComponent::Listener
    {
        void returnToKitClicked() override { ++clicks; }
        int clicks = 0;
    };

    /** True when something other than the page's background is drawn in the area. */
    bool drawsIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! kalvor::testsupport::coloursMatch (image.getPixelAt (x, y), StudioColours::windowBackground, 8))
                    return true;

        return false;
    }

    std::vector<int> rowHeights (TracksViewComponent& page)
    {
        std::vector<int> heights;

        for (int k = 0; k < page.getNumTracks(); ++k)
            heights.push_back (page.getTrackView (k)->getHeight());

        return heights;
    }
} // namespace

TEST (TracksViewComponent, AnEmptyPageShowsAnUntitledSoundAndItsHints)
{
    TracksViewComponent page;
    page.setSize (900, 700);
    EXPECT_TRUE (pumpMessagesUntil ([&page]
                                    { return page.getTitleText() == "Untitled sound"; }))
        << "the header timer fills the texts";
    // The counts use two spaces on each side of the slash.
    EXPECT_EQ (page.getCountsText(), "0 TRACKS  /  0 CHOPS");

    page.setImporter (std::make_shared<DrumImporter> (true));
    // An importer whose sound has no name still shows the placeholder title.
    EXPECT_EQ (page.getTitleText(), "Untitled sound") << "a sound without a name";

    // The stereo hint joins the preview hint from 640 pixels on.
    for (const auto width : { 639, 640 })
    {
        page.setSize (width, 700);
        const auto image = kalvor::testsupport::renderComponent (page);
        // The footer is the bottom 26 px, inset 12 px on each side. The preview hint is checked in
        // the leftmost 120 px and the stereo hint in the rightmost 120 px.
        const auto footer = juce::Rectangle<int> (12, 700 - 26, width - 24, 26);
        EXPECT_TRUE (drawsIn (image, footer.withWidth (120))) << "preview hint at " << width;
        EXPECT_EQ (drawsIn (image, footer.withTrimmedLeft (footer.getWidth() - 120)), width >= 640) << "stereo hint at " << width;
    }

    page.setImporter (nullptr);
}

TEST (TracksViewComponent, HeaderFollowsTheSoundOnItsTimer)
{
    EditorPage editor;
    // The counts are already filled in when EditorPage is built, so no wait is needed here.
    EXPECT_EQ (editor.page.getCountsText(), "2 TRACKS  /  6 CHOPS");

    // A new name appears in the title only after the header timer runs again.
    editor.importer->name = "Snare";
    EXPECT_TRUE (pumpMessagesUntil ([&editor]
                                    { return editor.page.getTitleText() == "Snare"; }));

    // A right click at sample 84000 adds one chop, which raises the count from 6 to 7.
    rightClick (editor.waveform (0), xOfSample (editor.waveform (0), 84000));
    EXPECT_TRUE (pumpMessagesUntil ([&editor]
                                    { return editor.page.getCountsText() == "2 TRACKS  /  7 CHOPS"; }));
}

TEST (TracksViewComponent, ReturnToKitButtonReportsToTheOwner)
{
    TracksViewComponent page;
    page.setSize (900, 700);
    auto& button = page.getKitBackButton();
    // The button stays hidden until showReturnToKit is called.
    EXPECT_FALSE (button.isVisible());

    page.showReturnToKit (true, "Drums");
    EXPECT_TRUE (button.isVisible());
    // The button text is a fixed prefix followed by the kit name.
    EXPECT_EQ (button.getButtonText(), juce::String::fromUTF8 ("\xe2\x86\x90 Drums"));
    EXPECT_EQ (button.getTooltip(), "Return to the kit: Drums");
    EXPECT_EQ (button.getX(), 12);
    EXPECT_GT (button.getWidth(), 0);

    // A click with no listener must be harmless. Its posted messages are delivered here, before
    // the listener is set, so the later count of exactly 1 cannot include this click.
    button.triggerClick(); // no listener: nothing happens
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());

    KitListener listener;
    page.setListener (&listener);
    button.triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&listener]
                                    { return listener.clicks == 1; }));
    page.setListener (nullptr);
}

TEST (TracksViewComponent, RowsShareTheHeightAndHandlesShowOnlyWithRoomToDrag)
{
    EditorPage editor;
    auto& page = editor.page;
    const auto tracksHeight = page.getViewport().getHeight();
    // Two rows split the viewport's height. Integer halving gives the odd pixel to the second row,
    // so 501 px becomes 250 and 251.
    EXPECT_EQ (rowHeights (page), (std::vector<int> { tracksHeight / 2, tracksHeight - tracksHeight / 2 }));
    EXPECT_TRUE (page.getTrackView (0)->getHeightHandle().isVisible());
    // The handle sits on a row's lower edge, and only rows that have a row below them show it.
    EXPECT_FALSE (page.getTrackView (1)->getHeightHandle().isVisible()) << "the last row has no lower edge";

    // Dragging the first row's edge 60 pixels down.
    page.trackResizeStarted (0);
    page.trackResized (0, 60);
    page.trackResizeEnded (0);
    EXPECT_EQ (rowHeights (page), (std::vector<int> { tracksHeight / 2 + 60, tracksHeight - tracksHeight / 2 - 60 }));

    // A new row takes the mean weight, so the others keep their proportions.
    auto recording = soundtest::hitsAt (hitPositions, hitLevels, soundLength);
    // The track is added to the importer first, and then a row is added for index 2.
    soundtest::addLongWavTrack (*editor.importer, editor.folder, "take3.wav", recording, initialCuts);
    page.addTrackComponent (2, false);
    const auto heights = rowHeights (page);
    // The first two rows keep the ratio they had after the drag, within 0.02.
    EXPECT_NEAR (static_cast<double> (heights[0]) / heights[1], static_cast<double> (tracksHeight / 2 + 60) / (tracksHeight - tracksHeight / 2 - 60), 0.02);

    // At the minimum height the rows scroll and no handle shows.
    page.setSize (1200, 500);
    // At a height of 500 three rows cannot fit, so each is held at the 112 px minimum and the
    // viewport scrolls.
    EXPECT_EQ (rowHeights (page), (std::vector<int> { 112, 112, 112 }));

    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE (page.getTrackView (k)->getHeightHandle().isVisible());
}

TEST (TracksViewComponent, RemovingTracksMovesTheSelection)
{
    EditorPage editor;
    auto& page = editor.page;
    EXPECT_FALSE (page.hasSelectedTrack());

    // Clicking a waveform selects its row.
    leftClick (page.getTrackView (1)->getWaveform(), 100.0f);
    EXPECT_EQ (page.getSelectedTrack(), 1);
    EXPECT_TRUE (page.getTrackView (1)->isSelected());

    // Removing the selected row also removes its track from the importer.
    EXPECT_TRUE (page.removeSelectedTrack());
    EXPECT_EQ (page.getNumTracks(), 1);
    EXPECT_EQ (editor.importer->tracks->size(), 1u);
    EXPECT_EQ (page.getSelectedTrack(), 0) << "the new last track";
    EXPECT_TRUE (page.getTrackView (0)->isSelected());

    // An index beyond the rows leaves everything as it was.
    page.removeTrack (5); // ignored
    EXPECT_TRUE (page.removeSelectedTrack());
    // Removing the only row leaves no selection, so a further remove returns false.
    EXPECT_FALSE (page.hasSelectedTrack());
    EXPECT_FALSE (page.removeSelectedTrack());
    EXPECT_EQ (page.getCountsText(), "0 TRACKS  /  0 CHOPS");
}

TEST (TracksViewComponent, ChartEventsReachEveryWaveform)
{
    EditorPage editor;
    auto& page = editor.page;

    // A group click selects its cuts on every track.
    page.hitSelected (36000);
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ (editor.waveform (k).getSelection().size(), 2u);

    // Dragged ranges go into the importer and recolour the markers, without a recalculation.
    const auto groups = editor.importer->stats->size();
    std::vector<DrumImporter::DbRange> ranges;
    for (size_t g = 0; g < groups; ++g)
        ranges.emplace_back (-100.0f + static_cast<float> (g), g + 1 == groups ? 0.0f : -60.0f + static_cast<float> (g));

    const auto colourBefore = editor.waveform (1).getMarkers().at (36000)->colour;
    page.rangesChanged (ranges);
    EXPECT_EQ (editor.importer->alternativeSampleDbRanges, ranges);
    EXPECT_NE (editor.waveform (1).getMarkers().at (36000)->colour, colourBefore);
    // No recalculation may be counted: the colour change comes from the ranges alone.
    EXPECT_EQ (editor.takeRecalculations(), 0);

    // An empty list clears the ranges and brings back the original marker colour.
    page.rangesChanged ({});
    EXPECT_TRUE (editor.importer->alternativeSampleDbRanges.empty());
    EXPECT_EQ (editor.waveform (1).getMarkers().at (36000)->colour, colourBefore);
}

TEST (TracksViewComponent, ScrollBarScrollsEveryWaveformWithinTheSound)
{
    EditorPage editor;
    auto& page = editor.page;
    // This zoom shows half of the sound, as the check below confirms.
    page.zoomAllHorizontally (true);
    const auto length = editor.waveform (0).getVisibleLength();
    const auto total = editor.waveform (0).getTotalLength();
    EXPECT_DOUBLE_EQ (length, total / 2.0);
    EXPECT_DOUBLE_EQ (page.getScrollBar().getCurrentRangeSize(), length);

    // Moves are clamped to the sound. A start of 5.0 stops at total minus length, and -1.0 stops
    // at 0.
    for (const auto& [moveTo, expected] : { std::pair { 0.5, 0.5 }, std::pair { 5.0, total - length }, std::pair { -1.0, 0.0 } })
    {
        page.scrollBarMoved (&page.getScrollBar(), moveTo);
        EXPECT_DOUBLE_EQ (editor.waveform (0).getVisibleStart(), expected);
        EXPECT_DOUBLE_EQ (editor.waveform (1).getVisibleStart(), expected);
    }
}

TEST (TracksViewComponent, ThresholdChangeRefreshesTheFirstTracksHits)
{
    EditorPage editor;
    editor.page.hitDetectionThresholdChanged (-30.0f);
    // A threshold change recomputes hits only on track 0, and track 1 keeps an empty list.
    EXPECT_EQ (editor.waveform (0).getCalculatedHits().size(), hitPositions.size());
    EXPECT_TRUE (editor.waveform (1).getCalculatedHits().empty());
}

TEST (TracksViewComponent, SpaceInTheChartPreviewsOnTheDeviceAndTheMetersFollowThePlayingTrack)
{
    EditorPage editor (2, true); // drum-like hits, long enough for the meters' timer to see
    const auto player = std::make_shared<FatSamplesPlayer>();
    editor.importer->addListener (player.get());
    editor.importer->updateFatSamples(); // the player joined after the sound was made
    soundtest::deliverPostedMessages();
    editor.page.setPlayer (player);

    // A silent output device lets audio callbacks run without any hardware. It is set to two
    // output channels at the test's sample rate with 256-sample buffers.
    juce::AudioDeviceManager device;
    kalvor::testsupport::installSilentAudioDevice (device);
    auto setup = device.getAudioDeviceSetup();
    setup.outputDeviceName = kalvor::testsupport::silentDeviceName;
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.setRange (0, 2, true);
    setup.sampleRate = sampleRate;
    setup.bufferSize = 256;
    // setAudioDeviceSetup returns an error message, and an empty string means the device opened.
    ASSERT_EQ (device.setAudioDeviceSetup (setup, true), "");
    device.addAudioCallback (&player->sourcePlayer);

    // No track is selected: Space in the chart selects the first one and previews there.
    editor.page.hitSelected (12000);
    editor.page.previewRequested();
    EXPECT_EQ (editor.page.getSelectedTrack(), 0);
    EXPECT_TRUE (editor.page.getTrackView (0)->isSelected());

    auto& playingMeter = editor.page.getTrackView (0)->getLevelMeter();
    auto& otherMeter = editor.page.getTrackView (1)->getLevelMeter();
    EXPECT_TRUE (pumpMessagesUntil ([&playingMeter]
                                    { return playingMeter.getLevel() > 0.5f; }))
        << "the loudest hit on track 1";
    // The row that is not playing must keep its meter at zero.
    EXPECT_EQ (otherMeter.getLevel(), 0.0f);

    // The hit ends, and so does its level.
    EXPECT_TRUE (pumpMessagesUntil ([&playingMeter]
                                    { return playingMeter.getLevel() == 0.0f; }));

    // Teardown: the callback is removed before the device closes, and the player is then detached
    // from the page and from the importer's listeners.
    device.removeAudioCallback (&player->sourcePlayer);
    device.closeAudioDevice();
    editor.page.setPlayer (nullptr);
    editor.importer->listeners.remove (player.get());
}

TEST (TracksViewComponent, PictureOfThePageWithTwoTracksCutsAndTheChart)
{
    EditorPage editor (2, true);
    editor.importer->name = "Floor tom";
    editor.importer->updateInfo();
    soundtest::deliverPostedMessages();
    editor.page.showReturnToKit (true, "Studio kit");
    editor.page.updateHeader();
    // Selects the cut near sample 37000, then presses 'n' on the second waveform before the
    // picture is taken.
    leftClick (editor.waveform (0), xOfSample (editor.waveform (0), 37000));
    editor.waveform (1).keyPressed (juce::KeyPress ('n', {}, 'n'));
    editor.page.levelChanged (-6.5f);

    const auto image = kalvor::testsupport::renderComponent (editor.page);
    const auto file = kalvor::testsupport::saveSnapshot (image, "sound-editor-page");
    EXPECT_TRUE (std::filesystem::exists (file));

    // The waveform area is drawn over, not left as the page's background.
    const auto waveformArea = editor.waveform (0).getScreenBounds() - editor.page.getScreenPosition();
    EXPECT_TRUE (drawsIn (image, waveformArea.reduced (4)));
    EXPECT_EQ (editor.page.getLevelText(), "LEVEL  -6.5 dB");
}

TEST (TracksViewComponent, OffersABandForProgressAndEnablesItsContentTogether)
{
    EditorPage editor (2);
    auto& page = editor.page;

    // At every height, including 0, the progress band spans the full width, is at most 16 px high
    // and stays inside the page.
    for (const auto height : { 900, 20, 0 })
    {
        page.setSize (1200, height);
        const auto band = page.progressArea();
        EXPECT_EQ (band.getX(), 0);
        EXPECT_EQ (band.getWidth(), 1200);
        EXPECT_LE (band.getHeight(), 16);
        EXPECT_GE (band.getY(), 0);
        EXPECT_LE (band.getBottom(), height);
    }

    page.setSize (1200, 900);
    EXPECT_EQ (page.progressArea().getHeight(), 16);

    // Disabling the content disables the info, the chart and every row together.
    page.setContentEnabled (false);
    EXPECT_FALSE (page.getInfo().isEnabled());
    EXPECT_FALSE (page.getChart().isEnabled());
    EXPECT_FALSE (page.getTrackView (0)->isEnabled());
    EXPECT_FALSE (page.getTrackView (1)->isEnabled());

    page.setContentEnabled (true);
    EXPECT_TRUE (page.getInfo().isEnabled() && page.getChart().isEnabled() && page.getTrackView (1)->isEnabled());
}
