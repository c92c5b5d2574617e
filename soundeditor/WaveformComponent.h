#pragma once

#include "app/ScopedMessageBox.h"
#include "sound/DrumImporter.h"
#include "soundeditor/MarkerComponent.h"
#include "soundeditor/WaveformListener.h"
#include "soundeditor/WaveformRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <map>
#include <memory>
#include <vector>

class FatSamplesPlayer;

/** The waveform of one track on the sound editor page: draws the track's audio, zooms and
    scrolls, shows one marker per chop, and is where cuts are added, deleted, selected,
    switched on and off and shifted between round-robin groups, by mouse and keys.

    A sound's tracks hold the same hits, so every waveform mirrors the others: the view
    that receives an input applies it as its own and passes it to its listeners (the
    other waveforms among them), which apply it to their own track without telling the
    importer again. Only the own application reports to the sound model or shows a
    message, so every track gets the same cut while the importer hears of it once.

    The view keeps no sound data: cut edits change the track's chops and the importer's
    recalculation posts the notifications that rebuild the markers. Message thread only. */
class WaveformComponent : public juce::Component,
                          public juce::Timer,
                          public juce::KeyListener,
                          public DrumImporter::Listener,
                          public WaveformListener
{
public:
    /** What a right click's cut came to. */
    enum class CutResult
    {
        /** A new cut was stored. */
        added,
        /** A chop already starts at the position. */
        alreadyThere,
        /** The position lies outside the track's audio: nothing was stored. */
        outsideAudio,
        /** The view has no track. */
        noTrack
    };

    /** One selected cut: its position and its index in the track's chop order. */
    struct SelectedCut
    {
        int position = 0;
        int chopIndex = 0;

        bool operator== (const SelectedCut&) const = default;
    };

    /** A view for the track at this index of the importer; with cutsLocked the mouse
        neither adds nor deletes cuts (tracks of individual files). */
    WaveformComponent (int trackIndex, bool cutsLocked);
    ~WaveformComponent() override;

    //==============================================================================
    // From the importer, through the track header

    void tracksLoaded (const std::shared_ptr<DrumImporter::TrackList>& tracks, int soundLength) override;
    void samplesStatsUpdated (const std::shared_ptr<DrumImporter::StatList>& stats,
                              const std::shared_ptr<DrumImporter::TrackList>& tracks,
                              double fadeOutSeconds,
                              double reserved,
                              const std::vector<DrumImporter::DbRange>& ranges) override;

    //==============================================================================
    // From the page

    /** Adds a listener unless it is already there; null is ignored. */
    void addWaveformListener (WaveformListener* listener);

    /** Forgets every listener (the page wires them anew). */
    void clearWaveformListeners();

    /** The listeners in the order they were added. */
    juce::Array<WaveformListener*> getWaveformListeners() const;

    /** Back to the whole sound at zoom 1 (the visible length is left as it is) and a view
        update, as when the page rewires its tracks. */
    void resetZoomAndScroll();

    /** The preview player that previewChop plays through; may be null. */
    void setPreviewPlayer (std::shared_ptr<FatSamplesPlayer> player);
    const std::shared_ptr<FatSamplesPlayer>& getPreviewPlayer() const noexcept { return previewPlayer; }

    /** Selects the cuts of the round-robin group that holds the position. */
    void selectCutGroup (int position, bool updateViewAfterwards);

    /** Selects exactly the cuts at these positions, in this order. */
    void selectCuts (const std::vector<int>& positions);

    /** Takes the chart's group ranges and recolours every marker. */
    void setAlternativeSampleDbRanges (const std::vector<DrumImporter::DbRange>& ranges);

    /** Previews the next cut of the selection; repeated calls cycle through it in order. */
    void previewNextSelectedChop();

    /** Runs hit detection again and shows every detected hit for a few seconds. */
    void refreshCalculatedHits();

    /** Selects the marker before or after the current cut (the last or first without
        one), centres on it and, with notify, tells the listeners the cursor moved. False
        at either end. */
    bool selectPreviousCut (bool notify);
    bool selectNextCut (bool notify);

    /** The key entry point: a waveform key is passed to the listeners (n and p stay here)
        and applied as this view's own; returns whether the key is a waveform key. */
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    /** Tells the listeners the visible range and repaints. */
    void updateView();

    /** Scrolls to this start in seconds, kept within the sound. */
    void setVisibleStart (double start);

    //==============================================================================
    // WaveformListener: what the other waveforms and the page pass on

    void wheelMoved (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void waveformClicked (const juce::MouseEvent& event) override;
    void keyPressedInWaveform (const juce::KeyPress& key) override;
    void cursorMoved (double seconds) override;
    void previewChop (int chopIndex) override;
    void zoomHorizontally (bool zoomIn) override;
    void zoomVertically (bool zoomIn) override;

    //==============================================================================
    // Cuts

    /** Stores a new cut at the position unless one is there already or the position lies
        outside the audio; with notify the importer recalculates. */
    CutResult addCut (int position, bool notify);

    /** The chop whose span the time falls in as (start, level dB), as a plain click picks
        it: a time before the first chop or exactly on a chop's start gives the last chop.
        (-1, 0) without chops. */
    std::pair<int, double> findChopAt (double seconds) const;

    /** The start of the chop that holds the time: the last chop starting at or before it;
        -1 before the first chop or without chops. */
    int findChopContaining (double seconds) const;

    /** Removes the marker of the cut at the position. */
    void deleteCut (int position);

    //==============================================================================
    // State, for the page and for tests

    int getTrackIndex() const noexcept { return trackIndex; }
    void setTrackIndex (int newIndex) noexcept { trackIndex = newIndex; }
    bool areCutsLocked() const noexcept { return cutsLocked; }
    const std::shared_ptr<Track>& getTrack() const noexcept { return track; }
    bool hasAudio() const;

    double getZoom() const noexcept { return zoom; }
    double getVerticalZoom() const noexcept { return verticalZoom; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getTotalLength() const noexcept { return totalLength; }
    double getVisibleStart() const noexcept { return visibleStart; }
    double getVisibleLength() const noexcept { return visibleLength; }

    int getSelectedCut() const noexcept { return selectedCut; }
    int getPrimaryCut() const noexcept { return primaryCut; }
    int getCursor() const noexcept { return cursor; }
    const std::vector<SelectedCut>& getSelection() const noexcept { return selection; }
    const std::vector<int>& getCalculatedHits() const noexcept { return calculatedHits; }
    const std::map<int, std::shared_ptr<MarkerComponent>>& getMarkers() const noexcept { return markers; }

    /** The warning a refused cut shows. */
    const kalvor::studio::ScopedMessageBox& getWarningBox() const noexcept { return warningBox; }

    /** The x of a sample position, and the time under a pixel. */
    int sampleToX (double position) const;
    double xToTime (double x) const;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void mouseMove (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void timerCallback() override;

    /** The text of a refused right click. */
    static constexpr const char* markerAlreadyThereMessage = "There's a marker already around there!";

private:
    void handleMouseDown (const juce::MouseEvent& event, bool own);
    void handleWheel (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel);
    void handleKey (const juce::KeyPress& key, bool own);
    void selectClickedChop (double seconds, bool own);
    void deleteClickedCut (double seconds, bool own);
    void centreOnSample (int position);
    double clampedStart (double start) const;

    bool addMarker (int position);
    void removeAllMarkers();
    void rebuildMarkers();
    void layoutMarkers();
    void colourMarker (MarkerComponent& marker) const;
    int groupVelocity (int group) const;
    void refreshSelection();
    bool selectMarker (int position, bool notify);
    int currentCut() const;

    void scheduleCalculatedHitMarkerRepaint (int generation);
    void paintCalculatedHits (juce::Graphics& g) const;
    void paintCursor (juce::Graphics& g) const;

    kalvor::studio::ScopedMessageBox warningBox;
    double zoom = 1.0;
    double sampleRate = 0.0;
    double totalLength = 0.0;
    double visibleStart = 0.0;
    double verticalZoom = 1.0;
    double visibleLength = 1.0;
    std::map<int, std::shared_ptr<MarkerComponent>> markers;
    double pixelsPerSecond = 0.0;
    WaveformRenderer renderer;
    std::shared_ptr<Track> track;
    std::shared_ptr<DrumImporter::StatList> groupStats;
    std::vector<DrumImporter::DbRange> alternativeRanges;
    int trackIndex = 0;
    bool cutsLocked = false;
    std::shared_ptr<FatSamplesPlayer> previewPlayer;
    juce::ListenerList<WaveformListener, juce::Array<WaveformListener*, juce::CriticalSection>> listeners;
    float fadeOutSeconds = 0.0f;
    int selectedCut = -1;
    size_t previewCursor = 0;
    std::vector<SelectedCut> selection;
    int primaryCut = -1;
    bool primaryOwn = false;
    int cursor = -1;
    std::vector<int> calculatedHits;
    double calculatedHitsStart = 0.0;
    int calculatedHitsDuration = 0;
    int calculatedHitsGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComponent)
};
