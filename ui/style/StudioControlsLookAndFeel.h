/*
 * Declares the editor views' look-and-feel, a juce::LookAndFeel_V4 that starts from the studio
 * colour scheme and sets its own colours for each kind of component. It overrides drawing, font
 * and layout hooks for scroll bars, buttons, menus, combo boxes, labels, sliders, property panels
 * and concertina headers. getStudioColourScheme supplies the scheme passed to the base class.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace StudioControls
{
    /** The style of the editor views: the studio's dark colour scheme, monospaced
        captions and flat, rounded controls. A view that uses it owns the instance and
        sets no look-and-feel before destroying it. Message thread only. */
    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        // Applies the studio scheme through the base class, then sets per-component colour IDs
        // that replace the values the base derived from the scheme.
        LookAndFeel();

        // juce::ScrollBar::LookAndFeelMethods
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

        // juce::Button::LookAndFeelMethods
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        // Ignores the button height; every text button gets the same body font.
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        // juce::PopupMenu::LookAndFeelMethods
        void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
        juce::Font getPopupMenuFont() override;
        void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar, juce::MenuBarComponent&) override;
        juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;
        void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText, bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar, juce::MenuBarComponent&) override;

        // juce::ComboBox::LookAndFeelMethods
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        // Positions the combo box's text label using the font returned by getComboBoxFont.
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

        // juce::Label::LookAndFeelMethods
        void drawLabel (juce::Graphics&, juce::Label&) override;
        juce::Font getLabelFont (juce::Label&) override;

        // juce::Slider::LookAndFeelMethods
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
        // A fixed radius of 5 pixels for every slider; JUCE's slider layout uses it to inset the
        // range that the thumb position spans.
        int getSliderThumbRadius (juce::Slider&) override;
        // Returns a label that the slider takes ownership of, set in the monospaced font at size
        // 16.
        juce::Label* createSliderTextBox (juce::Slider&) override;

        // juce::PropertyComponent::LookAndFeelMethods
        void drawPropertyPanelSectionHeader (juce::Graphics&, const juce::String& name, bool isOpen, int width, int height) override;
        void drawPropertyComponentBackground (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
        void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
        // The x of the returned rectangle is the label-column width that
        // drawPropertyComponentLabel also reads, so changing it moves both the caption and the
        // editor.
        juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent&) override;

        // juce::ConcertinaPanel::LookAndFeelMethods
        void drawConcertinaPanelHeader (juce::Graphics&, const juce::Rectangle<int>& area, bool isMouseOver, bool isMouseDown, juce::ConcertinaPanel&, juce::Component& panel) override;

    private:
        // Copying is disabled, and leaked instances are reported in debug builds.
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
    };

    /** The nine-colour scheme that both base styles hand to juce::LookAndFeel_V4. */
    juce::LookAndFeel_V4::ColourScheme getStudioColourScheme();
} // namespace StudioControls
