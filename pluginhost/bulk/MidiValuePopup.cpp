/*
 * Builds the panel that edits one MIDI note or CC value. The first line holds a value label, plus
 * a Send CC switch for a CC value. The second line holds a minus button, the slider and a plus
 * button, and a hint sits beneath. Every input (slider drag, slider step, button or switch) ends
 * in setValue, which drops repeats and absent notes, refreshes the label, switch and slider, and
 * calls onChange. refreshDisplay writes back without notification, so a display update never loops
 * into setValue.
 */
#include "pluginhost/bulk/MidiValuePopup.h"

#include "ui/style/StudioColours.h"

#include <algorithm>

namespace kalvor::pluginhost
{
    namespace
    {
        constexpr int highestMidiValue = 127;
    }

    // The slider is constructed with the already clamped step, which works because step is
    // declared before slider.
    MidiValuePopup::MidiValuePopup (Kind kindToEdit, std::optional<int> initialValue, int stepSize)
        : kind (kindToEdit),
          value (initialValue),
          step (std::clamp (stepSize, 1, highestMidiValue)),
          slider (step)
    {
        const auto isController = kind == Kind::controllerValue;

        sendToggle.setButtonText ("Send CC");
        sendToggle.setClickingTogglesState (true);
        sendToggle.setTooltip ("Off sends no controller message; it does not reset the plugin's CC state.");

        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setRange (0.0, static_cast<double> (highestMidiValue), 1.0);
        slider.setWantsKeyboardFocus (true);
        // An Off CC value puts the thumb at 0, while the label shows "CC Off".
        slider.setValue (value.value_or (0), juce::dontSendNotification);
        slider.setComponentID (isController ? "controller-value-slider" : "midi-note-slider");
        slider.setName (isController ? "CC value" : "MIDI note");
        slider.setTooltip ("Drag, scroll or use arrow keys to change " + juce::String (isController ? "CC" : "MIDI note")
                           + " by " + juce::String (step) + " and audition the note.");

        minusButton.setButtonText ("-" + juce::String (step));
        plusButton.setButtonText ("+" + juce::String (step));

        valueLabel.setFont (juce::Font (13.0f, juce::Font::plain));
        valueLabel.setColour (juce::Label::textColourId, StudioColours::textPrimary);
        // For a CC value the label sits to the right of the switch; for a note it fills the line.
        valueLabel.setJustificationType (isController ? juce::Justification::centredRight : juce::Justification::centredLeft);

        hintLabel.setText (juce::String (step) + " per step  /  each change plays the note", juce::dontSendNotification);
        hintLabel.setFont (juce::Font (11.0f, juce::Font::plain));
        hintLabel.setColour (juce::Label::textColourId, StudioColours::textMuted);
        hintLabel.setJustificationType (juce::Justification::centred);

        addAndMakeVisible (valueLabel);
        addAndMakeVisible (minusButton);
        addAndMakeVisible (slider);
        addAndMakeVisible (plusButton);
        addAndMakeVisible (hintLabel);

        // The switch exists for both kinds but is shown only for a CC value.
        if (isController)
            addAndMakeVisible (sendToggle);

        // A drag reports the rounded slider position; refreshDisplay sets the slider back without
        // notification, so this handler does not fire again.
        slider.onValueChange = [this]
        { setValue (sliderValue()); };
        slider.onStep = [this] (int direction)
        { stepBy (direction); };
        minusButton.onClick = [this]
        { stepBy (-1); };
        plusButton.onClick = [this]
        { stepBy (1); };
        sendToggle.onClick = [this]
        {
            // Switching on sends the slider's current position, which is 0 if the value started
            // Off. Switching off sends Off, which setValue ignores for a note.
            if (sendToggle.getToggleState())
                setValue (sliderValue());
            else
                setValue (std::nullopt);
        };

        refreshDisplay();
        setSize (320, 116);
    }

    int MidiValuePopup::sliderValue() const
    {
        return juce::roundToInt (slider.getValue());
    }

    void MidiValuePopup::setValue (std::optional<int> newValue)
    {
        // isEnabled is false when any parent is disabled, which is how a closing call-out silences
        // the panel.
        if (! isEnabled() || newValue == value)
            return;

        if (kind == Kind::midiNote && ! newValue.has_value())
            return;

        value = newValue;
        refreshDisplay();

        // A copy, so a callback that closes the panel cannot pull the function from under us.
        if (auto callback = onChange)
            callback (value);
    }

    void MidiValuePopup::stepBy (int direction)
    {
        // Stepping from "CC Off" starts at 0, not at the step.
        const auto next = value.has_value() ? std::clamp (*value + direction * step, 0, highestMidiValue) : 0;
        setValue (next);
    }

    void MidiValuePopup::refreshDisplay()
    {
        // The switch follows the value without notification, so its onClick is not triggered here.
        sendToggle.setToggleState (value.has_value(), juce::dontSendNotification);

        if (value.has_value())
        {
            valueLabel.setText ((kind == Kind::midiNote ? "MIDI note " : "CC ") + juce::String (*value), juce::dontSendNotification);
            // When the value is Off the thumb stays where it was, so switching back on sends that
            // position.
            slider.setValue (*value, juce::dontSendNotification);
        }
        else
        {
            valueLabel.setText ("CC Off", juce::dontSendNotification);
        }
    }

    void MidiValuePopup::resized()
    {
        // An 8-pixel margin on every side; std::max keeps a tiny panel from giving negative sizes.
        const auto innerWidth = std::max (0, getWidth() - 16);
        const auto innerHeight = std::max (0, getHeight() - 16);

        const auto firstLineHeight = std::min (innerHeight, 28);

        if (kind == Kind::controllerValue)
        {
            const auto labelWidth = std::min (innerWidth, 90);
            // At the default width of 320 the inner width is 304, so the switch is 214 wide at x 8
            // and the label is 90 wide at x 222.
            sendToggle.setBounds (8, 8, innerWidth - labelWidth, firstLineHeight);
            valueLabel.setBounds (8 + innerWidth - labelWidth, 8, labelWidth, firstLineHeight);
        }
        else
        {
            sendToggle.setBounds (8, 8, innerWidth, firstLineHeight);
            // The switch is hidden for a note, so the label takes the whole line.
            valueLabel.setBounds (8, 8, innerWidth, firstLineHeight);
        }

        // Each gap and height is capped by the space left, so a short panel gives zero sizes
        // rather than negative ones.
        const auto firstGap = std::min (innerHeight - firstLineHeight, 6);
        const auto secondLineY = 8 + firstLineHeight + firstGap;
        const auto secondLineHeight = std::min (innerHeight - firstLineHeight - firstGap, 36);

        const auto minusWidth = std::min (innerWidth, 52);
        const auto gap = std::min (innerWidth - minusWidth, 6);
        const auto rest = innerWidth - minusWidth - gap;
        const auto plusWidth = std::min (rest, 52);

        minusButton.setBounds (8, secondLineY, minusWidth, secondLineHeight);
        // At inner width 304: minus is 52, gap 6, rest 246, plus 52. The slider gets 194 - 6 = 188
        // at x 66, and plus sits at x 260, ending at 312.
        slider.setBounds (8 + minusWidth + gap, secondLineY, (rest - plusWidth) - std::min (rest - plusWidth, 6), secondLineHeight);
        plusButton.setBounds (8 + minusWidth + gap + rest - plusWidth, secondLineY, plusWidth, secondLineHeight);

        hintLabel.setBounds (8, secondLineY + secondLineHeight, innerWidth, innerHeight - firstLineHeight - firstGap - secondLineHeight);
    }
} // namespace kalvor::pluginhost
