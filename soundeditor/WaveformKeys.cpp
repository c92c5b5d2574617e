// WaveformComponent: keys, previews, the refreshed hit lines and painting.

#include "soundeditor/WaveformComponent.h"

#include "app/WorkflowEdge.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"

#include <algorithm>

namespace
{
    const juce::Colour viewBackground { 0xff25282e };
    const juce::Colour selectedOutline { 0xfff4f4f4 };
    const juce::Colour hitLineColour { 0xff3388ff };
    const juce::Colour cursorColour { 0xffe3e7ed };

    // The refreshed hit lines stay this long, then fade out over fadeMs.
    constexpr int calculatedHitsMs = 3000;
    constexpr double calculatedHitsFadeMs = 600.0;
    // About 30 repaints per second while the lines show or fade.
    constexpr int calculatedHitsFrameMs = 33;

    // One high-resolution millisecond clock serves both the start stamp and every elapsed time.
    double waveformKeysNow()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    /** The letter, typed in either case or with Control (its control character), or its key code. */
    bool keyMatchesLetter (const juce::KeyPress& key, int letter)
    {
        const auto character = static_cast<int> (key.getTextCharacter());
        const auto code = key.getKeyCode();
        // For 'n' (110) this accepts 110, 'N' (78) and Control-N (14), or a key code of 110 or 78.
        return character == letter || character == letter - 32 || character == letter - 96
               || code == letter || code == letter - 32;
    }

    bool isCharacter (const juce::KeyPress& key, int character)
    {
        return static_cast<int> (key.getTextCharacter()) == character || key.getKeyCode() == character;
    }

    bool withoutControlOrAlt (const juce::KeyPress& key)
    {
        return ! key.getModifiers().isCtrlDown() && ! key.getModifiers().isAltDown();
    }

    bool isExactlyShift (const juce::KeyPress& key)
    {
        // Raw flags must equal Shift alone, so any other modifier or a mouse button flag fails.
        return key.getModifiers().getRawFlags() == juce::ModifierKeys::shiftModifier;
    }

    /** n and p step through the detected hits of the focused view only. */
    bool isHitNavigationKey (const juce::KeyPress& key)
    {
        return withoutControlOrAlt (key) && (keyMatchesLetter (key, 'n') || keyMatchesLetter (key, 'p'));
    }

    bool isSpace (const juce::KeyPress& key) { return key.getKeyCode() == juce::KeyPress::spaceKey || isCharacter (key, ' '); }
    bool isBackspace (const juce::KeyPress& key) { return key.getKeyCode() == juce::KeyPress::backspaceKey; }
    bool isPlus (const juce::KeyPress& key) { return isCharacter (key, '+'); }
    bool isMinus (const juce::KeyPress& key) { return isCharacter (key, '-'); }

    bool isWaveformKey (const juce::KeyPress& key)
    {
        // Waveform keys: n, p and s without Control or Alt; with only Shift, up, down and plus;
        // otherwise backspace, space, plus and minus under any modifiers. Shift with minus or
        // space is therefore refused.
        if (withoutControlOrAlt (key) && (keyMatchesLetter (key, 'n') || keyMatchesLetter (key, 'p') || keyMatchesLetter (key, 's')))
            return true;

        if (isExactlyShift (key))
            return key.getKeyCode() == juce::KeyPress::upKey || key.getKeyCode() == juce::KeyPress::downKey || isPlus (key);

        return isBackspace (key) || isSpace (key) || isPlus (key) || isMinus (key);
    }

    void drawDashedVerticalLine (juce::Graphics& g, int x, int height, int dash, int period, float thickness)
    {
        // Dashes of dash px start every period px; the last is cut at the height.
        for (auto y = 0; y < height; y += period)
        {
            const auto end = std::min (y + dash, height);
            g.drawLine (static_cast<float> (x), static_cast<float> (y), static_cast<float> (x), static_cast<float> (end), thickness);
        }
    }
} // namespace

//==============================================================================
bool WaveformComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Keys from components this view listens to take the same path as its own.
    return keyPressed (key);
}

bool WaveformComponent::keyPressed (const juce::KeyPress& key)
{
    // Other keys return false so they travel on to other handlers.
    if (! isWaveformKey (key))
        return false;

    // The sound editor shows no failure of its own for a key: it is logged.
    workflowedge::run ("waveform key", [&]
                       {
                           // Listeners apply the key first, then this view with own set; n and p
                           // stay local so each view steps only through its own hits.
                           if (! isHitNavigationKey (key))
                               listeners.call ([&key] (WaveformListener& listener)
                                               { listener.keyPressedInWaveform (key); });

                           handleKey (key, true); });
    // Any waveform key counts as consumed, whatever the handler did.
    return true;
}

void WaveformComponent::keyPressedInWaveform (const juce::KeyPress& key)
{
    // own is false here; n and p coming from another view are ignored.
    if (! isHitNavigationKey (key))
        handleKey (key, false);
}

void WaveformComponent::handleKey (const juce::KeyPress& key, bool own)
{
    if (isHitNavigationKey (key))
    {
        // Needs audio and detected hits; the cursor jumps to the renderer's next or previous hit,
        // and the view updates even when there is none.
        if (hasAudio() && ! renderer.getHits().empty())
        {
            const auto hit = keyMatchesLetter (key, 'n') ? renderer.nextHit() : renderer.previousHit();

            if (hit.has_value())
            {
                cursor = *hit;
                centreOnSample (cursor);

                if (own && sampleRate > 0.0)
                    listeners.call ([this] (WaveformListener& listener)
                                    { listener.cursorMoved (cursor / sampleRate); });
            }
        }

        updateView();
        return;
    }

    if (withoutControlOrAlt (key) && keyMatchesLetter (key, 's'))
    {
        // s is passed to every view, so each reruns hit detection.
        refreshCalculatedHits();
        updateView();
        return;
    }

    const auto plus = isPlus (key);

    // Shift with up or down scales the vertical zoom by 1.5 (1, 1.5, 2.25) and falls through to
    // the update; Shift with plus goes on to the shift branch below, and anything else ends here.
    if (isExactlyShift (key))
    {
        if (key.getKeyCode() == juce::KeyPress::upKey)
            verticalZoom *= 1.5;
        else if (key.getKeyCode() == juce::KeyPress::downKey)
            verticalZoom /= 1.5;
        else if (! plus)
            return;
    }

    if (isSpace (key))
    {
        // Only the receiving view previews, so one sound plays though every view got the key.
        if (! own)
            return;

        previewNextSelectedChop();
    }
    else if (isBackspace (key))
    {
        // Backspace needs a selected cut; own goes to the track with it.
        if (selectedCut >= 0 && track != nullptr)
            track->setCutActive (selectedCut, own);
    }
    else if (plus || isMinus (key))
    {
        if (track != nullptr)
            track->shiftChop (selectedCut, plus, own);
    }

    updateView();
}

//==============================================================================
void WaveformComponent::previewNextSelectedChop()
{
    // Pruning first skips cuts deleted since the selection was made.
    refreshSelection();

    if (selection.empty())
        return;

    if (previewCursor >= selection.size())
        previewCursor = 0;

    // Cycles in selection order: with three cuts, calls play entries 0, 1, 2, then 0 again. An
    // entry without a marker plays nothing but still advances.
    const auto entry = selection[previewCursor++];

    if (const auto marker = markers.find (entry.position); marker != markers.end())
    {
        // previewChop takes the chop's rank in start order, not its position.
        previewChop (entry.chopIndex);
        marker->second->setPlaying (true);
    }

    if (previewCursor >= selection.size())
        previewCursor = 0;
}

//==============================================================================
void WaveformComponent::refreshCalculatedHits()
{
    if (! hasAudio())
        return;

    renderer.getHitDetector().update();
    calculatedHits = renderer.getHits();
    calculatedHitsStart = waveformKeysNow();
    // A new generation ends any repaint chain still running from an earlier refresh.
    ++calculatedHitsGeneration;
    calculatedHitsDuration = calculatedHitsMs;
    repaint();
    scheduleCalculatedHitMarkerRepaint (calculatedHitsGeneration);
}

void WaveformComponent::scheduleCalculatedHitMarkerRepaint (int generation)
{
    // Repaints every 33 ms through the 3000 ms hold and 600 ms fade, about 109 frames, then clears
    // the hits; the SafePointer stops the chain once the view is deleted.
    juce::Timer::callAfterDelay (calculatedHitsFrameMs, [view = juce::Component::SafePointer<WaveformComponent> (this), generation]
                                 {
                                     if (view == nullptr || view->calculatedHitsGeneration != generation)
                                         return; // gone, or a newer refresh runs its own chain

                                     if (waveformKeysNow() - view->calculatedHitsStart >= view->calculatedHitsDuration + calculatedHitsFadeMs)
                                     {
                                         view->calculatedHits.clear();
                                         view->repaint();
                                         return;
                                     }

                                     view->repaint();
                                     view->scheduleCalculatedHitMarkerRepaint (generation); });
}

//==============================================================================
void WaveformComponent::paint (juce::Graphics& g)
{
    g.fillAll (viewBackground);

    // Markers are placed here, and the waveform is drawn in paintOverChildren so it lies over
    // them.
    if (hasAudio())
    {
        layoutMarkers();
        return;
    }

    g.setColour (StudioColours::textDim);
    g.setFont (getMonospacedFont (16.0f));
    g.drawText ("NO FILE LOADED", getLocalBounds(), juce::Justification::centred, false);
}

void WaveformComponent::paintOverChildren (juce::Graphics& g)
{
    if (! hasAudio())
        return;

    // The audio inside active chops is drawn in the second style.
    const auto clip = g.getClipBounds();
    juce::RectangleList<int> activeRegion;

    for (auto* child : getChildren())
    {
        const auto* marker = dynamic_cast<MarkerComponent*> (child);

        if (marker == nullptr || ! marker->isVisible())
            continue;

        const auto area = marker->getBounds().getIntersection (clip);

        // Built in child order: a later inactive marker cuts its area out of an earlier active
        // one.
        if (marker->chop != nullptr && marker->chop->active)
            activeRegion.add (area);
        else
            activeRegion.subtract (area);
    }

    const auto bounds = getLocalBounds();

    {
        // The saved state restores the clip, so these exclusions don't reach the second pass.
        juce::Graphics::ScopedSaveState state (g);

        for (const auto& area : activeRegion)
            g.excludeClipRegion (area);

        // Style 0 everywhere but the active region here, then style 1 inside it below.
        renderer.draw (g, bounds, visibleStart, visibleLength, verticalZoom, 0);
    }

    if (! activeRegion.isEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);

        // reduceClipRegion returns false when nothing remains to draw.
        if (g.reduceClipRegion (activeRegion))
            renderer.draw (g, bounds, visibleStart, visibleLength, verticalZoom, 1);
    }

    // Only visible, selected, active chops get an outline; the hit lines and the cursor are drawn
    // last, on top.
    g.setColour (selectedOutline);

    for (const auto& [position, marker] : markers)
        if (marker->isVisible() && marker->selected && marker->chop != nullptr && marker->chop->active)
            g.drawRect (marker->getBounds(), 1);

    paintCalculatedHits (g);
    paintCursor (g);
}

void WaveformComponent::paintCalculatedHits (juce::Graphics& g) const
{
    const auto elapsed = waveformKeysNow() - calculatedHitsStart;
    const auto pastDuration = elapsed - calculatedHitsDuration;

    if (calculatedHits.empty() || elapsed < 0.0 || pastDuration >= calculatedHitsFadeMs)
        return;

    // Full 0.9 opacity during the hold, then linear down to zero: 300 ms into the 600 ms fade
    // gives 0.45.
    const auto opacity = pastDuration <= 0.0 ? 0.9f
                                             : std::clamp (static_cast<float> ((1.0 - pastDuration / calculatedHitsFadeMs) * 0.9), 0.0f, 0.9f);
    const auto clip = g.getClipBounds();
    g.setColour (hitLineColour.withAlpha (opacity));

    for (const auto hit : calculatedHits)
    {
        const auto x = sampleToX (hit);

        // Only hits inside the clip's x range are drawn, as 1 px wide dashes of 4 px every 8 px.
        if (x >= clip.getX() && x < clip.getRight())
            for (auto y = 0; y < getHeight(); y += 8)
                g.fillRect (x, y, 1, std::min (y + 4, getHeight()) - y);
    }
}

void WaveformComponent::paintCursor (juce::Graphics& g) const
{
    // -1 means no cursor.
    if (cursor < 0 || sampleRate <= 0.0)
        return;

    const auto x = sampleToX (cursor);

    if (x < 0 || x > getWidth())
        return;

    g.setColour (cursorColour);
    // 6 px dashes every 11 px, 1.5 px thick.
    drawDashedVerticalLine (g, x, getHeight(), 6, 11, 1.5f);
}
