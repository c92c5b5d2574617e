#pragma once

#include "sound/DrumImporter.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <utility>
#include <vector>

/** The round-robin level chart of the sound editor: the sound's round-robin groups side by
    side on a velocity axis (0..127), each a column over the velocities its level range maps
    to, with a bar as high as its number of active hits, coloured by velocity.

    Clicking a group selects it (the page then selects its cuts), Space asks for a preview,
    and the boundaries between groups can be dragged to set the dB ranges the export uses;
    "Reset ranges" returns to the computed ones. When the recording ran from loud to soft
    the axis is mirrored, so the groups appear in recording order. Message thread only. */
class ChartComponent : public juce::Component,
                       public DrumImporter::Listener
{
public:
    /** One group's dB range; neighbouring ranges share their edge. */
    using DbRange = DrumImporter::DbRange;

    /** What the chart tells its page. */
    class Listener
    {
    public:
        /** Space was pressed in the chart. */
        virtual void previewRequested() = 0;

        /** A group was clicked; the argument is its first hit's position. */
        virtual void hitSelected (int hit) = 0;

        /** The ranges were dragged, or reset (then the list is empty). */
        virtual void rangesChanged (const std::vector<DbRange>& /*ranges*/) {}

    protected:
        ~Listener() = default;
    };

    ChartComponent();

    /** The single listener, not owned; null for none. */
    void setListener (Listener* newListener) noexcept { listener = newListener; }

    /** Takes the new round-robin statistics and, when they still match, the importer's
        edited ranges. */
    void samplesStatsUpdated (const std::shared_ptr<DrumImporter::StatList>& stats,
                              const std::shared_ptr<DrumImporter::TrackList>& tracks,
                              double fadeOutSeconds,
                              double reserved,
                              const std::vector<DbRange>& ranges) override;

    /** Returns to the computed ranges and tells the listener with an empty list. */
    void resetRanges();

    /** Moves boundary i (between range i and i + 1) to the velocity under x, keeping it
        between its neighbours; out-of-range indices are ignored. */
    void dragRangeBoundary (int boundary, float x);

    /** The x of boundary i, -1 when there is no such boundary. */
    float boundaryX (int boundary) const;

    /** The boundary within 5 pixels of x (the nearest; a later one wins a tie), -1 for none. */
    int boundaryAt (float x) const;

    /** The velocity under x (0..127). */
    float xToVelocity (float x) const;

    /** The x of a velocity. */
    float velocityToX (float velocity) const;

    /** The group ranges in dB as drawn. */
    const std::vector<DbRange>& getRanges() const noexcept { return ranges; }
    /** The selected group. */
    int getSelectedGroup() const noexcept { return selectedGroup; }
    /** True when the ranges differ from the computed ones (the reset button shows). */
    bool areRangesEdited() const noexcept { return rangesEdited; }
    /** True when the velocity axis runs from right (0) to left (127). */
    bool isReversed() const noexcept { return reversed; }
    /** The selection text above the plot. */
    juce::String getHeaderText() const { return headerLabel.getText(); }
    /** The "Reset ranges" button. */
    juce::TextButton& getResetButton() noexcept { return resetButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    struct Group
    {
        int activeHits = 0;
        float upperDb = 0.0f;
    };

    void rebuildFromStats();
    void updateDirection();
    void updateHeaderText();
    float upperDbOf (size_t group) const;
    int boundaryCount() const;
    void paintGroups (juce::Graphics& g, float plotTop, float plotHeight, float axisTop) const;
    void paintBoundaryLabels (juce::Graphics& g, float axisTop) const;

    Listener* listener = nullptr;
    std::shared_ptr<DrumImporter::StatList> stats;
    int selectedGroup = 0;
    int hoveredBoundary = -1;
    int draggedBoundary = -1;
    bool rangesEdited = false;
    bool reversed = false;
    juce::TextButton resetButton;
    juce::Label headerLabel;
    std::vector<Group> groups;
    std::vector<DbRange> ranges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChartComponent)
};
