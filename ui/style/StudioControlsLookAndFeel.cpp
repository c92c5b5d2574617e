/*
 * Implements the editor views' look-and-feel. The constructor hands juce::LookAndFeel_V4 the
 * nine-colour studio scheme and then overrides single colour IDs. Each overridden hook draws with
 * StudioColours and the monospaced fonts, or hands off to a controldrawing helper. Hooks that only
 * handle some cases fall back to the base drawing, for example labels with a transparent
 * background and slider styles other than bars and horizontal. Property rows share one
 * label-column width, which drawPropertyComponentLabel reads back through
 * getPropertyComponentContentPosition so the caption and the editor use the same split.
 */
#include "ui/style/StudioControlsLookAndFeel.h"

#include "app/TextCase.h"
#include "ui/style/ControlDrawing.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioControls.h"
#include "ui/style/StudioFonts.h"

namespace StudioControls
{
    namespace
    {
        /** The width of the label column of property rows: wide enough for the longest
            caption the property panels show, measured once per process. */
        int propertyLabelColumnWidth()
        {
            // A function-local static, so the width is computed on the first call, which also
            // creates the monospaced typeface, and C++ makes that first initialisation
            // thread-safe. The extra 6 pixels leave a margin after the rounded-up text width.
            static const int width = (int) std::ceil (getMonospacedFont (13.0f).getStringWidthFloat ("SOUND PROPERTIES")) + 6;
            return width;
        }

        // The two styles handled by drawBarSlider, where the value fills the well instead of a
        // thumb riding a track; createSliderTextBox also uses this to drop the text box's outline.
        bool isBarStyle (juce::Slider::SliderStyle style)
        {
            return style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
        }

        // Draws a bar slider in three layers: the well in the slider's background colour, then the
        // part up to sliderPos in its track colour with a 2-pixel marker at the value's leading
        // edge, then the outline last so it sits over both fills.
        void drawBarSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
        {
            const auto alpha = controldrawing::enabledAlpha (slider, 0.45f);
            // Offsetting by half a pixel and shrinking by one puts the one-pixel outline on pixel
            // centres inside the component; at x 0 with width 101 the bar spans 0.5 to 100.5.
            // Sizes below one pixel are clamped to zero.
            const juce::Rectangle<float> bar ((float) x + 0.5f, (float) y + 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0));

            g.setColour (slider.findColour (juce::Slider::backgroundColourId));
            g.fillRoundedRectangle (bar, 4.0f);

            juce::Rectangle<float> value;
            juce::Rectangle<float> marker;

            if (style == juce::Slider::LinearBar)
            {
                // sliderPos is clamped to the bar so the value can never spill out of the well.
                // With the bar above and sliderPos 50.5, the value spans 0.5 to 50.5 (width 50)
                // and the marker covers 48.5 to 50.5, inset one pixel at top and bottom.
                const auto position = juce::jlimit (bar.getX(), bar.getRight(), sliderPos);
                value = { bar.getX(), bar.getY(), juce::jmax (position - bar.getX(), 0.0f), bar.getHeight() };
                marker = { value.getRight() - 2.0f, value.getY() + 1.0f, 2.0f, value.getHeight() - 2.0f };
            }
            else
            {
                // Vertical bars fill from the bottom up to the value, and the marker lies along
                // the value's top edge, inset one pixel at each side.
                const auto position = juce::jlimit (bar.getY(), bar.getBottom(), sliderPos);
                value = { bar.getX(), position, bar.getWidth(), juce::jmax (bar.getBottom() - position, 0.0f) };
                marker = { value.getX() + 1.0f, value.getY(), value.getWidth() - 2.0f, 2.0f };
            }

            // A value part of a pixel or less would only smudge the well.
            if (value.getWidth() > 1.0f && value.getHeight() > 1.0f)
            {
                // Only the fill and the marker fade by the enabled alpha; the well and the outline
                // keep full strength.
                g.setColour (slider.findColour (juce::Slider::trackColourId).withMultipliedAlpha (alpha));
                g.fillRoundedRectangle (value, 4.0f);

                g.setColour (StudioColours::textMuted.withMultipliedAlpha (alpha));
                g.fillRect (marker);
            }

            g.setColour (StudioColours::outline);
            g.drawRoundedRectangle (bar, 4.0f, 1.0f);
        }
    } // namespace

    // The entries follow the order of juce::LookAndFeel_V4::UIColour: window background, widget
    // background, menu background, outline, default text, default fill, highlighted text,
    // highlighted fill and menu text. So hoverOutline serves as the default fill and accent as the
    // highlighted fill.
    juce::LookAndFeel_V4::ColourScheme getStudioColourScheme()
    {
        return { StudioColours::windowBackground,
                 StudioColours::widgetBackground,
                 StudioColours::panelBackground,
                 StudioColours::outline,
                 StudioColours::textPrimary,
                 StudioColours::hoverOutline,
                 StudioColours::textPrimary,
                 StudioColours::accent,
                 StudioColours::textPrimary };
    }

    // The colours set below run after the base constructor has applied the scheme, so they replace
    // what the base derived from it for those IDs. A component's own setColour still takes
    // precedence over them, because findColour checks the component first.
    LookAndFeel::LookAndFeel()
        : juce::LookAndFeel_V4 (getStudioColourScheme())
    {
        using namespace StudioColours;
        // The accent at alpha 76 of 255, about 30 percent, shared by text-editor selections and
        // slider text-box selections.
        const auto selection = accent.withAlpha ((juce::uint8) 0x4c);

        setColour (juce::TextButton::buttonColourId, panelBackground);
        setColour (juce::TextButton::buttonOnColourId, widgetBackground);
        setColour (juce::TextButton::textColourOffId, textPrimary);
        setColour (juce::TextButton::textColourOnId, textPrimary);
        setColour (juce::Label::textColourId, textPrimary);
        setColour (juce::Label::textWhenEditingColourId, textPrimary);
        setColour (juce::Label::backgroundWhenEditingColourId, widgetBackground);
        setColour (juce::Label::outlineWhenEditingColourId, accent);
        setColour (juce::TextEditor::backgroundColourId, widgetBackground);
        setColour (juce::TextEditor::textColourId, textPrimary);
        setColour (juce::TextEditor::outlineColourId, outline);
        setColour (juce::TextEditor::focusedOutlineColourId, accent);
        setColour (juce::TextEditor::highlightColourId, selection);
        setColour (juce::TextEditor::highlightedTextColourId, textPrimary);
        setColour (juce::PopupMenu::backgroundColourId, panelBackground);
        setColour (juce::PopupMenu::textColourId, textPrimary);
        setColour (juce::PopupMenu::highlightedBackgroundColourId, highlightBackground);
        setColour (juce::PopupMenu::highlightedTextColourId, textPrimary);
        setColour (juce::PopupMenu::headerTextColourId, textDim);
        setColour (juce::ScrollBar::backgroundColourId, windowBackground);
        setColour (juce::ScrollBar::thumbColourId, hoverOutline);
        setColour (juce::ResizableWindow::backgroundColourId, windowBackground);
        setColour (juce::ComboBox::backgroundColourId, widgetBackground);
        setColour (juce::ComboBox::textColourId, textSecondary);
        setColour (juce::ComboBox::outlineColourId, outline);
        setColour (juce::ComboBox::focusedOutlineColourId, accent);
        setColour (juce::ComboBox::arrowColourId, textMuted);
        setColour (juce::Slider::backgroundColourId, wellBackground);
        setColour (juce::Slider::trackColourId, widgetBackground);
        setColour (juce::Slider::thumbColourId, textSecondary);
        setColour (juce::Slider::textBoxTextColourId, textSecondary);
        setColour (juce::Slider::textBoxBackgroundColourId, widgetBackground);
        setColour (juce::Slider::textBoxOutlineColourId, outline);
        setColour (juce::Slider::textBoxHighlightColourId, selection);
        setColour (juce::PropertyComponent::backgroundColourId, panelBackground);
        setColour (juce::PropertyComponent::labelTextColourId, textCaption);
        setColour (juce::TextPropertyComponent::backgroundColourId, widgetBackground);
        setColour (juce::TextPropertyComponent::textColourId, textPrimary);
        setColour (juce::TextPropertyComponent::outlineColourId, outline);
        setColour (juce::BooleanPropertyComponent::backgroundColourId, panelBackground);
        // A transparent outline leaves boolean property rows without a visible border.
        setColour (juce::BooleanPropertyComponent::outlineColourId, juce::Colours::transparentBlack);
        setColour (juce::ToggleButton::textColourId, textSecondary);
        setColour (juce::ToggleButton::tickColourId, textSecondary);
        setColour (juce::ToggleButton::tickDisabledColourId, gripLine);
    }

    // Only the geometry and the mouse state are passed on; the ScrollBar itself is not consulted.
    void LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown)
    {
        controldrawing::drawScrollbar (g, x, y, width, height, isScrollbarVertical, thumbStartPosition, thumbSize, isMouseOver, isMouseDown);
    }

    // The backgroundColour argument is ignored, so a button's buttonColourId does not change its
    // fill. For the fill, pressed wins over hovered; for the outline, keyboard focus on the button
    // or one of its children wins over hover.
    void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        // Reducing by half a pixel keeps the one-pixel stroke inside the bounds and on pixel
        // centres.
        const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);

        g.setColour (shouldDrawButtonAsDown          ? StudioColours::widgetBackground
                     : shouldDrawButtonAsHighlighted ? StudioColours::highlightBackground
                                                     : StudioColours::panelBackground);
        g.fillRoundedRectangle (bounds, 4.0f);

        g.setColour (button.hasKeyboardFocus (true)  ? StudioColours::accent
                     : shouldDrawButtonAsHighlighted ? StudioColours::hoverOutline
                                                     : StudioColours::outline);
        g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
    }

    // Every text button gets the body font, whatever its height.
    juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int)
    {
        return getBodyFont();
    }

    void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted, bool)
    {
        // Hover alone lifts the text from dim to primary; the down state does not change its
        // colour.
        const auto colour = shouldDrawButtonAsHighlighted ? StudioColours::textPrimary : StudioColours::textDim;
        g.setColour (colour.withMultipliedAlpha (controldrawing::enabledAlpha (button, 0.4f)));
        g.setFont (getBodyFont());
        // The text is upper-cased and kept 8 pixels from each side, with the width clamped at zero
        // for buttons narrower than 16. The final true turns on an ellipsis when the text does not
        // fit.
        g.drawText (textcase::upperCase (button.getButtonText()),
                    juce::Rectangle<int> (8, 0, juce::jmax (button.getWidth() - 16, 0), button.getHeight()),
                    juce::Justification::centred,
                    true);
    }

    void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
    {
        // The caption lines up with the text of the items below it.
        auto textArea = area.reduced (1);
        // Example: a 200 by 22 area reduced by 1 is 198 by 20. The margin is min(200 / 20, 5) = 5
        // on each side, which leaves 188. The icon column is round(20 / 1.3) = 15, so the caption
        // starts at x 21 and is 173 wide.
        const auto sideMargin = juce::jmin (area.getWidth() / 20, 5);
        textArea.removeFromLeft (sideMargin);
        textArea.removeFromRight (sideMargin);

        const auto iconColumn = juce::roundToInt ((float) textArea.getHeight() / 1.3f);
        // The icon column is limited to the width that remains, so a very narrow header cannot
        // remove more than it has.
        textArea.removeFromLeft (juce::jmin (iconColumn, textArea.getWidth()));

        g.setColour (StudioColours::textCaption);
        g.setFont (StudioControls::getLabelFont());
        g.drawFittedText (textcase::upperCase (sectionName), textArea, juce::Justification::centredLeft, 1);
    }

    juce::Font LookAndFeel::getPopupMenuFont()
    {
        return getMonospacedFont (16.0f);
    }

    void LookAndFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent&)
    {
        g.fillAll (StudioColours::menuBarBackground);

        // The rule on the last row separates the bar from the content below it; it is skipped when
        // the width is zero.
        if (width > 0)
        {
            g.setColour (StudioColours::outline);
            g.drawHorizontalLine (height - 1, 0.0f, (float) width);
        }
    }

    juce::Font LookAndFeel::getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&)
    {
        return getMonospacedFont (16.0f);
    }

    void LookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int, const juce::String& itemText, bool isMouseOverItem, bool isMenuOpen, bool, juce::MenuBarComponent& menuBar)
    {
        // The highlight stops one row short of the bottom so the rule drawn by
        // drawMenuBarBackground stays visible. A disabled menu bar shows no hover highlight.
        if ((isMouseOverItem || isMenuOpen) && menuBar.isEnabled())
        {
            g.setColour (StudioColours::highlightBackground);
            g.fillRect (0, 0, width, height - 1);
        }

        g.setColour (StudioColours::textPrimary.withMultipliedAlpha (controldrawing::enabledAlpha (menuBar, 0.4f)));
        // The font shrinks on short bars: at height 20 it is 14, and from about 23 pixels up it
        // stays at 16, the size getMenuBarFont returns.
        g.setFont (getMonospacedFont (juce::jmin ((float) height * 0.7f, 16.0f)));
        g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1);
    }

    void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
    {
        // Keyboard focus on the box or one of its children turns the outline to accent. Otherwise
        // the box's outlineColourId is used, which falls back to the constructor's colour unless
        // the box sets its own.
        const auto outlineColour = box.hasKeyboardFocus (true) ? StudioColours::accent
                                                               : box.findColour (juce::ComboBox::outlineColourId);
        controldrawing::drawComboBox (g, width, height, box, outlineColour);
    }

    juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
    {
        return getMonospacedFont (16.0f);
    }

    void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
    {
        // Passing the combo box's font keeps the label's text layout in step with the font the box
        // reports.
        controldrawing::positionComboBoxText (box, label, getComboBoxFont (box));
    }

    void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
    {
        // Labels with a transparent background keep the base drawing; any other label gets the
        // rounded well from controldrawing, in the font from getLabelFont.
        if (controldrawing::hasTransparentBackground (label))
            juce::LookAndFeel_V4::drawLabel (g, label);
        else
            controldrawing::drawRoundedLabel (g, label, getLabelFont (label));
    }

    juce::Font LookAndFeel::getLabelFont (juce::Label& label)
    {
        // Labels inside editable property rows get a fixed size of 16, whatever the label's own
        // font is.
        if (dynamic_cast<juce::TextPropertyComponent*> (label.getParentComponent()) != nullptr)
            return getMonospacedFont (16.0f);

        // The label keeps its size and letter spacing and gets the monospaced face.
        const auto own = label.getFont();
        auto font = getMonospacedFont (own.getHeight());
        font.setExtraKerningFactor (own.getExtraKerningFactor());
        return font;
    }

    void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
    {
        // Bar styles use the local drawing, horizontal sliders use the controldrawing helper, and
        // every other style, including vertical and two- or three-value sliders, uses the base
        // drawing.
        if (isBarStyle (style))
            drawBarSlider (g, x, y, width, height, sliderPos, style, slider);
        else if (style == juce::Slider::LinearHorizontal)
            controldrawing::drawHorizontalSlider (g, x, y, width, height, sliderPos, slider);
        else
            juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    }

    int LookAndFeel::getSliderThumbRadius (juce::Slider&)
    {
        return 5;
    }

    juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
    {
        auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
        // The base creates the label and the slider owns it; only the label's font changes here
        // and, for bar styles, its outline.
        label->setFont (getMonospacedFont (16.0f));

        // In bar styles the text box lies over the bar, so its outline is made transparent and
        // only the bar's own outline shows.
        if (isBarStyle (slider.getSliderStyle()))
            label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);

        return label;
    }

    void LookAndFeel::drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen, int width, int height)
    {
        // The layout matches the menu bar: a full fill, plus a rule on the last row when there is
        // any width.
        g.fillAll (StudioColours::headerBackground);

        if (width > 0)
        {
            g.setColour (StudioColours::outline);
            g.drawHorizontalLine (height - 1, 0.0f, (float) width);
        }

        g.setColour (StudioColours::textSecondary);
        g.setFont (StudioControls::getLabelFont());
        // A 16-pixel column at x 5 shows "-" for an open section and "+" for a closed one. The
        // upper-cased name starts at x 26 and stops 6 pixels before the right edge, clamped to
        // zero width.
        g.drawText (isOpen ? "-" : "+", juce::Rectangle<int> (5, 0, 16, height), juce::Justification::centred, true);
        g.drawText (textcase::upperCase (name), juce::Rectangle<int> (26, 0, juce::jmax (width - 32, 0), height), juce::Justification::centredLeft, true);
    }

    void LookAndFeel::drawPropertyComponentBackground (juce::Graphics& g, int width, int height, juce::PropertyComponent&)
    {
        g.setColour (StudioColours::panelBackground);
        g.fillRect (0, 0, width, height);
        // The bottom row is painted in the well colour and acts as the separator between stacked
        // property rows.
        g.setColour (StudioColours::wellBackground);
        g.fillRect (0, height - 1, width, 1);
    }

    void LookAndFeel::drawPropertyComponentLabel (juce::Graphics& g, int, int, juce::PropertyComponent& component)
    {
        // The label column's width comes from the content position, so the caption and the editor
        // are split by the same rule.
        const auto labelWidth = getPropertyComponentContentPosition (component).getX();

        g.setColour (StudioColours::textCaption.withMultipliedAlpha (controldrawing::enabledAlpha (component, 0.5f)));
        g.setFont (StudioControls::getLabelFont());
        // The caption starts at x 6 and ends 4 pixels before the editor. It leaves out the
        // separator row and may wrap onto two lines.
        g.drawFittedText (textcase::upperCase (component.getName()),
                          6,
                          0,
                          juce::jmax (labelWidth - 10, 0),
                          component.getHeight() - 1,
                          juce::Justification::centredLeft,
                          2);
    }

    juce::Rectangle<int> LookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& component)
    {
        // The label column takes the measured caption width but never more than half the row.
        // Example: a row 100 wide and 25 high gets a label column of min(50, measured width), and
        // its content starts at y 2 with height 20, which keeps the separator row clear.
        const auto labelWidth = juce::jmin (component.getWidth() / 2, propertyLabelColumnWidth());
        return { labelWidth, 2, component.getWidth() - labelWidth, juce::jmax (component.getHeight() - 5, 0) };
    }

    void LookAndFeel::drawConcertinaPanelHeader (juce::Graphics& g, const juce::Rectangle<int>& area, bool isMouseOver, bool, juce::ConcertinaPanel&, juce::Component&)
    {
        // The whole header area is filled with a single colour: hoverOutline under the mouse,
        // otherwise outline. No text is drawn.
        g.setColour (isMouseOver ? StudioColours::hoverOutline : StudioColours::outline);
        g.fillRect (area);
    }
} // namespace StudioControls
