/*
 * Fills and reads the editable mapping combo boxes. fillMappingBox sets up the items and shows the
 * current mapping; after each change, takeChangedMapping reads the box, writes the normalised text
 * back, and reports only real changes by comparing against a mapping the caller holds.
 */
#include "kiteditor/detail/MappingBoxes.h"

namespace kiteditor::detail
{
    namespace
    {
        constexpr int unmappedId = 1;
    } // namespace

    void fillMappingBox (juce::ComboBox& box, const std::vector<juce::String>& choices, const juce::String& mapping)
    {
        box.setEditableText (true);
        box.setTextWhenNothingSelected ("Unmapped");
        box.addItem ("Unmapped", unmappedId);

        juce::StringArray added;

        for (const auto& choice : choices)
        {
            if (choice.isEmpty() || added.contains (choice))
                continue;

            added.add (choice);
            // IDs run on from 2 with each added choice. For example, choices snare, empty, ride,
            // snare give snare 2 and ride 3.
            box.addItem (choice, unmappedId + added.size());
        }

        box.setText (mapping, juce::dontSendNotification);
    }

    std::optional<juce::String> takeChangedMapping (juce::ComboBox& box, juce::String& heldMapping)
    {
        // Choosing "Unmapped" gives the empty mapping. Typed text is trimmed, so " ride " becomes
        // "ride" and the box is set to show that.
        const auto text = box.getSelectedId() == unmappedId ? juce::String() : box.getText().trim();
        box.setText (text, juce::dontSendNotification);

        if (text == heldMapping)
            return std::nullopt;

        heldMapping = text;
        return text;
    }
} // namespace kiteditor::detail
