#pragma once

// Preset folders on disk for the tests of the bulk preset store: a user, a factory and a
// third folder, presets written into them, and what a folder holds.

#include "app/Utf8Text.h"
#include "pluginhost/bulk/BulkCapturePresetJson.h"
#include "pluginhost/bulk/BulkCapturePresetStore.h"
#include "pluginhost/bulk/tests/BulkFixtures.h"
#include "testsupport/TestFolder.h"

#include <map>
#include <string>
#include <vector>

namespace kalvor::pluginhost::presetstorefixtures
{
    /** A valid configuration with this name, for this plug-in. */
    inline BulkCaptureConfiguration named (const juce::String& name, const juce::String& plugin = "Drums", const juce::String& manufacturer = "Kalvor Test")
    {
        auto configuration = bulkfixtures::validConfiguration();
        configuration.name = name;
        configuration.mapping.plugin.name = plugin;
        configuration.mapping.plugin.manufacturer = manufacturer;
        return configuration;
    }

    inline void writePreset (const std::filesystem::path& file, const BulkCaptureConfiguration& configuration)
    {
        testsupport::writeFile (file, writeBulkCapturePresetJson (configuration).toStdString());
    }

    /** Every entry of a folder with its bytes (folders and links by their kind), to show
        that nothing was added, removed or changed. */
    inline std::map<std::string, std::string> contentsOf (const std::filesystem::path& folder)
    {
        std::map<std::string, std::string> contents;

        if (! std::filesystem::exists (folder))
            return contents;

        for (const auto& entry : std::filesystem::directory_iterator (folder))
        {
            const auto name = studio::utf8Of (entry.path().filename());

            if (entry.is_symlink())
                contents[name] = "<link>";
            else if (entry.is_directory())
                contents[name] = "<folder>";
            else
                contents[name] = testsupport::readFile (entry.path());
        }

        return contents;
    }

    /** The configuration names of a list, factory presets marked. */
    inline std::vector<std::string> namesOf (const std::vector<BulkCapturePresetStore::ListedPreset>& presets)
    {
        std::vector<std::string> names;
        for (const auto& preset : presets)
            names.push_back (preset.configuration.name.toStdString() + (preset.isFactory ? " (factory)" : ""));
        return names;
    }

    /** A user folder (not made yet), a factory folder and a folder elsewhere. */
    struct PresetFolders
    {
        testsupport::TestFolder root { "bulk-store" };
        std::filesystem::path user = root / "user";
        std::filesystem::path factory = root / "factory";
        std::filesystem::path elsewhere = root / "elsewhere";

        PresetFolders()
        {
            std::filesystem::create_directories (factory);
            std::filesystem::create_directories (elsewhere);
        }

        BulkCapturePresetStore store() const
        {
            return { studio::fileOf (user), { studio::fileOf (factory) } };
        }
    };
} // namespace kalvor::pluginhost::presetstorefixtures
