/*
 * Shows one sound's controller range as a track with a highlighted span and two thumbs, and turns
 * mouse, key and accessibility input on a thumb into requests that the strip passes to onChange.
 * The strip's lower and upper limits are the only state the parts share: thumbs read them through
 * currentValue, paint and resized draw from them, and only setRange writes them. A mouse drag
 * sends uncommitted requests while the pointer moves, then its release commits whatever limit the
 * owner stored by then. Keys and accessibility commit at once.
 */
#include "kiteditor/detail/ControllerRange.h"

#include "ui/style/StudioColours.h"
#include "ui/style/StudioControls.h"

#include <cmath>

namespace kiteditor::detail
{
    namespace
    {
        constexpr int thumbWidth = 18;
        // Half a thumb, so a thumb whose left edge is at thumbX has its centre exactly on the
        // track position of its limit.
        constexpr int trackInset = thumbWidth / 2;

        // The pixels a thumb's left edge can travel. It is at least 1, so mouseDrag never divides
        // by zero. For example, a 218-wide strip gives 200 and a 10-wide strip gives 1.
        int trackLength (int stripWidth)
        {
            return juce::jmax (1, stripWidth - thumbWidth);
        }

        /** The x of a thumb's left edge for a limit, so that its centre marks the limit on
            the track. Halves round to even. */
        int thumbX (int track, int value)
        {
            // The product is taken in int before scaling. For example, track 200 and limit 33 give
            // 66, and track 150 and limit 33 give 49.5, which becomes 50.
            return static_cast<int> (std::nearbyint (static_cast<double> (track * value) / 100.0));
        }

        /** The accessibility value of a thumb: its limit, 0 to 100 in steps of 1. */
        class ThumbValue : public juce::AccessibilityRangedNumericValueInterface
        {
        public:
            // The callback is the thumb's committing request, so accessibility changes take effect
            // at once and are never previews.
            ThumbValue (ControllerRange::Thumb& thumbToControl, std::function<void (int)> requestValue)
                : thumb (thumbToControl),
                  request (std::move (requestValue))
            {
            }

            // A fixed thumb, the group's first lower or last upper limit, reports read-only so
            // assistive tools offer no change.
            bool isReadOnly() const override { return ! thumb.isEnabled(); }
            double getCurrentValue() const override { return thumb.currentValue(); }
            AccessibleValueRange getRange() const override { return { { 0.0, 100.0 }, 1.0 }; }

            void setValue (double newValue) override
            {
                // The rounded value is not clamped here; values outside 0 to 100 go on to the
                // owner, which clamps them.
                if (thumb.isEnabled())
                    request (juce::roundToInt (newValue));
            }

        private:
            ControllerRange::Thumb& thumb;
            std::function<void (int)> request;
        };
    } // namespace

    //==============================================================================
    ControllerRange::Thumb::Thumb (ControllerRange& ownerToUse, bool isLowerLimit)
        : owner (&ownerToUse),
          lowerLimit (isLowerLimit)
    {
        setWantsKeyboardFocus (true);
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    }

    // Reads the owner's stored limit rather than keeping its own copy, so after the owner refuses
    // or clamps a request this still shows what is really set.
    int ControllerRange::Thumb::currentValue() const
    {
        return lowerLimit ? owner->getLower() : owner->getUpper();
    }

    // Nothing is stored here; the value only reaches the strip's limits if the owner calls
    // setRange back.
    void ControllerRange::Thumb::request (int value, bool commit)
    {
        owner->thumbMoved (lowerLimit, value, commit);
    }

    void ControllerRange::Thumb::mouseDown (const juce::MouseEvent& e)
    {
        // Right-button and disabled presses start no drag, so the following mouseDrag and mouseUp
        // do nothing.
        if (! isEnabled() || ! e.mods.isLeftButtonDown())
            return;

        grabKeyboardFocus();
        // Raises this thumb above its sibling without taking focus, so the pressed thumb paints on
        // top where the two overlap.
        toFront (false);
        dragging = true;
        moved = false;
        // The press's distance from the thumb's centre, kept so the thumb does not jump under the
        // pointer. For example, a press at x 12 on an 18-wide thumb gives 3.
        grabOffset = e.x - getWidth() / 2;
    }

    void ControllerRange::Thumb::mouseDrag (const juce::MouseEvent& e)
    {
        if (! dragging || ! isEnabled())
            return;

        const auto position = e.getEventRelativeTo (owner).position;
        const auto track = trackLength (owner->getWidth());
        // Owner x minus the grab offset gives where the centre should go; minus the inset and
        // scaled to the track gives 0 to 100. For example, width 218 (track 200), pointer x 112
        // and offset 3 give (112 - 3 - 9) * 100 / 200 = 50. Pointers past either end give values
        // below 0 or above 100.
        const auto value = juce::roundToInt ((position.x - static_cast<float> (grabOffset) - static_cast<float> (trackInset)) * 100.0 / track);

        const auto before = currentValue();
        // Uncommitted: the owner may move the strips as a preview but should not report the change
        // yet.
        request (value, false);

        // A drag that the owner refused throughout still counts once the pointer moved, so
        // that its release commits the stored value.
        if (! moved)
            moved = currentValue() != before || e.getDistanceFromDragStart() > 0;
    }

    void ControllerRange::Thumb::mouseUp (const juce::MouseEvent&)
    {
        // A press and release without movement commits nothing.
        const auto commit = dragging && moved;
        dragging = false;
        moved = false;

        if (commit)
            request (currentValue(), true);
    }

    bool ControllerRange::Thumb::hitTest (int x, int y)
    {
        if (! getLocalBounds().contains (x, y))
            return false;

        const auto centre = [] (const Thumb& thumb)
        { return thumb.getX() + thumb.getWidth() / 2; };
        // Midpoint between the two thumb centres in owner coordinates. For example, centres at 60
        // and 70 give 65, so a point at owner x 65 goes to the upper thumb and one at 64 to the
        // lower thumb.
        const auto middle = (centre (owner->lowerThumb) + centre (owner->upperThumb)) / 2.0;
        const auto ownerX = static_cast<double> (getX() + x);

        // When both limits are equal the thumbs sit on top of each other, and this splits the
        // shared area into a left half for the lower thumb and a right half for the upper thumb.
        return lowerLimit ? middle > ownerX : ownerX >= middle;
    }

    void ControllerRange::Thumb::paint (juce::Graphics& g)
    {
        const auto enabled = isEnabled();
        // An 8 by 16 knob centred in the thumb's bounds.
        const juce::Rectangle<float> knob ((static_cast<float> (getWidth()) - 8.0f) * 0.5f, (static_cast<float> (getHeight()) - 16.0f) * 0.5f, 8.0f, 16.0f);
        StudioControls::drawCard (g,
                                  knob,
                                  enabled ? StudioColours::textSecondary : StudioColours::gripLine,
                                  enabled && (isMouseButtonDown() || hasKeyboardFocus (false)));
    }

    bool ControllerRange::Thumb::keyPressed (const juce::KeyPress& key)
    {
        // Returning false lets a disabled thumb's keys pass on to its parents.
        if (! isEnabled())
            return false;

        const auto code = key.getKeyCode();
        // Shift makes arrow keys move by 10 instead of 1.
        const auto step = key.getModifiers().isShiftDown() ? 10 : 1;

        if (code == juce::KeyPress::homeKey)
            request (0, true);
        else if (code == juce::KeyPress::endKey)
            request (100, true);
        else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey)
            request (currentValue() - step, true);
        else if (code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey)
            request (currentValue() + step, true);
        else
            return false;

        // Only Home, End and the four arrow keys are consumed; every other key returns false.
        return true;
    }

    void ControllerRange::Thumb::focusGained (FocusChangeType)
    {
        // Focus changes the knob's highlight, so it has to be drawn again.
        repaint();
    }

    void ControllerRange::Thumb::focusLost (FocusChangeType)
    {
        repaint();
    }

    std::unique_ptr<juce::AccessibilityHandler> ControllerRange::Thumb::createAccessibilityHandler()
    {
        // A slider with no actions; its value goes through ThumbValue.
        return std::make_unique<juce::AccessibilityHandler> (*this,
                                                             juce::AccessibilityRole::slider,
                                                             juce::AccessibilityActions(),
                                                             juce::AccessibilityHandler::Interfaces { std::make_unique<ThumbValue> (*this, [this] (int value)
                                                                                                                                    { request (value, true); }) });
    }

    //==============================================================================
    ControllerRange::ControllerRange (int articulation)
        : lowerThumb (*this, true),
          upperThumb (*this, false)
    {
        const auto suffix = juce::String (articulation);
        // For example, articulation 3 gives "kit-articulation-range-3" and thumbs
        // "kit-articulation-range-lower-3" and "kit-articulation-range-upper-3".
        setComponentID ("kit-articulation-range-" + suffix);
        lowerThumb.setComponentID ("kit-articulation-range-lower-" + suffix);
        upperThumb.setComponentID ("kit-articulation-range-upper-" + suffix);
        addAndMakeVisible (lowerThumb);
        // Thumb bounds are set in resized, from the default limits 0 and 100 until setRange
        // arrives.
        addAndMakeVisible (upperThumb);
    }

    // Stores the limits as given, without clamping. It enables the non-fixed thumbs, updates
    // cursor, name and tooltip for each, then repositions the thumbs and repaints the span.
    void ControllerRange::setRange (int newLower, int newUpper, bool firstFixed, bool lastFixed)
    {
        lower = newLower;
        upper = newUpper;

        lowerThumb.setEnabled (! firstFixed);
        upperThumb.setEnabled (! lastFixed);
        lowerThumb.setMouseCursor (firstFixed ? juce::MouseCursor::NormalCursor : juce::MouseCursor::LeftRightResizeCursor);
        upperThumb.setMouseCursor (lastFixed ? juce::MouseCursor::NormalCursor : juce::MouseCursor::LeftRightResizeCursor);

        lowerThumb.setName (firstFixed ? "Fixed lower controller limit: 0 percent" : "Lower controller limit");
        lowerThumb.setTooltip (firstFixed ? "The first sound always starts at 0%" : "Lower controller limit. Also changes the previous sound's upper limit.");
        upperThumb.setName (lastFixed ? "Fixed upper controller limit: 100 percent" : "Upper controller limit");
        upperThumb.setTooltip (lastFixed ? "The last sound always ends at 100%" : "Upper controller limit. Also changes the next sound's lower limit.");

        resized();
        repaint();
    }

    void ControllerRange::thumbMoved (bool lowerLimit, int value, bool commit)
    {
        // Calls a copy, so the callback may reassign or clear onChange while it runs without
        // destroying the function being executed. An empty onChange makes this do nothing.
        if (auto callback = onChange)
            callback (lowerLimit, value, commit);
    }

    void ControllerRange::paint (juce::Graphics& g)
    {
        const auto trackWidth = static_cast<float> (juce::jmax (0, getWidth() - thumbWidth));
        // Centres a 6-pixel bar vertically.
        const auto y = static_cast<float> (juce::jmax (0, getHeight()) - 6) / 2.0f;
        const auto inset = static_cast<float> (trackInset);

        StudioControls::drawPanel (g, { inset, y, trackWidth, 6.0f });

        const auto spanStart = inset + static_cast<float> (lower) * trackWidth / 100.0f;
        // Span for the stored limits. For example, width 218 (track 200) with limits 33 and 67
        // starts at 9 + 66 = 75 and is 68 wide. An upper below the lower gives width 0.
        const auto spanWidth = juce::jmax (0.0f, static_cast<float> (upper - lower) * trackWidth / 100.0f);
        g.setColour (StudioColours::widgetBackground);
        g.fillRoundedRectangle (spanStart, y, spanWidth, 6.0f, 2.0f);
    }

    void ControllerRange::resized()
    {
        const auto track = trackLength (getWidth());
        lowerThumb.setBounds (thumbX (track, lower), 0, thumbWidth, getHeight());
        // For example, track 200 with limits 33 and 67 puts the thumbs' left edges at 66 and 134,
        // with their centres at 75 and 143.
        upperThumb.setBounds (thumbX (track, upper), 0, thumbWidth, getHeight());
    }
} // namespace kiteditor::detail
