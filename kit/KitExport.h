#pragma once

// The checks and lists that precede every export or send of a kit: the module's limits,
// the pads of a selection, the sound projects to render and their exported names.

#include "kit/KitInstrumentExport.h"

#include <filesystem>
#include <rapidjson/document.h>
#include <string>
#include <vector>

namespace kalvor::studio
{
    /** One entry per instrument of the kit, in kit order, also for instruments without
    sounds. Throws the validator's messages, "Convert this kit before exporting it." for a
    legacy kit, and the module's limits (a sound for every controller range, ranges at
    least 2 % wide, at most 16 controller-group sounds, one instrument per mapping). */
    std::vector<KitInstrumentExport> collectKitInstrumentExports (const rapidjson::Value& kit, const std::filesystem::path& kitFile);

    /** The selected instruments in kit order (duplicate indices select once). Refuses an
    empty or outdated selection, a pad without identity, and a sound shared with an
    unselected pad. */
    std::vector<KitInstrumentExport> selectInstrumentExports (const std::vector<KitInstrumentExport>& instruments, const std::vector<unsigned>& selected);

    /** Every articulation's sound project once, in order of first use. */
    std::vector<std::filesystem::path> soundFilesToExport (const std::vector<KitInstrumentExport>& instruments);

    /** Records the name under which a sound project is exported, replacing an earlier name
    of the same project. Refuses a name that another project already has (ignoring
    case), and a name that cannot be a single file name in the export folder. */
    void checkUniqueSoundNames (ExportedSoundNames& names, const std::filesystem::path& soundProject, const std::string& name);

    /** The path made absolute, then lexically normal: the key of ExportedSoundNames. Throws
    std::filesystem::filesystem_error when it cannot be made absolute. */
    std::filesystem::path normalisedSoundPath (const std::filesystem::path& path);
} // namespace kalvor::studio
