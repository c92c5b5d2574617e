/*
 * Tests a CC value button and a MIDI note slider that each open a call-out box holding a
 * MidiValuePopup. The fixture puts both controls on one 900×600 page and records every value they
 * pass out through onPopupValueChange. The tests check clamping, the validation outline, how the
 * pop-up opens and points at its anchor, and how changes reach the control. They also check that a
 * step change, a value set by the row, disabling or hiding closes the box, and that a closed box
 * reports nothing. A closed box stays modal until the message loop removes it, so tests and the
 * destructor wait for all modal components to go before another click.
 */
#include "pluginhost/bulk/ControllerValueControl.h"
#include "pluginhost/bulk/MidiNoteControl.h"

#include "testsupport/ComponentQueries.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/MouseEvents.h"
#include "testsupport/Snapshots.h"
#include "ui/style/MyLookAndFeel.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StyleProperties.h"

#include <gtest/gtest.h>

using namespace kalvor::pluginhost;
using kalvor::testsupport::coloursMatch;

namespace
{
    // The value button carries this tooltip whenever no validation error is set; clearing an error
    // must bring it back.
    const juce::String buttonTooltip = "Open the CC slider. Each change auditions this row's MIDI note.";

    /** A page with a control in its middle, where the control's pop-ups open. */
    class MidiValueControlsTest : public ::testing::Test
    {
    protected:
        // Both controls sit well inside the page, so a call-out box has room on every side and
        // pointsAt can check where it opened.
        MidiValueControlsTest()
        {
            page.setSize (900, 600);
            page.addAndMakeVisible (controller);
            page.addAndMakeVisible (note);
            controller.setBounds (400, 280, 44, 28);
            note.setBounds (300, 200, 90, 28);
            // Controller reports are optional because switching the CC off in the pop-up reports
            // std::nullopt.
            controller.onPopupValueChange = [this] (std::optional<int> value)
            { controllerReports.push_back (value); };
            note.onPopupValueChange = [this] (int value)
            { noteReports.push_back (value); };
        }

        // Closes both pop-ups and waits until no modal box is left, so no box outlives this
        // fixture.
        ~MidiValueControlsTest() override
        {
            controller.closePopup();
            note.closePopup();
            waitForBoxesToGo();
        }

        // Looks only at the box's direct children and throws instead of returning null, so a
        // missing pop-up fails the test at the lookup.
        static MidiValuePopup& popupIn (juce::CallOutBox* box)
        {
            if (box == nullptr)
                throw std::logic_error ("no pop-up is open");

            for (auto* child : box->getChildren())
                if (auto* popup = dynamic_cast<MidiValuePopup*> (child))
                    return *popup;

            throw std::logic_error ("the box holds no pop-up");
        }

        /** True when the box lies beside the anchor, centred on it, with its arrow reaching
            no further than the anchor's middle. */
        bool pointsAt (juce::CallOutBox& box, juce::Component& anchor)
        {
            // The box is a child of the page, so the anchor's bounds are converted into page
            // coordinates before comparing.
            const auto target = page.getLocalArea (&anchor, anchor.getLocalBounds());
            const auto bounds = box.getBounds();
            const auto centre = target.getCentre();
            // For example, an anchor centred at (422, 294) passes if the box's centre x lies in
            // 421..423 and the box ends above y 294 or starts below it.
            const auto centredOver = std::abs (bounds.getCentreX() - centre.x) <= 1 && (bounds.getBottom() <= centre.y || bounds.getY() >= centre.y);
            const auto centredBeside = std::abs (bounds.getCentreY() - centre.y) <= 1 && (bounds.getRight() <= centre.x || bounds.getX() >= centre.x);
            return centredOver || centredBeside;
        }

        /** A click on the note control's number box, as its mouse listener receives it. */
        void clickNumberBox (juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), bool dragged = false)
        {
            // The note control listens to its number box, so the events go to note.mouseDown and
            // note.mouseUp, positioned at the box's centre.
            auto* box = note.getNumberBox();
            // ASSERT_NE only leaves this helper, not the test that called it.
            ASSERT_NE (box, nullptr);
            const auto centre = box->getLocalBounds().getCentre().toFloat();
            note.mouseDown (kalvor::testsupport::mouseEventAt (*box, centre, mods));
            // With dragged set, the release is a drag that began 6 px left of the centre and ended
            // on it.
            note.mouseUp (dragged ? kalvor::testsupport::mouseDragEventAt (*box, centre - juce::Point<float> (6.0f, 0.0f), centre, mods)
                                  : kalvor::testsupport::mouseEventAt (*box, centre, mods));
        }

        /** A closed box stays modal until the message loop dismisses it; until then it
            takes the clicks meant for the page. */
        static void waitForBoxesToGo()
        {
            // Fails the calling test if the modal count does not reach zero while messages are
            // pumped.
            ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([]
                                                                 { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
        }

        void clickValueButton()
        {
            auto& button = controller.getValueButton();
            const auto centre = button.getLocalBounds().getCentre().toFloat();
            // The cast calls the mouse handlers through Component's public interface, because
            // Button declares its overrides protected.
            static_cast<juce::Component&> (button).mouseDown (kalvor::testsupport::mouseEventAt (button, centre));
            static_cast<juce::Component&> (button).mouseUp (kalvor::testsupport::mouseEventAt (button, centre));
        }

        juce::Component page;
        ControllerValueControl controller;
        MidiNoteControl note;
        std::vector<std::optional<int>> controllerReports;
        std::vector<int> noteReports;
    };
} // namespace

// Values clamp to 0..127, an empty value shows "Off", and steps clamp to 1..127; none of these
// setters calls onPopupValueChange.
TEST_F (MidiValueControlsTest, ControllerValueIsClampedAndShown)
{
    EXPECT_EQ (controller.getValueButton().getButtonText(), "Off");
    EXPECT_EQ (controller.getStep(), 10);
    EXPECT_EQ (controller.getValueButton().getComponentID(), "controller-value-button");
    EXPECT_EQ (controller.getValueButton().getTooltip(), buttonTooltip);
    EXPECT_EQ (controller.getValueButton().getBounds(), controller.getLocalBounds());

    const struct
    {
        std::optional<int> set;
        std::optional<int> stored;
        const char* text;
    } values[] { { -5, 0, "0" }, { 200, 127, "127" }, { 64, 64, "64" }, { std::nullopt, std::nullopt, "Off" } };

    for (const auto& c : values)
    {
        controller.setValue (c.set);
        EXPECT_EQ (controller.getValue(), c.stored);
        EXPECT_EQ (controller.getValueButton().getButtonText(), c.text);
    }

    const struct
    {
        int set;
        int stored;
    } steps[] { { 0, 1 }, { -3, 1 }, { 500, 127 }, { 16, 16 } };

    for (const auto& c : steps)
    {
        controller.setStep (c.set);
        EXPECT_EQ (controller.getStep(), c.stored);
    }

    EXPECT_TRUE (controllerReports.empty());
}

// An error message marks the button through its style property, replaces its tooltip and turns its
// outline red; an empty message undoes all three.
TEST_F (MidiValueControlsTest, ControllerValueMarksAValidationProblem)
{
    MyLookAndFeel lookAndFeel;
    controller.setLookAndFeel (&lookAndFeel);
    controller.setValue (300);
    // Renders the control and samples its left edge at half height, where the outline is drawn;
    // the colour check allows a tolerance of 8.
    const auto outlineAt = [this]
    {
        auto image = kalvor::testsupport::renderComponent (controller);
        return image.getPixelAt (0, controller.getHeight() / 2);
    };

    controller.setValidationError ("Every instrument controller value must be between 0 and 127.");
    EXPECT_TRUE (styleproperties::hasValidationError (controller.getValueButton()));
    EXPECT_EQ (controller.getValueButton().getTooltip(), "Every instrument controller value must be between 0 and 127.");
    EXPECT_TRUE (coloursMatch (outlineAt(), StudioColours::error, 8)) << outlineAt().toDisplayString (true);

    controller.setValidationError ({});
    EXPECT_FALSE (styleproperties::hasValidationError (controller.getValueButton()));
    EXPECT_EQ (controller.getValueButton().getTooltip(), buttonTooltip);
    EXPECT_TRUE (coloursMatch (outlineAt(), StudioColours::hoverOutline, 8)) << outlineAt().toDisplayString (true);

    // The look-and-feel is a local that dies before the fixture's controller, so it is detached
    // first.
    controller.setLookAndFeel (nullptr);
}

// The pop-up opens on the page, points at the button and starts from the control's value and step.
TEST_F (MidiValueControlsTest, ControllerPopupOpensAtTheButtonAppliesChangesAndClosesAgain)
{
    controller.setValue (40);
    controller.setStep (20);
    clickValueButton();

    ASSERT_TRUE (controller.isPopupOpen());
    auto* box = controller.getPopupBox();
    EXPECT_EQ (box->getParentComponent(), &page);
    EXPECT_TRUE (pointsAt (*box, controller.getValueButton()));

    auto& popup = popupIn (box);
    EXPECT_EQ (popup.getKind(), MidiValuePopup::Kind::controllerValue);
    EXPECT_EQ (popup.getValue(), 40);
    EXPECT_EQ (popup.getStep(), 20);

    // Every change made in the pop-up reaches the control at once; off too.
    popup.setValue (60);
    popup.setValue (std::nullopt);
    EXPECT_EQ (controller.getValueButton().getButtonText(), "Off");
    EXPECT_EQ (controllerReports, (std::vector<std::optional<int>> { 60, std::nullopt }));

    // The same step leaves the box open; a second click on the button closes it.
    controller.setStep (20);
    EXPECT_TRUE (controller.isPopupOpen());
    controller.getValueButton().onClick();
    EXPECT_FALSE (controller.isPopupOpen());
    EXPECT_EQ (controller.getPopupBox(), nullptr);

    // A different step closes a new box, and a value set by the row does too.
    waitForBoxesToGo();
    clickValueButton();
    ASSERT_TRUE (controller.isPopupOpen());
    // Changing the step to 5 closes the box.
    controller.setStep (5);
    EXPECT_FALSE (controller.isPopupOpen());
    waitForBoxesToGo();
    clickValueButton();
    ASSERT_TRUE (controller.isPopupOpen());
    // A value set from outside, as the row does, closes the box too.
    controller.setValue (10);
    EXPECT_FALSE (controller.isPopupOpen());
}

// Disabling the control, disabling its parent or hiding it closes the pop-up; the pop-up lives on
// briefly, and nothing it reports afterwards reaches the control.
TEST_F (MidiValueControlsTest, DisablingClosesThePopupAndSilencesIt)
{
    const struct
    {
        const char* name;
        std::function<void()> close;
    } cases[] {
        { "disabled", [this]
          { controller.setEnabled (false); } },
        { "parent disabled", [this]
          { page.setEnabled (false); } },
        { "hidden", [this]
          { controller.setVisible (false); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case first restores an enabled, visible control at 30 with no reports and no box
        // left from the case before.
        page.setEnabled (true);
        controller.setEnabled (true);
        controller.setVisible (true);
        controller.setValue (30);
        controllerReports.clear();
        waitForBoxesToGo();

        clickValueButton();
        ASSERT_TRUE (controller.isPopupOpen());
        // The SafePointer turns null when the pop-up is deleted, which lets the loop below see the
        // box go.
        juce::Component::SafePointer<MidiValuePopup> popup (&popupIn (controller.getPopupBox()));

        c.close();
        EXPECT_FALSE (controller.isPopupOpen());
        ASSERT_NE (popup, nullptr); // the box goes later, from the message loop
        // The pop-up is still alive here, yet its change is neither reported nor applied.
        popup->setValue (90);
        EXPECT_TRUE (controllerReports.empty());
        EXPECT_EQ (controller.getValue(), 30);

        // Waits for the pop-up's deletion so the next case starts with no box.
        ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&popup]
                                                             { return popup == nullptr; }));
    }

    // A disabled control opens nothing.
    page.setEnabled (true);
    controller.setVisible (true);
    controller.setEnabled (false);
    // onClick is called directly, skipping the mouse, and a disabled control still opens nothing.
    controller.getValueButton().onClick();
    EXPECT_FALSE (controller.isPopupOpen());
}

// The note control is an inc/dec slider over 0..127 in steps of 1, with a read-only 38×34 number
// box on its left and the wheel turned off.
TEST_F (MidiValueControlsTest, NoteControlIsAnIncDecSliderWithAReadOnlyNumberBox)
{
    EXPECT_EQ (note.getSliderStyle(), juce::Slider::IncDecButtons);
    EXPECT_EQ (note.getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_TRUE (note.isTextBoxEditable() == false);
    EXPECT_EQ (note.getTextBoxWidth(), 38);
    EXPECT_EQ (note.getTextBoxHeight(), 34);
    EXPECT_EQ (note.getMinimum(), 0.0);
    EXPECT_EQ (note.getMaximum(), 127.0);
    EXPECT_EQ (note.getInterval(), 1.0);
    EXPECT_FALSE (note.isScrollWheelEnabled());
    EXPECT_EQ (note.getTooltip(), "Click the MIDI note number to open its audition slider, or use -/+ to play each note with this row's CC value.");

    auto* numberBox = note.getNumberBox();
    ASSERT_NE (numberBox, nullptr);
    // The pointing-hand cursor shows that the number box can be clicked.
    EXPECT_EQ (numberBox->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // A new style makes a new number box, which opens the pop-up too.
    MyLookAndFeel lookAndFeel;
    // A new look-and-feel rebuilds the slider's text box; the click below proves the new number
    // box still opens the pop-up.
    note.setLookAndFeel (&lookAndFeel);
    ASSERT_NE (note.getNumberBox(), nullptr);
    clickNumberBox();
    EXPECT_TRUE (note.isPopupOpen());
    note.closePopup();
    note.setLookAndFeel (nullptr);
}

TEST_F (MidiValueControlsTest, NotePopupOpensOnAPlainClickOfTheNumber)
{
    // dontSendNotification keeps this setup out of the valueChanges count.
    note.setValue (38, juce::dontSendNotification);
    auto valueChanges = 0;
    note.onValueChange = [&valueChanges]
    { ++valueChanges; };

    // The case that opens comes last, so its box is still open for the checks that follow the
    // loop.
    const struct
    {
        const char* name;
        juce::ModifierKeys mods;
        bool dragged;
        bool opens;
    } clicks[] {
        { "a right click", juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), false, false },
        { "a drag released on the number", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), true, false },
        { "a left click", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), false, true },
    };

    for (const auto& c : clicks)
    {
        SCOPED_TRACE (c.name);
        clickNumberBox (c.mods, c.dragged);
        EXPECT_EQ (note.isPopupOpen(), c.opens);
    }

    auto* box = note.getPopupBox();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getParentComponent(), &page);
    EXPECT_TRUE (pointsAt (*box, *note.getNumberBox()));

    auto& popup = popupIn (box);
    EXPECT_EQ (popup.getKind(), MidiValuePopup::Kind::midiNote);
    EXPECT_EQ (popup.getValue(), 38);
    EXPECT_EQ (popup.getStep(), 1);

    // A chosen note is set without the slider's own notification and reported once.
    popup.setValue (41);
    popup.setValue (41);
    EXPECT_EQ (note.getValue(), 41.0);
    EXPECT_EQ (noteReports, (std::vector<int> { 41 }));
    EXPECT_EQ (valueChanges, 0);

    // The same click again closes it.
    clickNumberBox();
    EXPECT_FALSE (note.isPopupOpen());

    // Disabled, the number box opens nothing.
    note.setEnabled (false);
    clickNumberBox();
    EXPECT_FALSE (note.isPopupOpen());
}

// After the control is disabled, neither the pop-up's report nor a direct applyPopupValue call
// changes the note or adds a report.
TEST_F (MidiValueControlsTest, NoteReportsAfterClosingAreIgnored)
{
    clickNumberBox();
    ASSERT_TRUE (note.isPopupOpen());
    juce::Component::SafePointer<MidiValuePopup> popup (&popupIn (note.getPopupBox()));
    const auto before = note.getValue();

    note.setEnabled (false);
    EXPECT_FALSE (note.isPopupOpen());
    popup->setValue (100);
    note.applyPopupValue (100);
    EXPECT_EQ (note.getValue(), before);
    EXPECT_TRUE (noteReports.empty());
}
