#pragma once

#include "sound/DrumImporter.h"
#include "soundeditor/WaveformComponent.h"
#include "soundeditor/WaveformListener.h"
#include "ui/style/VuMeterComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/** One row of the sound editor's track list: a header with the track's number, name,
    channel layout, mixer input, gain and level meter, the track's waveform to its right,
    and a height handle along the bottom edge.

    The row hears the importer, takes its own track out of every notification and passes
    the notification on to its waveform. Mixer input and gain edits go straight into the
    track. Clicks and height drags are reported to the page. Message thread only. */
class TrackComponent : public juce::Component,
                       public DrumImporter::Listener,
                       public WaveformListener
{
public:
    /** What a row tells the page. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The header or the waveform was clicked. */
        virtual void trackSelected (int trackIndex) = 0;

        /** A left-button press on the height handle. */
        virtual void trackResizeStarted (int trackIndex) = 0;

        /** A drag of the height handle: screen pixels moved since the press. */
        virtual void trackResized (int trackIndex, int distance) = 0;

        /** The button was released after a handle drag. */
        virtual void trackResizeEnded (int trackIndex) = 0;
    };

    /** A row for the track at this index; cutsLocked goes to the waveform. */
    TrackComponent (int trackIndex, bool cutsLocked);
    ~TrackComponent() override;

    // DrumImporter::Listener
    void tracksLoaded (const std::shared_ptr<DrumImporter::TrackList>& tracks, int soundLength) override;
    void samplesStatsUpdated (const std::shared_ptr<DrumImporter::StatList>& stats,
                              const std::shared_ptr<DrumImporter::TrackList>& tracks,
                              double fadeOutSeconds,
                              double reserved,
                              const std::vector<DrumImporter::DbRange>& ranges) override;

    // WaveformListener
    void waveformClicked (const juce::MouseEvent& event) override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }
    void clearListeners() { listeners.clear(); }

    /** The track's position in the importer; the page rewrites it when an earlier track goes. */
    int getTrackIndex() const noexcept { return trackIndex; }
    void setTrackIndex (int newIndex);

    /** Drawn as the selected row. */
    bool isSelected() const noexcept { return selected; }
    void setSelected (bool shouldBeSelected) noexcept { selected = shouldBeSelected; }

    /** The row's weight when the page shares out the height. */
    double getRelativeHeight() const noexcept { return relativeHeight; }
    void setRelativeHeight (double weight) noexcept { relativeHeight = weight; }

    bool isStereo() const noexcept { return stereo; }
    const std::shared_ptr<Track>& getTrack() const noexcept { return track; }

    WaveformComponent& getWaveform() noexcept { return waveform; }
    juce::Component& getHeightHandle() noexcept { return heightHandle; }
    VuMeterComponent& getLevelMeter() noexcept { return levelMeter; }
    juce::ComboBox& getMixerInputBox() noexcept { return mixerInputBox; }
    juce::Slider& getGainSlider() noexcept { return gainSlider; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }

    /** The width of the header column for a row (or page) of this width. */
    static int headerWidthFor (int width);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void mixerInputChanged();
    void showMixerInput();
    void gainChanged();
    bool canDrag() const;

    bool stereo = false;
    bool cutsLocked = false;
    bool selected = false;
    int trackIndex = 0;
    double relativeHeight = 1.0;
    bool dragging = false;
    int dragStart = 0;
    WaveformComponent waveform;
    juce::Component heightHandle;
    juce::Label nameLabel;
    juce::Slider gainSlider;
    VuMeterComponent levelMeter { VuMeterComponent::vertical };
    std::shared_ptr<Track> track;
    juce::ComboBox mixerInputBox;
    juce::Rectangle<int> numberArea, layoutArea, inputArea, gainArea;
    juce::ListenerList<Listener, juce::Array<Listener*, juce::DummyCriticalSection>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackComponent)
};
