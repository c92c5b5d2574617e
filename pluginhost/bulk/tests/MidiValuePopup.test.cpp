/*
 * Tests a MidiValuePopup panel in its two kinds: a CC value panel with a send toggle that can
 * switch the value off, and a MIDI note panel without one. Each panel has a slider, -/+ buttons, a
 * value label and a hint, and it reports its value through onChange, which Reports records in
 * order. The tests cover step clamping and the texts built from the step, snapping to multiples of
 * the step and to 127, stopping at the ends, the off toggle, silence while disabled, key and wheel
 * handling, and the layout.
 */
#include "pluginhost/bulk/MidiValuePopup.h"

#include "testsupport/ComponentQueries.h"
#include "testsupport/MouseEvents.h"
#include "testsupport/Snapshots.h"

#include <gtest/gtest.h>
#include <set>

using namespace kalvor::pluginhost;
using Kind = MidiValuePopup::Kind;

namespace
{
    /** The values a panel reports, in order. */
    struct Reports
    {
        // Replaces the panel's onChange, so every value the panel reports afterwards lands in
        // values.
        explicit Reports (MidiValuePopup& popup)
        {
            popup.onChange = [this] (std::optional<int> value)
            { values.push_back (value); };
        }

        std::vector<std::optional<int>> values;
    };

    // Calls the button's handlers through Component's public interface and presses and releases at
    // its centre.
    void click (juce::Button& button)
    {
        const auto centre = button.getLocalBounds().getCentre().toFloat();
        static_cast<juce::Component&> (button).mouseDown (kalvor::testsupport::mouseEventAt (button, centre));
        static_cast<juce::Component&> (button).mouseUp (kalvor::testsupport::mouseEventAt (button, centre));
    }

    // Builds a non-smooth wheel event; only the direction, reversal and inertia flags vary between
    // cases.
    juce::MouseWheelDetails wheel (float deltaX, float deltaY, bool reversed = false, bool inertial = false)
    {
        juce::MouseWheelDetails details;
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = reversed;
        details.isSmooth = false;
        details.isInertial = inertial;
        return details;
    }
} // namespace

// The step is clamped to 1..127 and appears in the button texts and the hint; for example, step
// 200 gives "-127", "+127" and "127 per step".
TEST (MidiValuePopup, ClampsItsStepAndNamesItInTheButtonsAndTexts)
{
    const struct
    {
        int requested;
        int expected;
    } cases[] { { 0, 1 }, { -5, 1 }, { 1, 1 }, { 10, 10 }, { 127, 127 }, { 200, 127 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        MidiValuePopup popup (Kind::controllerValue, 64, c.requested);
        EXPECT_EQ (popup.getStep(), c.expected);
        EXPECT_EQ (popup.getSlider().getStep(), c.expected);
        EXPECT_EQ (popup.getMinusButton().getButtonText(), "-" + juce::String (c.expected));
        EXPECT_EQ (popup.getPlusButton().getButtonText(), "+" + juce::String (c.expected));
        EXPECT_EQ (popup.getHintLabel().getText(), juce::String (c.expected) + " per step  /  each change plays the note");
    }

    MidiValuePopup controller (Kind::controllerValue, 64, 10);
    EXPECT_EQ (controller.getSlider().getComponentID(), "controller-value-slider");
    EXPECT_EQ (controller.getSlider().getName(), "CC value");
    EXPECT_EQ (controller.getSlider().getTooltip(), "Drag, scroll or use arrow keys to change CC by 10 and audition the note.");
    EXPECT_EQ (controller.getValueLabel().getText(), "CC 64");
    // Only the CC panel owns a send toggle as a child; it starts on because the panel starts with
    // the value 64.
    EXPECT_EQ (controller.getSendToggle().getParentComponent(), &controller);
    EXPECT_TRUE (controller.getSendToggle().getToggleState());

    MidiValuePopup note (Kind::midiNote, 38, 1);
    EXPECT_EQ (note.getSlider().getComponentID(), "midi-note-slider");
    EXPECT_EQ (note.getSlider().getName(), "MIDI note");
    EXPECT_EQ (note.getSlider().getTooltip(), "Drag, scroll or use arrow keys to change MIDI note by 1 and audition the note.");
    EXPECT_EQ (note.getValueLabel().getText(), "MIDI note 38");
    EXPECT_EQ (note.getSendToggle().getParentComponent(), nullptr);
    EXPECT_EQ (note.getSlider().getValue(), 38.0);
}

// Values snap to the nearest multiple of the step, and 127 is reachable as well. With step 10,
// 123.5 is the midpoint of 120 and 127 and goes up to 127. A tie such as 5.0 between 0 and 10 also
// rounds up.
TEST (MidiValuePopup, SliderSnapsToMultiplesOfTheStepAndToTheTop)
{
    const struct
    {
        int step;
        double attempted;
        double snapped;
    } cases[] {
        { 10, 4.9, 0.0 },
        { 10, 5.0, 10.0 },
        { 10, 123.0, 120.0 },
        { 10, 123.5, 127.0 },
        { 10, 124.0, 127.0 },
        { 10, -3.0, 0.0 },
        { 10, 300.0, 127.0 },
        { 127, 63.0, 0.0 },
        { 127, 63.5, 127.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.step) + " " + juce::String (c.attempted));
        MidiValuePopup popup (Kind::controllerValue, 0, c.step);
        EXPECT_EQ (popup.getSlider().snapValue (c.attempted, juce::Slider::absoluteDrag), c.snapped);
    }

    // Step 1 reaches every value; step 127 only the two ends.
    MidiValuePopup fine (Kind::midiNote, 0, 1);
    MidiValuePopup coarse (Kind::controllerValue, 0, 127);
    std::set<double> reachable;

    // With step 1 every integer snaps to itself; with step 127 each value snaps to either 0 or
    // 127.
    for (int v = 0; v <= 127; ++v)
    {
        EXPECT_EQ (fine.getSlider().snapValue (v, juce::Slider::absoluteDrag), (double) v);
        reachable.insert (coarse.getSlider().snapValue (v, juce::Slider::absoluteDrag));
    }

    EXPECT_EQ (reachable, (std::set<double> { 0.0, 127.0 }));
}

// A button moves one step, stops at 0 or 127 and reports only a real change. For example, minus
// from 3 with step 10 gives 0, and minus from 0 reports nothing.
TEST (MidiValuePopup, StepsStopAtTheEndsAndReportOnlyChanges)
{
    const struct
    {
        const char* name;
        int start;
        bool plus;
        std::vector<std::optional<int>> reported;
    } cases[] {
        { "minus from 3", 3, false, { 0 } },
        { "plus from 125", 125, true, { 127 } },
        { "minus from 0", 0, false, {} },
        { "plus from 127", 127, true, {} },
        { "plus from 60", 60, true, { 70 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiValuePopup popup (Kind::controllerValue, c.start, 10);
        Reports reports (popup);
        click (c.plus ? popup.getPlusButton() : popup.getMinusButton());
        EXPECT_EQ (reports.values, c.reported);
        // When nothing was reported, the value must still be the starting one.
        EXPECT_EQ (popup.getValue(), c.reported.empty() ? std::optional<int> (c.start) : c.reported.back());
    }
}

// Turning the toggle off empties the value, and the slider keeps its position, so turning it on
// again restores that value.
TEST (MidiValuePopup, ControllerValueSwitchesOffAndBack)
{
    MidiValuePopup popup (Kind::controllerValue, 40, 10);
    Reports reports (popup);

    click (popup.getSendToggle());
    EXPECT_FALSE (popup.getSendToggle().getToggleState());
    EXPECT_EQ (popup.getValueLabel().getText(), "CC Off");
    EXPECT_EQ (popup.getValue(), std::nullopt);

    // Stepping from Off starts at 0, not at the step, and switches the toggle on.
    click (popup.getPlusButton());
    EXPECT_TRUE (popup.getSendToggle().getToggleState());
    EXPECT_EQ (popup.getValueLabel().getText(), "CC 0");

    click (popup.getSendToggle());
    click (popup.getSendToggle()); // on again: the slider's value comes back
    EXPECT_EQ (popup.getValue(), 0);

    // A press on the slider's track near 79 reports the nearest multiple of the step.
    auto& slider = popup.getSlider();
    const juce::Point<float> nearEighty ((float) slider.getWidth() * 0.627f, (float) slider.getHeight() / 2.0f);
    slider.mouseDown (kalvor::testsupport::mouseEventAt (slider, nearEighty));
    slider.mouseUp (kalvor::testsupport::mouseEventAt (slider, nearEighty));

    // The reports run as follows: off, plus from off gives 0, off again, on again restores 0, and
    // the press near 79 snaps to 80.
    const std::vector<std::optional<int>> expected { std::nullopt, 0, std::nullopt, 0, 80 };
    EXPECT_EQ (reports.values, expected);
    EXPECT_EQ (popup.getValueLabel().getText(), "CC 80");
}

// A note panel ignores an empty value, and setting the value it already holds reports nothing.
// Only the change to 37 is reported.
TEST (MidiValuePopup, NoteNeverReportsAnEmptyValueAndADisabledPanelNothing)
{
    MidiValuePopup popup (Kind::midiNote, 36, 1);
    Reports reports (popup);

    popup.setValue (std::nullopt);
    popup.setValue (36);
    EXPECT_TRUE (reports.values.empty());

    popup.setValue (37);
    EXPECT_EQ (reports.values, (std::vector<std::optional<int>> { 37 }));
    EXPECT_EQ (popup.getSlider().getValue(), 37.0);

    // A parent that goes disabled (the call-out box closing) silences the panel.
    juce::Component box;
    box.addAndMakeVisible (popup);
    box.setEnabled (false);
    popup.setValue (50);
    click (popup.getPlusButton());
    EXPECT_EQ (reports.values.size(), 1u);
    EXPECT_EQ (popup.getValue(), 37);
}

// Plain arrow keys step once. Arrows with shift, ctrl or alt and any other key are left unhandled.
// A wheel turn steps once however large it is, but inertial events and turns with a button held
// change nothing. For the wheel cases the lambda returns true itself, so handled says nothing
// about the slider there.
TEST (MidiValuePopup, ArrowKeysAndTheWheelStepOnce)
{
    MidiValuePopup popup (Kind::controllerValue, 60, 10);
    Reports reports (popup);
    auto& slider = popup.getSlider();
    const auto event = kalvor::testsupport::mouseEventAt (slider, { 10.0f, 10.0f }, juce::ModifierKeys());
    // This event uses the helper's default modifiers, which the "button held" case relies on.
    const auto heldEvent = kalvor::testsupport::mouseEventAt (slider, { 10.0f, 10.0f });

    const struct
    {
        const char* name;
        std::function<bool()> act;
        bool handled;
        int valueAfter;
    } cases[] {
        { "up", [&]
          { return slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); },
          true,
          70 },
        { "left", [&]
          { return slider.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)); },
          true,
          60 },
        { "down with shift", [&]
          { return slider.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)); },
          false,
          60 },
        { "right with ctrl", [&]
          { return slider.keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::ctrlModifier, 0)); },
          false,
          60 },
        { "up with alt", [&]
          { return slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::altModifier, 0)); },
          false,
          60 },
        { "another key", [&]
          { return slider.keyPressed (juce::KeyPress ('a')); },
          false,
          60 },
        { "a large wheel turn up is one step", [&]
          { slider.mouseWheelMove (event, wheel (0.0f, 3.0f)); return true; },
          true,
          70 },
        { "a sideways wheel to the right steps down", [&]
          { slider.mouseWheelMove (event, wheel (0.5f, 0.1f)); return true; },
          true,
          60 },
        { "a reversed wheel", [&]
          { slider.mouseWheelMove (event, wheel (0.0f, -0.2f, true)); return true; },
          true,
          70 },
        { "an inertial wheel event", [&]
          { slider.mouseWheelMove (event, wheel (0.0f, 1.0f, false, true)); return true; },
          true,
          70 },
        { "the wheel with a button held", [&]
          { slider.mouseWheelMove (heldEvent, wheel (0.0f, 1.0f)); return true; },
          true,
          70 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.act(), c.handled);
        EXPECT_EQ (popup.getValue(), c.valueAfter);
    }

    // Only the five real changes are reported, since the ignored keys and wheel events left the
    // value unchanged.
    EXPECT_EQ (reports.values, (std::vector<std::optional<int>> { 70, 60, 70, 60, 70 }));

    // A disabled slider handles no key.
    slider.setEnabled (false);
    // Once the slider is disabled, the up key is not handled and a wheel turn leaves the value at
    // 70.
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    slider.mouseWheelMove (event, wheel (0.0f, 1.0f));
    EXPECT_EQ (popup.getValue(), 70);
}

// A 320×116 panel with 8 px margins: a 28 px top row, a 36 px second row with 52 px buttons and 6
// px gaps (8+52+6 = 66 and 66+188+6 = 260), and a 30 px hint ending at 108.
TEST (MidiValuePopup, LaysOutItsTwoLinesAndTheHint)
{
    MidiValuePopup controller (Kind::controllerValue, 10, 10);
    ASSERT_EQ (controller.getBounds(), juce::Rectangle<int> (0, 0, 320, 116));

    EXPECT_EQ (controller.getSendToggle().getBounds(), juce::Rectangle<int> (8, 8, 214, 28));
    EXPECT_EQ (controller.getValueLabel().getBounds(), juce::Rectangle<int> (222, 8, 90, 28));
    EXPECT_EQ (controller.getMinusButton().getBounds(), juce::Rectangle<int> (8, 42, 52, 36));
    EXPECT_EQ (controller.getSlider().getBounds(), juce::Rectangle<int> (66, 42, 188, 36));
    EXPECT_EQ (controller.getPlusButton().getBounds(), juce::Rectangle<int> (260, 42, 52, 36));
    EXPECT_EQ (controller.getHintLabel().getBounds(), juce::Rectangle<int> (8, 78, 304, 30));
    EXPECT_EQ (controller.getValueLabel().getJustificationType(), juce::Justification::centredRight);

    MidiValuePopup note (Kind::midiNote, 10, 1);
    // With no toggle, the note's label takes the whole 304 px top row and is left-justified.
    EXPECT_EQ (note.getValueLabel().getBounds(), juce::Rectangle<int> (8, 8, 304, 28));
    EXPECT_EQ (note.getValueLabel().getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ (note.getSlider().getBounds(), juce::Rectangle<int> (66, 42, 188, 36));

    // A panel too small for its content gives nothing a negative size.
    note.setSize (10, 10);
    EXPECT_EQ (note.getHintLabel().getHeight(), 0);
    EXPECT_EQ (note.getSlider().getWidth(), 0);
}
