/*
 * Sets the studio's colours on the framework's V4 look-and-feel and overrides its drawing for
 * buttons, tick boxes, text editors, combo boxes, labels, sliders, table headers, call-out boxes,
 * progress bars and alert windows. Most shapes are 4-pixel rounded rectangles inset by half a
 * pixel, so a 1-pixel outline covers whole pixels. Scrollbars, combo boxes, labels and horizontal
 * sliders are drawn by controldrawing helpers. Text without a named typeface goes through
 * defaultFont. Alert messages are pre-broken so long paths wrap, while the window's description
 * keeps the text as given.
 */
#include "ui/style/MyLookAndFeel.h"

#include "app/TextCase.h"
#include "ui/style/ControlDrawing.h"
#include "ui/style/MessageLineBreaks.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioControlsLookAndFeel.h"
#include "ui/style/StudioFonts.h"
#include "ui/style/StyleProperties.h"

namespace
{
    /** A font without a typeface of its own: it is set in the look-and-feel's default
        sans-serif typeface, which the main screen makes the monospaced one. */
    juce::Font defaultFont (float height)
    {
        return juce::Font (height, juce::Font::plain);
    }

    void drawTextOnBar (juce::Graphics& g, const juce::String& text, int width, int height, juce::Rectangle<int> clip, juce::Colour colour)
    {
        // Restoring the state after each call matters: drawProgressBar calls this twice with
        // disjoint clips, and without the restore the second clip would intersect the first and
        // leave nothing to draw.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (clip);
        g.setColour (colour);
        // The text is always laid out across the whole bar, so both clipped halves line up as one
        // string.
        g.drawText (text, juce::Rectangle<int> (0, 0, width, height), juce::Justification::centred, false);
    }
} // namespace

// The base is given the studio colour scheme, so any colour ID not set below starts from it.
MyLookAndFeel::MyLookAndFeel()
    : juce::LookAndFeel_V4 (StudioControls::getStudioColourScheme())
{
    using namespace StudioColours;

    // drawButtonBackground here ignores the colour it is passed and picks the same StudioColours
    // itself, so changing these two IDs does not change what it draws.
    setColour (juce::TextButton::buttonColourId, panelBackground);
    setColour (juce::TextButton::buttonOnColourId, headerBackground);
    setColour (juce::TextButton::textColourOffId, textPrimary);
    setColour (juce::TextButton::textColourOnId, textPrimary);
    setColour (juce::ComboBox::backgroundColourId, wellBackground);
    setColour (juce::ComboBox::textColourId, textPrimary);
    // drawComboBox reads either this colour or the focused one, depending on keyboard focus.
    setColour (juce::ComboBox::outlineColourId, hoverOutline);
    setColour (juce::ComboBox::focusedOutlineColourId, accent);
    setColour (juce::ComboBox::arrowColourId, textDim);
    // The editor's background and outline IDs are read by fillTextEditorBackground and
    // drawTextEditorOutline, so a single editor can override them.
    setColour (juce::TextEditor::backgroundColourId, wellBackground);
    setColour (juce::TextEditor::textColourId, textPrimary);
    setColour (juce::TextEditor::outlineColourId, hoverOutline);
    setColour (juce::TextEditor::focusedOutlineColourId, accent);
    // Alpha 0x4c is 76 of 255, about 30%, so the selected text shows through the accent.
    setColour (juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8) 0x4c));
    setColour (juce::PopupMenu::backgroundColourId, panelBackground);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, highlightBackground);
    setColour (juce::PopupMenu::highlightedTextColourId, textPrimary);
    setColour (juce::PopupMenu::headerTextColourId, textCaption);
    setColour (juce::ListBox::backgroundColourId, panelBackground);
    setColour (juce::ListBox::outlineColourId, outline);
    setColour (juce::ListBox::textColourId, textPrimary);
    setColour (juce::TableHeaderComponent::backgroundColourId, headerBackground);
    setColour (juce::TableHeaderComponent::textColourId, textSecondary);
    setColour (juce::TableHeaderComponent::outlineColourId, outline);
    setColour (juce::TableHeaderComponent::highlightColourId, highlightBackground);
    setColour (juce::ScrollBar::thumbColourId, hoverOutline);
    setColour (juce::ToggleButton::textColourId, textPrimary);
    // drawTickBox reads both tick colours from the component, so a single toggle button can
    // override them.
    setColour (juce::ToggleButton::tickColourId, textSecondary);
    setColour (juce::ToggleButton::tickDisabledColourId, gripLine);
    setColour (juce::Slider::backgroundColourId, wellBackground);
    setColour (juce::Slider::trackColourId, hoverOutline);
    setColour (juce::Slider::thumbColourId, textSecondary);
    setColour (juce::Slider::textBoxTextColourId, textPrimary);
    setColour (juce::Slider::textBoxBackgroundColourId, wellBackground);
    setColour (juce::Slider::textBoxOutlineColourId, hoverOutline);
    // Read by drawProgressBar; the text colours there are derived from these two.
    setColour (juce::ProgressBar::backgroundColourId, wellBackground);
    setColour (juce::ProgressBar::foregroundColourId, accent);
    // Read by drawAlertBox for the frame, the fill and the message text.
    setColour (juce::AlertWindow::backgroundColourId, panelBackground);
    setColour (juce::AlertWindow::outlineColourId, outline);
    setColour (juce::AlertWindow::textColourId, textPrimary);
    setColour (juce::TooltipWindow::backgroundColourId, headerBackground);
    setColour (juce::TooltipWindow::outlineColourId, outline);
    setColour (juce::TooltipWindow::textColourId, textPrimary);
}

// The ScrollBar itself is not used; only the geometry and mouse state are passed on.
void MyLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    controldrawing::drawScrollbar (g, x, y, width, height, isScrollbarVertical, thumbStartPosition, thumbSize, isMouseOver, isMouseDown);
}

// The passed colour is ignored. The fill goes down-or-toggled, then hover, then plain. A primary
// action only counts while the button is enabled, so a disabled one gets the ordinary outline.
void MyLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto primary = styleproperties::isPrimaryAction (button) && button.isEnabled();
    // Inset by half a pixel so the 1-pixel outline lies on whole pixels instead of straddling two.
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);

    g.setColour ((shouldDrawButtonAsDown || button.getToggleState()) ? StudioColours::headerBackground
                 : shouldDrawButtonAsHighlighted                     ? StudioColours::highlightBackground
                                                                     : StudioColours::panelBackground);
    g.fillRoundedRectangle (bounds, 4.0f);

    juce::Colour outline;
    // Focus or primary gives the accent outline: at 0xbf alpha for a primary button not hovered,
    // and 0xe6 otherwise, so hovering a primary button brightens its outline.
    if (button.hasKeyboardFocus (true) || primary)
        outline = StudioColours::accent.withAlpha ((juce::uint8) (primary && ! shouldDrawButtonAsHighlighted ? 0xbf : 0xe6));
    else
        outline = shouldDrawButtonAsHighlighted ? StudioColours::textMuted : StudioColours::hoverOutline;

    g.setColour (outline);
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
}

// Every text button gets the same UI font, whatever its height.
juce::Font MyLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return getUiFont();
}

// Hover and down state do not change the text; only the enabled state, through its alpha, does.
void MyLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto text = button.getButtonText();
    g.setColour (StudioColours::textPrimary.withMultipliedAlpha (controldrawing::enabledAlpha (button, 0.4f)));

    // Single symbols ("+", "x", "...") stay as they are, at full size.
    if (text.length() == 1)
    {
        g.setFont (defaultFont (16.0f));
        // One line, squeezed to at most 80% width before the text is cut.
        g.drawFittedText (text, button.getLocalBounds(), juce::Justification::centred, 1, 0.8f);
        return;
    }

    g.setFont (getUiFont());
    // The text is inset 6 pixels on each side; jmax keeps the width at zero for buttons narrower
    // than 12 pixels.
    g.drawFittedText (textcase::upperCase (text),
                      juce::Rectangle<int> (6, 0, juce::jmax (button.getWidth() - 12, 0), button.getHeight()),
                      juce::Justification::centred,
                      1,
                      0.8f);
}

void MyLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // A 16-pixel box 4 pixels from the left, centred vertically: for a 24-pixel button it starts
    // at y 4.
    drawTickBox (g,
                 button,
                 4.0f,
                 (float) (button.getHeight() - 16) / 2.0f,
                 16.0f,
                 16.0f,
                 button.getToggleState(),
                 button.isEnabled(),
                 shouldDrawButtonAsHighlighted,
                 shouldDrawButtonAsDown);

    // The text colour comes from the button's colour ID, so a single toggle button can override
    // it, unlike text buttons.
    g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (controldrawing::enabledAlpha (button, 0.4f)));
    g.setFont (defaultFont (16.0f));
    // The text starts at 28, 8 pixels past the box's right edge at 20, and keeps 2 pixels free on
    // the right.
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> (28, 0, juce::jmax (button.getWidth() - 30, 0), button.getHeight()),
                      juce::Justification::centredLeft,
                      1);
}

// The pressed state is ignored; the box is inset by half a pixel like the other outlines.
void MyLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted, bool)
{
    const juce::Rectangle<float> box (x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f);

    g.setColour (StudioColours::wellBackground);
    g.fillRoundedRectangle (box, 4.0f);

    // An invalid value stays marked even while the box has the focus.
    juce::Colour outline;
    // Precedence is error, then focus, then hover, then plain.
    if (styleproperties::hasValidationError (component))
        outline = StudioColours::error;
    else if (component.hasKeyboardFocus (true))
        outline = StudioColours::accent;
    else if (shouldDrawButtonAsHighlighted)
        outline = StudioColours::textPrimary.withAlpha ((juce::uint8) 0x80);
    else
        outline = StudioColours::hoverOutline;

    g.setColour (outline);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    if (ticked)
    {
        // Disabled boxes draw their tick in the disabled colour instead of hiding it.
        g.setColour (component.findColour (isEnabled ? juce::ToggleButton::tickColourId : juce::ToggleButton::tickDisabledColourId));
        const auto tick = getTickShape (0.75f);
        // The tick is stretched to the inner box, not kept in proportion, since the second
        // argument is false.
        g.fillPath (tick, tick.getTransformToScaleToFit (box.reduced (4.0f, 4.5f), false));
    }
}

void MyLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // Only the fill; the outline is drawn separately by drawTextEditorOutline.
    g.fillRoundedRectangle (juce::Rectangle<int> (0, 0, width, height).toFloat().reduced (0.5f), 4.0f);
}

void MyLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A disabled editor gets no outline at all, only its fill.
    if (! editor.isEnabled())
        return;

    // A read-only editor never shows the focus outline, even while it has the focus.
    const auto focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (juce::Rectangle<int> (0, 0, width, height).toFloat().reduced (0.5f), 4.0f, 1.0f);
}

void MyLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&, juce::TextLayout& textLayout)
{
    // The framework's box, except for its icon: the framework draws that 130 pixels wide
    // from outside the box's corner, so it is cut by the frame and runs under the text.
    // Here it stays whole inside the column the alert window keeps free left of its text,
    // level with the title.
    constexpr int iconColumn = 80;
    constexpr int textTop = 30;
    constexpr float cornerSize = 4.0f;

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The 2-pixel stroke is centred on the edge, so its inner pixel stays visible while the fill
    // below starts one pixel in.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    // Everything drawn from here on stays inside the frame.
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    // The text starts 30 pixels down and stops 20 pixels above the buttons. For a 200-pixel box
    // with 28-pixel buttons that leaves 198 - 28 - 20 = 150 pixels.
    const auto textArea = juce::Rectangle<int> (bounds.getX(), textTop, bounds.getWidth(), bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    auto iconSpaceUsed = 0;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        // The icon is at most 40 pixels, and never taller than the text area, so a short message
        // shrinks it.
        const auto size = (float) juce::jlimit (0, 40, textArea.getHeight());
        // Centred in the 80-pixel column: a 40-pixel icon starts 20 pixels in, level with the
        // text's top.
        const juce::Rectangle<float> iconArea ((float) bounds.getX() + ((float) iconColumn - size) / 2.0f, (float) textTop, size, size);

        juce::Path icon;
        char character = '!';
        juce::Colour colour (0x66ff2a00);

        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            icon.addTriangle (iconArea.getCentreX(), iconArea.getY(), iconArea.getRight(), iconArea.getBottom(), iconArea.getX(), iconArea.getBottom());
            icon = icon.createPathWithRoundedCorners (3.0f);
        }
        else
        {
            colour = juce::Colour (0xff00b0b9).withAlpha (0.4f);
            // Any icon that is not a warning is a circle: "i" for information, "?" for the rest.
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (iconArea);
        }

        // The mark is cut out of the shape, low in the triangle where it is widest.
        const auto markArea = alert.getAlertType() == juce::MessageBoxIconType::WarningIcon
                                  ? iconArea.withTrimmedTop (size * 0.3f).withTrimmedBottom (size * 0.1f)
                                  : iconArea.reduced (size * 0.2f);

        // The mark is fitted into its area in a bold default font as tall as the area.
        juce::GlyphArrangement mark;
        mark.addFittedText (defaultFont (markArea.getHeight()).boldened(),
                            juce::String::charToString ((juce::juce_wchar) (juce::uint8) character),
                            markArea.getX(),
                            markArea.getY(),
                            markArea.getWidth(),
                            markArea.getHeight(),
                            juce::Justification::centred,
                            1);
        // The glyph's outline is appended to the shape's path, so the one fill below draws both
        // together.
        mark.createPath (icon);

        // Even-odd filling turns the glyph, lying inside the shape, into a hole.
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);

        // The text is moved right by the column only when an icon was drawn.
        iconSpaceUsed = iconColumn;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, textArea.withTrimmedLeft (iconSpaceUsed).toFloat());
}

juce::AlertWindow* MyLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message, const juce::String& button1, const juce::String& button2, const juce::String& button3, juce::MessageBoxIconType iconType, int numButtons, juce::Component* associatedComponent)
{
    // The box wraps its message only at whitespace and grows to at most 70% of the screen's
    // width, so a long path in it (a save refused for its length, a file that cannot be
    // read) would run off its right edge. Broken into pieces of at most this width, every
    // line fits the box on any screen the studio runs on.
    constexpr float widestRun = 480.0f;

    // Only the shown text is broken; the title and buttons are passed unchanged.
    auto* window = juce::LookAndFeel_V4::createAlertWindow (title,
                                                            messagelines::breakLongRuns (message, getAlertWindowMessageFont(), widestRun),
                                                            button1,
                                                            button2,
                                                            button3,
                                                            iconType,
                                                            numButtons,
                                                            associatedComponent);

    // The breaks are for the eye: what the box tells a screen reader keeps the message as
    // it was written, each path whole.
    window->setDescription (title + ". " + message);
    return window;
}

// The alert, popup and combo box fonts are all the default font at 16, so they follow the default
// typeface.
juce::Font MyLookAndFeel::getAlertWindowTitleFont()
{
    return defaultFont (16.0f);
}

// createAlertWindow measures its breaks with this same font, so the two stay in step when it
// changes.
juce::Font MyLookAndFeel::getAlertWindowMessageFont()
{
    return defaultFont (16.0f);
}

juce::Font MyLookAndFeel::getAlertWindowFont()
{
    return defaultFont (16.0f);
}

juce::Font MyLookAndFeel::getPopupMenuFont()
{
    return defaultFont (16.0f);
}

void MyLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // Focus picks the outline colour; the rest of the drawing is the shared helper's.
    const auto outlineColour = box.findColour (box.hasKeyboardFocus (true) ? juce::ComboBox::focusedOutlineColourId
                                                                           : juce::ComboBox::outlineColourId);
    controldrawing::drawComboBox (g, width, height, box, outlineColour);
}

juce::Font MyLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return defaultFont (16.0f);
}

void MyLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label is placed with the same font getComboBoxFont returns, so its text fits the box
    // drawn for it.
    controldrawing::positionComboBoxText (box, label, getComboBoxFont (box));
}

void MyLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    // Without a validation error the framework draws its own placeholder.
    if (! styleproperties::hasValidationError (box))
    {
        juce::LookAndFeel_V4::drawComboBoxTextWhenNothingSelected (g, box, label);
        return;
    }

    // A required choice that is missing: the placeholder at full strength.
    const auto font = label.getFont();
    // The label is a child of the box, so its bounds less its border give the text area in the
    // box's coordinates.
    const auto textArea = label.getBorderSize().subtractedFrom (label.getBounds());

    g.setColour (box.findColour (juce::ComboBox::textColourId).withMultipliedAlpha (controldrawing::enabledAlpha (box, 0.4f)));
    g.setFont (font);
    g.drawFittedText (box.getTextWhenNothingSelected(),
                      textArea,
                      label.getJustificationType(),
                      1,
                      label.getMinimumHorizontalScale());
}

void MyLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Transparent labels keep the framework's drawing; any other gets the rounded background with
    // its label font.
    if (controldrawing::hasTransparentBackground (label))
        juce::LookAndFeel_V4::drawLabel (g, label);
    else
        controldrawing::drawRoundedLabel (g, label, getLabelFont (label));
}

void MyLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only plain horizontal sliders get the studio look; every other style is the framework's.
    if (style == juce::Slider::LinearHorizontal)
        controldrawing::drawHorizontalSlider (g, x, y, width, height, sliderPos, slider);
    else
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

juce::Label* MyLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    // The framework's text box, with only its font changed.
    label->setFont (defaultFont (16.0f));
    return label;
}

void MyLookAndFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.fillAll (header.findColour (juce::TableHeaderComponent::backgroundColourId));

    // The rule is capped at the header's height, so a zero-height header draws no rule.
    const auto ruleHeight = juce::jmin (header.getHeight(), 1);
    g.setColour (header.findColour (juce::TableHeaderComponent::outlineColourId));
    g.fillRect (0, header.getHeight() - ruleHeight, header.getWidth(), ruleHeight);
}

void MyLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName, int, int width, int height, bool isMouseOver, bool, int columnFlags)
{
    // Hover highlights the whole column before its text is drawn over it.
    if (isMouseOver)
        g.fillAll (header.findColour (juce::TableHeaderComponent::highlightColourId));

    auto textArea = juce::Rectangle<int> (0, 0, width, height);
    // 12 pixels are kept free on the left and 6 on the right, each capped at the width left so a
    // narrow column never goes negative.
    textArea.removeFromLeft (juce::jmin (12, textArea.getWidth()));
    textArea.removeFromRight (juce::jmin (6, textArea.getWidth()));

    const auto forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const auto backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;

    if (forwards || backwards)
    {
        // A 10-pixel slot at the right end is kept for the sort arrow, so the name never runs
        // under it.
        const auto slot = textArea.removeFromRight (juce::jmin (10, textArea.getWidth()));

        juce::Path arrow;
        // Forwards points up (apex at the top) and backwards points down, in a unit square.
        if (forwards)
            arrow.addTriangle (0.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f);
        else
            arrow.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);

        // A 7 by 5 arrow centred in its slot: for a 10-pixel slot and 24-pixel header it sits 1.5
        // pixels in and 9.5 down.
        const juce::Rectangle<float> arrowArea ((float) slot.getX() + (float) (slot.getWidth() - 7) / 2.0f, (float) (height - 5) / 2.0f, 7.0f, 5.0f);
        g.setColour (StudioColours::textMuted);
        g.fillPath (arrow, arrow.getTransformToScaleToFit (arrowArea, true));
    }

    g.setColour (header.findColour (juce::TableHeaderComponent::textColourId));
    g.setFont (getSmallUiFont());
    // The name is shown in upper case in the small UI font, cut to one line if too long.
    g.drawFittedText (textcase::upperCase (columnName), textArea, juce::Justification::centredLeft, 1);
}

// The image argument is not used; the box is only filled and stroked along its path.
void MyLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g, const juce::Path& path, juce::Image&)
{
    g.setColour (StudioColours::headerBackground);
    g.fillPath (path);
    g.setColour (StudioColours::hoverOutline);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

void MyLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress, const juce::String& textToShow)
{
    // Outside 0..1 the progress is unknown: the framework's animated bar shows that.
    if (progress < 0.0 || progress > 1.0)
    {
        // Any value outside 0..1 goes to the framework's animated bar.
        juce::LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, textToShow);
        return;
    }

    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);
    // Truncates: a 200-pixel bar at 0.333 fills 66 pixels.
    const auto filled = (int) ((double) width * progress);

    g.setColour (background);
    g.fillRect (0, 0, width, height);
    g.setColour (foreground);
    g.fillRect (0, 0, filled, height);

    if (textToShow.isEmpty())
        return;

    // The text is 60% of the bar's height but at least 11: a 14-pixel bar gets 11, a 30-pixel one
    // 18.
    g.setFont (g.getCurrentFont().withHeight (juce::jmax ((float) height * 0.6f, 11.0f)));

    // The text stays readable where it crosses from the empty to the filled part.
    drawTextOnBar (g, textToShow, width, height, { filled, 0, width - filled, height }, background.contrasting (1.0f));
    // Each part is drawn in the colour contrasting most with that part's own fill, clipped to that
    // part.
    drawTextOnBar (g, textToShow, width, height, { 0, 0, filled, height }, foreground.contrasting (1.0f));
}
