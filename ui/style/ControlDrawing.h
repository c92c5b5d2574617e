#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Control drawing that the editor style (StudioControls::LookAndFeel) and the
    main-window style (MyLookAndFeel) have in common. Each style's override calls these
    with what differs between the two (fonts, outline colours). */
namespace controldrawing
{
    /** A scroll bar: a recessed well over the whole bar and a rounded thumb whose shade
        follows the mouse; the bar's own thumb colour is not used. */
    void drawScrollbar (juce::Graphics& g, int x, int y, int width, int height, bool vertical, int thumbStart, int thumbSize, bool mouseOver, bool mouseDown);

    /** A label with a visible background: rounded fill, its text in the given font
        (unless it is being edited), rounded outline; text and outline at half strength
        when the label is disabled. Labels with a transparent background are drawn by the
        framework instead, so the caller checks that first. */
    void drawRoundedLabel (juce::Graphics& g, juce::Label& label, const juce::Font& font);

    /** True when the label's background colour is fully transparent. */
    bool hasTransparentBackground (const juce::Label& label);

    /** Places a combo box's text label: border (1, 8, 1, 2), bounds leaving room for the
        chevron on the right, and the given font. */
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label, const juce::Font& font);

    /** A combo box: rounded fill in its background colour, the given outline and an open
        chevron near the right edge (dimmed when disabled). */
    void drawComboBox (juce::Graphics& g, int width, int height, juce::ComboBox& box, juce::Colour outlineColour);

    /** A horizontal slider: a thin well as the track and a card as the thumb, highlighted
        while it is held down or focused. */
    void drawHorizontalSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, juce::Slider& slider);

    /** The alpha factor of controls: 1 when enabled, otherwise the given dimming factor. */
    inline float enabledAlpha (const juce::Component& component, float disabledFactor)
    {
        return component.isEnabled() ? 1.0f : disabledFactor;
    }
} // namespace controldrawing
