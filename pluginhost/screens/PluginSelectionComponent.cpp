/*
 * The page that scans for plug-ins and hands the chosen instrument to its owner. The constructor
 * picks the folder, restores the known list from the properties file, reads the dead-man's pedal
 * before the framework's list component consumes it, then wires the table model, the scan menu and
 * Open. A 100 ms timer keeps the controls' enabled state and the column widths current, and shows
 * the stopped-scan box once the page is on screen. Selecting sets selectionPending and posts the
 * hand-off to the message loop; the posted call checks the page, its dialog and the scan state
 * again, and any refusal clears the flag.
 */
#include "pluginhost/screens/PluginSelectionComponent.h"

#include "pluginhost/engine/PluginHostFolders.h"
#include "pluginhost/screens/InstrumentPluginTableModel.h"
#include "pluginhost/screens/PluginFileScanner.h"
#include "ui/style/StyleProperties.h"

#include <algorithm>

namespace kalvor::pluginhost
{
    namespace
    {
        const juce::Colour selectionPageColour (0xff2b2e35);

        /** The file is named explicitly, so of these options only the storage format and
            the saving behaviour take effect; the rest say where the file belongs. */
        juce::PropertiesFile::Options scanSettingsOptions()
        {
            juce::PropertiesFile::Options options;
            options.applicationName = "KalvorStudioPluginHost";
            options.filenameSuffix = "settings";
            options.folderName = "kalvor/kalvorstudio/plugin-host";
            options.osxLibrarySubFolder = "Application Support";
            options.commonToAllUsers = false;
            options.ignoreCaseOfKeyNames = false;
            options.doNotSave = false;
            // Changes are written 3000 ms after the last one unless saveIfNeeded runs first, as it
            // does in saveKnownPluginList and so also in the destructor.
            options.millisecondsBeforeSaving = 3000;
            options.storageFormat = juce::PropertiesFile::storeAsXML;
            options.processLock = nullptr;
            return options;
        }

        /** The plug-ins a scan was testing when it ended with the studio, as the framework's
            scanner writes them: one identifier (a VST3 bundle's path) on each line. */
        juce::StringArray pluginsInDeadMansPedal (const juce::File& pedal)
        {
            // A missing or empty pedal ends as an empty array after trimming and dropping blank
            // lines, which reportStoppedScan treats as nothing to report.
            juce::StringArray lines;
            pedal.readLines (lines);
            lines.trim();
            lines.removeEmptyStrings();
            return lines;
        }

        // Example: one entry "/p/Synth.vst3" gives "Synth.vst3 (/p/Synth.vst3)" with singular
        // wording; two entries are joined with ", " and take the plural; identifiers that are not
        // absolute paths appear unchanged.
        juce::String stoppedScanMessage (const juce::StringArray& plugins)
        {
            juce::StringArray named;

            for (const auto& plugin : plugins)
                named.add (juce::File::isAbsolutePath (plugin) ? juce::File (plugin).getFileName() + " (" + plugin + ")" : plugin);

            const auto one = named.size() == 1;

            return "Studio closed while the last plug-in scan was testing " + named.joinIntoString (", ") + ". "
                   + (one ? "That plug-in is" : "Those plug-ins are") + " now left out of plug-in scans.\n\n"
                   + "Scan again to find the plug-ins that the last scan did not reach.";
        }

        // Flags shared by all four columns; sortable is added only for Name, Format and
        // Manufacturer.
        constexpr int everyColumnFlag = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                                        | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    } // namespace

    PluginSelectionComponent::PluginSelectionComponent (SelectionCallback selectionCallback, juce::File settingsDirectory)
        : onPluginSelected (std::move (selectionCallback)),
          catalog (std::make_shared<PluginCatalog>())
    {
        JUCE_ASSERT_MESSAGE_THREAD

        const auto folder = settingsDirectory == juce::File() ? pluginHostDataDirectory() : settingsDirectory;
        folder.createDirectory(); // a failure leaves the page working without saved files

        deadMansPedalFile = folder.getChildFile ("scan-dead-mans-pedal.txt");
        // The list component receives this file by raw pointer, so the destructor resets
        // pluginList before the file goes.
        propertiesFile = std::make_unique<juce::PropertiesFile> (folder.getChildFile ("scan-paths.settings"), scanSettingsOptions());

        auto& knownPlugins = catalog->getKnownPlugins();

        // A missing or unreadable saved value leaves the known list empty.
        if (auto saved = propertiesFile->getXmlValue ("knownPluginList"))
            knownPlugins.recreateFromXml (*saved);

        // From here on each change of the list saves it and refreshes the buttons through
        // changeListenerCallback; the destructor removes this listener.
        knownPlugins.addChangeListener (this);

        // Files that fail to load are remembered with the list, so that no later scan
        // offers them, or reports them, again.
        knownPlugins.setCustomScanner (std::make_unique<PluginFileScanner>());

        // The list component marks the plug-ins named in the dead-man's pedal as failed and
        // deletes the file in its constructor: only after the saved list was rebuilt above,
        // which would otherwise replace those failures. Who stopped the scan is read first.
        stoppedLastScan = pluginsInDeadMansPedal (deadMansPedalFile);
        pluginList = std::make_unique<juce::PluginListComponent> (catalog->getFormatManager(), knownPlugins, deadMansPedalFile, propertiesFile.get(), true);
        // One scanning thread, so plug-ins are tested one at a time.
        pluginList->setNumberOfThreadsForScanning (1);
        pluginList->setOptionsButtonText ("Scan plug-ins...");
        pluginList->setScanDialogText ("Scanning instrument plug-ins...", "Testing available Audio Unit and VST3 plug-ins...");

        // The model reports a chosen row to selectInstrument and calls updateButtons through its
        // second callback.
        pluginList->setTableModel (new InstrumentPluginTableModel (
            *catalog,
            *pluginList,
            [this] (int row)
            { selectInstrument (row); },
            [this]
            { updateButtons(); }));

        // The columns are rebuilt only after the model is set, because reSortTable in setUpTable
        // sorts through it.
        setUpTable();

        // Replaces the framework's handler for its options button with the page's own scan menu.
        pluginList->getOptionsButton().onClick = [this]
        { showPluginScanMenu(); };

        addAndMakeVisible (*pluginList);

        openButton.setTooltip ("Open the selected instrument plug-in.");
        openButton.getProperties().set (styleproperties::primaryAction, true);
        // With no selection the row is -1, which selectInstrument rejects.
        openButton.onClick = [this]
        {
            if (pluginList != nullptr)
                selectInstrument (pluginList->getTableListBox().getSelectedRow());
        };
        addAndMakeVisible (openButton);

        // The page learns that a scan started or ended only by polling isScanning, so
        // updateButtons and the stopped-scan check run every 100 ms.
        startTimer (100);
        setSize (760, 480);
        updateButtons();
    }

    PluginSelectionComponent::~PluginSelectionComponent()
    {
        stopTimer();
        // The list component goes first because it holds propertiesFile by raw pointer.
        pluginList.reset();
        // A final save writes any change still waiting on the 3000 ms delay.
        saveKnownPluginList();
        catalog->getKnownPlugins().removeChangeListener (this);
    }

    void PluginSelectionComponent::setUpTable()
    {
        auto& table = pluginList->getTableListBox();
        auto& header = table.getHeader();

        // Single selection, so Open and the model always deal with one row.
        table.setMultipleSelectionEnabled (false);
        header.setStretchToFitActive (true);
        table.setRowHeight (32);
        table.setHeaderHeight (28);

        header.removeAllColumns();
        // Ids 1, 2, 4 and 5 are what the table model receives for these columns; a maximum of -1
        // leaves the width unbounded, and Name starts as the forward sort column.
        header.addColumn ("Name", 1, 300, 180, -1, everyColumnFlag | juce::TableHeaderComponent::sortable | juce::TableHeaderComponent::sortedForwards);
        header.addColumn ("Format", 2, 130, 110, 200, everyColumnFlag | juce::TableHeaderComponent::sortable);
        header.addColumn ("Manufacturer", 4, 200, 120, -1, everyColumnFlag | juce::TableHeaderComponent::sortable);
        header.addColumn ("Version", 5, 106, 80, 200, everyColumnFlag);
        // Applies the initial Name sort through the model, then rebuilds the rows.
        header.reSortTable();
        table.updateContent();
    }

    void PluginSelectionComponent::paint (juce::Graphics& g)
    {
        g.fillAll (selectionPageColour);
    }

    void PluginSelectionComponent::resized()
    {
        if (pluginList == nullptr)
            return;

        // At the initial 760 by 480 the list gets 736 by 456, at x 12.
        pluginList->setBounds (getLocalBounds().reduced (12)); // sizes stop at 0

        // The framework places its scan button along the bottom of the list component; Open
        // shares that row at the right.
        const auto scanButton = getLocalArea (pluginList.get(), pluginList->getOptionsButton().getBounds());
        // Open is 100 px wide with its right edge 2 px inside the list's; at the initial size the
        // list's right is 748, so Open starts at x 646.
        openButton.setBounds (pluginList->getRight() - 2 - 100, scanButton.getY(), 100, scanButton.getHeight());
    }

    bool PluginSelectionComponent::isIdle() const
    {
        // Idle means no hand-off is waiting, the list component exists and no scan runs.
        return ! selectionPending && pluginList != nullptr && ! pluginList->isScanning();
    }

    void PluginSelectionComponent::updateButtons()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (pluginList == nullptr)
            return;

        const auto idle = isIdle();
        auto& table = pluginList->getTableListBox();

        table.setEnabled (idle);
        pluginList->getOptionsButton().setEnabled (idle);
        // Open also needs a callback and a selected row below the instrument count; -1 fails
        // isPositiveAndBelow.
        openButton.setEnabled (idle && onPluginSelected != nullptr
                               && juce::isPositiveAndBelow (table.getSelectedRow(), catalog->getInstrumentTypes().size()));

        // Runs on every updateButtons call, and so at least every 100 ms through the timer.
        keepColumnsStretched();
    }

    void PluginSelectionComponent::keepColumnsStretched()
    {
        auto& table = pluginList->getTableListBox();
        auto& header = table.getHeader();

        // A column border or title held with the mouse is being resized or dragged.
        if (header.isMouseButtonDown (true))
            return;

        const auto width = table.getVisibleContentWidth();

        // Example: a visible width of 700 with columns totalling 736 resizes them to 700; a width
        // of 0, as before layout, changes nothing.
        if (width > 0 && header.getTotalWidth() != width)
            header.resizeAllColumnsToFit (width);
    }

    void PluginSelectionComponent::showPluginScanMenu()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (! isIdle())
            return;

        juce::PopupMenu menu;

        for (auto* format : catalog->getFormatManager().getFormats())
        {
            if (! format->canScanForPlugins())
                continue;

            // The action holds a SafePointer because the menu is asynchronous: the page may be
            // gone, or a scan may have started, by the time an item is picked.
            menu.addItem (juce::PopupMenu::Item ("Scan for new or updated " + format->getName() + " plug-ins")
                              .setAction ([page = juce::Component::SafePointer<PluginSelectionComponent> (this), format]
                                          {
                                              if (page == nullptr || ! page->isIdle())
                                                  return;

                                              page->pluginList->scanFor (*format);
                                              page->updateButtons(); }));
        }

        // A disabled placeholder, so the menu never opens empty.
        if (menu.getNumItems() == 0)
            menu.addItem (1, "No scannable plug-in formats are available", false);

        // The deletion check dismisses the menu when the page is deleted while it is open.
        menu.showMenuAsync (juce::PopupMenu::Options()
                                .withTargetComponent (&pluginList->getOptionsButton())
                                .withDeletionCheck (*this));
    }

    void PluginSelectionComponent::saveKnownPluginList()
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (auto xml = catalog->getKnownPlugins().createXml())
            propertiesFile->setValue ("knownPluginList", xml.get());

        propertiesFile->saveIfNeeded();
    }

    void PluginSelectionComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
    {
        // Only the known list's broadcasts lead to a save.
        if (source != &catalog->getKnownPlugins())
            return;

        saveKnownPluginList();
        updateButtons();
    }

    void PluginSelectionComponent::timerCallback()
    {
        updateButtons();
        reportStoppedScan();
    }

    void PluginSelectionComponent::reportStoppedScan()
    {
        // Once the page is on screen, so that the box stands in front of it.
        if (stoppedLastScan.isEmpty() || ! isShowing())
            return;

        // The box is kept in stoppedScanBox while it shows.
        stoppedScanBox = kalvor::studio::ScopedMessageBox::show (kalvor::studio::makeWarningBoxOptions ("Plug-in scan stopped", stoppedScanMessage (stoppedLastScan))
                                                                     .withAssociatedComponent (this));
        stoppedLastScan.clear();
    }

    void PluginSelectionComponent::selectInstrument (int row)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        if (! isIdle() || onPluginSelected == nullptr)
            return;

        auto* dialog = findParentComponentOfClass<juce::DialogWindow>();

        // Inside a dialog, selection is allowed only while that dialog is visible and the foremost
        // modal component, so a box opened above it blocks the choice.
        if (dialog != nullptr && ! (dialog->isVisible() && dialog->isCurrentlyModal (true)))
            return;

        const auto instruments = catalog->getInstrumentTypes();

        if (! juce::isPositiveAndBelow (row, instruments.size()))
            return;

        // Disables the table, the scan button and Open until the posted call either hands the
        // plug-in on or refuses.
        selectionPending = true;
        updateButtons();

        // The description is copied out of the instrument list, and the catalogue pointer shares
        // ownership of the catalogue the page had when the call was posted.
        const auto posted = juce::MessageManager::callAsync (
            [page = juce::Component::SafePointer<PluginSelectionComponent> (this),
             window = juce::Component::SafePointer<juce::DialogWindow> (dialog),
             hadDialog = dialog != nullptr,
             selectedCatalog = catalog,
             description = instruments.getReference (row)]
            {
                if (page == nullptr)
                    return;

                // Between posting and running, the dialog may have closed, been hidden, lost the
                // front or stopped containing the page; any of these refuses the selection.
                const auto dialogRefuses = hadDialog
                                           && (window == nullptr || ! window->isVisible() || ! window->isCurrentlyModal (true)
                                               || ! window->isParentOf (page.getComponent()));

                if (dialogRefuses || page->pluginList == nullptr || page->pluginList->isScanning())
                {
                    page->selectionPending = false;
                    page->updateButtons();
                    return;
                }

                // A copy: the owner usually closes the page from inside the call.
                auto callback = page->onPluginSelected;
                // On success selectionPending stays true, so the page stays disabled after the
                // hand-off.
                callback (selectedCatalog, description);
            });

        // callAsync returns false when the call could not be posted; the flag is then cleared at
        // once, since nothing would clear it later.
        if (! posted)
        {
            selectionPending = false;
            updateButtons();
        }
    }
} // namespace kalvor::pluginhost
