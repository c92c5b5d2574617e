#pragma once

#include "sound/Track.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/** One chop of a track on its waveform: a block from the cut over the chop's span, coloured
    by its round-robin group's velocity, with the cut line at its left edge, a label strip
    (velocity and round-robin shift), the fade-out ramp, optionally the chop's name, and
    hatching when the chop is off. While its chop is previewed it shows a marching dashed
    frame and a play cursor sweeping across it; at most one marker in the application does.

    The waveform creates, positions, selects and destroys markers and writes the public
    members below before repainting; a marker only draws and animates itself. Message
    thread only. */
class MarkerComponent : public juce::Component,
                        public juce::KeyListener,
                        public juce::Timer
{
public:
    /** The play cursor that sweeps across the marker while its chop is previewed. */
    class Cursor : public juce::Component
    {
    public:
        explicit Cursor (MarkerComponent& owner);
        void paintOverChildren (juce::Graphics& g) override;

    private:
        MarkerComponent& owner;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cursor)
    };

    MarkerComponent();
    ~MarkerComponent() override;

    /** Round-robin group whose level range holds the chop, -1 for none. */
    int group = -1;
    /** The group's velocity, 0..127. */
    int velocity = 0;
    /** The group's colour (velocityToColour of the velocity), or the dim text colour without a group. */
    juce::Colour colour { 0xffb6bbc1 };
    /** The chop shown. */
    std::shared_ptr<Track::Chop> chop;
    /** The sound's sample fade-out in seconds. */
    float fadeOutSeconds = 0.0f;
    /** The fade-out in pixels at the current zoom. */
    int fadeWidth = 0;
    /** The track's sample rate. */
    double sampleRate = 0.0;
    /** Member of the waveform's selection. */
    bool selected = false;
    /** The cut the user clicked in this very waveform. */
    bool primary = false;
    /** Show the chop's file name (individual-file tracks with room for it). */
    bool showName = false;

    /** Starts or ends the preview highlight; starting one ends any other marker's. */
    void setPlaying (bool shouldPlay);

    /** True while the preview highlight is on. */
    bool isPlaying() const noexcept { return playing; }

    /** How long the current highlight lasts, in milliseconds. */
    int getPlayDuration() const noexcept { return playDuration; }

    /** The marker that shows the preview highlight, if any. */
    static MarkerComponent* getPlayingMarker() noexcept;

    /** The play cursor. */
    Cursor& getCursor() noexcept { return cursor; }

    /** The colour of the cut line and label strip: the group colour, dimmed for a chop that is off. */
    juce::Colour getLineColour() const;

    /** The chop's name as shown: its file name, else its name prefix and number. */
    static juce::String displayName (const Track::Chop& chop);

    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void timerCallback() override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;

private:
    void paintActiveBody (juce::Graphics& g, int width, int height) const;
    void paintHatching (juce::Graphics& g, int width, int height) const;
    void paintLabels (juce::Graphics& g, int width, int height, bool active) const;
    void paintPlayingFrame (juce::Graphics& g) const;
    void stopHighlight();

    Cursor cursor;
    bool playing = false;
    double playStart = 0.0;
    int playDuration = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkerComponent)
};
