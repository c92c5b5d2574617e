/*
 * Fixed English texts for the bulk instrument table: names and tooltips for the enable-all box,
 * the add button, row cells, shared-mapping group headers and drag grips, plus the empty-table
 * hint and the name placeholders. Each is a constexpr C string, so the table's widgets can use
 * them without building juce::String objects ahead of time. None of them holds a format slot.
 */
#pragma once

/** The bulk instrument table's fixed texts. */
namespace kalvor::pluginhost::bulknotetabletexts
{
    inline constexpr const char* enableAllName = "Enable all instruments";
    inline constexpr const char* enableAllTooltip = "Enable or disable all instruments. Checked when any instrument is enabled.";
    inline constexpr const char* emptyTable = "No instruments configured. Click Add instrument and choose its MIDI note.";
    inline constexpr const char* addInstrumentText = "Add instrument";

    inline constexpr const char* enabledTooltip = "Include this sound in the bulk capture.";
    // Says that rows with the same instrument name become articulations in one pad;
    // memberNameTooltip covers a child row inside such a shared mapping.
    inline constexpr const char* padNameTooltip = "Pad name; rows with the same instrument name become articulations in one pad.";
    inline constexpr const char* memberNameTooltip = "Captured sound name within this shared mapping's pad.";
    inline constexpr const char* articulationTooltip = "Kalvor trigger for this sound. Leave Unmapped to assign it later in the kit.";
    inline constexpr const char* auditionTooltip = "Play this note at velocity 100, with its optional controller value, without recording it.";
    inline constexpr const char* removeTooltip = "Remove this sound from the capture configuration.";
    inline constexpr const char* instrumentPlaceholder = "Enter instrument name...";
    inline constexpr const char* articulationPlaceholder = "Enter articulation name...";
    inline constexpr const char* instrumentLabelName = "Instrument name";
    inline constexpr const char* memberLabelName = "Articulation sound name";
    // The text of the articulation box's first item, which stands for an empty articulation.
    inline constexpr const char* unmapped = "Unmapped";

    inline constexpr const char* groupNameTooltip = "Pad name for this shared mapping. The child rows retain their individual sound names.";
    inline constexpr const char* groupArticulationName = "Shared articulation mapping";
    inline constexpr const char* groupArticulationTooltip = "Articulation mapping shared by every capture in this group.";
    inline constexpr const char* groupToggleTooltip = "Expand or collapse this shared mapping";
    inline constexpr const char* expandName = "Expand shared mapping";
    inline constexpr const char* collapseName = "Collapse shared mapping";

    inline constexpr const char* rowGripTitle = "Move capture sound";
    inline constexpr const char* groupGripTitle = "Reorder shared mapping";
    // Dropping onto a row's centre shares that row's mapping; dropping above or below it reorders.
    inline constexpr const char* rowGripTooltip = "Drag above or below a row to reorder, or onto its centre to share its mapping.";
    inline constexpr const char* groupGripTooltip = "Drag to reorder this shared mapping.";
} // namespace kalvor::pluginhost::bulknotetabletexts
