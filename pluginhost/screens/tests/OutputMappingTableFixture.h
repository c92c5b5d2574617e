#pragma once

#include "pluginhost/engine/PluginOutputMapping.h"
#include "pluginhost/screens/PluginOutputMappingComponent.h"
#include "pluginhost/screens/PluginOutputMappingRow.h"

#include <gtest/gtest.h>
#include <vector>

/** An output mapping table with a mapping made the way the capture pages make one, and
    the user's gestures on it. */
class OutputMappingTableTest : public ::testing::Test
{
protected:
    using PluginOutputMapping = kalvor::pluginhost::PluginOutputMapping;
    using RowComponent = kalvor::pluginhost::PluginOutputMappingComponent::RowComponent;

    struct Bus
    {
        juce::String name;
        int channels = 2;
    };

    OutputMappingTableTest();

    /** A fresh mapping of a plug-in with these buses (bus i has index i). */
    static PluginOutputMapping makeMapping (const std::vector<Bus>& buses, const juce::String& pluginIdentifier = "VST3-Test-1");

    /** A fresh mapping with every bus assigned to the mixer inputs in their order. */
    static PluginOutputMapping makeAssignedMapping (int busCount);

    void show (PluginOutputMapping mapping) { table.setMapping (std::move (mapping)); }
    RowComponent& row (int index);
    kalvor::pluginhost::OutputBusMapping bus (int index) const;
    std::vector<int> busOrder() const;

    /** Runs everything posted so far (the controls' asynchronous change messages and a
        posted row move) by posting a sentinel and waiting for it. */
    static void settle();

    /** Types into an editable combo box as the user would and lets its change arrive. */
    static void typeInto (juce::ComboBox& box, const juce::String& text);
    void typeTrackName (int rowIndex, const juce::String& text);
    void clickToggle (juce::ToggleButton& toggle);

    /** A press on a row's grip, a move and a release, at positions in the table. */
    void pressGrip (int rowIndex, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    void dragGripTo (int rowIndex, juce::Point<int> tablePosition);
    void releaseGripAt (int rowIndex, juce::Point<int> tablePosition);
    /** The table position of the slot boundary above the given slot, a few pixels down. */
    juce::Point<int> slotPosition (int slot);

    kalvor::pluginhost::PluginOutputMappingComponent table;
    int changes = 0;

private:
    juce::Point<float> gripPoint (int rowIndex, juce::Point<int> tablePosition);
    juce::Point<float> pressPosition;
    juce::ModifierKeys pressMods;
};
