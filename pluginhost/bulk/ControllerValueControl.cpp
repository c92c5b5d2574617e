/*
 * Implements a button that shows a row's optional CC value and opens a stepped pop-up slider for
 * it. The value lives in this control and setValue clamps it to 0..127. The pop-up is built with a
 * copy of the value and the current step. Each value the pop-up reports comes back through
 * applyPopupValue, which stores it, redraws the button text and calls onPopupValueChange. The
 * call-out is closed when the value or step is set from outside, when the control hides or is
 * disabled, and when it is destroyed, so an old pop-up cannot report into a changed control.
 */
#include "pluginhost/bulk/ControllerValueControl.h"

#include "ui/style/StudioColours.h"
#include "ui/style/StyleProperties.h"

#include <algorithm>

namespace kalvor::pluginhost
{
    namespace
    {
        const juce::String buttonTooltip = "Open the CC slider. Each change auditions this row's MIDI note.";
    }

    void ControllerValueControl::ValueButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
    {
        // The area is inset by half a pixel so the 1-pixel outline stays inside the bounds, and
        // std::max keeps a zero-sized button from giving a negative rectangle.
        const juce::Rectangle<float> area (0.5f, 0.5f, (float) std::max (0, getWidth() - 1), (float) std::max (0, getHeight() - 1));

        g.setColour (StudioColours::wellBackground);
        g.fillRoundedRectangle (area, 4.0f);

        auto outline = StudioColours::hoverOutline;

        // The checks run in order: error, then focus, then hover. An erroneous field keeps its
        // error outline even while it has focus.
        if (styleproperties::hasValidationError (*this))
            outline = StudioColours::error;
        else if (hasKeyboardFocus (true))
            outline = StudioColours::accent;
        else if (shouldDrawButtonAsHighlighted)
            outline = StudioColours::textMuted;

        g.setColour (outline);
        g.drawRoundedRectangle (area, 4.0f, 1.0f);

        // "Off" is drawn dimmer than a value.
        auto textColour = getButtonText().containsAnyOf ("0123456789") ? StudioColours::textPrimary : StudioColours::textDim;

        // A disabled button keeps its chosen text colour, only at half alpha.
        if (! isEnabled())
            textColour = textColour.withMultipliedAlpha (0.5f);

        g.setColour (textColour);
        g.setFont (juce::Font (16.0f, juce::Font::plain));
        // The text is inset 3 pixels on each side and gets an ellipsis when it does not fit.
        g.drawText (getButtonText(), juce::Rectangle<int> (3, 0, std::max (0, getWidth() - 6), std::max (0, getHeight())), juce::Justification::centred, true);
    }

    ControllerValueControl::ControllerValueControl()
    {
        valueButton.setComponentID ("controller-value-button");
        valueButton.setTooltip (buttonTooltip);
        // A click toggles: openPopup closes an already open pop-up instead of opening a second
        // one.
        valueButton.onClick = [this]
        { openPopup(); };
        addAndMakeVisible (valueButton);
        // The value starts empty, so the button shows "Off" from the start.
        updateText();
    }

    ControllerValueControl::~ControllerValueControl()
    {
        // Dismisses an open pop-up. Its onChange holds only a SafePointer to this control, so
        // nothing it reports later reaches a deleted control.
        closePopup();
    }

    void ControllerValueControl::setValue (std::optional<int> newValue)
    {
        closePopup();
        // For example, 200 is stored as 127 and -5 as 0. The pop-up closes first because it was
        // built with the old value.
        value = newValue.has_value() ? std::optional<int> (std::clamp (*newValue, 0, 127)) : std::nullopt;
        updateText();
    }

    void ControllerValueControl::setStep (int newStep)
    {
        const auto clamped = std::clamp (newStep, 1, 127);

        // An unchanged step leaves an open pop-up alone. A different step closes it, because the
        // pop-up fixes its step when it is built.
        if (clamped == step)
            return;

        closePopup();
        step = clamped;
    }

    void ControllerValueControl::setValidationError (const juce::String& message)
    {
        const auto hasError = message.isNotEmpty();
        styleproperties::setValidationError (valueButton, hasError, {});
        valueButton.setTooltip (hasError ? message : buttonTooltip);
    }

    void ControllerValueControl::updateText()
    {
        valueButton.setButtonText (value.has_value() ? juce::String (*value) : juce::String ("Off"));
    }

    void ControllerValueControl::closePopup()
    {
        callOut.close();
    }

    void ControllerValueControl::openPopup()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (! isEnabled())
            return;

        if (callOut.isOpen())
        {
            closePopup();
            return;
        }

        // The pop-up edits its own copy of the value. An empty value appears there as "CC Off".
        auto popup = std::make_unique<MidiValuePopup> (MidiValuePopup::Kind::controllerValue, value, step);
        popup->onChange = [control = juce::Component::SafePointer<ControllerValueControl> (this)] (std::optional<int> reported)
        {
            if (control != nullptr)
                control->applyPopupValue (reported);
        };

        callOut.open (valueButton, std::move (popup));
    }

    void ControllerValueControl::applyPopupValue (std::optional<int> newValue)
    {
        // After close() the box is disabled, so late reports are dropped. Repeats of the stored
        // value are dropped too, so the callback fires once per real change.
        if (! isEnabled() || ! callOut.isOpen() || newValue == value)
            return;

        value = newValue;
        updateText();

        // The callback is copied before the call, so a handler that replaces onPopupValueChange
        // does not destroy the function while it runs.
        if (auto callback = onPopupValueChange)
            callback (value);
    }

    void ControllerValueControl::visibilityChanged()
    {
        if (! isVisible())
            closePopup();
    }

    void ControllerValueControl::enablementChanged()
    {
        if (! isEnabled())
            closePopup();
    }

    void ControllerValueControl::resized()
    {
        valueButton.setBounds (getLocalBounds());
    }
} // namespace kalvor::pluginhost
