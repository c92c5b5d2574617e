/*
 * Tests the velocity chart: one column per dB group, coloured and sized by its velocity and hit
 * count; range boundaries moved by index or mouse and clamped between neighbours; clicks and the
 * space key reported to a listener; mirroring of loud-to-soft recordings; and when edited ranges
 * are kept. Groups come from makeStats and reach the chart through samplesStatsUpdated. Rendered
 * images are checked pixel by pixel against velocityToColour and velocityToX, and some states are
 * saved as named snapshots.
 */
#include "soundeditor/ChartComponent.h"
#include "soundeditor/VelocityScale.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/MouseEvents.h"
#include "testsupport/Snapshots.h"
#include "ui/style/StudioColours.h"

#include <gtest/gtest.h>

using namespace kalvor::testsupport;

namespace
{
    constexpr int chartWidth = 640;
    constexpr int chartHeight = 220;
    // The axis is 20 pixels above the bottom edge. Column pixels are sampled from the rows above
    // it.
    constexpr int axisTop = chartHeight - 20;

    // Records every callback in order, so a test can count the range changes that a drag caused
    // and compare the list that was sent.
    struct RecordingListener : ChartComponent::Listener
    {
        int previews = 0;
        std::vector<int> selectedHits;
        std::vector<std::vector<ChartComponent::DbRange>> rangeChanges;

        void previewRequested() override { ++previews; }
        void hitSelected (int hit) override { selectedHits.push_back (hit); }
        void rangesChanged (const std::vector<ChartComponent::DbRange>& ranges) override { rangeChanges.push_back (ranges); }
    };

    /** Groups from the quietest to the loudest, each with its upper edge in dB and its
        hits; hit positions grow with the group unless the recording runs loud to soft. */
    std::shared_ptr<DrumImporter::StatList> makeStats (const std::vector<std::pair<float, int>>& groups, bool loudToSoft = false)
    {
        auto stats = std::make_shared<DrumImporter::StatList>();
        int position = 0;

        for (size_t g = 0; g < groups.size(); ++g)
        {
            DrumImporter::Stat stat;
            stat.maxDb = groups[g].first;
            // Each group spans exactly one dB below its upper edge.
            stat.minDb = groups[g].first - 1.0f;
            stat.activeHits = groups[g].second;

            // Positions are 1000 samples apart and count on across groups. Forward runs give 0,
            // 1000, 2000, and so on. Loud-to-soft runs count down from 1000000, so later, louder
            // groups come earlier in time.
            for (int h = 0; h < groups[g].second; ++h)
                stat.hits.push_back (loudToSoft ? 1000000 - (position++) * 1000 : (position++) * 1000);

            stats->push_back (stat);
        }

        return stats;
    }

    void showStats (ChartComponent& chart, const std::shared_ptr<DrumImporter::StatList>& stats, const std::vector<ChartComponent::DbRange>& ranges = {})
    {
        // Every test passes the same values for the arguments other than stats and ranges.
        chart.samplesStatsUpdated (stats, nullptr, 0.02, 0.0, ranges);
    }

    std::unique_ptr<ChartComponent> makeChart()
    {
        auto chart = std::make_unique<ChartComponent>();
        chart->setSize (chartWidth, chartHeight);
        return chart;
    }

    // Upper edges are -30, -20, -10 and 0 dB with 3, 5, 2 and 4 hits. Five is the largest count,
    // so group 1 sets the full bar height.
    const std::vector<std::pair<float, int>> fourGroups { { -30.0f, 3 }, { -20.0f, 5 }, { -10.0f, 2 }, { 0.0f, 4 } };
} // namespace

TEST (ChartComponent, ColumnsAreColouredByTheirVelocity)
{
    auto chart = makeChart();
    EXPECT_EQ (chart->getHeaderText(), "NO HITS");

    showStats (*chart, makeStats (fourGroups));
    // The first group is selected as soon as the stats are shown: RR 1, with its 3 hits.
    EXPECT_EQ (chart->getHeaderText(), "RR 1 / 3 HITS");
    EXPECT_FALSE (chart->isReversed());

    const auto image = renderComponent (*chart);
    saveSnapshot (image, "chart");

    auto previous = 0.0f;
    for (size_t i = 0; i < fourGroups.size(); ++i)
    {
        const auto velocity = decibelsToVelocity (fourGroups[i].first);
        // A column runs from the previous group's velocity to its own (the first from velocity 0),
        // so its middle x is the mean of the two edges.
        const auto middle = static_cast<int> ((chart->velocityToX (previous) + chart->velocityToX (velocity)) / 2.0f);
        // The loudest group is coloured as velocity 127 whatever its dB converts to. The other
        // groups use their velocity rounded to the nearest integer.
        const auto colour = velocityToColour (i + 1 == fourGroups.size() ? 127 : static_cast<int> (std::nearbyint (velocity)));

        EXPECT_TRUE (coloursMatch (image.getPixelAt (middle, axisTop - 1), colour, 0)) << i; // the column's foot
        // Bar height in proportion to the active hits (5 is the most: the full plot height of
        // 96); its top edge, 2 pixels high, is drawn in the column's colour.
        const auto edgeRow = static_cast<int> (std::floor (axisTop - fourGroups[i].second * 96.0f / 5.0f)) + 1;
        // Example: 3 hits give 200 - 3 * 96 / 5 = 142.4, floored to 142, plus 1 = 143. With 5 hits
        // the row is 105.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (middle, edgeRow), colour, 0)) << i;
        // Three rows above the edge lies outside the bar, so that pixel must differ from the
        // column colour even with a tolerance of 10.
        EXPECT_FALSE (coloursMatch (image.getPixelAt (middle, edgeRow - 3), colour, 10)) << i;
        previous = velocity;
    }

    // The selected (first) group is outlined at the top of the plot.
    const auto firstMiddle = static_cast<int> (chart->velocityToX (decibelsToVelocity (-30.0f)) / 2.0f);
    // Half the first column's right edge, taking its left edge as x 0. Row axisTop - 96 + 1 is the
    // top row of the plot.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (firstMiddle, axisTop - 96 + 1), StudioColours::selectionOutline, 0));
}

TEST (ChartComponent, BoundaryDragsStayBetweenTheirNeighbours)
{
    auto chart = makeChart();
    RecordingListener listener;
    chart->setListener (&listener);
    showStats (*chart, makeStats (fourGroups));

    chart->dragRangeBoundary (0, -100.0f); // fully left
    // A drag far to the left clamps boundary 0 to half a velocity step above velocity 0, about
    // -96.2 dB. The next range's start follows it.
    EXPECT_NEAR (chart->getRanges()[0].second, velocityToDecibels (0.5f), 1e-4f);
    EXPECT_NEAR (chart->getRanges()[0].second, -96.2f, 0.01f);
    EXPECT_EQ (chart->getRanges()[1].first, chart->getRanges()[0].second);
    // Each accepted drag sends exactly one notification, carrying the full range list.
    ASSERT_EQ (listener.rangeChanges.size(), 1u);
    EXPECT_EQ (listener.rangeChanges.back(), chart->getRanges());
    EXPECT_TRUE (chart->areRangesEdited());
    EXPECT_TRUE (chart->getResetButton().isVisible());

    chart->dragRangeBoundary (1, chartWidth + 50.0f); // fully right: half a step below group 2's edge
    // A drag far to the right stops half a velocity step below the next group's edge, so the
    // boundary never reaches a neighbour's column.
    EXPECT_NEAR (decibelsToVelocity (chart->getRanges()[1].second), decibelsToVelocity (-10.0f) - 0.5f, 1e-3f);

    // Index 3 would be the last range's upper edge and -1 names no boundary. Neither is accepted
    // or notified, so the count stays at 2.
    chart->dragRangeBoundary (3, 10.0f); // the last range has no boundary
    chart->dragRangeBoundary (-1, 10.0f);
    EXPECT_EQ (listener.rangeChanges.size(), 2u);

    // Reset sends an empty list and rebuilds the default ranges, in which range 0 runs from -100
    // dB up to the first group's edge.
    chart->resetRanges();
    EXPECT_TRUE (listener.rangeChanges.back().empty());
    EXPECT_FALSE (chart->areRangesEdited());
    EXPECT_FALSE (chart->getResetButton().isVisible());
    EXPECT_EQ (chart->getRanges()[0], (ChartComponent::DbRange { -100.0f, -30.0f }));

    // Neighbours less than one velocity apart: no half-step margins.
    showStats (*chart, makeStats ({ { -30.0f, 1 }, { -29.9f, 1 }, { -29.85f, 1 } }));
    // These neighbours are less than one velocity apart, so drags clamp exactly to their edges,
    // -30 and -29.85 dB.
    chart->dragRangeBoundary (1, -100.0f);
    EXPECT_NEAR (chart->getRanges()[1].second, -30.0f, 1e-4f);
    chart->dragRangeBoundary (1, chartWidth + 50.0f);
    EXPECT_NEAR (chart->getRanges()[1].second, -29.85f, 1e-4f);
}

TEST (ChartComponent, DraggingWithTheMouse)
{
    auto chart = makeChart();
    RecordingListener listener;
    chart->setListener (&listener);
    showStats (*chart, makeStats (fourGroups));

    const auto boundary = chart->boundaryX (1);
    // A boundary can be grabbed 4 pixels to its right but not 6.
    EXPECT_EQ (chart->boundaryAt (boundary + 4.0f), 1);
    EXPECT_EQ (chart->boundaryAt (boundary + 6.0f), -1);

    // Grabbed 3 pixels off and dragged 20 to the left, the boundary ends under the pointer, not 3
    // pixels away from it. The whole gesture sends a single range change.
    chart->mouseDown (mouseEventAt (*chart, { boundary + 3.0f, 100.0f }));
    chart->mouseDrag (mouseEventAt (*chart, { boundary - 20.0f, 100.0f }));
    chart->mouseUp (mouseEventAt (*chart, { boundary - 20.0f, 100.0f }));
    EXPECT_NEAR (chart->boundaryX (1), boundary - 20.0f, 0.01f);
    EXPECT_EQ (listener.rangeChanges.size(), 1u);
    saveSnapshot (renderComponent (*chart), "chart-dragged");
}

TEST (ChartComponent, ClickingSelectsAGroupAndItsFirstHit)
{
    auto chart = makeChart();
    RecordingListener listener;
    chart->setListener (&listener);
    showStats (*chart, makeStats (fourGroups));

    // Midway through group 2's column, between the -20 and -10 dB edges.
    const auto x = (chart->velocityToX (decibelsToVelocity (-20.0f)) + chart->velocityToX (decibelsToVelocity (-10.0f))) / 2.0f;
    chart->mouseDown (mouseEventAt (*chart, { x, 120.0f }));
    chart->mouseUp (mouseEventAt (*chart, { x, 120.0f }));
    // getSelectedGroup counts from 0 while the header counts from 1, so group 2 shows as RR 3 with
    // its 2 hits. Its first hit is at 8000 because 3 + 5 hits come before it.
    EXPECT_EQ (chart->getSelectedGroup(), 2);
    EXPECT_EQ (chart->getHeaderText(), "RR 3 / 2 HITS");
    EXPECT_EQ (listener.selectedHits, std::vector<int> { 8000 }); // hits 0..2, 3..7, then 8

    // Space asks the listener for a preview and is consumed. Other keys are passed on.
    EXPECT_TRUE (chart->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (listener.previews, 1);
    EXPECT_FALSE (chart->keyPressed (juce::KeyPress ('a')));

    chart->setListener (nullptr);
    EXPECT_TRUE (chart->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey))); // consumed without a listener too
}

TEST (ChartComponent, LoudToSoftRecordingsAreMirrored)
{
    auto chart = makeChart();
    std::vector<std::pair<float, int>> tenGroups;
    for (int i = 0; i < 10; ++i)
        tenGroups.emplace_back (-45.0f + 5.0f * i, 1);

    // In loud-to-soft positions the louder groups come first in time, so the chart mirrors and
    // puts velocity 127 at x 0.
    showStats (*chart, makeStats (tenGroups, true));
    EXPECT_TRUE (chart->isReversed());
    EXPECT_NEAR (chart->velocityToX (127.0f), 0.0f, 1e-3f); // the loudest group at the left
    saveSnapshot (renderComponent (*chart), "chart-mirrored");

    // The same groups in forward order are drawn unmirrored again.
    showStats (*chart, makeStats (tenGroups, false));
    EXPECT_FALSE (chart->isReversed());

    showStats (*chart, makeStats ({ { -10.0f, 1 }, { 0.0f, 0 } }, true)); // fewer than two hits
    EXPECT_FALSE (chart->isReversed());
}

TEST (ChartComponent, EditedRangesSurviveOnlyWithTheSameGroupCount)
{
    auto chart = makeChart();
    const std::vector<ChartComponent::DbRange> edited { { -100.0f, -35.0f }, { -35.0f, -22.0f }, { -22.0f, -12.0f }, { -12.0f, 0.0f } };

    showStats (*chart, makeStats (fourGroups), edited);
    EXPECT_TRUE (chart->areRangesEdited());
    EXPECT_TRUE (chart->getResetButton().isVisible());
    EXPECT_EQ (chart->getRanges(), edited);

    // Two groups against four edited ranges: the edits are dropped and defaults are built, with
    // range 0 ending at the first group's -20 dB edge.
    showStats (*chart, makeStats ({ { -20.0f, 2 }, { 0.0f, 3 } }), edited);
    EXPECT_FALSE (chart->areRangesEdited());
    EXPECT_FALSE (chart->getResetButton().isVisible());
    EXPECT_EQ (chart->getRanges()[0], (ChartComponent::DbRange { -100.0f, -20.0f }));

    // Null stats return the chart to its empty header.
    showStats (*chart, nullptr);
    EXPECT_EQ (chart->getHeaderText(), "NO HITS");
}
