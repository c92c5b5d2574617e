#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

/** The content of the keyboard-shortcuts window: every File-menu command with its
    shortcut, then the mouse and keyboard gestures of the sound editor, in titled
    sections. The rows are fixed when it is built. Message thread only. */
class ShortcutsComponent : public juce::Component,
                           public juce::ListBoxModel
{
public:
    /** One row: a description and its keys. Empty keys make the row a section title,
        or a spacer when the description is empty too. */
    using Row = std::pair<juce::String, juce::String>;

    ShortcutsComponent();
    ~ShortcutsComponent() override;

    /** The rows in display order. */
    const std::vector<Row>& getRows() const noexcept { return rows; }

    /** The list that shows the rows. */
    juce::ListBox& getList() noexcept { return list; }

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void resized() override;

private:
    juce::ListBox list;
    std::vector<Row> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShortcutsComponent)
};
