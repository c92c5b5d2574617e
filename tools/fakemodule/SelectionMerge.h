#pragma once

#include <filesystem>
#include <optional>
#include <string>

/** How the fake module takes a selection of instruments into a kit it stores: the sent
    instruments replace their namesakes (by identity) and every other instrument stays
    mapped, as on the module itself. A selection carries a kit map and a preset list of the
    sent instruments only. */
namespace kalvor::fakemodule::selectionmerge
{
    /** The stored kit map with each pad of the selection's map in place of the stored pad
        of the same "studioId", and the selection's other pads added at the end. Nothing
        when either text is not a kit map. */
    std::optional<std::string> mergeKitMaps (const std::string& stored, const std::string& selection);

    /** The stored preset list (its kit name, map, mix and picture) with each sound of the
        selection's list in place of the stored sound of the same "name", and the
        selection's other sounds added at the end. Nothing when either text is not a
        preset list. */
    std::optional<std::string> mergePresetLists (const std::string& stored, const std::string& selection);

    /** Rewrites the kit map and the preset list in the incoming kit folder, which holds
        the stored kit overlaid with the selection's files, as their merges with those of
        the stored kit folder. A file that either side lacks or that does not merge stays
        as the selection sent it. */
    void mergeIndexFiles (const std::filesystem::path& storedKit, const std::filesystem::path& incomingKit);
} // namespace kalvor::fakemodule::selectionmerge
