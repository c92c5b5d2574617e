#pragma once

// Internal to the articulation panel.

#include "kiteditor/ArticulationPanel.h"
#include "kiteditor/detail/ControllerRange.h"

/** One articulation of the panel: its sound's name and either its own mapping box or,
    inside a shared mapping group, its controller range with the editable upper limit.
    Mouse and keys become calls on the panel (selection, actions, drags); every call
    carries the generation the row was built with. */
class ArticulationPanel::Row : public juce::Component,
                               public juce::SettableTooltipClient
{
public:
    Row (ArticulationPanel& owner, int articulationIndex, std::uint64_t panelGeneration, const Entry& entry, const std::vector<juce::String>& mappingChoices);

    /** Shows another sound name in every text and accessible name of the row. */
    void setSoundName (juce::String name);
    /** Enters or leaves group mode: the strip and upper-limit label in place of the
        mapping box. */
    void setInGroup (bool shouldBeInGroup);
    /** The range shown while in a group, and whether the row is the group's first. */
    void setRange (int newLower, int newUpper, bool isFirstInGroup);
    void setSelected (bool shouldBeSelected);
    /** Sets the mapping box's text without reporting it. */
    void setMapping (juce::String newMapping);

    int getArticulation() const noexcept { return articulation; }
    kiteditor::detail::ControllerRange& getRangeStrip() noexcept { return rangeStrip; }
    juce::Label& getUpperLimitLabel() noexcept { return upperLimitLabel; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

private:
    void updateTooltip();
    void mappingChanged();
    void upperLimitEdited();
    void prepareUpperLimitEditor();

    juce::Component::SafePointer<ArticulationPanel> panel;
    int articulation;
    std::uint64_t generation;
    juce::String soundName;
    juce::String soundPath;
    juce::String mapping;
    juce::Colour colour;
    juce::ComboBox mappingBox;
    kiteditor::detail::ControllerRange rangeStrip;
    juce::Label upperLimitLabel;
    juce::Rectangle<int> captionArea;
    juce::Rectangle<int> secondCaptionArea;
    juce::Rectangle<int> nameArea;
    bool selected = false;
    bool dragArmed = false;
    bool dragStarted = false;
    bool inGroup = false;
    bool firstInGroup = false;
    int lower = 0;
    int upper = 100;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
};
