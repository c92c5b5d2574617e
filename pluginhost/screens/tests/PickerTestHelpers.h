#pragma once

#include "pluginhost/screens/PluginSelectionComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

/** The picker's files as a user's earlier session left them, and as the page saved them. */
namespace pickertest
{
    /** Writes "scan-paths.settings" into the folder with these known plug-ins and, unless
        empty, these VST3 scan folders. */
    void writeScanSettings (const juce::File& folder,
                            const std::vector<juce::PluginDescription>& knownPlugins,
                            const juce::String& vst3ScanPath = {});

    /** The saved "knownPluginList": the KNOWNPLUGINS element of the value element of the
        PROPERTIES root. Null when the file, the key or that element is missing. */
    std::unique_ptr<juce::XmlElement> savedKnownPluginList (const juce::File& folder);

    /** The names of the saved plug-in descriptions, in the saved order. */
    juce::StringArray savedPluginNames (const juce::File& folder);

    /** The plug-ins saved as failed. */
    juce::StringArray savedFailedPlugins (const juce::File& folder);

    /** A known instrument that is not on disk, by another manufacturer than the fixtures:
        a row that sorting by name and by manufacturer puts in different places. */
    juce::PluginDescription otherMakersInstrument();

    /** The texts an instrument row draws in the table's columns, in column order. */
    juce::StringArray rowTexts (juce::PluginListComponent& list, int row);

    /** The selection callback's record. */
    struct Selections
    {
        kalvor::pluginhost::PluginSelectionComponent::SelectionCallback callback();

        struct Selection
        {
            std::shared_ptr<kalvor::pluginhost::PluginCatalog> catalog;
            juce::PluginDescription description;
        };

        std::vector<Selection> received;
    };

    /** Posts a sentinel and waits until the message loop has run everything posted
        before it. */
    void settle();

    /** The foremost modal component (a pop-up menu or a dialog), once there is one. */
    juce::Component* waitForModalComponent();
} // namespace pickertest
