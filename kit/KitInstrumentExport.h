#pragma once

#include "kit/CtrlRange.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kalvor::studio
{
    /** One instrument of the open kit prepared for export or sending: what the kit map and
    the sound rendering need, with sound paths resolved and controller ranges settled. */
    struct KitInstrumentExport
    {
        /** One articulation that has a sound. */
        struct Articulation
        {
            /** The sound project, absolute and lexically normal. */
            std::filesystem::path soundPath;

            /** The module mapping, possibly empty. */
            std::string mapping;

            /** The effective controller range; meaningful only with hasRange. */
            kitdocument::CtrlRange range;

            /** True when another articulation of the instrument shares this non-empty mapping. */
            bool hasRange = false;
        };

        std::string name;
        std::vector<Articulation> articulations;
        std::string studioId;
        std::size_t instrumentIndex = 0;
    };

    /** The name under which each sound project was exported, by its normalised absolute
    path. An empty name counts as not exported. */
    using ExportedSoundNames = std::map<std::filesystem::path, std::string>;
} // namespace kalvor::studio
