/*
 * Renders standard framework controls styled by MyLookAndFeel and compares single pixels of
 * snapshots with StudioColours values. The MainWindowStyle fixture installs the monospaced face
 * and makes the style the default before each test. place() then puts one control, stretched over
 * a backdrop of known colour, on the desktop. Each pixel() call repaints the backdrop into a new
 * image, so every read reflects the control's current properties. styleproperties flags select the
 * primary-action and validation-error looks, and two tests check alert windows made by the style's
 * createAlertWindow.
 */
#include "ui/style/MyLookAndFeel.h"

#include "testsupport/ComponentQueries.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/Snapshots.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"
#include "ui/style/StyleProperties.h"

#include <gtest/gtest.h>

using kalvor::testsupport::Backdrop;
using kalvor::testsupport::coloursMatch;

namespace
{
    /** A control drawn in the main-window style on a backdrop of known colour, on the
        desktop so that it can take the keyboard focus. */
    class MainWindowStyle : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            installMonospacedTypeface (lookAndFeel);
            // Made the default so every control created in a test picks up this style without
            // setting it itself.
            juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        }

        void TearDown() override
        {
            // Detaches any control still held before the backdrop is destroyed. It then clears the
            // default so that nothing points at the fixture's style object, which is destroyed
            // after TearDown.
            if (backdrop != nullptr)
                backdrop->removeAllChildren();
            backdrop.reset();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        void place (juce::Component& control, juce::Colour background, int width, int height)
        {
            // Replaces any earlier backdrop, so a test that places several controls in turn only
            // sees the latest. Because the control fills the backdrop, pixel coordinates are also
            // the control's own.
            backdrop = std::make_unique<Backdrop> (background);
            backdrop->setSize (width, height);
            backdrop->addAndMakeVisible (control);
            control.setBounds (0, 0, width, height);
            // Putting the backdrop on the desktop gives it a native window, which it needs before
            // it can take keyboard focus.
            backdrop->addToDesktop (0);
            backdrop->setVisible (true);
        }

        void focus (juce::Component& control)
        {
            control.setWantsKeyboardFocus (true);
            backdrop->toFront (true);
            // Focus arrives through the windowing system, so the grab is retried while messages
            // are pumped, until the control or one of its children holds it.
            ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&control]
                                                                 {
                                                                     control.grabKeyboardFocus();
                                                                     return control.hasKeyboardFocus (true); }));
        }

        juce::Colour pixel (int x, int y) const
        {
            // Each call paints the backdrop and its children afresh into a new image, so the
            // colour read matches the state at that moment.
            return backdrop->createComponentSnapshot (backdrop->getLocalBounds()).getPixelAt (x, y);
        }

        MyLookAndFeel lookAndFeel;
        std::unique_ptr<Backdrop> backdrop;
    };

    struct ButtonCase
    {
        const char* name;
        bool primary;
        bool enabled;
        bool highlighted;
        juce::Colour fill;
        juce::Colour outline;
    };
} // namespace

TEST_F (MainWindowStyle, PrimaryActionButtonKeepsAnAccentOutlineWhileEnabled)
{
    using namespace StudioColours;
    // The primary flag alone gives an accent outline, stronger when highlighted. Disabling a
    // primary button brings back the ordinary outline. Highlighted buttons take the highlight fill
    // whether or not they are primary.
    const ButtonCase cases[] = {
        { "ordinary", false, true, false, panelBackground, hoverOutline },
        { "ordinary under the mouse", false, true, true, highlightBackground, textMuted },
        { "primary", true, true, false, panelBackground, accent.withAlpha ((juce::uint8) 0xbf) },
        { "primary under the mouse", true, true, true, highlightBackground, accent.withAlpha ((juce::uint8) 0xe6) },
        { "primary but disabled", true, false, false, panelBackground, hoverOutline },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button ("Save");
        if (c.primary)
            button.getProperties().set (styleproperties::primaryAction, true);
        button.setEnabled (c.enabled);
        place (button, panelBackground, 120, 32);
        if (c.highlighted)
            button.setState (juce::Button::buttonOver);

        // The one-pixel outline covers the top row; under it the fill covers half a pixel.
        const auto under = panelBackground.interpolatedWith (c.fill, 0.5f);
        EXPECT_TRUE (coloursMatch (pixel (60, 0), under.overlaidWith (c.outline)))
            << pixel (60, 0).toDisplayString (true) << " expected " << under.overlaidWith (c.outline).toDisplayString (true);

        EXPECT_TRUE (coloursMatch (pixel (60, 28), c.fill)); // inside, below the text
        // Emptied here so that the next iteration's place() destroys a backdrop with no children.
        backdrop->removeAllChildren();
    }
}

TEST_F (MainWindowStyle, ValidationErrorOutlinesTheTickBoxEvenWithFocus)
{
    using namespace StudioColours;
    juce::ToggleButton tick ("Use preset");
    place (tick, wellBackground, 160, 24);

    // The box is 16 x 16 at x 4, centred vertically; its outline covers column 4.
    EXPECT_TRUE (coloursMatch (pixel (4, 12), hoverOutline));

    tick.getProperties().set (styleproperties::validationError, true);
    tick.repaint();
    // The error outline replaces the plain one in the same column.
    EXPECT_TRUE (coloursMatch (pixel (4, 12), error));

    focus (tick);
    // With focus as well, the error colour still wins over the focus look.
    EXPECT_TRUE (coloursMatch (pixel (4, 12), error)) << pixel (4, 12).toDisplayString (true);

    tick.getProperties().set (styleproperties::validationError, false);
    // Clearing the error while focus remains shows the accent, the focus look that the error had
    // hidden.
    EXPECT_TRUE (coloursMatch (pixel (4, 12), accent));
}

TEST_F (MainWindowStyle, ValidationErrorShowsAnEmptyComboBoxPlaceholderAtFullStrength)
{
    juce::ComboBox box;
    box.addItem ("First", 1);
    box.setTextWhenNothingSelected ("Choose an instrument");
    place (box, StudioColours::wellBackground, 260, 28);

    // Takes the brightest green channel over a region inset from the box's edges. With nothing
    // selected, the placeholder is the only text there, so this value measures how strongly it is
    // drawn.
    const auto brightestText = [this]
    {
        const auto image = backdrop->createComponentSnapshot (backdrop->getLocalBounds());
        int brightest = 0;
        for (int y = 2; y < 26; ++y)
            for (int x = 8; x < 230; ++x)
                brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getGreen());
        return brightest;
    };

    // The framework's placeholder is drawn at half strength; the error look at full.
    const auto normal = brightestText();
    box.getProperties().set (styleproperties::validationError, true);
    const auto marked = brightestText();

    // The marked value must come within 8 of the primary text colour's green, so the error look
    // draws the placeholder in full text colour.
    EXPECT_LT (normal, 0xb0);
    EXPECT_GE (marked, StudioColours::textPrimary.getGreen() - 8);
}

TEST_F (MainWindowStyle, ProgressBarFillsItsShareOfTheWidth)
{
    double progress = 0.5;
    // The bar keeps a reference to progress, so the variable must outlive it. With percentage
    // display off, no text covers the sampled pixels.
    juce::ProgressBar bar (progress);
    bar.setPercentageDisplay (false);
    place (bar, juce::Colours::black, 200, 20);

    // Half of 200 pixels: columns 0 to 99 hold the accent fill, and column 100 starts the empty
    // well.
    EXPECT_TRUE (coloursMatch (pixel (99, 10), StudioColours::accent));
    EXPECT_TRUE (coloursMatch (pixel (100, 10), StudioColours::wellBackground));
}

TEST_F (MainWindowStyle, MessageBoxIconsStayWholeInsideTheirColumn)
{
    // The alert window keeps the 80 pixels left of its text free for the icon.
    constexpr int iconColumn = 80;

    for (const auto icon : { juce::MessageBoxIconType::WarningIcon, juce::MessageBoxIconType::InfoIcon, juce::MessageBoxIconType::QuestionIcon })
    {
        std::unique_ptr<juce::AlertWindow> box (lookAndFeel.createAlertWindow ("Crash reports", "The crash reports folder could not be opened.", "OK", {}, {}, icon, 1, nullptr));
        const auto image = box->createComponentSnapshot (box->getLocalBounds());
        kalvor::testsupport::saveSnapshot (image, "message-box-icon-" + juce::String ((int) icon).toStdString());

        // What the icon drew: the pixels of the column, inside the box's frame, that
        // differ from the box's fill.
        juce::Rectangle<int> drawn;
        // Starting 3 pixels in skips the frame. A pixel counts as drawn when it does not match the
        // panel fill within a tolerance of 8. The first such pixel seeds the rectangle and each
        // later one widens it, so drawn ends as the icon's bounding box.
        for (int y = 3; y < image.getHeight() - 3; ++y)
            for (int x = 3; x < iconColumn; ++x)
                if (! coloursMatch (image.getPixelAt (x, y), StudioColours::panelBackground, 8))
                    drawn = drawn.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : drawn.getUnion ({ x, y, 1, 1 });

        const auto name = "icon " + std::to_string ((int) icon);
        ASSERT_FALSE (drawn.isEmpty()) << name;

        // Whole: clear of the box's edges, and left of the text.
        EXPECT_GE (drawn.getX(), 8) << name << " " << drawn.toString();
        EXPECT_GE (drawn.getY(), 8) << name << " " << drawn.toString();
        // With an 80-pixel column, the icon's right edge must be at most 72, leaving 8 pixels
        // before the text.
        EXPECT_LE (drawn.getRight(), iconColumn - 8) << name << " " << drawn.toString();
        EXPECT_LE (drawn.getBottom(), box->getHeight() - 8) << name << " " << drawn.toString();

        // And of a size that reads as a mark beside the title, not a backdrop.
        EXPECT_GE (drawn.getHeight(), 24) << name << " " << drawn.toString();
    }
}

namespace
{
    /** The style, noting where each alert box laid out its text. */
    class TextAreaNotingLookAndFeel : public MyLookAndFeel
    {
    public:
        // Records the text area and the laid-out text width each time the box is painted, then
        // draws as the style would. Both values stay empty until the first paint.
        void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& area, juce::TextLayout& layout) override
        {
            textArea = area;
            textWidth = layout.getWidth();
            MyLookAndFeel::drawAlertBox (g, alert, area, layout);
        }

        juce::Rectangle<int> textArea;
        float textWidth = 0.0f;
    };
} // namespace

TEST_F (MainWindowStyle, AMessageWithALongPathWrapsInsideItsBox)
{
    TextAreaNotingLookAndFeel noting;
    installMonospacedTypeface (noting);

    const auto path = "/home/someone/" + juce::String::repeatedString ("Recordings-of-the-spring-session/", 7) + "Snare.k-studio-kit";
    const auto message = "The kit path is too long for Windows. Save the kit in a shorter folder location or under a shorter name and try again: " + path;

    std::unique_ptr<juce::AlertWindow> box (noting.createAlertWindow ("Cannot save kit", message, "OK", {}, {}, juce::MessageBoxIconType::WarningIcon, 1, nullptr));
    // Set on the box directly so that painting goes through the recording override.
    box->setLookAndFeel (&noting);
    // Taking the snapshot paints the box, which fills in the textArea and textWidth read below.
    kalvor::testsupport::saveSnapshot (box->createComponentSnapshot (box->getLocalBounds()), "message-box-long-path");

    // The alert window keeps the 80 pixels left of its text for the icon.
    ASSERT_FALSE (noting.textArea.isEmpty());
    // The laid-out text must fit in the area less the 80-pixel icon column, which is only possible
    // if the long path was broken.
    EXPECT_LE (noting.textWidth, static_cast<float> (noting.textArea.getWidth() - 80));
    EXPECT_LE (noting.textArea.getRight(), box->getWidth());

    // A screen reader hears the path whole.
    EXPECT_EQ (kalvor::testsupport::getAlertMessage (*box), message);
    box->setLookAndFeel (nullptr);
}
