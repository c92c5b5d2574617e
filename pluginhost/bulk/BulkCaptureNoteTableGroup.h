#pragma once

#include "pluginhost/bulk/BulkCaptureNoteTable.h"
#include "pluginhost/bulk/BulkCaptureNoteTableDragGrip.h"
#include "pluginhost/bulk/BulkNoteTableWidgets.h"
#include "pluginhost/bulk/CaptureGrouping.h"

namespace kalvor::pluginhost
{
    /** The header of a shared mapping in the bulk table: grip, expand toggle, pad name and
        shared articulation above a title with the number of sounds. It spans its member
        rows, which lie in front of it, and lives from one rebuild to the next. */
    class BulkCaptureNoteTable::Group : public detail::NameLabelOwner,
                                        public juce::SettableTooltipClient
    {
    public:
        Group (BulkCaptureNoteTable& table, capturegrouping::Group group);
        ~Group() override;

        const juce::String& getKey() const noexcept { return key; }
        /** The member rows' instrument indices, in table order; never empty. */
        const std::vector<int>& getRows() const noexcept { return rows; }
        int getFirstRow() const noexcept { return rows.front(); }
        int getLastRow() const noexcept { return rows.back(); }
        bool contains (int index) const;
        bool isCollapsed() const noexcept { return collapsed; }
        bool hasProblems() const noexcept { return problemsShown; }

        /** "MAPPING  /  1 SOUND" or "SHARED MAPPING  /  n SOUNDS". */
        juce::String getTitle() const;

        /** Marks the problems of its member rows: title colour, tooltip, name and box. */
        void showProblems (const std::vector<BulkCaptureTableProblem>& problems);

        DragGrip& getGrip() noexcept { return grip; }
        juce::TextButton& getToggleButton() noexcept { return toggleButton; }
        detail::InstrumentNameLabel& getNameLabel() noexcept { return nameLabel; }
        juce::ComboBox& getArticulationBox() noexcept { return articulationBox; }

        void resized() override;
        void paint (juce::Graphics& g) override;

    private:
        friend class BulkCaptureNoteTable;
        void toggleExpansion();

        BulkCaptureNoteTable& table;
        juce::String key;
        std::vector<int> rows;
        bool collapsed;
        DragGrip grip;
        detail::GroupToggleButton toggleButton;
        detail::InstrumentNameLabel nameLabel;
        juce::ComboBox articulationBox;
        bool problemsShown = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Group)
    };
} // namespace kalvor::pluginhost
