#pragma once

// Internal to the articulation panel.

#include "kiteditor/ArticulationPanel.h"

/** The box around the articulations that share one mapping: a header with the shared
    mapping box and a collapse button, under which the panel lays out the member rows
    while it is expanded. Its first articulation is its identity. */
class ArticulationPanel::Group : public juce::Component
{
public:
    /** The height of the header, which is all that shows while collapsed. */
    static constexpr int headerHeight = 86;

    Group (ArticulationPanel& owner, std::vector<int> memberArticulations, const std::vector<juce::String>& mappingChoices);
    ~Group() override;

    /** Shows another shared mapping without reporting it. */
    void setMapping (juce::String newMapping);
    /** The mapping, or "Unmapped" when it is empty. */
    juce::String displayMapping() const;

    const std::vector<int>& getArticulations() const noexcept { return articulations; }
    int getFirstArticulation() const noexcept { return articulations.front(); }
    int getLastArticulation() const noexcept { return articulations.back(); }
    bool contains (int articulation) const;
    /** The key the panel keeps in its view state. */
    const juce::String& getMappingKey() const noexcept { return mappingKey; }
    bool isCollapsed() const noexcept { return collapsed; }
    void setCollapsed (bool shouldBeCollapsed);
    void setSelected (bool shouldBeSelected);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    void toggleCollapsed();
    void mappingChanged();

    std::vector<int> articulations;
    bool collapsed = true;
    juce::Component::SafePointer<ArticulationPanel> panel;
    std::uint64_t generation;
    juce::String mapping;
    juce::String mappingKey;
    juce::Colour colour;
    bool selected = false;
    bool dragArmed = false;
    bool dragStarted = false;
    juce::TextButton collapseButton;
    juce::ComboBox mappingBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Group)
};
