#pragma once

#include "sound/DrumImporter.h"
#include "soundeditor/ChartComponent.h"
#include "soundeditor/InfoComponent.h"
#include "soundeditor/TimelineComponent.h"
#include "soundeditor/TrackComponent.h"
#include "soundeditor/WaveformListener.h"
#include "ui/style/StudioControlsLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <vector>

class FatSamplesPlayer;

/** The sound editor page (the chopping view): a header with the sound's name and its
    track and chop counts (and the way back to the kit when the sound came from one), the
    time ruler, one row per track in a scrolling list, the level readout with the
    horizontal scroll bar, the sound properties beside the round-robin chart, and a footer
    with key hints.

    The page keeps no sound data. The main screen hands it the importer and the preview
    player; the page registers its children with the importer, wires every waveform to
    every other one, to the ruler and to itself, turns chart and property events into
    waveform and importer updates, shares the height among the rows, and drives the track
    level meters from the player on a 33 ms timer. Message thread only. */
class TracksViewComponent : public juce::Component,
                            public ChartComponent::Listener,
                            public WaveformListener,
                            public InfoComponent::Listener,
                            public TrackComponent::Listener,
                            public juce::ScrollBar::Listener,
                            public juce::Timer
{
public:
    /** What the page tells its owner. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The return-to-kit button was clicked. */
        virtual void returnToKitClicked() = 0;
    };

    /** The viewport of the track rows. */
    class TrackViewport : public juce::Viewport
    {
    };

    /** The return-to-kit button: a flat caption that lights up under the mouse. */
    class KitBackButton : public juce::TextButton
    {
    public:
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };

    TracksViewComponent();
    ~TracksViewComponent() override;

    /** The owner to tell about the return-to-kit button; may be null. */
    void setListener (Listener* newListener) noexcept { listener = newListener; }

    /** Shows this sound (may be null): the children leave the old importer and join the new one. */
    void setImporter (std::shared_ptr<DrumImporter> newImporter);

    /** The preview player, handed to every waveform. */
    void setPlayer (std::shared_ptr<FatSamplesPlayer> newPlayer);

    /** Adds a row for the track at this index; cutsLocked for tracks of individual files. */
    void addTrackComponent (size_t trackIndex, bool cutsLocked);

    /** Removes a row and its track from the importer; bad indices are ignored. */
    void removeTrack (int trackIndex);

    /** Removes every row and empties the importer. */
    void clear();

    int getNumTracks() const noexcept { return static_cast<int> (trackViews.size()); }

    /** Shows or hides the return-to-kit button, captioned with the kit's name. */
    void showReturnToKit (bool show, const juce::String& kitName);

    /** Shows or hides the properties, the chart and the rows together. */
    void setContentVisible (bool visible);

    /** Enables or disables the properties, the chart and the rows together; a disabled
        part gives up the keyboard focus. */
    void setContentEnabled (bool enabled);

    /** Where the owner may show its progress bar: a band across the page, at most 16
        pixels high, over the footer. Relative to the page. */
    juce::Rectangle<int> progressArea() const noexcept { return progressBand; }

    /** Wires every waveform to the others, the ruler and the page, back at zoom 1. */
    void connectTrackListeners();

    /** Hands a key to the selected track's waveform; false without a selected track. */
    bool keyPressedInSelectedTrack (const juce::KeyPress& key);

    bool hasSelectedTrack() const noexcept;

    /** Removes the selected track; false without one. */
    bool removeSelectedTrack();

    void zoomAllHorizontally (bool zoomIn);
    void zoomAllVertically (bool zoomIn);

    /** The level and scroll-bar row in the parent's coordinates. */
    juce::Rectangle<int> getScrollRowBounds() const;

    /** Brings the name and the counts up to date (also run by the timer). */
    void updateHeader();

    // Children and state, for the main screen and tests
    TrackComponent* getTrackView (int index) const;
    InfoComponent& getInfo() noexcept { return info; }
    ChartComponent& getChart() noexcept { return chart; }
    TimelineComponent& getTimeline() noexcept { return timeline; }
    juce::ScrollBar& getScrollBar() noexcept { return scrollBar; }
    KitBackButton& getKitBackButton() noexcept { return kitBackButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::String getTitleText() const { return titleLabel.getText(); }
    juce::String getCountsText() const { return countsLabel.getText(); }
    juce::String getLevelText() const { return levelLabel.getText(); }
    int getSelectedTrack() const noexcept { return hasSelection ? static_cast<int> (selectedTrack) : -1; }
    const std::shared_ptr<DrumImporter>& getImporter() const noexcept { return importer; }
    const std::shared_ptr<FatSamplesPlayer>& getPlayer() const noexcept { return player; }

    /** The key hints in the footer. */
    static constexpr const char* previewHint = "SPACE  Preview selected chops";
    static constexpr const char* stereoHint = "L / R  Overlapping stereo";

    // ChartComponent::Listener
    void previewRequested() override;
    void hitSelected (int hit) override;
    void rangesChanged (const std::vector<DrumImporter::DbRange>& ranges) override;

    // InfoComponent::Listener
    void hitDetectionThresholdChanged (float thresholdDb) override;

    // TrackComponent::Listener
    void trackSelected (int trackIndex) override;
    void trackResizeStarted (int trackIndex) override;
    void trackResized (int trackIndex, int distance) override;
    void trackResizeEnded (int trackIndex) override;

    // WaveformListener
    void levelChanged (float levelDb) override;
    void visibleRangeChanged (double start, double length, double totalLength, double sampleRate) override;

    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void layoutHeader();
    void selectTrack (int index);
    void updateTrackSelection();
    void detachFromImporter();
    void resetScrollBar();
    void cancelHeightDrag();

    StudioControls::LookAndFeel style;
    juce::Component contentComponent;
    TrackViewport viewport;
    Listener* listener = nullptr;
    std::shared_ptr<DrumImporter> importer;
    std::shared_ptr<FatSamplesPlayer> player;
    InfoComponent info;
    TimelineComponent timeline;
    ChartComponent chart;
    KitBackButton kitBackButton;
    juce::Label titleLabel;
    juce::Label countsLabel;
    juce::Label levelLabel;
    juce::ScrollBar scrollBar { false };
    std::vector<std::unique_ptr<TrackComponent>> trackViews;
    std::vector<int> startHeights;
    int resizingTrack = -1;
    juce::Rectangle<int> tracksCornerArea, scrollRowArea, footerArea, progressBand;
    size_t selectedTrack = 0;
    bool hasSelection = false;
    bool returnToKitShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TracksViewComponent)
};
