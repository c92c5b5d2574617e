#pragma once

// Internal to the articulation panel.

#include "kiteditor/ArticulationPanel.h"

/** The panel's row of icon buttons: add, preview, open sound editor, link controller
    ranges and remove. The panel names, enables and wires them. */
class ArticulationPanel::Toolbar : public juce::Component
{
public:
    /** A square button that shows one drawn icon instead of its text. */
    class IconButton : public juce::Button
    {
    public:
        enum class Icon
        {
            add = 0,
            play = 1,
            openEditor = 2,
            link = 3,
            remove = 4
        };

        /** The name is also the button's text and tooltip. */
        IconButton (juce::String name, juce::String id, Icon iconToShow);

        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        Icon icon;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
    };

    Toolbar();

    void paint (juce::Graphics&) override;
    void resized() override;

    IconButton addButton;
    IconButton previewButton;
    IconButton openButton;
    IconButton linkButton;
    IconButton removeButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toolbar)
};
