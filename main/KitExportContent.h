#pragma once

#include "kit/KitInstrumentExport.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <rapidjson/document.h>
#include <vector>

namespace kalvor::studio
{
    /** The instruments of an export or send and the sound projects to render for them. */
    struct KitExportContent
    {
        std::vector<KitInstrumentExport> instruments;
        /** Each sound project once, in order of first use. */
        std::vector<std::filesystem::path> soundFiles;
    };

    /** Validates the open kit for export and gathers the whole kit, or with `selection` the
        selected instruments (indices in kit order). Throws the validation's sentence,
        "The kit does not contain any sounds." for a whole kit without a sound, and
        kitdocument::notLocalPathMessage for a sound, or the whole kit's picture, that may
        not be opened here (a network or device path). */
    KitExportContent collectKitExportContent (const rapidjson::Value& kit,
                                              const std::filesystem::path& kitFile,
                                              const std::optional<std::vector<std::size_t>>& selection);
} // namespace kalvor::studio
