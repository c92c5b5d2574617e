/*
 * Draws round-robin groups as columns on a 0..127 velocity axis and lets the user drag the dB
 * edges between neighbouring groups. samplesStatsUpdated stores the statistics, rebuildFromStats
 * derives the parallel groups and ranges vectors from them, matching edited ranges then replace
 * the computed ones, and updateDirection decides whether the axis is mirrored. Mouse handlers turn
 * x into velocity with xToVelocity, and into dB through the VelocityScale conversions; dragging
 * rewrites the shared edge of two ranges and passes the whole list to the listener. paint draws
 * columns, boundary lines and labels from the same ranges, highlighting the dragged or else the
 * hovered boundary.
 */
#include "soundeditor/ChartComponent.h"

#include "soundeditor/VelocityScale.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioControls.h"
#include "ui/style/StudioFonts.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace
{
    // Pixel tolerance boundaryAt allows between the pointer and a boundary line.
    constexpr float boundaryGrabDistance = 5.0f;
    constexpr int headerHeight = 32;
    constexpr float axisHeight = 20.0f;
    constexpr float maximumPlotHeight = 96.0f;
    // Compared with the pressed key code; 32 is the character code of the space bar.
    constexpr int spaceKey = 32;
} // namespace

ChartComponent::ChartComponent()
{
    resetButton.setButtonText ("Reset ranges");
    resetButton.setTooltip ("Reset chart ranges");
    resetButton.onClick = [this]
    { resetRanges(); };
    // Added hidden; it becomes visible only once ranges count as edited.
    addChildComponent (resetButton);

    headerLabel.setJustificationType (juce::Justification::centredLeft);
    headerLabel.setBorderSize ({ 0, 0, 0, 0 });
    headerLabel.setFont (getMonospacedFont (16.0f));
    headerLabel.setColour (juce::Label::textColourId, StudioColours::textSecondary);
    // The label passes clicks through, so mouseDown on the chart still fires over the header text.
    headerLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (headerLabel);

    // With no groups yet this shows "NO HITS".
    updateHeaderText();
    // Needed for keyPressed to receive Space.
    setWantsKeyboardFocus (true);
}

void ChartComponent::samplesStatsUpdated (const std::shared_ptr<DrumImporter::StatList>& newStats,
                                          const std::shared_ptr<DrumImporter::TrackList>&,
                                          double,
                                          double,
                                          const std::vector<DbRange>& editedRanges)
{
    JUCE_ASSERT_MESSAGE_THREAD

    stats = newStats;
    // The computed ranges are rebuilt first so the edited list's size can be checked against them;
    // edits made for a different number of groups are dropped. For example, with three groups a
    // three-entry list is taken, and a two-entry list is ignored.
    rebuildFromStats();

    if (stats != nullptr && ! editedRanges.empty() && editedRanges.size() == ranges.size())
    {
        rangesEdited = true;
        ranges = editedRanges;

        // Keeps each group's upperDb in step with the adopted ranges so columns and boundaries
        // agree.
        for (size_t i = 0; i < groups.size(); ++i)
            groups[i].upperDb = ranges[i].second;
    }
    else
    {
        rangesEdited = false;
    }

    // Runs after the rebuild because it reads the hit positions of the new statistics.
    updateDirection();

    // With no groups the previous selection is kept unchanged.
    if (! groups.empty())
        selectedGroup = std::clamp (selectedGroup, 0, static_cast<int> (groups.size()) - 1);

    resetButton.setVisible (rangesEdited);
    updateHeaderText();
    repaint();
}

void ChartComponent::rebuildFromStats()
{
    groups.clear();
    ranges.clear();

    if (stats == nullptr)
        return;

    // Lower edge of the first range. Stat maxima of -30, -18 and -6 dB give ranges (-100,-30),
    // (-30,-18) and (-18,-6).
    auto previousEdge = -100.0f;

    for (const auto& stat : *stats)
    {
        groups.push_back ({ stat.activeHits, stat.maxDb });
        ranges.emplace_back (previousEdge, stat.maxDb);
        previousEdge = stat.maxDb;
    }
}

void ChartComponent::updateDirection()
{
    // Mirror the axis when the recording went from loud to soft, so the groups read in
    // recording order: compare the groups of the earliest and the latest hits.
    std::vector<std::pair<int, int>> hitGroups;

    if (stats != nullptr)
        for (size_t group = 0; group < stats->size(); ++group)
            for (auto hit : (*stats)[group].hits)
                hitGroups.emplace_back (hit, static_cast<int> (group));

    reversed = false;

    // With fewer than two hits there is nothing to compare, so the axis stays unmirrored.
    if (hitGroups.size() < 2)
        return;

    // Pairs sort by hit position first, so the earliest hits come first and the latest last.
    std::sort (hitGroups.begin(), hitGroups.end());
    // Averages a quarter of the hits at each end when there are at least eight. With 10 hits,
    // count is 2: the group indices of the two earliest hits are summed against those of the two
    // latest. With 7 hits, only the very first and very last are compared.
    const auto count = hitGroups.size() >= 8 ? hitGroups.size() / 4 : size_t { 1 };
    double first = 0.0, last = 0.0;

    for (size_t i = 0; i < count; ++i)
    {
        first += hitGroups[i].second;
        last += hitGroups[hitGroups.size() - 1 - i].second;
    }

    // A tie leaves the axis unmirrored.
    reversed = first > last;
}

void ChartComponent::updateHeaderText()
{
    if (groups.empty())
    {
        headerLabel.setText ("NO HITS", juce::dontSendNotification);
        return;
    }

    selectedGroup = std::clamp (selectedGroup, 0, static_cast<int> (groups.size()) - 1);
    const auto& group = groups[static_cast<size_t> (selectedGroup)];
    // Groups are shown counting from 1.
    headerLabel.setText (fmt::format ("RR {} / {} HITS", selectedGroup + 1, group.activeHits), juce::dontSendNotification);
}

void ChartComponent::resetRanges()
{
    if (stats == nullptr)
        return;

    // Rebuilding discards the edits; the mirroring and the selected group are kept.
    rebuildFromStats();
    hoveredBoundary = -1;
    draggedBoundary = -1;
    rangesEdited = false;
    resetButton.setVisible (false);
    updateHeaderText();
    setMouseCursor (juce::MouseCursor::NormalCursor);

    // An empty list tells the listener the ranges were reset.
    if (listener != nullptr)
        listener->rangesChanged ({});

    repaint();
}

float ChartComponent::xToVelocity (float x) const
{
    const auto width = static_cast<float> (getWidth());

    if (width <= 0.0f)
        return 0.0f;

    // Mirroring measures from the right edge. With width 254 and x 64 the velocity is 32, or 95
    // when reversed.
    return std::clamp ((reversed ? width - x : x) / width * 127.0f, 0.0f, 127.0f);
}

float ChartComponent::velocityToX (float velocity) const
{
    const auto width = static_cast<float> (getWidth());

    if (width <= 0.0f)
        return 0.0f;

    // Out-of-range velocities are clamped first, so the result stays within 0..width.
    const auto x = std::clamp (velocity, 0.0f, 127.0f) / 127.0f * width;
    return reversed ? width - x : x;
}

int ChartComponent::boundaryCount() const
{
    // Each boundary is the upper edge of every range but the last, so n ranges give n - 1
    // boundaries and an empty list gives 0.
    return std::max (static_cast<int> (ranges.size()) - 1, 0);
}

float ChartComponent::upperDbOf (size_t group) const
{
    // Prefers the range edge and falls back to the group's stored upperDb only for an index past
    // the ranges.
    return group < ranges.size() ? ranges[group].second : groups[group].upperDb;
}

float ChartComponent::boundaryX (int boundary) const
{
    if (boundary < 0 || boundary >= boundaryCount())
        return -1.0f;

    // Boundary i sits at the upper dB edge of range i, converted to velocity and then to x.
    return velocityToX (decibelsToVelocity (ranges[static_cast<size_t> (boundary)].second));
}

int ChartComponent::boundaryAt (float x) const
{
    if (ranges.size() < 2)
        return -1;

    auto nearest = -1;
    auto nearestDistance = std::numeric_limits<float>::max();

    for (int boundary = 0; boundary < boundaryCount(); ++boundary)
    {
        const auto distance = std::abs (boundaryX (boundary) - x);

        // Using <= lets a later boundary at an equal distance replace an earlier one.
        if (distance <= boundaryGrabDistance && distance <= nearestDistance)
        {
            nearest = boundary;
            nearestDistance = distance;
        }
    }

    return nearest;
}

void ChartComponent::dragRangeBoundary (int boundary, float x)
{
    if (boundary < 0 || boundary >= boundaryCount())
        return;

    const auto index = static_cast<size_t> (boundary);
    // xToVelocity already clamps to 0..127; with zero width the target velocity is 0.
    auto velocity = getWidth() <= 0 ? 0.0f : xToVelocity (x);

    // Keep half a velocity step free on either side while there is room, so a boundary
    // never touches or crosses its neighbours.
    const auto lowest = boundary == 0 ? 0.0f : decibelsToVelocity (ranges[index - 1].second);
    // index + 1 always exists because boundary is below boundaryCount(). The first boundary is
    // bounded below by velocity 0, not by the -100 dB edge.
    const auto highest = decibelsToVelocity (ranges[index + 1].second);
    // With neighbours at velocities 40 and 41 there is room, so the boundary is held to exactly
    // 40.5. With 40 and 40.6 there is no room, so it may move anywhere from 40 to 40.6.
    const auto roomy = lowest + 0.5f <= highest - 0.5f;
    const auto lower = roomy ? lowest + 0.5f : lowest;
    const auto upper = roomy ? highest - 0.5f : highest;
    velocity = velocity < lower ? lower : std::min (velocity, upper);

    const auto decibels = velocityToDecibels (velocity);

    if (index < groups.size())
        groups[index].upperDb = decibels;

    // Both ranges that share the edge are updated, so they stay adjacent.
    ranges[index].second = decibels;
    ranges[index + 1].first = decibels;
    rangesEdited = true;
    resetButton.setVisible (true);

    if (listener != nullptr)
        listener->rangesChanged (ranges);

    repaint();
}

void ChartComponent::resized()
{
    const auto width = getWidth();
    // The button sits 8 pixels from the right edge but never left of x 8; the label goes under the
    // 32-pixel section header.
    resetButton.setBounds (std::max (width - 136, 8), 4, 128, 24);
    headerLabel.setBounds (12, 36, std::max (width - 20, 0), 18);
}

bool ChartComponent::keyPressed (const juce::KeyPress& key)
{
    // Any other key returns false, so the parents can still handle it.
    if (key.getKeyCode() != spaceKey)
        return false;

    if (listener != nullptr)
        listener->previewRequested();

    return true;
}

void ChartComponent::mouseMove (const juce::MouseEvent& event)
{
    // While a boundary is dragged, the hover state stays on it.
    if (draggedBoundary >= 0)
        return;

    const auto boundary = boundaryAt (event.position.x);

    // Repaints only when the pointer moves onto a different boundary or off one.
    if (boundary != hoveredBoundary)
    {
        hoveredBoundary = boundary;
        setMouseCursor (boundary >= 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void ChartComponent::mouseExit (const juce::MouseEvent&)
{
    if (draggedBoundary >= 0)
        return;

    hoveredBoundary = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void ChartComponent::mouseDown (const juce::MouseEvent& event)
{
    // Grabbing a boundary takes priority over selecting a group.
    draggedBoundary = boundaryAt (event.position.x);

    if (draggedBoundary >= 0)
    {
        hoveredBoundary = draggedBoundary;
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    }
    else if (groups.empty())
    {
        selectedGroup = 0;
        updateHeaderText();
    }
    else if (getWidth() > 0)
    {
        const auto velocity = xToVelocity (event.position.x);
        // The default is the last group, for clicks past every upper edge. The loop picks the
        // first group whose upper velocity reaches the click. With upper edges at velocities 40,
        // 90 and 127, a click at 60 selects the second group.
        selectedGroup = static_cast<int> (groups.size()) - 1;

        for (size_t group = 0; group < groups.size(); ++group)
        {
            if (decibelsToVelocity (upperDbOf (group)) >= velocity)
            {
                selectedGroup = static_cast<int> (group);
                break;
            }
        }

        updateHeaderText();
    }

    // Also runs when a boundary was grabbed or the width is zero, so the listener is told about
    // the current selection's first hit. Groups without hits send nothing.
    if (listener != nullptr && stats != nullptr && selectedGroup < static_cast<int> (stats->size()))
    {
        const auto& hits = (*stats)[static_cast<size_t> (selectedGroup)].hits;

        if (! hits.empty())
            listener->hitSelected (hits.front());
    }

    repaint();
}

void ChartComponent::mouseDrag (const juce::MouseEvent& event)
{
    if (draggedBoundary < 0)
        return;

    dragRangeBoundary (draggedBoundary, event.position.x);
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
}

void ChartComponent::mouseUp (const juce::MouseEvent& event)
{
    draggedBoundary = -1;
    // Hover is recomputed where the button was released, so the cursor matches the boundary under
    // it.
    hoveredBoundary = boundaryAt (event.position.x);
    setMouseCursor (hoveredBoundary >= 0 ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void ChartComponent::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    g.fillAll (StudioColours::windowBackground);
    StudioControls::drawSectionHeader (g, { 0, 0, getWidth(), std::min (getHeight(), headerHeight) }, "Round robin groups");

    if (groups.empty())
        return;

    // The axis strip takes the bottom 20 pixels.
    const auto axisTop = std::max (height - axisHeight, 0.0f);
    // Leaves the header plus 38 pixels for column labels, capped at 96. With height 200: axisTop
    // is 180, 180 - 32 - 38 = 110, which is capped to 96, so plotTop is 84.
    const auto plotHeight = std::clamp (axisTop - headerHeight - 38.0f, 0.0f, maximumPlotHeight);

    if (width <= 0.0f || plotHeight <= 0.0f)
        return;

    const auto plotTop = axisTop - plotHeight;

    g.setColour (StudioColours::editorBackground);
    g.fillRect (juce::Rectangle<float> { 0.0f, axisTop, width, axisHeight });
    g.setFont (getMonospacedFont (11.0f));

    paintGroups (g, plotTop, plotHeight, axisTop);

    g.setColour (StudioColours::hoverOutline);

    // Every range's upper edge gets a line, including the last one, which is not draggable; lines
    // run through the axis strip to the bottom.
    for (const auto& range : ranges)
    {
        const auto x = velocityToX (decibelsToVelocity (range.second));
        g.drawLine (x, plotTop, x, height, 1.0f);
    }

    g.drawLine (0.0f, plotTop, width, plotTop, 1.0f);

    paintBoundaryLabels (g, axisTop);

    // A drag in progress outranks the hover.
    const auto highlighted = draggedBoundary >= 0 ? draggedBoundary : hoveredBoundary;

    if (highlighted >= 0)
    {
        const auto x = boundaryX (highlighted);
        g.setColour (StudioColours::accent.withAlpha (static_cast<juce::uint8> (0x40)));
        g.drawLine (x, plotTop, x, height, 5.0f);
        g.setColour (StudioColours::accent);
        g.drawLine (x, plotTop, x, height, 1.0f);
    }
}

void ChartComponent::paintGroups (juce::Graphics& g, float plotTop, float plotHeight, float axisTop) const
{
    // Starting at 1 keeps unit finite when no group has hits; the tallest bar fills the plot.
    auto mostHits = 1;
    for (const auto& group : groups)
        mostHits = std::max (mostHits, group.activeHits);

    const auto unit = plotHeight / static_cast<float> (mostHits);
    auto previous = 0.0f;

    for (size_t i = 0; i < groups.size(); ++i)
    {
        const auto& group = groups[i];
        const auto selected = static_cast<int> (i) == selectedGroup;
        // Never below the previous edge, so a column cannot start before the one before it ends.
        const auto velocity = std::max (decibelsToVelocity (upperDbOf (i)), previous);

        const auto x1 = velocityToX (previous);
        const auto x2 = velocityToX (velocity);
        // On a mirrored axis x2 lies left of x1, so the column starts at the smaller x and its
        // width uses the absolute difference.
        const auto left = std::min (x1, x2);
        const auto columnWidth = std::abs (x2 - x1);
        const auto barHeight = std::clamp (static_cast<float> (std::max (group.activeHits, 0)) * unit, 0.0f, plotHeight);

        // The last group is coloured as velocity 127; the others use their rounded upper velocity,
        // held to 1..127.
        auto colourVelocity = 127;
        if (i + 1 < groups.size())
        {
            colourVelocity = static_cast<int> (std::nearbyint (velocity));
            colourVelocity = colourVelocity > 0 ? std::min (colourVelocity, 127) : 1;
        }

        const auto barColour = velocityToColour (colourVelocity);
        const auto background = selected ? StudioColours::highlightBackground : StudioColours::panelBackground;

        g.setColour (background);
        g.fillRect (juce::Rectangle<float> { left, plotTop, columnWidth, plotHeight });

        // Each side is inset by 10% of the column, at most 2 pixels.
        const auto inset = std::min (0.1f * columnWidth, 2.0f);
        const auto barWidth = std::max (columnWidth - 2.0f * inset, 0.0f);
        g.setColour (background.interpolatedWith (barColour.interpolatedWith (StudioColours::textSecondary, 0.35f), selected ? 0.26f : 0.18f));
        g.fillRect (juce::Rectangle<float> { left + inset, axisTop - barHeight, barWidth, barHeight });

        g.setColour (barColour);
        // The top stripe is drawn only when the bar is tall enough to hold it; the baseline stripe
        // below is always drawn.
        if (barHeight >= 2.0f)
            g.fillRect (juce::Rectangle<float> { left + inset, axisTop - barHeight, barWidth, 2.0f });
        g.fillRect (juce::Rectangle<float> { left, axisTop - 2.0f, columnWidth, 2.0f });

        if (selected && columnWidth > 1.0f)
        {
            g.setColour (StudioColours::selectionOutline);
            g.fillRect (juce::Rectangle<float> { left, plotTop, columnWidth, 2.0f });
        }

        // Columns narrower than 70 pixels get the compact label.
        const auto text = columnWidth < 70.0f ? fmt::format ("{}|{}", i + 1, group.activeHits)
                                              : fmt::format ("RR {} / {}", i + 1, group.activeHits);
        g.setColour (selected ? StudioColours::textPrimary : StudioColours::textDim);
        g.drawText (text, static_cast<int> (left), static_cast<int> (plotTop - 18.0f), static_cast<int> (columnWidth), 16, juce::Justification::centred, true);

        previous = velocity;
    }
}

void ChartComponent::paintBoundaryLabels (juce::Graphics& g, float axisTop) const
{
    const auto width = static_cast<float> (getWidth());
    g.setColour (StudioColours::textDim);

    for (int boundary = 0; boundary < boundaryCount(); ++boundary)
    {
        const auto index = static_cast<size_t> (boundary);
        // Labels show the boundary's velocity rounded to a whole number.
        const auto text = juce::String (std::lround (decibelsToVelocity (ranges[index].second)));
        // About 8 pixels per character plus 6, kept within 12..38; "64" gets 22 pixels.
        const auto labelWidth = std::clamp (text.length() * 8 + 6, 12, 38);

        // Beside the boundary, or left of the next boundary when that one is too close.
        const auto next = reversed ? (boundary == 0 ? width : boundaryX (boundary - 1))
                                   : velocityToX (decibelsToVelocity (ranges[index + 1].second));
        // The label goes 3 pixels right of its boundary, unless that would run into the neighbour
        // on the right. On a mirrored axis, that neighbour is the previous boundary, or the right
        // edge for boundary 0.
        auto x = std::min (static_cast<int> (std::lround (next)) - labelWidth - 3,
                           static_cast<int> (std::lround (boundaryX (boundary))) + 3);
        // Finally the label is clamped inside the component.
        x = x < 0 ? 0 : std::min (x, std::max (getWidth() - labelWidth, 0));

        g.drawText (text, x, static_cast<int> (axisTop + 2.0f), labelWidth, 16, juce::Justification::centred, true);
    }
}
