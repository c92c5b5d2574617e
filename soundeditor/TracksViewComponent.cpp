// TracksViewComponent: construction, the main screen's operations, the wiring of the
// track rows and the listeners' events.

#include "soundeditor/TracksViewComponent.h"
#include "app/Utf8Text.h"

#include "sound/FatSamplesPlayer.h"
#include "soundeditor/TrackHeights.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"

#include <fmt/format.h>
#include <numeric>

namespace
{
    // About 30 updates a second for the header text and the level meters.
    constexpr int frameIntervalMs = 33;
} // namespace

TracksViewComponent::TracksViewComponent()
{
    // Reset to nullptr in the destructor, before the style member is destroyed.
    setLookAndFeel (&style);

    // The viewport shows contentComponent without owning it; the destructor detaches it.
    viewport.setViewedComponent (&contentComponent, false);
    // Vertical scrolling only; horizontal scrolling goes through scrollBar, which drives the
    // waveforms.
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (12);
    // Drags stay with the waveforms and height handles instead of scrolling the list.
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);

    addAndMakeVisible (viewport);
    addAndMakeVisible (info);
    info.addListener (this);
    addAndMakeVisible (timeline);
    addAndMakeVisible (chart);
    chart.setListener (this);

    // Starts hidden; showReturnToKit records whether it should show and lays out again.
    addChildComponent (kitBackButton);
    kitBackButton.onClick = [this]
    {
        if (listener != nullptr)
            listener->returnToKitClicked();
    };
    kitBackButton.setTooltip ("Return to the kit");

    titleLabel.setFont (getMonospacedFont (20.0f));
    titleLabel.setBorderSize ({});
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (titleLabel);

    countsLabel.setFont (StudioControls::getLabelFont());
    countsLabel.setColour (juce::Label::textColourId, StudioColours::textDim);
    countsLabel.setBorderSize ({});
    countsLabel.setJustificationType (juce::Justification::centredRight);
    countsLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (countsLabel);

    levelLabel.setFont (getMonospacedFont (11.0f));
    levelLabel.setColour (juce::Label::textColourId, StudioColours::textSecondary);
    levelLabel.setJustificationType (juce::Justification::centredLeft);
    levelLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (levelLabel);

    scrollBar.setAutoHide (false);
    scrollBar.addListener (this);
    resetScrollBar();
    addAndMakeVisible (scrollBar);

    sendLookAndFeelChange();
    startTimer (frameIntervalMs);
}

TracksViewComponent::~TracksViewComponent()
{
    // The timer stops first and the importer's listener entries are removed, so nothing reaches
    // members after they are torn down.
    stopTimer();
    scrollBar.removeListener (this);
    detachFromImporter();
    viewport.setViewedComponent (nullptr, false);
    setLookAndFeel (nullptr);
}

//==============================================================================
void TracksViewComponent::setImporter (std::shared_ptr<DrumImporter> newImporter)
{
    JUCE_ASSERT_MESSAGE_THREAD

    detachFromImporter();
    info.infoUpdated (newImporter.get());
    importer = std::move (newImporter);
    viewport.setViewPosition (0, 0);
    updateHeader();

    if (importer == nullptr)
        return;

    importer->addListener (&info);
    importer->addListener (&chart);

    // Rows that already exist listen to the new importer as well.
    for (auto& view : trackViews)
        importer->addListener (view.get());
}

void TracksViewComponent::detachFromImporter()
{
    if (importer == nullptr)
        return;

    importer->listeners.remove (&info);
    importer->listeners.remove (&chart);

    for (auto& view : trackViews)
        importer->listeners.remove (view.get());
}

void TracksViewComponent::setPlayer (std::shared_ptr<FatSamplesPlayer> newPlayer)
{
    // connectTrackListeners hands the new player to every waveform for previews.
    player = std::move (newPlayer);
    connectTrackListeners();
}

TrackComponent* TracksViewComponent::getTrackView (int index) const
{
    return index >= 0 && index < getNumTracks() ? trackViews[static_cast<size_t> (index)].get() : nullptr;
}

void TracksViewComponent::cancelHeightDrag()
{
    // Start heights belong to the rows as they were when the drag began. Adding or removing a row
    // cancels the drag so those heights are not used again.
    resizingTrack = -1;
    startHeights.clear();
}

void TracksViewComponent::addTrackComponent (size_t trackIndex, bool cutsLocked)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto view = std::make_unique<TrackComponent> (static_cast<int> (trackIndex), cutsLocked);
    cancelHeightDrag();

    // A new row takes the mean weight, so the rows already resized keep their proportions.
    if (! trackViews.empty())
    {
        const auto sum = std::accumulate (trackViews.begin(), trackViews.end(), 0.0, [] (double total, const auto& existing)
                                          { return total + existing->getRelativeHeight(); });
        // Example: existing weights 1.0 and 2.0 give the new row 1.5.
        view->setRelativeHeight (sum / static_cast<double> (trackViews.size()));
    }

    view->setVisible (true);
    contentComponent.addAndMakeVisible (view.get());
    // The new row and its children pick up the style inherited through this component.
    view->sendLookAndFeelChange();

    if (importer != nullptr)
        importer->addListener (view.get());

    trackViews.push_back (std::move (view));
    // The wiring is rebuilt, because every waveform listens to every other row's waveform.
    connectTrackListeners();
    resized();
    updateHeader();
}

void TracksViewComponent::removeTrack (int trackIndex)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (trackIndex < 0 || trackIndex >= getNumTracks())
        return;

    cancelHeightDrag();
    const auto position = trackViews.begin() + trackIndex;

    if (importer != nullptr)
    {
        // The row leaves the importer's listener list before the importer drops the track.
        importer->listeners.remove (position->get());
        importer->removeTrack (trackIndex);
    }

    contentComponent.removeChildComponent (position->get());
    trackViews.erase (position);

    // Later rows shift down one index. Removing row 1 of 4 renumbers rows 2 and 3 to 1 and 2.
    for (auto k = static_cast<size_t> (trackIndex); k < trackViews.size(); ++k)
        trackViews[k]->setTrackIndex (static_cast<int> (k));

    // The selection keeps its position, so removing the selected row selects the one that took its
    // place, or the new last row. For example, with row 3 of 4 selected, removing it selects row
    // 2.
    if (selectedTrack >= trackViews.size())
        selectedTrack = trackViews.empty() ? 0 : trackViews.size() - 1;

    if (trackViews.empty())
        hasSelection = false;

    updateTrackSelection();
    connectTrackListeners();
    resized();
    updateHeader();
}

void TracksViewComponent::clear()
{
    // Each row goes through removeTrack, so the importer drops every track before it is cleared.
    while (! trackViews.empty())
        removeTrack (0);

    if (importer != nullptr)
        importer->clear();

    timeline.reset();
    resetScrollBar();
    viewport.setViewPosition (0, 0);
    updateHeader();
}

void TracksViewComponent::showReturnToKit (bool show, const juce::String& kitName)
{
    returnToKitShown = show;
    kitBackButton.setButtonText (juce::String::fromUTF8 ("\xe2\x86\x90 ") + kitName);
    kitBackButton.setTooltip ("Return to the kit: " + kitName);
    resized();
}

// Only the info panel, the chart and the rows are affected; the header, timeline and scroll bar
// stay as they are.
void TracksViewComponent::setContentVisible (bool visible)
{
    info.setVisible (visible);
    chart.setVisible (visible);

    for (auto& view : trackViews)
        view->setVisible (visible);
}

void TracksViewComponent::setContentEnabled (bool enabled)
{
    info.setEnabled (enabled);
    chart.setEnabled (enabled);

    // Disabled rows also refuse height drags, since TrackComponent::canDrag checks isEnabled.
    for (auto& view : trackViews)
        view->setEnabled (enabled);
}

void TracksViewComponent::connectTrackListeners()
{
    for (size_t i = 0; i < trackViews.size(); ++i)
    {
        auto& view = *trackViews[i];
        auto& waveform = view.getWaveform();

        // Listeners are cleared before they are added, so repeated calls never register anything
        // twice. Each call also resets every waveform's zoom and scroll.
        view.clearListeners();
        waveform.clearWaveformListeners();
        waveform.resetZoomAndScroll();

        waveform.addWaveformListener (&view);
        waveform.setPreviewPlayer (player);

        for (size_t j = 0; j < trackViews.size(); ++j)
            if (j != i)
                waveform.addWaveformListener (&trackViews[j]->getWaveform());

        waveform.addWaveformListener (&timeline);
        waveform.addWaveformListener (this);
        view.addListener (this);
    }

    updateTrackSelection();
}

//==============================================================================
bool TracksViewComponent::hasSelectedTrack() const noexcept
{
    // selectedTrack keeps a position even when nothing is selected, so both checks are needed.
    return hasSelection && selectedTrack < trackViews.size();
}

bool TracksViewComponent::keyPressedInSelectedTrack (const juce::KeyPress& key)
{
    // Keys go only to the selected row's waveform; with no selection the result is false.
    return hasSelectedTrack() && trackViews[selectedTrack]->getWaveform().keyPressed (key);
}

bool TracksViewComponent::removeSelectedTrack()
{
    if (! hasSelectedTrack())
        return false;

    removeTrack (static_cast<int> (selectedTrack));
    return true;
}

void TracksViewComponent::zoomAllHorizontally (bool zoomIn)
{
    for (auto& view : trackViews)
        view->getWaveform().zoomHorizontally (zoomIn);
}

void TracksViewComponent::zoomAllVertically (bool zoomIn)
{
    for (auto& view : trackViews)
        view->getWaveform().zoomVertically (zoomIn);
}

void TracksViewComponent::selectTrack (int index)
{
    if (index < 0 || index >= getNumTracks())
        return;

    hasSelection = true;
    const auto position = static_cast<size_t> (index);

    // Reselecting the same index only makes sure its flag is set, for example after the selection
    // was lost.
    if (position == selectedTrack)
    {
        auto& view = *trackViews[position];

        if (! view.isSelected())
        {
            view.setSelected (true);
            view.repaint();
        }

        return;
    }

    selectedTrack = position;
    updateTrackSelection();
}

void TracksViewComponent::updateTrackSelection()
{
    for (size_t k = 0; k < trackViews.size(); ++k)
    {
        auto& view = *trackViews[k];
        const auto shouldBeSelected = hasSelection && k == selectedTrack;

        if (view.isSelected() != shouldBeSelected)
        {
            view.setSelected (shouldBeSelected);
            view.repaint();
        }
    }
}

//==============================================================================
void TracksViewComponent::previewRequested()
{
    // With no selection, the first row is selected so the preview has a row to play.
    if (! hasSelectedTrack() && ! trackViews.empty())
    {
        hasSelection = true;

        if (selectedTrack != 0)
        {
            selectedTrack = 0;
            updateTrackSelection();
        }
        else
        {
            trackViews.front()->setSelected (true);
            trackViews.front()->repaint();
        }
    }

    if (hasSelectedTrack())
        trackViews[selectedTrack]->getWaveform().previewNextSelectedChop();
}

void TracksViewComponent::hitSelected (int hit)
{
    // Every row selects the cut group of the chosen hit.
    for (auto& view : trackViews)
        view->getWaveform().selectCutGroup (hit, true);
}

void TracksViewComponent::rangesChanged (const std::vector<DrumImporter::DbRange>& ranges)
{
    // Only the colours change here: the edited ranges take effect in the next export.
    if (importer != nullptr)
        importer->alternativeSampleDbRanges = ranges;

    for (auto& view : trackViews)
        view->getWaveform().setAlternativeSampleDbRanges (ranges);
}

void TracksViewComponent::hitDetectionThresholdChanged (float)
{
    if (! trackViews.empty())
        trackViews.front()->getWaveform().refreshCalculatedHits();
}

void TracksViewComponent::trackSelected (int trackIndex)
{
    // Negative indexes are ignored here; selectTrack also rejects indexes past the last row.
    if (trackIndex >= 0)
        selectTrack (trackIndex);
}

void TracksViewComponent::levelChanged (float levelDb)
{
    // One decimal; for example, -6.04 shows as "LEVEL  -6.0 dB".
    levelLabel.setText (fmt::format ("LEVEL  {:.1f} dB", levelDb), juce::dontSendNotification);
}

//==============================================================================
void TracksViewComponent::resetScrollBar()
{
    // The full 0..1 range means the whole sound is visible.
    scrollBar.setRangeLimits (0.0, 1.0, juce::dontSendNotification);
    scrollBar.setCurrentRange (0.0, 1.0, juce::dontSendNotification);
}

void TracksViewComponent::visibleRangeChanged (double start, double length, double totalLength, double)
{
    // A zero or negative length makes the bar show everything.
    if (totalLength <= 0.0 || length <= 0.0)
    {
        resetScrollBar();
        return;
    }

    scrollBar.setRangeLimits (0.0, totalLength, juce::dontSendNotification);
    scrollBar.setCurrentRange (start, length, juce::dontSendNotification);
    // One step scrolls a tenth of the visible length.
    scrollBar.setSingleStepSize (length / 10.0);
}

void TracksViewComponent::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    for (auto& view : trackViews)
    {
        auto& waveform = view->getWaveform();

        // Waveforms without audio keep their own position.
        if (! waveform.hasAudio())
            continue;

        waveform.setVisibleStart (newRangeStart);
        waveform.updateView();
    }
}

//==============================================================================
void TracksViewComponent::updateHeader()
{
    const auto name = importer != nullptr && ! importer->name.empty()
                          ? kalvor::studio::juceText (importer->name)
                          : juce::String ("Untitled sound");
    // Counts the first track's chops; 0 with no importer or no tracks.
    const auto chops = importer != nullptr && ! importer->tracks->empty() ? importer->tracks->front()->chops->size() : size_t { 0 };
    const auto counts = juce::String (trackViews.size()) + " TRACKS  /  " + juce::String (chops) + " CHOPS";

    // This runs on every timer tick, so the header is only laid out again when its text changes.
    if (titleLabel.getText() == name && countsLabel.getText() == counts)
        return;

    titleLabel.setText (name, juce::dontSendNotification);
    titleLabel.setTooltip (name);
    countsLabel.setText (counts, juce::dontSendNotification);
    layoutHeader();
}

void TracksViewComponent::timerCallback()
{
    updateHeader();

    // A hit has one layer per track, so the playing layer is the playing track.
    auto layer = -1;
    auto level = 0.0f;

    // The player's state is read only while something is playing, meaning playingId is non-zero.
    if (player != nullptr && player->state.playingId.load() != 0)
    {
        layer = player->state.playingLayer.load();
        level = player->takeMeterLevel();
    }

    // Every meter is set on each frame, so meters fall to 0 when playback stops or moves to
    // another layer.
    for (size_t k = 0; k < trackViews.size(); ++k)
        trackViews[k]->getLevelMeter().setLevel (static_cast<int> (k) == layer ? level : 0.0f);
}
