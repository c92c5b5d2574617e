#pragma once

#include "pluginhost/screens/PluginOutputMappingComponent.h"
#include "pluginhost/screens/PluginOutputMappingDragGrip.h"
#include "ui/style/VuMeterComponent.h"

#include <functional>
#include <vector>

namespace kalvor::pluginhost
{
    /** One output bus in the output mapping table, with its editing controls. It edits the
        bus in the table's mapping directly and reports every edit through onChange. */
    class PluginOutputMappingComponent::RowComponent : public juce::Component
    {
    public:
        RowComponent (PluginOutputMappingComponent& table, OutputBusMapping& bus, int rowIndex, const capturetable::Columns& columns, std::function<void()> onChange);
        ~RowComponent() override;

        OutputBusMapping& getBus() noexcept { return *bus; }
        /** Points the row at the bus in its new position after a reorder. */
        void setBus (OutputBusMapping& newBus) noexcept { bus = &newBus; }

        int getRowIndex() const noexcept { return rowIndex; }
        /** Moves the row (and its grip) to another position after a reorder. */
        void setRowIndex (int newRowIndex);

        /** Enables the controls for the table's editing state; the enable toggle shows only
            while the toggle column does. */
        void setEditState (bool shouldBeEditable, bool shouldShowToggleColumn);

        /** Stores the track name editor's trimmed text when it differs from the bus's. */
        void commitTrackName();

        /** Marks the problems that concern this bus or every bus on their cells; true when
            the round-robin toggle asks for attention. */
        bool showProblems (const std::vector<OutputMappingProblem>& problems);

        /** Takes one peak reading: the held level falls to 0.65 of itself per reading
            unless the reading is higher. */
        void takeLevel (float level);
        void resetLevel();
        float getHeldLevel() const noexcept { return heldLevel; }

        void refreshRoundRobinToggle();
        void refreshMixerInputBox();
        void refreshModeText();

        DragGrip& getGrip() noexcept { return grip; }
        juce::ToggleButton& getEnableToggle() noexcept { return enableToggle; }
        juce::ToggleButton& getRoundRobinToggle() noexcept { return roundRobinToggle; }
        juce::Label& getBusNumberLabel() noexcept { return busNumberLabel; }
        juce::Label& getBusIdentifierLabel() noexcept { return busIdentifierLabel; }
        juce::Label& getBusNameLabel() noexcept { return busNameLabel; }
        juce::TextEditor& getTrackNameEditor() noexcept { return trackNameEditor; }
        juce::ComboBox& getMixerInputBox() noexcept { return mixerInputBox; }
        VuMeterComponent& getLevelMeter() noexcept { return levelMeter; }
        juce::Label& getModeLabel() noexcept { return modeLabel; }
        juce::ComboBox& getOverrideBox() noexcept { return overrideBox; }

        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        void enableToggleClicked();
        void roundRobinToggleClicked();
        void trackNameEdited();
        void mixerInputChosen();
        void overrideChosen();
        void clearReferenceWhenIneligible();
        void refreshOverrideBox();
        void notifyChange();

        PluginOutputMappingComponent& table;
        OutputBusMapping* bus;
        int rowIndex;
        const capturetable::Columns& columns;
        std::function<void()> onChange;
        bool editable = true;
        bool toggleColumnShown = true;
        float heldLevel = 0.0f;

        DragGrip grip;
        juce::ToggleButton enableToggle;
        juce::ToggleButton roundRobinToggle;
        juce::Label busNumberLabel;
        juce::Label busIdentifierLabel;
        juce::Label busNameLabel;
        juce::TextEditor trackNameEditor;
        juce::ComboBox mixerInputBox;
        VuMeterComponent levelMeter { VuMeterComponent::horizontal };
        juce::Label modeLabel;
        juce::ComboBox overrideBox;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RowComponent)
    };
} // namespace kalvor::pluginhost
