#pragma once

#include "pluginhost/bulk/BulkCaptureConfiguration.h"

#include <filesystem>
#include <vector>

namespace kalvor::pluginhost
{
    /** The bulk-capture presets on disk: the read-only factory folders and the user's
        preset folder, and the remembered list (".external-profiles" in the user folder)
        of preset files kept elsewhere. Lists, saves without replacing, overwrites and
        deletes user presets; never writes into a factory folder. Every file is written
        complete beside its target and published by one rename.

        Used on the message thread; every call reads the disk afresh. Refused requests
        throw std::invalid_argument, failed file operations std::runtime_error (path
        resolution std::filesystem::filesystem_error), each with its user-facing sentence.
    */
    class BulkCapturePresetStore
    {
    public:
        /** One preset of the list. */
        struct ListedPreset
        {
            juce::File file;
            BulkCaptureConfiguration configuration;

            /** The file lies in a factory folder. */
            bool isFactory = false;
        };

        /** Refuses a user folder that is blank or a drive root, and one that lies within
            a factory folder (or a blank factory folder). The user folder need not exist;
            it is created when something is first written there. */
        BulkCapturePresetStore (juce::File userDirectory, std::vector<juce::File> factoryDirectories);

        /** Every readable preset of the factory folders and the user folder, each file
            once, in the order of comparePresetsForList; unreadable files are left out. */
        std::vector<ListedPreset> listPresets() const;

        /** True when the file lies within a factory folder (false for an empty path). */
        bool isInFactoryDirectory (const juce::File& file) const;

        /** True when the file is a regular ".json" file directly in the user folder and
            in no factory folder; false on any file-system error. */
        bool isUserPreset (const juce::File& file) const;

        /** Writes the configuration to a file of the user's choice and returns it. An
            existing file is replaced only when `replacementApproved`; otherwise the
            publishing rename itself refuses to replace, so a file that appears meanwhile
            is never lost. */
        juce::File saveAs (const juce::File& destination, const BulkCaptureConfiguration& configuration, bool replacementApproved) const;

        /** Overwrites an existing user preset, or with an empty file writes a new one named
            after the configuration; returns the file written. */
        juce::File update (const BulkCaptureConfiguration& configuration, const juce::File& existingFile) const;

        /** Deletes a user preset; anything else is refused. */
        void deletePreset (const juce::File& file) const;

        /** The remembered preset files that still qualify (absolute, outside the user and
            factory folders, each once), in the order they were remembered. Never throws:
            a missing or malformed list gives none. */
        std::vector<juce::File> readExternalProfiles() const;

        /** Adds a valid preset file that lies outside the user and factory folders to the
            remembered list, rewriting the list without the entries that no longer
            qualify. Callers on several threads never lose each other's entries. */
        void rememberExternalProfile (const juce::File& file) const;

        const juce::File& getUserDirectory() const noexcept { return userDirectory; }
        const std::vector<juce::File>& getFactoryDirectories() const noexcept { return factoryDirectories; }

    private:
        juce::File userDirectory;
        std::vector<juce::File> factoryDirectories;

        std::vector<std::filesystem::path> canonicalFactoryDirectories() const;
        bool isWithinFactoryDirectory (const std::filesystem::path& canonicalPath) const;
        bool checkDestination (const std::filesystem::path& destination, bool replacementApproved) const;
        void checkProfileListFile (const juce::File& listFile) const;
        void collectPresets (const juce::File& folder, bool isFactory, std::vector<std::filesystem::path>& seen, std::vector<ListedPreset>& presets) const;
    };
} // namespace kalvor::pluginhost
