#pragma once

// The kit-level files of an exported kit folder, the names it is made under, and the
// temporary folder it is assembled in. The writers run on an export job's thread.

#include "kit/KitInstrumentExport.h"

#include <filesystem>
#include <juce_core/juce_core.h>
#include <string>
#include <string_view>
#include <vector>

namespace kalvor::studio
{
    /** One sound of the preset list "all.preset.json". */
    struct ExportedSoundEntry
    {
        std::string name;
        std::string from;
        std::string import;
        std::string preset;
        std::vector<std::string> mixerInputs;
    };

    /** The entry of a sound exported under `exportedName` with these mixer inputs. */
    ExportedSoundEntry makeExportedSoundEntry (const std::string& exportedName, std::vector<std::string> mixerInputs);

    /** The kit's folder name in an export and its name on the module: the kit's name, else
        the kit file's stem, else "kit", made a legal file name. A result that is empty or
        names a folder itself ("." or "..") becomes "kit". UTF-8. */
    std::string getExportKitName (const juce::String& kitName, const std::filesystem::path& kitFile);

    /** The "name" of "all.preset.json": the kit's name, else the export name. */
    std::string getExportDisplayName (const juce::String& kitName, const std::string& exportName);

    /** A fresh, not yet created folder "kalvor-kit-export-<32 hex digits>" in the system's
        temporary folder (TMPDIR when set). */
    std::filesystem::path makeKitExportRoot();

    /** Whether the name is that of an export root made by makeKitExportRoot. */
    bool isKitExportRootName (std::string_view name);

    /** Copies the kit picture into the kit folder, replacing a file of its name, and returns
        its file name; an empty picture path copies nothing and returns "". The picture is
        opened once and the copy holds the bytes judged through that open. Throws
        "kit image does not exist: <path>" when it is not a regular file, "kit image is not
        a PNG, JPEG or GIF picture: <path>" when it is no picture that decodes, and "kit
        image is too large: <path>" when it declares a size beyond picturefiles' limits. */
    std::string copyKitImage (const std::filesystem::path& picture, const std::filesystem::path& kitFolder);

    /** Writes "all.preset.json": "name", "map", "mix", "image" (only with a picture) and
        "sounds", in this order. */
    void writeKitPresetIndex (const std::filesystem::path& kitFolder,
                              const std::string& displayName,
                              const std::string& imageName,
                              const std::vector<ExportedSoundEntry>& sounds);

    /** Writes the module's kit map "default.map.json". Throws when an articulation's sound
        was not exported or a controller group is incomplete. */
    void writeKitMapFile (const std::filesystem::path& kitFolder,
                          const std::vector<KitInstrumentExport>& instruments,
                          const ExportedSoundNames& exportedSoundNames);
} // namespace kalvor::studio
