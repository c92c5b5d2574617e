/*
 * Builds the shortcut list's rows once, in the constructor: a "File" title, one row per File-menu
 * command with its shortcut text, a spacer, then the fixed sound-editor gestures. The component is
 * its own ListBoxModel, so the list asks getNumRows and paintListBoxItem for each row it shows.
 */
#include "app/ShortcutsComponent.h"

#include "app/MenuCommand.h"
#include "app/TextCase.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"

namespace
{
    /** The sound editor's fixed gestures, after the File commands. */
    const std::vector<ShortcutsComponent::Row>& soundEditorGestures()
    {
        // Built on the first call and returned by reference; each constructor copies it into its
        // own rows.
        static const std::vector<ShortcutsComponent::Row> gestures {
            { "Waveform view", "" },
            { "Move waveform window", "Scroll" },
            { "Zoom horizontally around cursor", "Control + Scroll" },
            { "Zoom vertically", "Alt + Scroll" },
            { "Zoom vertically in", "Shift + Up" },
            { "Zoom vertically out", "Shift + Down" },
            { "", "" },
            { "Audio hit detection", "" },
            { "Show detected hit lines", "S" },
            { "Go to next detected hit", "N" },
            { "Go to previous detected hit", "P" },
            { "", "" },
            { "Cuts", "" },
            { "Select cut under cursor", "Click" },
            { "Create cut", "Right click" },
            { "Delete cut", "Control + Click" },
            { "Go to next cut", "Control + N" },
            { "Go to previous cut", "Control + P" },
            { "Enable/disable selected cut", "Backspace" },
            { "Play selected cut", "Space" },
            { "", "" },
            { "Round robin", "" },
            { "Move selected cut to next RR group", "+" },
            { "Move selected cut to previous RR group", "-" },
        };
        return gestures;
    }
} // namespace

ShortcutsComponent::ShortcutsComponent()
{
    rows.emplace_back ("File", "");

    // The shortcut column shows whatever text each command reports, so a command with no shortcut
    // gets empty keys and is painted as a title.
    for (const auto& command : fileMenuCommands)
        rows.emplace_back (juce::String::fromUTF8 (command.text), command.getShortcutText());

    rows.emplace_back ("", "");

    const auto& gestures = soundEditorGestures();
    rows.insert (rows.end(), gestures.begin(), gestures.end());

    // The destructor clears this model again, so the list stops calling back into this object once
    // the object starts going away.
    list.setModel (this);
    addAndMakeVisible (list);
}

ShortcutsComponent::~ShortcutsComponent()
{
    list.setModel (nullptr);
}

int ShortcutsComponent::getNumRows()
{
    return (int) rows.size();
}

void ShortcutsComponent::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // The list may ask for rows past the end, for example to fill the empty space below the last
    // row.
    if (! juce::isPositiveAndBelow (rowNumber, rows.size()))
        return;

    if (rowIsSelected)
        g.fillAll (StudioColours::highlightBackground);

    const auto& [description, keys] = rows[(size_t) rowNumber];

    // A spacer also ends up here; its empty description upper-cases to nothing, so only the
    // selection fill is drawn.
    if (keys.isEmpty())
    {
        g.setColour (StudioColours::textSecondary);
        g.setFont (getSmallUiFont());
        g.drawText (textcase::upperCase (description), juce::Rectangle<int> (0, 0, width, height), juce::Justification::centred, true);
        return;
    }

    // With a width of 300, keyColumn is 200: the description gets x 10 to 200, and the keys get x
    // 200 to 290, right-aligned, leaving a 10-pixel margin.
    const auto keyColumn = (2 * width) / 3;
    g.setFont (juce::Font (16.0f, juce::Font::plain));

    g.setColour (StudioColours::textPrimary);
    g.drawText (description, juce::Rectangle<int> (10, 0, keyColumn - 10, height), juce::Justification::centredLeft, true);

    g.setColour (StudioColours::textSecondary);
    g.drawText (keys, juce::Rectangle<int> (keyColumn, 0, width / 3 - 10, height), juce::Justification::centredRight, true);
}

void ShortcutsComponent::resized()
{
    // A 10-pixel border on every side; jmax keeps the size at zero when the component is narrower
    // or shorter than 20 pixels.
    list.setBounds (10, 10, juce::jmax (getWidth() - 20, 0), juce::jmax (getHeight() - 20, 0));
}
