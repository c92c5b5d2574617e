/*
 * Turns an inc/dec slider into a note field whose read-only number box is a click target for a
 * stepped pop-up. Each time the style rebuilds the number box, lookAndFeelChanged attaches this
 * control as a mouse listener to it. Every mouse handler first asks isNumberBox; events from other
 * components go to the slider unchanged, and events from the box are handled here. A left click
 * that did not drag opens or closes the pop-up, and each note the pop-up reports is applied
 * through applyPopupValue. The pop-up closes when the control hides, is disabled, gets a new style
 * or is destroyed.
 */
#include "pluginhost/bulk/MidiNoteControl.h"

namespace kalvor::pluginhost
{
    MidiNoteControl::MidiNoteControl()
    {
        // The buttons and the number box take the tooltip when the style creates them.
        setTooltip ("Click the MIDI note number to open its audition slider, or use -/+ to play each note with this row's CC value.");
        setSliderStyle (juce::Slider::IncDecButtons);
        // The text box is read-only, so the note cannot be typed. Clicks on the box open the
        // pop-up instead.
        setTextBoxStyle (juce::Slider::TextBoxLeft, true, 38, 34);
        setRange (0.0, 127.0, 1.0);
        // With the wheel off, the slider declines wheel events and they reach the enclosing table.
        setScrollWheelEnabled (false);
    }

    MidiNoteControl::~MidiNoteControl()
    {
        closePopup();
    }

    int MidiNoteControl::currentNote() const
    {
        return juce::roundToInt (getValue());
    }

    juce::Label* MidiNoteControl::getNumberBox() const
    {
        // The first Label child is taken as the text box; the inc/dec buttons are buttons, not
        // labels.
        for (auto* child : getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

        return nullptr;
    }

    bool MidiNoteControl::isNumberBox (const juce::Component* component) const
    {
        // The component must be a Label and also a direct child, so a label anywhere else does not
        // count.
        return dynamic_cast<const juce::Label*> (component) != nullptr && component->getParentComponent() == this;
    }

    void MidiNoteControl::closePopup()
    {
        callOut.close();
    }

    void MidiNoteControl::openPopup (juce::Component& anchor)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (callOut.isOpen())
        {
            closePopup();
            return;
        }

        // The pop-up is built with step 1 and the current note, which always exists, so the panel
        // never offers Off.
        auto popup = std::make_unique<MidiValuePopup> (MidiValuePopup::Kind::midiNote, currentNote(), 1);
        popup->onChange = [control = juce::Component::SafePointer<MidiNoteControl> (this)] (std::optional<int> note)
        {
            // A note pop-up never reports an empty value, but the check keeps the code from
            // unwrapping one.
            if (control != nullptr && note.has_value())
                control->applyPopupValue (*note);
        };

        callOut.open (anchor, std::move (popup));
    }

    void MidiNoteControl::applyPopupValue (int note)
    {
        // Reports that arrive after close(), or that repeat the current note, are dropped.
        if (! isEnabled() || ! callOut.isOpen() || note == currentNote())
            return;

        setValue (note, juce::dontSendNotification);

        // The callback is copied, so a handler that reassigns onPopupValueChange does not destroy
        // it mid-call.
        if (auto callback = onPopupValueChange)
            callback (note);
    }

    void MidiNoteControl::mouseDown (const juce::MouseEvent& event)
    {
        // Presses on the number box never reach the slider, so they start no slider drag.
        if (! isNumberBox (event.eventComponent))
            juce::Slider::mouseDown (event);
    }

    void MidiNoteControl::mouseDrag (const juce::MouseEvent& event)
    {
        if (! isNumberBox (event.eventComponent) && isEnabled())
            juce::Slider::mouseDrag (event);
    }

    void MidiNoteControl::mouseUp (const juce::MouseEvent& event)
    {
        if (! isNumberBox (event.eventComponent))
        {
            juce::Slider::mouseUp (event);
            return;
        }

        if (! isEnabled())
            return;

        // Only a plain left click counts; a press with the right button also down opens nothing.
        const auto leftClick = event.mods.isLeftButtonDown() && ! event.mods.isRightButtonDown();
        auto& numberBox = *event.eventComponent;

        // The pop-up opens only on a release over the box with no drag in between. The box is the
        // anchor, so the call-out points at the number.
        if (leftClick && ! event.mouseWasDraggedSinceMouseDown() && numberBox.getLocalBounds().contains (event.getPosition()))
            openPopup (numberBox);
    }

    void MidiNoteControl::mouseDoubleClick (const juce::MouseEvent& event)
    {
        // A double click on the number box is swallowed, so the slider takes no action for it.
        if (! isNumberBox (event.eventComponent) && isEnabled())
            juce::Slider::mouseDoubleClick (event);
    }

    void MidiNoteControl::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
    {
        // The number box hands its wheel events to this control itself as well, so the
        // copy that reaches it as a listener is dropped. The slider declines the wheel
        // (switched off), and the event goes on to the enclosing table.
        if (! isNumberBox (event.eventComponent))
            juce::Slider::mouseWheelMove (event, wheel);
    }

    void MidiNoteControl::visibilityChanged()
    {
        juce::Slider::visibilityChanged();

        if (! isVisible())
            closePopup();
    }

    void MidiNoteControl::enablementChanged()
    {
        juce::Slider::enablementChanged();

        if (! isEnabled())
            closePopup();
    }

    void MidiNoteControl::lookAndFeelChanged()
    {
        // Closed before the base class runs, since the style is about to replace the number box
        // the pop-up points at.
        closePopup();
        juce::Slider::lookAndFeelChanged();

        // The style recreates the number box: its clicks open the pop-up.
        for (auto* child : getChildren())
        {
            if (isNumberBox (child))
            {
                // With false, only the box's own events arrive here, not those of its children.
                // The box is new after each style change, so it gets the listener once.
                child->addMouseListener (this, false);
                child->setMouseCursor (juce::MouseCursor::PointingHandCursor);
            }
        }
    }
} // namespace kalvor::pluginhost
