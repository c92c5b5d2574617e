/*
 * Fixed user-facing wording for the output mapping table: its tooltips, its placeholders, the hint
 * about choosing round robin reference outputs and the label for an output left unused. Each text
 * is defined once as a compile-time constant.
 */
#pragma once

/** The output mapping table's fixed texts. */
namespace kalvor::pluginhost::outputmappingtexts
{
    inline constexpr const char* enableTooltip = "Choose a mixer input to capture this output, or disable it to mark it Unused.";
    // Among the marked outputs, the one with the loudest average attack level becomes each sound's
    // first track.
    inline constexpr const char* roundRobinTooltip = "Use this output as a reference for round robin grouping. For each sound, the marked output with the loudest average attack level becomes its first track.";
    inline constexpr const char* roundRobinHint = "Choose one or more assigned outputs in the RR ref. column. No particular output is required.";
    inline constexpr const char* mixerInputTooltip = "Assign this bus to a mixer input, or choose Unused to exclude it from capture.";
    inline constexpr const char* mixerInputPlaceholder = "Select mixer input...";
    // This item's label matches the word the enable tooltip uses for a disabled output.
    inline constexpr const char* unusedItem = "Unused";
    inline constexpr const char* trackNamePlaceholder = "Enter track name...";
    inline constexpr const char* multichannelTooltip = "Multichannel buses are preserved without mono/stereo conversion.";
    inline constexpr const char* gripTitle = "Reorder output bus";
    inline constexpr const char* gripTooltip = "Drag to reorder this output bus.";
} // namespace kalvor::pluginhost::outputmappingtexts
