/*
 * Shared drawing for scroll bars, labels, combo boxes and horizontal sliders. Each one draws from
 * the component's own colour IDs plus the font or outline colour passed in by the calling style.
 * Wells and thumbs reuse StudioControls::drawPanel and drawCard, and enabledAlpha dims the
 * foreground of disabled controls. positionComboBoxText and drawComboBox must agree: the label
 * stops 24 pixels before the right edge, and the chevron is drawn 9 to 15 pixels from that edge.
 */
#include "ui/style/ControlDrawing.h"

#include "ui/style/StudioColours.h"
#include "ui/style/StudioControls.h"

namespace controldrawing
{
    void drawScrollbar (juce::Graphics& g, int x, int y, int width, int height, bool vertical, int thumbStart, int thumbSize, bool mouseOver, bool mouseDown)
    {
        StudioControls::drawPanel (g, juce::Rectangle<int> (x, y, width, height).toFloat());

        // With a thumb size of zero or less, only the well is drawn.
        if (thumbSize <= 0)
            return;

        const auto thumb = vertical ? juce::Rectangle<int> (x, thumbStart, width, thumbSize)
                                    : juce::Rectangle<int> (thumbStart, y, thumbSize, height);

        // Pressed uses textDim, hover uses textMuted, and otherwise hoverOutline is blended 35%
        // toward textMuted.
        const auto colour = mouseDown   ? StudioColours::textDim
                            : mouseOver ? StudioColours::textMuted
                                        : StudioColours::hoverOutline.interpolatedWith (StudioColours::textMuted, 0.35f);

        const auto shape = thumb.toFloat().reduced (2.0f);
        g.setColour (colour);
        // The corner radius is half the shorter side, capped at 4. A 10-pixel-wide thumb is
        // reduced to 6, so it gets radius 3 and round ends; wider thumbs keep a radius of 4.
        g.fillRoundedRectangle (shape, juce::jmin (juce::jmin (shape.getWidth(), shape.getHeight()) * 0.5f, 4.0f));
    }

    bool hasTransparentBackground (const juce::Label& label)
    {
        return label.findColour (juce::Label::backgroundColourId).getAlpha() == 0;
    }

    void drawRoundedLabel (juce::Graphics& g, juce::Label& label, const juce::Font& font)
    {
        // The half-pixel inset keeps the 1-pixel outline inside the label's bounds.
        const auto bounds = label.getLocalBounds().toFloat().reduced (0.5f);

        // The background is not dimmed when disabled; text and outline are.
        g.setColour (label.findColour (juce::Label::backgroundColourId));
        g.fillRoundedRectangle (bounds, 4.0f);

        const auto alpha = enabledAlpha (label, 0.5f);

        if (! label.isBeingEdited())
        {
            const auto textArea = label.getBorderSize().subtractedFrom (label.getLocalBounds());
            g.setFont (font);
            g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
            // The maximum line count is the text area's height over the font height, at least 1.
            // For example, a 40-pixel area with a 14-pixel font gives 2 lines.
            g.drawFittedText (label.getText(),
                              textArea,
                              label.getJustificationType(),
                              juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                              label.getMinimumHorizontalScale());
        }

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
        g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
    }

    void positionComboBoxText (juce::ComboBox& box, juce::Label& label, const juce::Font& font)
    {
        label.setBorderSize (juce::BorderSize<int> (1, 8, 1, 2));
        // The width leaves 24 pixels for the chevron; jmax keeps the size from going negative on
        // boxes narrower than 24 or shorter than 2.
        label.setBounds (0, 1, juce::jmax (box.getWidth() - 24, 0), juce::jmax (box.getHeight() - 2, 0));
        label.setFont (font);
    }

    void drawComboBox (juce::Graphics& g, int width, int height, juce::ComboBox& box, juce::Colour outlineColour)
    {
        const auto bounds = juce::Rectangle<int> (0, 0, width, height).toFloat().reduced (0.5f);

        g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
        g.fillRoundedRectangle (bounds, 4.0f);

        g.setColour (outlineColour);
        g.drawRoundedRectangle (bounds, 4.0f, 1.0f);

        // The chevron is a V 6 pixels wide and 3 tall, running from width-15 to width-9 with its
        // point at width-12, centred vertically.
        const auto middle = (float) height / 2.0f;
        juce::Path chevron;
        chevron.startNewSubPath ((float) width - 15.0f, middle - 1.5f);
        chevron.lineTo ((float) width - 12.0f, middle + 1.5f);
        chevron.lineTo ((float) width - 9.0f, middle - 1.5f);

        g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (enabledAlpha (box, 0.4f)));
        g.strokePath (chevron, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    void drawHorizontalSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, juce::Slider& slider)
    {
        const auto centreY = (float) y + (float) height / 2.0f;
        // The track reaches 4 pixels past each end, so the 8-pixel thumb still sits over it at
        // either extreme; it is 6 pixels tall and centred vertically.
        StudioControls::drawPanel (g, { (float) x - 4.0f, centreY - 3.0f, (float) width + 8.0f, 6.0f });

        const auto thumbHeight = juce::jmin ((float) height - 4.0f, 16.0f);
        // The thumb is 8 wide and centred on sliderPos; its height is the slider height minus 4,
        // capped at 16.
        const juce::Rectangle<float> thumb (sliderPos - 4.0f, centreY - thumbHeight / 2.0f, 8.0f, thumbHeight);

        StudioControls::drawCard (g,
                                  thumb,
                                  slider.findColour (juce::Slider::thumbColourId).withMultipliedAlpha (enabledAlpha (slider, 0.45f)),
                                  slider.isMouseButtonDown() || slider.hasKeyboardFocus (false));
    }
} // namespace controldrawing
