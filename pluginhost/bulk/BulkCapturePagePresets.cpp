// The bulk capture page's presets: the list, loading, saving in place, under a new name or
// to a chosen file, deleting, the exchange of configurations with the page's controls, and
// the choice of a preset once the plug-in has loaded.

#include "pluginhost/bulk/BulkPluginCaptureComponent.h"

#include "app/FileChoosers.h"
#include "pluginhost/bulk/BulkCapturePresetJson.h"
#include "pluginhost/bulk/BulkPresetList.h"
#include "pluginhost/engine/OutputBuses.h"

#include "app/TextCase.h"
#include "app/Utf8Text.h"
#include "app/platform/PlatformFolders.h"

#include <algorithm>
#include <filesystem>

namespace kalvor::pluginhost
{
    namespace
    {
        /** True when both name one file on disk; a file that cannot be reached names none. */
        bool namesSameFile (const juce::File& a, const juce::File& b)
        {
            // The error_code overload does not throw; any failure, such as a missing file, counts
            // as not the same file.
            std::error_code error;
            const auto same = std::filesystem::equivalent (studio::pathOf (a), studio::pathOf (b), error);
            return ! error && same;
        }

        // Compares path strings only, without touching the disk.
        bool hasSamePath (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName() == b.getFullPathName();
        }

        // Duplicates are judged by path string, so two spellings of one file can both be kept.
        void addOnce (std::vector<juce::File>& files, const juce::File& file)
        {
            if (std::none_of (files.begin(), files.end(), [&] (const juce::File& f)
                              { return hasSamePath (f, file); }))
                files.push_back (file);
        }
    } // namespace

    // Rebuilds the preset list from the store and then adds remembered external files. An external
    // file matches an existing entry first by path text, then by being the same file on disk; only
    // unmatched files are read and added. Afterwards the combo is refilled and fileToSelect, if
    // given, is selected without sending a change notification.
    void BulkPluginCaptureComponent::refreshPresetList (const juce::File& fileToSelect)
    {
        presetEntries = presetStore.listPresets();

        // externalPresetFiles only grows here; files are never removed from it.
        for (const auto& file : presetStore.readExternalProfiles())
            addOnce (externalPresetFiles, file);

        for (const auto& file : externalPresetFiles)
        {
            auto entry = std::find_if (presetEntries.begin(), presetEntries.end(), [&] (const BulkCapturePresetEntry& e)
                                       { return hasSamePath (e.file, file); });

            if (entry == presetEntries.end())
                entry = std::find_if (presetEntries.begin(), presetEntries.end(), [&] (const BulkCapturePresetEntry& e)
                                      { return namesSameFile (e.file, file); });

            if (entry == presetEntries.end())
            {
                try
                {
                    // A file that fails to parse throws here, before anything is pushed.
                    presetEntries.push_back ({ file, readBulkCapturePresetJson (file), presetStore.isInFactoryDirectory (file) });
                }
                catch (const std::exception&)
                {
                    // A remembered file that can no longer be read simply drops out of the list.
                }
            }
            else if (hasSamePath (file, fileToSelect))
            {
                // When the entry matched only as the same file under another path, it takes the
                // spelling of fileToSelect, so the path comparison at selection time finds it.
                entry->file = file;
            }
        }

        // One order for the store's list and the page's, so remembered files sit among the rest.
        std::stable_sort (presetEntries.begin(), presetEntries.end(), comparePresetsForList);

        // dontSendNotification keeps rebuilding the list from triggering a load.
        presetCombo.clear (juce::dontSendNotification);

        for (size_t i = 0; i < presetEntries.size(); ++i)
        {
            const auto& entry = presetEntries[i];
            auto text = entry.configuration.name;

            if (entry.isFactory)
                text << " (factory)";

            // Entries with no display text are skipped, but IDs stay index + 1 so they still map
            // back to presetEntries.
            if (text.isEmpty())
                continue;

            // IDs start at 1 because a ComboBox ID of 0 means nothing is selected.
            presetCombo.addItem (text, (int) i + 1);

            // An empty fileToSelect leaves the combo with no selection.
            if (fileToSelect != juce::File() && hasSamePath (entry.file, fileToSelect))
                presetCombo.setSelectedId ((int) i + 1, juce::dontSendNotification);
        }

        refreshStatus();
    }

    std::optional<BulkCapturePresetEntry> BulkPluginCaptureComponent::selectedPresetEntry() const
    {
        // With no selection the ID is 0, so position becomes -1 and the result is nullopt.
        const auto position = presetCombo.getSelectedId() - 1;

        if (position >= 0 && position < (int) presetEntries.size())
            return presetEntries[(size_t) position];

        return std::nullopt;
    }

    void BulkPluginCaptureComponent::loadSelectedPreset()
    {
        if (isBusy())
            return;

        if (const auto entry = selectedPresetEntry())
            loadPresetFile (entry->file);
    }

    // Reads the file first, so a read failure only sets an error status and changes nothing. It
    // then notes which of the preset's buses the hosted plug-in does not offer, applies the
    // configuration, makes the file current, remembers it if external, and reselects it in the
    // list.
    void BulkPluginCaptureComponent::loadPresetFile (const juce::File& file)
    {
        try
        {
            auto c = readBulkCapturePresetJson (file);
            // The name is copied because c is moved into applyConfiguration.
            const auto name = c.name;
            const auto isFactory = presetStore.isInFactoryDirectory (file);

            juce::StringArray unavailable;

            if (auto* instance = session.getPluginInstance())
            {
                const auto available = makeDefaultOutputMapping (description, listOutputBuses (*instance));

                for (const auto& bus : c.mapping.outputs)
                    if (available.findOutput (bus.busIndex) == nullptr)
                        unavailable.add (juce::String (bus.busIndex + 1));
            }

            applyConfiguration (std::move (c));
            currentPresetFile = file;
            currentPresetIsFactory = isFactory;
            const auto warning = rememberPresetProfile (file);
            refreshPresetList (file);

            auto text = "Loaded preset '" + name + "' from " + file.getFullPathName() + ".";

            if (! unavailable.isEmpty())
                text << " Unavailable plug-in buses were not applied: " << unavailable.joinIntoString (", ") << ".";

            // The status is marked as a problem when any bus was dropped or the profile could not
            // be remembered.
            setStatus (text + warning, ! unavailable.isEmpty() || warning.isNotEmpty());
        }
        catch (const std::exception& e)
        {
            setStatus (studio::juceText (e.what()), true);
        }
    }

    // With a plug-in hosted, the preset's bus assignments are carried onto a fresh default mapping
    // of the plug-in's real buses, so buses the plug-in lacks are dropped. The result is then
    // pushed into the tables and controls without notifications.
    void BulkPluginCaptureComponent::applyConfiguration (BulkCaptureConfiguration c)
    {
        showTableProblems = false;

        if (auto* instance = session.getPluginInstance())
        {
            auto fresh = makeDefaultOutputMapping (description, listOutputBuses (*instance));
            carryOverOutputMapping (c.mapping, fresh);
            c.mapping = withDefaultTrackNames (std::move (fresh));
        }

        configuration = c;
        noteTable.setControllerStepSize (c.controllerStepSize);
        noteTable.setInstruments (c.instruments);
        outputTable.setMapping (c.mapping);

        const auto& settings = c.settings;
        passesSlider.setValue (settings.passes, juce::dontSendNotification);
        maxRoundRobinsSlider.setValue (settings.maxRoundRobins, juce::dontSendNotification);
        controllerSlider.setValue (settings.controllerNumber, juce::dontSendNotification);
        controllerStepSlider.setValue (c.controllerStepSize, juce::dontSendNotification);
        removeDuplicatesToggle.setToggleState (settings.removeDuplicates, juce::dontSendNotification);
        // Combo ID 1 means offline and 2 means any other mode; collectConfiguration reads them
        // back the same way.
        processingModeCombo.setSelectedId (settings.processingMode != CaptureProcessingMode::offline ? 2 : 1, juce::dontSendNotification);
        refreshStatus();
    }

    BulkCaptureConfiguration BulkPluginCaptureComponent::collectConfiguration() const
    {
        // Starts from the stored configuration, so fields the page has no control for, such as the
        // name, pass through unchanged.
        auto c = configuration;
        c.instruments = noteTable.getInstruments();
        c.mapping = outputTable.getMapping();
        // The sample rate is always written as 44100, whatever was stored.
        c.settings.sampleRate = 44100.0;
        c.settings.passes = juce::roundToInt (passesSlider.getValue());
        c.settings.maxRoundRobins = juce::roundToInt (maxRoundRobinsSlider.getValue());
        c.settings.controllerNumber = juce::roundToInt (controllerSlider.getValue());
        c.controllerStepSize = juce::roundToInt (controllerStepSlider.getValue());
        c.settings.removeDuplicates = removeDuplicatesToggle.getToggleState();
        c.settings.processingMode = processingModeCombo.getSelectedId() == 2 ? CaptureProcessingMode::pacedRealtime
                                                                             : CaptureProcessingMode::offline;
        return c;
    }

    void BulkPluginCaptureComponent::refreshMappingFromPlugin()
    {
        auto* instance = session.getPluginInstance();

        if (instance == nullptr)
            return;

        // Keeps the table's current assignments and detected layouts while rebuilding the mapping
        // from the plug-in's present buses.
        const auto current = outputTable.getMapping();
        auto fresh = makeDefaultOutputMapping (description, listOutputBuses (*instance));
        carryOverOutputMapping (current, fresh);

        keepDetectedLayouts (current, fresh);
        outputTable.setMapping (std::move (fresh));
    }

    void BulkPluginCaptureComponent::newPreset()
    {
        auto* instance = session.getPluginInstance();

        if (isBusy() || instance == nullptr)
            return;

        stopAuditionNote();
        currentPresetFile = juce::File();
        currentPresetIsFactory = false;
        // ID 0 clears the selection, so isUnsavedNewPreset is true until a save.
        presetCombo.setSelectedId (0, juce::dontSendNotification);
        applyConfiguration (makeDefaultBulkCaptureConfiguration (description, listOutputBuses (*instance)));
        setStatus ("New preset. Add instruments and assign buses, then Save to give it a name.", false);
    }

    bool BulkPluginCaptureComponent::isUnsavedNewPreset() const
    {
        // A new preset is one with no selected list entry and no current file.
        return ! selectedPresetEntry().has_value() && currentPresetFile == juce::File();
    }

    bool BulkPluginCaptureComponent::canSaveSelectedPreset() const
    {
        const auto entry = selectedPresetEntry();
        // Saving in place needs the selected entry to be the current file by path, with neither
        // marked factory and the file still on disk.
        return entry.has_value() && currentPresetFile != juce::File() && hasSamePath (entry->file, currentPresetFile)
               && ! entry->isFactory && ! currentPresetIsFactory && entry->file.existsAsFile();
    }

    void BulkPluginCaptureComponent::savePreset (bool saveAs)
    {
        if (isBusy())
            return;

        if (saveAs)
            choosePresetFile (true);
        else if (isUnsavedNewPreset())
            showNameBox();
        else if (canSaveSelectedPreset())
        {
            // User presets go back through the store; other files are rewritten in place with
            // replacement already approved.
            if (presetStore.isUserPreset (currentPresetFile))
                saveUserPreset (configuration.name, currentPresetFile);
            else
                saveToChosenFile (collectConfiguration(), currentPresetFile, true);
        }
        else
            setStatus ("Load the selected preset before saving changes, or use Save As to create a new preset.", true);
    }

    void BulkPluginCaptureComponent::showNameBox()
    {
        // Any earlier name box still alive is deleted before a new one opens.
        if (nameBox != nullptr)
            delete nameBox.getComponent();

        auto* box = new juce::AlertWindow ("Save bulk capture preset", "Choose a name for this configuration.", juce::MessageBoxIconType::NoIcon);
        box->addTextEditor ("name", configuration.name);
        box->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
        box->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        nameBox = box;
        box->enterModalState (true,
                              juce::ModalCallbackFunction::create ([page = juce::Component::SafePointer<BulkPluginCaptureComponent> (this), box] (int result)
                                                                   {
                                                                       // Only the Save button (result 1) continues, and
                                                                       // only if the page still exists and is not busy.
                                                                       if (result != 1 || page == nullptr || page->isBusy())
                                                                           return;

                                                                       // The trimmed name is saved with no file given.
                                                                       runAtEdge (page, "preset name box answer", [box] (BulkPluginCaptureComponent& named)
                                                                                  { named.saveUserPreset (box->getTextEditorContents ("name"), {}); }); }),
                              true);
    }

    void BulkPluginCaptureComponent::saveUserPreset (const juce::String& name, const juce::File& file)
    {
        try
        {
            // presetStore.update can throw before any member is touched, leaving the page as it
            // was.
            auto c = collectConfiguration();
            c.name = name.trim();
            const auto saved = presetStore.update (c, file);
            configuration.name = c.name;
            currentPresetFile = saved;
            currentPresetIsFactory = false;
            refreshPresetList (saved);
            setStatus ("Saved preset '" + c.name + "'.", false);
        }
        catch (const std::exception& e)
        {
            setStatus (studio::juceText (e.what()), true);
        }
    }

    void BulkPluginCaptureComponent::choosePresetFile (bool saveAs)
    {
        if (isBusy() || session.getPluginInstance() == nullptr)
            return;

        try
        {
            stopAuditionNote();
            auto c = collectConfiguration();

            // The start folder falls back from the last used folder to Documents and then to the
            // home folder.
            auto folder = lastPresetFolder;

            if (! folder.isDirectory())
            {
                folder = studio::fileOf (studio::platform::documentsFolder());
            }

            // The system may name a Documents folder that does not exist: no file can be
            // saved there, so the chooser starts in the home folder instead.
            if (! folder.isDirectory())
                folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

            auto initialFile = folder;

            if (saveAs)
            {
                // The suggested file name is made legal and cut to 100 characters, with a default
                // when nothing is left.
                auto base = juce::File::createLegalFileName (c.name.trim()).substring (0, 100);

                if (base.isEmpty())
                    base = "Capture profile";

                // A non-existent child file means the suggestion never names an existing file.
                initialFile = folder.getNonexistentChildFile (base, ".json", false);
            }

            // Each dialog gets a new generation. takeChooserResult ignores any answer whose
            // generation is no longer current or arrives when no dialog is open.
            const auto generation = ++presetDialogGeneration;
            presetDialogOpen = true;
            refreshStatus();

            const auto title = saveAs ? juce::String ("Save capture preset as...") : juce::String ("Load capture preset");
            const auto chooserFlags = (saveAs ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                                      | juce::FileBrowserComponent::canSelectFiles;

            // c is captured by value, so what gets saved is the configuration as it was when the
            // dialog opened.
            auto onResult = [page = juce::Component::SafePointer<BulkPluginCaptureComponent> (this), generation, saveAs, c] (juce::File file)
            {
                runAtEdge (
                    page, "preset chooser", [&] (BulkPluginCaptureComponent& chosen)
                    { chosen.takeChooserResult (generation, saveAs, c, file); },
                    [] (BulkPluginCaptureComponent& chosen)
                    {
                        // This second callback given to runAtEdge invalidates the generation and
                        // marks the dialog closed.
                        ++chosen.presetDialogGeneration;
                        chosen.presetDialogOpen = false;
                    });
            };

            // An injected launcher takes precedence. Otherwise the chooser is kept in
            // presetChooser so it stays alive while launched asynchronously.
            if (chooserLauncher != nullptr)
            {
                chooserLauncher (title, initialFile, chooserFlags, std::move (onResult));
            }
            else
            {
                presetChooser = filechoosers::make (title, initialFile, "*.json", filechoosers::Window::frameworkBrowser);
                presetChooser->launchAsync (chooserFlags, [onResult] (const juce::FileChooser& chooser)
                                            { onResult (chooser.getResult()); });
            }
        }
        catch (const std::exception& e)
        {
            // Invalidating the generation makes any late chooser answer be ignored.
            ++presetDialogGeneration;
            presetDialogOpen = false;
            setStatus (studio::juceText (e.what()), true);
            refreshStatus();
        }
    }

    void BulkPluginCaptureComponent::takeChooserResult (std::uint64_t generation, bool saveAs, BulkCaptureConfiguration c, const juce::File& chosen)
    {
        if (generation != presetDialogGeneration || ! presetDialogOpen)
            return;

        // The answer uses up the generation, so a repeated answer is dropped.
        ++presetDialogGeneration;
        presetDialogOpen = false;

        // An empty file means the chooser was dismissed without a choice.
        if (chosen == juce::File())
        {
            refreshStatus();
            return;
        }

        try
        {
            lastPresetFolder = chosen.getParentDirectory();

            if (! saveAs)
            {
                loadPresetFile (chosen);
                refreshStatus();
                return;
            }

            // A name with no extension gets .json; any other extension is rejected below.
            auto file = chosen.hasFileExtension ("") ? chosen.withFileExtension (".json") : chosen;

            if (! textcase::equalIgnoringCase (file.getFileExtension(), ".json"))
            {
                setStatus ("Choose a .json filename for the capture preset.", true);
                refreshStatus();
                return;
            }

            // The preset takes its name from the chosen file name.
            c.name = file.getFileNameWithoutExtension().trim();

            // Only an existing regular file outside the factory folder asks for confirmation.
            // Symbolic links and factory files go straight to saveToChosenFile with replacement
            // not approved.
            if (file.existsAsFile() && ! file.isSymbolicLink() && ! presetStore.isInFactoryDirectory (file))
            {
                // The box counts as an open dialog again, and its generation is recorded so only
                // its own answer is accepted.
                presetDialogOpen = true;
                refreshStatus();
                const auto boxGeneration = presetDialogGeneration;
                replaceConfirmation = studio::ScopedMessageBox::show (
                    juce::MessageBoxOptions()
                        .withIconType (juce::MessageBoxIconType::WarningIcon)
                        .withTitle ("Replace capture preset?")
                        .withMessage ("A file already exists at:\n" + file.getFullPathName() + "\n\nReplace it with this capture preset?")
                        .withButton ("Replace")
                        .withButton ("Cancel")
                        .withAssociatedComponent (this),
                    [page = juce::Component::SafePointer<BulkPluginCaptureComponent> (this), boxGeneration, file, c] (int result)
                    {
                        // A newer dialog, or a page already gone, makes this answer a no-op.
                        if (page == nullptr || page->presetDialogGeneration != boxGeneration)
                            return;

                        ++page->presetDialogGeneration;
                        page->presetDialogOpen = false;

                        runAtEdge (page, "preset replace answer", [&] (BulkPluginCaptureComponent& answered)
                                   {
                                       // Result 1 is the Replace button.
                                       if (result == 1)
                                           answered.saveToChosenFile (c, file, true);
                                       else
                                           answered.refreshStatus(); });
                    });
                return;
            }

            saveToChosenFile (std::move (c), file, false);
        }
        catch (const std::exception& e)
        {
            setStatus (studio::juceText (e.what()), true);
            refreshStatus();
        }
    }

    void BulkPluginCaptureComponent::saveToChosenFile (BulkCaptureConfiguration c, const juce::File& file, bool replaceApproved)
    {
        try
        {
            // The store returns the file actually written, and the page adopts that file as
            // current.
            const auto saved = presetStore.saveAs (file, c, replaceApproved);
            configuration.name = c.name;
            currentPresetFile = saved;
            currentPresetIsFactory = false;
            const auto warning = rememberPresetProfile (saved);
            refreshPresetList (saved);
            setStatus ("Saved preset '" + c.name + "' to " + saved.getFullPathName() + "." + warning, warning.isNotEmpty());
        }
        catch (const std::exception& e)
        {
            setStatus (studio::juceText (e.what()), true);
        }

        // Status is refreshed whether or not the save succeeded.
        refreshStatus();
    }

    juce::String BulkPluginCaptureComponent::rememberPresetProfile (const juce::File& file)
    {
        // User and factory presets are already listed by the store, so only external files are
        // remembered.
        if (presetStore.isUserPreset (file) || presetStore.isInFactoryDirectory (file))
            return {};

        // The file joins the in-memory list even if persisting it fails below.
        addOnce (externalPresetFiles, file);

        try
        {
            presetStore.rememberExternalProfile (file);
        }
        catch (const std::exception& e)
        {
            // The warning starts with a space because callers append it to a finished sentence.
            return " Could not remember this profile for the next session: " + studio::juceText (e.what());
        }

        return {};
    }

    void BulkPluginCaptureComponent::deleteSelectedPreset()
    {
        if (isBusy())
            return;

        const auto entry = selectedPresetEntry();

        // Only a selected, non-factory user preset can be deleted; anything else returns silently.
        if (! entry.has_value() || entry->isFactory || ! presetStore.isUserPreset (entry->file))
            return;

        const auto file = entry->file;
        const auto name = entry->configuration.name;
        deleteConfirmation = studio::ScopedMessageBox::show (
            juce::MessageBoxOptions()
                .withIconType (juce::MessageBoxIconType::WarningIcon)
                .withTitle ("Delete preset?")
                .withMessage ("Delete the preset \"" + name + "\"?\n\nThis cannot be undone.")
                .withButton ("Delete")
                .withButton ("Cancel")
                .withAssociatedComponent (this),
            [page = juce::Component::SafePointer<BulkPluginCaptureComponent> (this), file, name] (int result)
            {
                // The callback re-checks that the page still exists and is not busy, since either
                // can change while the box is open.
                if (result != 1 || page == nullptr || page->isBusy())
                    return;

                runAtEdge (page, "preset delete answer", [&] (BulkPluginCaptureComponent& answered)
                           { answered.deletePresetFile (file, name); });
            });
    }

    void BulkPluginCaptureComponent::deletePresetFile (const juce::File& file, const juce::String& name)
    {
        // The store check is repeated here, on the file that was passed in.
        if (! presetStore.isUserPreset (file))
            throw std::invalid_argument ("Only a user bulk capture preset may be deleted");

        if (! file.deleteFile())
            throw std::runtime_error ("Could not delete the user bulk capture preset");

        // Only the link to the deleted file is cleared; the configuration in the controls stays.
        if (hasSamePath (currentPresetFile, file))
        {
            currentPresetFile = juce::File();
            currentPresetIsFactory = false;
        }

        refreshPresetList ({});
        setStatus ("Deleted preset '" + name + "'. The current configuration is unchanged.", false);
    }

    void BulkPluginCaptureComponent::finishPluginLoad (std::uint64_t generation,
                                                       std::unique_ptr<juce::AudioPluginInstance> instance,
                                                       const juce::String& error)
    {
        // A load whose generation is no longer current is dropped without touching state.
        if (generation != loadGeneration)
            return;

        // The loading flag is cleared before any outcome is reported.
        loadingPlugin = false;

        if (instance == nullptr)
        {
            setStatus ("Could not load the plug-in: " + error, true);
            refreshStatus();
            return;
        }

        if (const auto hosted = session.hostPlugin (std::move (instance)); hosted.failed())
        {
            setStatus (hosted.getErrorMessage(), true);
            refreshStatus();
            return;
        }

        try
        {
            // A default configuration for the plug-in's buses is applied before any preset, so the
            // page is valid even if none is chosen.
            applyConfiguration (makeDefaultBulkCaptureConfiguration (description, listOutputBuses (*session.getPluginInstance())));
            refreshPresetList ({});

            // The first listed preset whose plug-in matches is preferred; only if none matches is
            // the factory preset for the plug-in looked up.
            auto chosen = std::find_if (presetEntries.begin(), presetEntries.end(), [this] (const BulkCapturePresetEntry& entry)
                                        { return entry.configuration.mapping.plugin.matches (description); });

            if (chosen == presetEntries.end())
                if (const auto factory = findFactoryPresetForPlugin (presetEntries, description))
                    chosen = std::find_if (presetEntries.begin(), presetEntries.end(), [&] (const BulkCapturePresetEntry& entry)
                                           { return hasSamePath (entry.file, factory->file); });

            if (chosen != presetEntries.end())
            {
                // The combo ID is the entry's index plus one, as when the list was filled.
                presetCombo.setSelectedId ((int) (chosen - presetEntries.begin()) + 1, juce::dontSendNotification);
                loadSelectedPreset();
            }
            else
            {
                setStatus ("Choose a preset or add instruments in table A. Assign every bus in table B to a mixer input or choose Unused; silent assigned buses create no track.", false);
            }
        }
        catch (const std::exception& e)
        {
            setStatus (studio::juceText (e.what()), true);
        }

        refreshStatus();
    }
} // namespace kalvor::pluginhost
