// WaveformComponent: construction, the importer's notifications, listeners, the visible
// range (zoom, wheel, scrolling) and the mouse.

#include "soundeditor/WaveformComponent.h"

#include "app/Logging.h"
#include "sound/FatSamplesPlayer.h"

#include <algorithm>
#include <cmath>

// Style 0 draws audio outside the active chops and style 1 inside them. The component is its own
// key listener.
WaveformComponent::WaveformComponent (int index, bool locked)
    : trackIndex (index),
      cutsLocked (locked)
{
    renderer.setStyle (0, WaveformStyle::outsideActiveChops());
    renderer.setStyle (1, WaveformStyle::insideActiveChops());
    setOpaque (true);
    setWantsKeyboardFocus (true);
    addKeyListener (this);

    // One deferred repaint once the view is on screen.
    startTimer (1000);
}

WaveformComponent::~WaveformComponent()
{
    // Closes any open warning before the markers go, so no box outlives this view.
    warningBox.close();
    removeAllMarkers();
    removeKeyListener (this);
}

void WaveformComponent::timerCallback()
{
    // Fires every second until the view is on screen, then repaints once and stops.
    if (isShowing())
    {
        stopTimer();
        repaint();
    }
}

bool WaveformComponent::hasAudio() const
{
    return track != nullptr && track->buffer != nullptr && track->buffer->getNumSamples() > 0;
}

//==============================================================================
void WaveformComponent::tracksLoaded (const std::shared_ptr<DrumImporter::TrackList>& tracks, int soundLength)
{
    // A list that lacks this row's index leaves the view unchanged.
    if (tracks == nullptr || trackIndex < 0 || static_cast<size_t> (trackIndex) >= tracks->size())
        return;

    track = (*tracks)[static_cast<size_t> (trackIndex)];
    sampleRate = track->sampleRate;
    renderer.setSource (track->buffer, static_cast<float> (sampleRate));

    // soundLength is in samples: 96000 at 48 kHz shows 2 s, the whole sound. Without a sample rate
    // the lengths are kept.
    if (sampleRate > 0.0)
    {
        totalLength = soundLength / sampleRate;
        visibleLength = totalLength;
    }

    rebuildMarkers();
    updateView();
}

void WaveformComponent::samplesStatsUpdated (const std::shared_ptr<DrumImporter::StatList>& stats,
                                             const std::shared_ptr<DrumImporter::TrackList>& tracks,
                                             double fadeOut,
                                             double,
                                             const std::vector<DrumImporter::DbRange>& ranges)
{
    if (tracks == nullptr || trackIndex < 0 || static_cast<size_t> (trackIndex) >= tracks->size())
        return;

    // Guards against copying the member vector onto itself when a caller passes it back.
    if (&ranges != &alternativeRanges)
        alternativeRanges = ranges;

    fadeOutSeconds = static_cast<float> (fadeOut);
    track = (*tracks)[static_cast<size_t> (trackIndex)];
    groupStats = stats;
    rebuildMarkers();
    updateView();
}

//==============================================================================
void WaveformComponent::addWaveformListener (WaveformListener* listener)
{
    if (listener != nullptr)
        listeners.add (listener); // the list itself ignores one already present
}

void WaveformComponent::clearWaveformListeners()
{
    listeners.clear();
}

juce::Array<WaveformListener*> WaveformComponent::getWaveformListeners() const
{
    const auto& registered = listeners.getListeners();
    // Copies the listeners under the list's own lock.
    const juce::ScopedLock lock (registered.getLock());
    return juce::Array<WaveformListener*> (registered.begin(), registered.size());
}

void WaveformComponent::setPreviewPlayer (std::shared_ptr<FatSamplesPlayer> player)
{
    previewPlayer = std::move (player);
}

void WaveformComponent::resetZoomAndScroll()
{
    zoom = 1.0;
    verticalZoom = 1.0;
    visibleStart = 0.0;
    updateView();
}

//==============================================================================
int WaveformComponent::sampleToX (double position) const
{
    if (sampleRate <= 0.0 || visibleLength <= 0.0)
        return 0;

    // For example, at 48 kHz with the view starting at 1 s, 2 s visible and 800 pixels wide,
    // sample 72000 (1.5 s) lands at x 200.
    return juce::roundToInt ((position / sampleRate - visibleStart) * (getWidth() / visibleLength));
}

double WaveformComponent::xToTime (double x) const
{
    const auto width = getWidth();
    // The inverse of sampleToX; a zero-width view maps every x to the visible start.
    return width > 0 ? visibleLength / width * x + visibleStart : visibleStart;
}

void WaveformComponent::updateView()
{
    const auto width = getWidth();
    // Fade widths are kept in pixels, so they are recomputed whenever the visible length or the
    // width changes.
    pixelsPerSecond = visibleLength > 0.0 ? width / visibleLength : 0.0;

    for (auto& [position, marker] : markers)
        marker->fadeWidth = visibleLength > 0.0 ? static_cast<int> (fadeOutSeconds / visibleLength * width) : 0;

    // Every range change reaches the listeners, which keeps the ruler, the scroll bar and the
    // other waveforms in step.
    listeners.call ([this] (WaveformListener& listener)
                    { listener.visibleRangeChanged (visibleStart, visibleLength, totalLength, sampleRate); });
    repaint();
}

double WaveformComponent::clampedStart (double start) const
{
    // Keeps the visible window inside the sound: no earlier than 0 and ending no later than the
    // total length.
    return std::min (std::max (start, 0.0), totalLength - visibleLength);
}

void WaveformComponent::setVisibleStart (double start)
{
    if (start < 0.0)
        visibleStart = 0.0;
    else if (start + visibleLength > totalLength)
        visibleStart = totalLength - visibleLength;
    else
        visibleStart = start;
}

void WaveformComponent::centreOnSample (int position)
{
    if (sampleRate <= 0.0)
        return;

    setVisibleStart (position / sampleRate - visibleLength * 0.5);
}

void WaveformComponent::zoomHorizontally (bool zoomIn)
{
    const auto width = getWidth();

    if (! hasAudio() || width <= 0)
        return;

    // Zoom doubles or halves; halving below 1, where the whole sound is shown, is refused.
    const auto newZoom = zoomIn ? zoom * 2.0 : zoom * 0.5;

    if (newZoom < 1.0)
        return;

    const auto oldLength = visibleLength;
    zoom = newZoom;
    visibleLength = totalLength / zoom;

    // Keep the time under the centre pixel where it was.
    const auto centre = static_cast<double> (width / 2);
    // Shifts the start by the change in time under the centre pixel. With 8 s total and 800
    // pixels, zooming from 1 to 2 gives a shift of 4 − 2 = 2 s. The window becomes 2–6 s and 4 s
    // stays centred.
    visibleStart = clampedStart (visibleStart + (oldLength / width * centre - visibleLength / width * centre));
    updateView();
}

void WaveformComponent::zoomVertically (bool zoomIn)
{
    if (! hasAudio())
        return;

    // Vertical zoom steps by a factor of 1.5 in either direction.
    verticalZoom = zoomIn ? verticalZoom * 1.5 : verticalZoom / 1.5;
    updateView();
}

//==============================================================================
void WaveformComponent::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // Tells the other views first, then handles the wheel itself. Mirrored calls arrive in
    // wheelMoved, which does not forward them, so events do not loop.
    listeners.call ([&] (WaveformListener& listener)
                    { listener.wheelMoved (event, wheel); });
    handleWheel (event, wheel);
}

void WaveformComponent::wheelMoved (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    handleWheel (event, wheel);
}

void WaveformComponent::handleWheel (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (! hasAudio())
        return;

    // The state at the time of handling: a mirrored event carries the other view's.
    const auto modifiers = juce::ModifierKeys::getCurrentModifiers().getRawFlags();
    const auto dy = static_cast<double> (wheel.deltaY);
    // Zooming in and out are symmetric: deltaY 0.1 gives 2 and -0.1 gives 1 / 2 = 0.5, while 0
    // gives 1.
    const auto factor = dy > 0.0 ? 1.0 + 10.0 * dy : -1.0 / (10.0 * dy - 1.0);
    const auto width = getWidth();

    if (modifiers == juce::ModifierKeys::ctrlModifier)
    {
        const auto newZoom = factor * zoom;

        if (newZoom >= 1.0 && width > 0)
        {
            const auto oldLength = visibleLength;
            zoom = newZoom;
            visibleLength = totalLength / zoom;

            // Keep the time under the mouse where it was.
            visibleStart = clampedStart (visibleStart + (oldLength - visibleLength) / width * event.position.x);
        }
    }
    else if (modifiers == juce::ModifierKeys::altModifier)
    {
        // Unlike the key zoom, the wheel changes vertical zoom linearly, by half the wheel delta.
        verticalZoom -= dy * 0.5;
    }
    else
    {
        // Scrolls by a fifth of the visible length per unit of wheel delta.
        visibleStart = clampedStart (visibleStart + visibleLength / 5.0 * dy);
    }

    updateView();
}

//==============================================================================
void WaveformComponent::mouseDown (const juce::MouseEvent& event)
{
    // Mirrors the click to the other views, then handles it with own set. Only the clicked view
    // shows the warning, writes the log and reports cut changes to its track.
    listeners.call ([&] (WaveformListener& listener)
                    { listener.waveformClicked (event); });
    handleMouseDown (event, true);
}

void WaveformComponent::waveformClicked (const juce::MouseEvent& event)
{
    handleMouseDown (event, false);
}

void WaveformComponent::handleMouseDown (const juce::MouseEvent& event, bool own)
{
    const auto seconds = xToTime (event.position.x);
    const auto modifiers = juce::ModifierKeys::getCurrentModifiers().getRawFlags();

    // Flags are compared exactly: the right button alone adds a cut, left plus Ctrl alone deletes
    // one, and anything else selects.
    if (modifiers == juce::ModifierKeys::rightButtonModifier)
    {
        if (cutsLocked)
            return;

        // Converts the clicked time to a sample index on this track.
        const auto position = juce::roundToInt (seconds * sampleRate);

        switch (addCut (position, own))
        {
            case CutResult::added:
                break;

            case CutResult::alreadyThere:
                if (own)
                    warningBox = kalvor::studio::ScopedMessageBox::show (juce::MessageBoxOptions()
                                                                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                                                                             .withTitle ({})
                                                                             .withMessage (markerAlreadyThereMessage)
                                                                             .withButton ("OK")
                                                                             .withAssociatedComponent (this));
                return;

            case CutResult::outsideAudio:
                if (own)
                    studiolog::info ("no cut added: {} is outside the track's audio", position);
                return;

            case CutResult::noTrack:
                return;
        }
    }
    else if (modifiers == (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier))
    {
        if (cutsLocked)
            return;

        deleteClickedCut (seconds, own);
    }
    else
    {
        selectClickedChop (seconds, own);
    }

    updateView();
}

void WaveformComponent::deleteClickedCut (double seconds, bool own)
{
    // The cut to delete is the one whose span holds the click; a click before the first
    // cut holds none.
    const auto position = track != nullptr && ! track->chops->empty() ? findChopContaining (seconds) : -1;

    if (position < 0)
    {
        studiolog::error ("can't delete marker, out of bound");
        return;
    }

    // Every mirrored view erases the cut from its own track, but only the clicked one reports the
    // change.
    track->chops->erase (position);

    if (own)
        track->notifyCutsChanged (true);

    deleteCut (position);
}

void WaveformComponent::selectClickedChop (double seconds, bool own)
{
    const auto position = findChopAt (seconds).first;

    // A click outside any chop sets -1, which clears the selection.
    selectedCut = position;
    selectCutGroup (position, false);

    if (position < 0)
        return;

    renderer.findHitAtOrBefore (position);

    const auto entry = std::find_if (selection.begin(), selection.end(), [position] (const SelectedCut& cut)
                                     { return cut.position == position; });
    // If the chop is in the selection, the preview cursor moves to its index there.
    if (entry != selection.end())
        previewCursor = static_cast<size_t> (std::distance (selection.begin(), entry));

    if (const auto marker = markers.find (position); marker != markers.end())
    {
        // Only the clicked view marks its marker primary; the mirrored views record false.
        primaryCut = position;
        marker->second->primary = own;
        primaryOwn = own;
    }
    else
    {
        primaryCut = -1;
    }
}

void WaveformComponent::cursorMoved (double seconds)
{
    // Converts seconds to a sample index and centres the view on it.
    cursor = juce::roundToInt (seconds * sampleRate);
    renderer.findHitAtOrBefore (cursor);
    centreOnSample (cursor);
    updateView();
}

void WaveformComponent::resized()
{
    renderer.setMiddleY (getHeight() / 2.0);

    // The fade ramps are in pixels: a new width changes them as a new range would.
    const auto width = getWidth();
    // Fade widths are stored in pixels, so a new width changes them just as a new visible range
    // would.
    for (auto& [position, marker] : markers)
        marker->fadeWidth = visibleLength > 0.0 ? static_cast<int> (fadeOutSeconds / visibleLength * width) : 0;
}

void WaveformComponent::previewChop (int chopIndex)
{
    // A hit has one layer per track, in track order: this track's layer of the chop's hit.
    if (previewPlayer != nullptr)
        previewPlayer->play (trackIndex, chopIndex, 0.0f);
}
