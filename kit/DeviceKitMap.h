#pragma once

#include "kit/KitInstrumentExport.h"

#include <rapidjson/document.h>
#include <vector>

namespace kalvor::studio
{
    /** Fills `map` (reset to an empty object) with the module's kit map, written as
    "default.map.json": one pad per instrument with one note per mapping, a controller
    group giving one note with its ranges. Throws std::runtime_error for an articulation
    whose sound was not exported and for an incomplete controller group. */
    void buildDeviceKitMap (rapidjson::Document& map, const std::vector<KitInstrumentExport>& instruments, const ExportedSoundNames& names);
} // namespace kalvor::studio
