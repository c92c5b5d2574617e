#pragma once

#include "pluginhost/bulk/BulkCaptureNoteTable.h"
#include "pluginhost/bulk/BulkCaptureNoteTableDragGrip.h"
#include "pluginhost/bulk/BulkNoteTableWidgets.h"
#include "pluginhost/bulk/ControllerValueControl.h"
#include "pluginhost/bulk/MidiNoteControl.h"

namespace kalvor::pluginhost
{
    /** One sound to capture in the bulk table: grip, enable toggle, name, articulation,
        MIDI note, CC value, "Play" and "x". Made for one instrument index by a rebuild and
        destroyed by the next, it edits the table's instrument at that index. */
    class BulkCaptureNoteTable::Row : public detail::NameLabelOwner
    {
    public:
        Row (BulkCaptureNoteTable& table, int index);
        ~Row() override;

        int getIndex() const noexcept { return index; }

        /** True for a member row of a shared mapping, which shows its name in the
            articulation column; set by the table's layout. */
        bool isInGroup() const noexcept { return inGroup; }
        void setInGroup (bool shouldBeInGroup);

        /** Marks the problems of this row, or of the whole table, on its controls. */
        void showProblems (const std::vector<BulkCaptureTableProblem>& problems);

        DragGrip& getGrip() noexcept { return grip; }
        juce::ToggleButton& getEnabledToggle() noexcept { return enabledToggle; }
        detail::InstrumentNameLabel& getNameLabel() noexcept { return nameLabel; }
        juce::ComboBox& getArticulationBox() noexcept { return articulationBox; }
        MidiNoteControl& getNoteControl() noexcept { return noteControl; }
        ControllerValueControl& getControllerControl() noexcept { return controllerControl; }
        juce::TextButton& getAuditionButton() noexcept { return auditionButton; }
        juce::TextButton& getRemoveButton() noexcept { return removeButton; }

        void resized() override;
        void paint (juce::Graphics& g) override;

    private:
        BulkCaptureInstrument& instrument() const { return table.instruments[(size_t) index]; }
        /** Reports a value chosen in a pop-up, then auditions the row when asked and the
            table still shows it. */
        void commitPopupChange (bool audition);

        BulkCaptureNoteTable& table;
        int index;
        DragGrip grip;
        detail::EnabledToggle enabledToggle;
        detail::InstrumentNameLabel nameLabel;
        juce::ComboBox articulationBox;
        MidiNoteControl noteControl;
        ControllerValueControl controllerControl;
        detail::AuditionButton auditionButton;
        juce::TextButton removeButton { "x" };
        bool inGroup = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
    };
} // namespace kalvor::pluginhost
