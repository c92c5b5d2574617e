#pragma once

// Internal to the articulation panel: the mapping boxes of its rows and group boxes.

#include <juce_gui_basics/juce_gui_basics.h>
#include <optional>
#include <vector>

namespace kiteditor::detail
{
    /** Fills an editable mapping box: "Unmapped" (ID 1), then each distinct non-empty
        choice in order; it shows the mapping without reporting it. */
    void fillMappingBox (juce::ComboBox& box, const std::vector<juce::String>& choices, const juce::String& mapping);

    /** After a change of the box: the mapping it names (empty for "Unmapped", otherwise its
        text without surrounding white space), which the box then shows without reporting
        it. When that differs from the held mapping, the held mapping becomes it and it is
        returned; otherwise nothing is. */
    std::optional<juce::String> takeChangedMapping (juce::ComboBox& box, juce::String& heldMapping);
} // namespace kiteditor::detail
