/*
 * Draws one chop as a marker on the waveform. The marker has a shaded body when the chop is active
 * and hatching when it is not, a line down its left edge, and a bottom strip with the velocity and
 * round-robin labels and, optionally, the chop's name. setPlaying starts a preview highlight: a
 * pulsing, marching dashed frame repainted by a timer, and a cursor child animated across the
 * marker over the chop's duration. timerCallback ends the highlight once that time has passed. A
 * file-scope pointer keeps one highlighted marker: starting another stops the previous highlight,
 * and stopping or destruction clears the pointer.
 */
#include "soundeditor/MarkerComponent.h"

#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"

#include <algorithm>
#include <cmath>

namespace
{
    // At most one marker of the application shows the preview highlight.
    MarkerComponent* playingMarker = nullptr;

    // The bottom label strip is 22 px high. At a 33 ms period the highlight repaints about 30
    // times a second.
    constexpr int stripHeight = 22;
    constexpr int highlightFramePeriodMs = 33;

    double now()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    /** A dashed line along one axis: dashes of 4 and gaps of 4 pixels, starting at -phase. */
    void addDashedLine (juce::Path& path, juce::Point<float> from, juce::Point<float> to, float phase)
    {
        // The line counts as horizontal when both ends share a y value. Otherwise it is measured
        // along y, so a line running backwards has a negative length and gets no dashes.
        const auto horizontal = std::abs (from.y - to.y) < 0.001f;
        const auto length = horizontal ? to.x - from.x : to.y - from.y;

        // Dashes repeat every 8 px. Starting at -phase moves them along as phase grows, and each
        // dash is clipped to 0..length. For example, with phase 3 the first dash covers 0..1 and
        // the next covers 5..9.
        for (auto q = -phase; q < length; q += 8.0f)
        {
            const auto start = std::max (q, 0.0f);
            const auto end = std::min (q + 4.0f, length);

            if (end <= start)
                continue;

            if (horizontal)
                path.addLineSegment ({ from.x + start, from.y, from.x + end, from.y }, 0.0f);
            else
                path.addLineSegment ({ from.x, from.y + start, from.x, from.y + end }, 0.0f);
        }
    }
} // namespace

MarkerComponent::Cursor::Cursor (MarkerComponent& ownerToUse)
    : owner (ownerToUse)
{
    // The cursor ignores clicks, so the marker underneath still gets them.
    setInterceptsMouseClicks (false, false);
}

void MarkerComponent::Cursor::paintOverChildren (juce::Graphics& g)
{
    g.setColour (owner.getLineColour());
    // The 10 px line is centred on x = 0 and clipped to the cursor's bounds, so only the part
    // inside the cursor shows.
    g.drawLine (0.0f, 0.0f, 0.0f, static_cast<float> (g.getClipBounds().getHeight()), 10.0f);
}

MarkerComponent::MarkerComponent()
    : cursor (*this)
{
    cursor.setVisible (true);
    addAndMakeVisible (cursor);
}

MarkerComponent::~MarkerComponent()
{
    if (playingMarker == this)
        playingMarker = nullptr;

    // Clears the shared pointer and stops any cursor animation before the cursor member is
    // destroyed, so neither refers to a deleted component.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&cursor, false);
}

MarkerComponent* MarkerComponent::getPlayingMarker() noexcept
{
    return playingMarker;
}

// A stored file name takes priority. Otherwise the name is namePrefix joined with nameNumber.
juce::String MarkerComponent::displayName (const Track::Chop& chop)
{
    if (! chop.fileName.empty())
        return juce::String (chop.fileName);

    return juce::String (chop.namePrefix + chop.nameNumber);
}

juce::Colour MarkerComponent::getLineColour() const
{
    const auto active = chop != nullptr && chop->active;
    // With no chop or an inactive chop, the line is the colour blended 60% toward the editor
    // background.
    return active ? colour : colour.interpolatedWith (StudioColours::editorBackground, 0.6f);
}

void MarkerComponent::resized()
{
    cursor.setBounds (0, 0, 2, getHeight());
}

void MarkerComponent::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto active = chop != nullptr && chop->active;

    if (active)
        paintActiveBody (g, width, height);
    else
        paintHatching (g, width, height);

    g.setColour (getLineColour());

    // The left line runs only above the strip. The strip then fills the full width of the bottom
    // 22 px.
    if (height - stripHeight > 0)
        g.fillRect (0, 0, 1, height - stripHeight);

    g.fillRect (0, height - stripHeight, width, stripHeight);

    paintLabels (g, width, height, active);
}

void MarkerComponent::paintActiveBody (juce::Graphics& g, int width, int height) const
{
    // Chops in a group (group >= 0) get a tint of their colour, and the others the plain marker
    // background. Selection darkens the body further: 0.8 for the primary selection, 0.6
    // otherwise.
    const auto base = group >= 0
                          ? StudioColours::editorBackground.interpolatedWith (colour.interpolatedWith (StudioColours::textSecondary, 0.35f), 0.19f)
                          : StudioColours::markerBackground;
    const auto body = selected && primary ? base.interpolatedWith (StudioColours::wellBackground, 0.8f)
                      : selected          ? base.interpolatedWith (StudioColours::wellBackground, 0.6f)
                                          : base;

    // The right-edge shade is a third of the width, capped at 16 px, and dropped when under 4 px.
    // A width of 30 gives 10, 60 gives 16, and 9 gives 0.
    auto shade = std::min (static_cast<float> (width) / 3.0f, 16.0f);
    if (shade < 4.0f)
        shade = 0.0f;

    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);

    g.setColour (body);
    g.fillRect (juce::Rectangle<float> { 0.0f, 0.0f, std::max (w - shade, 0.0f), h });

    if (shade > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (body, w - shade, h, body.interpolatedWith (StudioColours::editorBackground, 0.6f), w, h, false));
        g.fillRect (juce::Rectangle<float> { w - shade, 0.0f, shade, h });
    }

    // The fade line runs diagonally from fade pixels left of the right edge at the top down to the
    // strip. Its reach is capped at the marker's width.
    const auto fade = static_cast<float> (std::min (fadeWidth, width));

    if (fade > 0.0f)
    {
        g.setColour (StudioColours::markerFadeLine);
        g.drawLine (w - fade, 0.0f, w, h - stripHeight, 1.0f);
    }
}

void MarkerComponent::paintHatching (juce::Graphics& g, int width, int height) const
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (0, 0, width, height);
    g.setColour (StudioColours::markerHatch);

    const auto h = static_cast<float> (height);

    // Starting at -height lets diagonals that begin left of the marker still cover its lower-left
    // corner. The saved clip keeps them inside.
    for (auto i = -height; i < width; i += 7)
        g.drawLine (static_cast<float> (i), h, static_cast<float> (i) + h, 0.0f, 1.0f);
}

void MarkerComponent::paintLabels (juce::Graphics& g, int width, int height, bool active) const
{
    if (chop == nullptr)
        return;

    if (width >= 40)
    {
        g.setFont (getMonospacedFont (16.0f));
        g.setColour (active ? StudioColours::markerTextDark : StudioColours::textDim);
        const juce::Rectangle<int> area { 6, height - stripHeight, std::max (width - 12, 0), stripHeight - 1 };

        // The chop's own velocity, truncated and not limited.
        const auto chopVelocity = static_cast<int> (127.0 * std::pow (10.0, chop->level / 40.0));
        // With the velocity formula above, level 0 gives 127 and level -40 gives 12 (12.7
        // truncated). Positive levels exceed 127.
        g.drawText (juce::String (chopVelocity), area, juce::Justification::centredLeft, false);

        if (width >= 104)
        {
            // Shows a positive shift with a plus sign, for example "rr +2", "rr 0" or "rr -1". An
            // inactive chop shows "off" instead.
            const auto shift = active ? juce::String ("rr ") + (chop->rrShift > 0 ? "+" : "") + juce::String (chop->rrShift)
                                      : juce::String ("off");
            g.drawText (shift, area, juce::Justification::centredRight, false);
        }
    }

    const auto name = displayName (*chop);

    // The name needs a width of at least 13 px. The velocity needs 40 px, and the shift needs 104.
    if (showName && name.isNotEmpty() && width >= 13)
    {
        g.setFont (getMonospacedFont (16.0f));
        g.setColour (active ? StudioColours::textSecondary : StudioColours::textMuted);
        g.drawText (name, 6, 4, width - 12, 20, juce::Justification::centredLeft, true);
    }
}

void MarkerComponent::paintOverChildren (juce::Graphics& g)
{
    if (playing)
        paintPlayingFrame (g);
}

void MarkerComponent::paintPlayingFrame (juce::Graphics& g) const
{
    const auto elapsed = static_cast<float> (now() - playStart);
    // The dash pattern moves one pixel every 80 ms and wraps at its 8 px period. The pulse is a
    // sine of period about 565 ms, clamped to an alpha of 0.45..1.
    const auto phase = std::fmod (elapsed / 80.0f, 8.0f);
    const auto pulse = std::clamp (std::sin (elapsed / 90.0f) * 0.35f + 0.65f, 0.45f, 1.0f);

    // The frame is inset 2 px on every side. Below 4 px of width or height it collapses onto the 2
    // px line.
    const auto right = 2.0f + static_cast<float> (std::max (getWidth() - 4, 0));
    const auto bottom = 2.0f + static_cast<float> (std::max (getHeight() - 4, 0));

    juce::Path dashes;
    addDashedLine (dashes, { 2.0f, 2.0f }, { right, 2.0f }, phase);
    addDashedLine (dashes, { 2.0f, bottom }, { right, bottom }, phase);
    addDashedLine (dashes, { 2.0f, 2.0f }, { 2.0f, bottom }, phase);
    addDashedLine (dashes, { right, 2.0f }, { right, bottom }, phase);

    // A wider, mostly opaque black stroke under the accent stroke keeps the dashes visible on any
    // body colour.
    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (0xcc)));
    g.strokePath (dashes, juce::PathStrokeType (4.0f));
    g.setColour (StudioColours::accent.withAlpha (pulse));
    g.strokePath (dashes, juce::PathStrokeType (2.5f));
}

void MarkerComponent::setPlaying (bool shouldPlay)
{
    auto duration = 1;

    if (sampleRate > 0.0 && chop != nullptr)
    {
        // The duration is in milliseconds: for example, 22050 samples at 44100 Hz give 500.
        // Anything under 2 ms, and any case with no rate or no chop, gives 1.
        duration = static_cast<int> (chop->length / sampleRate * 1000.0);
        if (duration < 2)
            duration = 1;
    }

    if (! shouldPlay)
    {
        if (playingMarker == this)
            playingMarker = nullptr;

        stopHighlight();
        return;
    }

    // Only one marker may show the highlight, so the previous marker's frame and timer are stopped
    // before this one takes over.
    if (playingMarker != nullptr && playingMarker != this)
        playingMarker->stopHighlight();

    playingMarker = this;
    playStart = now();
    playDuration = duration;

    // The repaint is needed only when the frame first appears. After that the timer repaints.
    if (! playing)
    {
        playing = true;
        repaint();
    }

    startTimer (highlightFramePeriodMs);

    const auto height = getHeight();
    cursor.setBounds (0, 0, 2, height);
    // The cursor is first put back at the left edge, then animated to x = width over the chop's
    // duration, ending fully opaque, with start speed 0.6 and end speed 0.9.
    juce::Desktop::getInstance().getAnimator().animateComponent (&cursor, { getWidth(), 0, 4, height }, 1.0f, duration, false, 0.6, 0.9);
}

void MarkerComponent::stopHighlight()
{
    stopTimer();

    if (playing)
    {
        playing = false;
        repaint();
    }
}

void MarkerComponent::timerCallback()
{
    // Keeps repainting while the chop's duration has not yet elapsed since playStart, then ends
    // the highlight through setPlaying (false).
    if (playDuration > now() - playStart)
        repaint();
    else
        setPlaying (false);
}

bool MarkerComponent::keyPressed (const juce::KeyPress&, juce::Component*)
{
    // Never consumes a key, so key presses pass on to the parent components.
    return false;
}
