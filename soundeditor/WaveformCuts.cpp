// WaveformComponent: cuts, their markers and the selection.

#include "soundeditor/WaveformComponent.h"

#include "app/Logging.h"
#include "soundeditor/VelocityScale.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
    const juce::Colour ungroupedMarkerColour { 0xffb6bbc1 };

    // Room a chop's name needs on its marker.
    constexpr int nameMinimumWidth = 119;
    constexpr int nameMinimumHeight = 35;
} // namespace

// Checks run in this order, so an existing chop reports alreadyThere before the range test; with
// 1000 samples, position 999 is stored and 1000 is outsideAudio.
WaveformComponent::CutResult WaveformComponent::addCut (int position, bool notify)
{
    if (track == nullptr)
        return CutResult::noTrack;

    if (track->chops->count (position) > 0)
        return CutResult::alreadyThere;

    if (position < 0 || track->buffer == nullptr || position >= track->buffer->getNumSamples())
        return CutResult::outsideAudio;

    // The new chop starts active, unshifted and at -100 dB; its end and length are not set here.
    auto chop = std::make_shared<Track::Chop>();
    chop->start = position;
    chop->active = true;
    chop->level = -100.0;
    chop->rrShift = 0;
    (*track->chops)[position] = std::move (chop);

    // No marker is made here: layoutMarkers skips the chop until rebuildMarkers runs. Without
    // notify the track is not asked to report the cut.
    if (notify)
        track->notifyCutsChanged (true);

    return CutResult::added;
}

// Takes the first chop starting strictly before the position whose successor starts strictly after
// it, else the last chop: with chops at 100, 500 and 900, position 300 gives 100, while 500 and 50
// both give 900.
std::pair<int, double> WaveformComponent::findChopAt (double seconds) const
{
    if (track == nullptr || track->chops->empty())
        return { -1, 0.0 };

    const auto position = static_cast<int> (seconds * sampleRate);
    const auto& chops = *track->chops;

    for (auto it = chops.begin(); it != chops.end(); ++it)
    {
        const auto next = std::next (it);

        if (next == chops.end() || (it->first < position && position < next->first))
            return { it->first, it->second->level };
    }

    return { -1, 0.0 };
}

int WaveformComponent::findChopContaining (double seconds) const
{
    if (track == nullptr || track->chops->empty())
        return -1;

    const auto position = static_cast<int> (seconds * sampleRate);
    const auto& chops = *track->chops;
    // The predecessor of the first chop starting after the position is the last start at or before
    // it: with chops at 100, 500 and 900, 650 gives 500 and 50 gives -1.
    const auto after = chops.upper_bound (position);

    return after == chops.begin() ? -1 : std::prev (after)->first;
}

void WaveformComponent::deleteCut (int position)
{
    // Prunes and reindexes the selection first; the chop itself stays in the track.
    refreshSelection();

    const auto marker = markers.find (position);

    if (marker == markers.end())
    {
        studiolog::warn ("couldn't delete cut: {}", position);
        return;
    }

    // The marker is detached as child and key listener before the map entry that owns it is
    // erased.
    removeChildComponent (marker->second.get());
    removeKeyListener (marker->second.get());
    markers.erase (marker);
}

//==============================================================================
void WaveformComponent::selectCutGroup (int position, bool updateViewAfterwards)
{
    // The first group listing the position wins; with none, selectCuts receives nothing and clears
    // the selection.
    std::vector<int> members;

    if (groupStats != nullptr)
    {
        for (const auto& stat : *groupStats)
        {
            if (std::find (stat.hits.begin(), stat.hits.end(), position) != stat.hits.end())
            {
                members = stat.hits;
                break;
            }
        }
    }

    selectCuts (members);

    if (updateViewAfterwards)
        updateView();
}

void WaveformComponent::selectCuts (const std::vector<int>& positions)
{
    for (auto& [position, marker] : markers)
    {
        marker->selected = false;
        marker->primary = false;
    }

    // primaryCut itself is kept; only rebuildMarkers' permission to flag it primary again is
    // dropped.
    primaryOwn = false;
    selection.clear();
    previewCursor = 0;

    for (const auto position : positions)
    {
        if (const auto marker = markers.find (position); marker != markers.end())
            marker->second->selected = true;

        // chopIndex is the rank in start order: with chops at 100, 500 and 900, position 900 gets
        // 2. A position without a chop gets no entry.
        if (track != nullptr)
            if (const auto chop = track->chops->find (position); chop != track->chops->end())
                selection.push_back ({ position, static_cast<int> (std::distance (track->chops->begin(), chop)) });
    }
}

void WaveformComponent::refreshSelection()
{
    if (track == nullptr)
    {
        selection.clear();
    }
    else
    {
        // Ranks are recomputed because chops come and go: an entry at 500 with index 1 becomes 0
        // once the chop at 100 is gone, and entries whose chop vanished are dropped.
        const auto& chops = *track->chops;
        std::vector<SelectedCut> kept;

        for (const auto& entry : selection)
            if (const auto chop = chops.find (entry.position); chop != chops.end())
                kept.push_back ({ entry.position, static_cast<int> (std::distance (chops.begin(), chop)) });

        selection = std::move (kept);

        if (chops.count (selectedCut) == 0)
            selectedCut = -1;

        if (chops.count (primaryCut) == 0)
            primaryCut = -1;
    }

    if (previewCursor >= selection.size())
        previewCursor = 0;
}

//==============================================================================
int WaveformComponent::groupVelocity (int group) const
{
    if (group < 0 || groupStats == nullptr || groupStats->empty())
        return 0;

    const auto count = groupStats->size();

    // The last group always gets 127; count is at least 1 here, so count - 1 cannot wrap.
    if (static_cast<size_t> (group) >= count - 1)
        return 127;

    // The chart's ranges count only when there is one per group; otherwise the group's own maximum
    // is used.
    const auto level = alternativeRanges.size() == count ? alternativeRanges[static_cast<size_t> (group)].second
                                                         : (*groupStats)[static_cast<size_t> (group)].maxDb;

    if (! std::isfinite (level))
        return 1;

    // 127 * 10^(dB/40), clamped to 0..127: 0 dB gives 127, -20 dB gives 40.
    return std::clamp (static_cast<int> (std::lround (127.0 * std::pow (10.0, level / 40.0))), 0, 127);
}

void WaveformComponent::colourMarker (MarkerComponent& marker) const
{
    marker.group = -1;

    if (groupStats != nullptr && marker.chop != nullptr)
    {
        const auto level = static_cast<float> (marker.chop->level);

        for (size_t g = 0; g < groupStats->size(); ++g)
        {
            const auto& stat = (*groupStats)[g];

            // 0.01 dB of slack on both sides puts a level on a shared boundary in the earlier
            // group: with ranges -30..-20 and -20..-10, -20 dB is group 0.
            if (level + 0.01f > stat.minDb && level < stat.maxDb + 0.01f)
            {
                marker.group = static_cast<int> (g);
                break;
            }
        }
    }

    marker.velocity = groupVelocity (marker.group);
    // Markers in no group (group -1, velocity 0) get the fixed ungrouped colour.
    marker.colour = marker.group >= 0 ? velocityToColour (marker.velocity) : ungroupedMarkerColour;
}

bool WaveformComponent::addMarker (int position)
{
    if (track == nullptr)
        return false;

    const auto chop = track->chops->find (position);

    if (chop == track->chops->end())
        return false;

    auto marker = std::make_shared<MarkerComponent>();
    marker->chop = chop->second;
    marker->fadeOutSeconds = fadeOutSeconds;
    marker->sampleRate = sampleRate;
    colourMarker (*marker);
    // Markers ignore the mouse, so every click reaches this view.
    marker->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (marker.get());
    addKeyListener (marker.get());
    markers[position] = std::move (marker);
    return true;
}

void WaveformComponent::setAlternativeSampleDbRanges (const std::vector<DrumImporter::DbRange>& ranges)
{
    alternativeRanges = ranges;

    for (auto& [position, marker] : markers)
    {
        colourMarker (*marker);
        marker->repaint();
    }
}

void WaveformComponent::removeAllMarkers()
{
    for (auto& [position, marker] : markers)
    {
        removeChildComponent (marker.get());
        removeKeyListener (marker.get());
    }

    markers.clear();
}

void WaveformComponent::rebuildMarkers()
{
    // Markers come back unselected; the pruned selection's flags are then restored, and the
    // primary flag only while primaryOwn holds.
    removeAllMarkers();

    if (track != nullptr)
        for (const auto& [position, chop] : *track->chops)
            addMarker (position);

    refreshSelection();

    for (const auto& entry : selection)
        if (const auto marker = markers.find (entry.position); marker != markers.end())
            marker->second->selected = true;

    if (primaryOwn && primaryCut >= 0)
        if (const auto marker = markers.find (primaryCut); marker != markers.end())
            marker->second->primary = true;
}

void WaveformComponent::layoutMarkers()
{
    if (track == nullptr || sampleRate <= 0.0)
        return;

    const auto width = getWidth();
    const auto height = getHeight();
    // paint runs this layout, so zoom and scroll changes move the markers on the next repaint.
    pixelsPerSecond = visibleLength > 0.0 ? width / visibleLength : 0.0;

    for (const auto& [position, chop] : *track->chops)
    {
        const auto found = markers.find (position);

        if (found == markers.end())
            continue; // a new cut: its marker comes with the importer's next notification

        auto& marker = *found->second;
        const auto x0 = sampleToX (chop->start);
        const auto x1 = sampleToX (chop->end);

        // Hidden only when the chop lies wholly outside the view.
        if (x1 < 0 || x0 > width)
        {
            marker.setVisible (false);
            continue;
        }

        marker.setVisible (true);
        // At least 10 px wide: 4410 samples at 44100 Hz and 500 px per second give 50 px. Names
        // show only on tracks of individual files, above 119 by 35 px.
        const auto markerWidth = std::max (10, static_cast<int> (chop->length / sampleRate * pixelsPerSecond));
        const auto showName = track->individualWavs && markerWidth > nameMinimumWidth && height > nameMinimumHeight
                              && MarkerComponent::displayName (*chop).isNotEmpty();

        if (showName != marker.showName)
        {
            marker.showName = showName;
            marker.repaint();
        }

        marker.setBounds (x0, 0, markerWidth, height);
    }
}

//==============================================================================
int WaveformComponent::currentCut() const
{
    // Order: the selected cut with a marker, the marker nearest the cursor, then the primary cut.
    // Ties keep the earlier marker: markers at 100 and 500 with the cursor at 300 give 100.
    if (selectedCut >= 0 && markers.count (selectedCut) > 0)
        return selectedCut;

    if (cursor >= 0 && ! markers.empty())
    {
        auto nearest = markers.begin()->first;

        for (const auto& [position, marker] : markers)
            if (std::abs (position - cursor) < std::abs (nearest - cursor))
                nearest = position;

        return nearest;
    }

    if (primaryCut >= 0 && markers.count (primaryCut) > 0)
        return primaryCut;

    return -1;
}

bool WaveformComponent::selectMarker (int position, bool notify)
{
    cursor = position;
    selectedCut = position;
    // Selects the whole group holding the marker, or nothing when no group lists it; without a
    // sample rate no time can be sent, so listeners are not told.
    selectCutGroup (position, false);
    centreOnSample (position);

    if (notify && sampleRate > 0.0)
        listeners.call ([this, position] (WaveformListener& listener)
                        { listener.cursorMoved (position / sampleRate); });

    updateView();
    return true;
}

bool WaveformComponent::selectPreviousCut (bool notify)
{
    if (markers.empty())
        return false;

    const auto current = currentCut();

    // Without a current cut the last marker is taken; currentCut returns only -1 or a marker key,
    // so the find below succeeds.
    if (current < 0)
        return selectMarker (std::prev (markers.end())->first, notify);

    const auto found = markers.find (current);

    if (found == markers.begin())
        return false;

    return selectMarker (std::prev (found)->first, notify);
}

bool WaveformComponent::selectNextCut (bool notify)
{
    if (markers.empty())
        return false;

    const auto current = currentCut();

    if (current < 0)
        return selectMarker (markers.begin()->first, notify);

    // currentCut gave a marker key, so find succeeds; past the last marker, next is end and
    // nothing changes.
    const auto next = std::next (markers.find (current));

    if (next == markers.end())
        return false;

    return selectMarker (next->first, notify);
}
