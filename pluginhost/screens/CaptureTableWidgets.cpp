/*
 * Drawing and layout helpers for table-style pages. Caption is a label that always paints with the
 * caption font in a colour you can set. BackButton is a text-only button labelled with the page it
 * returns to. Free functions measure a word-wrapped label's height, split a header strip between
 * back button, title and status, stripe table rows and inset cells. The back button font and the
 * caption font are used both to paint and to measure in layoutPageHeader, so each header part is
 * sized to the text it actually draws.
 */
#include "pluginhost/screens/CaptureTable.h"

#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"

#include <algorithm>
#include <cmath>

namespace kalvor::pluginhost::capturetable
{
    namespace
    {
        /** The colour with its alpha multiplied, rounded to the nearest step. */
        juce::Colour withAlphaScaled (juce::Colour colour, float factor)
        {
            // Rounds to the nearest alpha step: alpha 255 at factor 0.5 gives 127.5, so 128. The
            // clamp keeps factors above 1 or below 0 inside 0-255.
            const auto alpha = std::lround (static_cast<float> (colour.getAlpha()) * factor);
            return colour.withAlpha (static_cast<juce::uint8> (std::clamp<long> (alpha, 0, 255)));
        }

        /** The back button's text font: the default typeface, plain, height 20. */
        juce::Font backButtonFont()
        {
            return juce::Font (20.0f, juce::Font::plain);
        }

        int textWidth (const juce::Font& font, const juce::String& text)
        {
            // Rounded up so a bounds width built from it never cuts off the last pixel of the
            // text.
            return static_cast<int> (std::ceil (font.getStringWidthFloat (text)));
        }
    } // namespace

    juce::Font makeCaptionFont()
    {
        return getSmallUiFont();
    }

    Caption::Caption (const juce::String& name, const juce::String& text)
        : juce::Label (name, text),
          captionColour (StudioColours::textSecondary)
    {
        // Lets drawFittedText in paint squeeze text to 75% of its width before wrapping or
        // truncating it.
        setMinimumHorizontalScale (0.75f);
    }

    void Caption::setCaptionColour (juce::Colour newColour)
    {
        // An unchanged colour causes no repaint.
        if (newColour == captionColour)
            return;

        captionColour = newColour;
        repaint();
    }

    void Caption::paint (juce::Graphics& g)
    {
        // isEnabled() is false when any parent is disabled too.
        g.setColour (isEnabled() ? captionColour : withAlphaScaled (captionColour, 0.5f));
        // Always the caption font, so a font set on the label itself does not change how it
        // paints.
        g.setFont (makeCaptionFont());
        // Fits the text inside the border, on at most two lines.
        g.drawFittedText (getText(),
                          getBorderSize().subtractedFrom (getLocalBounds()),
                          getJustificationType(),
                          2,
                          getMinimumHorizontalScale());
    }

    BackButton::BackButton()
        : juce::TextButton (juce::String())
    {
    }

    void BackButton::setDestination (const juce::String& pageName)
    {
        // Puts a fixed UTF-8 prefix before the page name. layoutPageHeader measures the whole
        // text, prefix included.
        setButtonText (juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x90 ")) + pageName);
        setTooltip ("Return to " + pageName);
    }

    void BackButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
    {
        // hasKeyboardFocus(true) also counts focus held by a child. A disabled button never shows
        // the background.
        if (isEnabled() && (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown || hasKeyboardFocus (true)))
        {
            g.setColour (StudioColours::panelBackground);
            g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
        }

        g.setColour (isEnabled() ? StudioColours::textPrimary : withAlphaScaled (StudioColours::textPrimary, 0.4f));
        g.setFont (backButtonFont());
        // Text is inset 4 px left and right and 1 px top and bottom, and ends in an ellipsis when
        // it does not fit.
        g.drawText (getButtonText(),
                    juce::Rectangle<int> (4, 1, std::max (0, getWidth() - 8), std::max (0, getHeight() - 2)),
                    juce::Justification::centredLeft,
                    true);
    }

    int getWrappedLabelHeight (const juce::Label& label, int width, int minimumHeight)
    {
        const auto border = label.getBorderSize();
        const auto available = width - border.getLeftAndRight();

        // With no room or no text, the caller's minimum comes back without building a layout.
        if (available < 1 || label.getText().isEmpty())
            return minimumHeight;

        const auto font = label.getFont();
        juce::AttributedString text;
        text.setWordWrap (juce::AttributedString::byWord);
        text.setJustification (juce::Justification::left);
        text.append (label.getText(), font);

        juce::TextLayout layout;
        layout.createLayout (text, static_cast<float> (available));

        // Takes the larger of line count times font height and the laid-out height, rounded up; 3
        // lines of a 15 px font give 45.
        const auto textHeight = static_cast<int> (std::ceil (std::max (static_cast<float> (layout.getNumLines()) * font.getHeight(), layout.getHeight())));
        // Adds the vertical border and 8 px of padding (45 + 2 + 8 = 55), but never returns less
        // than minimumHeight.
        return std::max (minimumHeight, border.getTopAndBottom() + textHeight + 8);
    }

    void layoutPageHeader (juce::Rectangle<int> area, BackButton& backButton, juce::Component& title, juce::Label& status)
    {
        const auto x = area.getX() + 12;
        const auto y = area.getY() + 6;
        const auto w = std::max (0, area.getWidth() - 24);
        const auto h = std::max (0, area.getHeight() - 12);

        const auto backWidth = textWidth (backButtonFont(), backButton.getButtonText()) + 8;
        const auto statusWidth = textWidth (makeCaptionFont(), status.getText()) + 2;
        // Both ends reserve the same width: the wider of the two texts, but at most a third of the
        // row, so the title stays centred. With w 576, back text 90 and status 150, side is 150.
        // The back button gets 90, the status 150 at the right end, and the title 576 - 332 = 244,
        // starting 166 px in.
        const auto side = std::min (std::max (backWidth, statusWidth), w / 3);

        backButton.setBounds (x, y, std::max (0, std::min (backWidth, side)), h);

        const auto shownStatus = std::min (statusWidth, side);
        status.setBounds (x + w - shownStatus, y, std::max (0, shownStatus), h);

        const auto titleWidth = std::max (0, w - (2 * side + 32));
        title.setBounds (x + (w - titleWidth) / 2, y, titleWidth, h);
    }

    void paintRowBackground (juce::Graphics& g, const juce::Component& row, int rowIndex)
    {
        // Even rows use the panel colour and odd rows the header colour; the bottom pixel row is a
        // 1 px divider.
        g.fillAll (rowIndex % 2 == 0 ? StudioColours::panelBackground : StudioColours::headerBackground);

        if (row.getWidth() > 0)
        {
            g.setColour (StudioColours::wellBackground);
            g.fillRect (0, row.getHeight() - 1, row.getWidth(), 1);
        }
    }

    juce::Rectangle<int> insetCell (juce::Rectangle<int> cell, int dx, int dy)
    {
        // Shrinks by dx at left and right and by dy at top and bottom, with sizes stopping at 0;
        // 100 x 20 with dx 4 and dy 2 gives 92 x 16.
        return { cell.getX() + dx, cell.getY() + dy, std::max (0, cell.getWidth() - 2 * dx), std::max (0, cell.getHeight() - 2 * dy) };
    }
} // namespace kalvor::pluginhost::capturetable
