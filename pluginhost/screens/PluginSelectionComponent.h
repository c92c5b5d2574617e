#pragma once

#include "app/ScopedMessageBox.h"
#include "pluginhost/screens/PluginCatalog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace kalvor::pluginhost
{
    /** The page on which the user scans for VST3 plug-ins and picks the instrument to
        capture. It makes the catalogue, lists its instruments (effects stay in the list but
        are never shown) and hands the chosen description with the catalogue to
        onPluginSelected, from a call posted to the message loop, after Open, a double-click
        or Return. Scanning, its folder window and its progress window are the framework's
        plug-in list component. The known list with the scan folders is kept in
        "scan-paths.settings" and the scanner's dead-man's pedal in "scan-dead-mans-pedal.txt",
        both in the plug-in host folder; a plug-in named in the pedal when the page opens
        crashed the last scan (the scan runs in the studio's process, so the studio ended
        with it): it is recorded as failed, and a box tells the user which plug-in it was
        once the page shows. Message thread only. */
    class PluginSelectionComponent : public juce::Component,
                                     private juce::ChangeListener,
                                     private juce::Timer
    {
    public:
        using SelectionCallback = std::function<void (std::shared_ptr<PluginCatalog>, juce::PluginDescription)>;

        /** The page over the files in settingsDirectory, or in the plug-in host folder when
            that is the empty file; the folder is created when missing. onPluginSelected may
            be empty (the page then never opens a plug-in). */
        PluginSelectionComponent (SelectionCallback onPluginSelected, juce::File settingsDirectory);
        ~PluginSelectionComponent() override;

        /** Hands the instrument of a table row to onPluginSelected, unless a selection is
            pending, a scan runs, the row is not an instrument row or the page's dialog
            window is hidden or not the foremost modal component. */
        void selectInstrument (int row);

        /** The scan button's menu: one scan item per format that can scan. */
        void showPluginScanMenu();

        /** Enables the table, the scan button and Open as the page's state allows. */
        void updateButtons();

        /** Writes the known list to "knownPluginList" and saves the file if it changed. */
        void saveKnownPluginList();

        bool isSelectionPending() const noexcept { return selectionPending; }
        const std::shared_ptr<PluginCatalog>& getCatalog() const noexcept { return catalog; }
        juce::PluginListComponent* getPluginListComponent() const noexcept { return pluginList.get(); }
        juce::TextButton& getOpenButton() noexcept { return openButton; }

        void paint (juce::Graphics& g) override;
        void resized() override;

        class InstrumentPluginTableModel;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;
        void timerCallback() override;
        void setUpTable();
        void keepColumnsStretched();
        bool isIdle() const;
        void reportStoppedScan();

        SelectionCallback onPluginSelected;
        std::shared_ptr<PluginCatalog> catalog;
        std::unique_ptr<juce::PropertiesFile> propertiesFile;
        juce::File deadMansPedalFile;
        std::unique_ptr<juce::PluginListComponent> pluginList;
        juce::TextButton openButton { "Open" };
        bool selectionPending = false;

        /** The plug-ins that the last scan was testing when the studio ended, until the box
            that names them is shown. */
        juce::StringArray stoppedLastScan;
        kalvor::studio::ScopedMessageBox stoppedScanBox;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSelectionComponent)
    };
} // namespace kalvor::pluginhost
