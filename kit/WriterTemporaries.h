#pragma once

// The temporary files and folders that writers make inside and beside kit folders. A kit
// folder can hold what a killed writer left behind: a sound save's hidden temporary
// project, a picture's or an archive's temporary file, the kit file's own temporary, a
// conversion folder, a kit save's staging folder. Collections of a kit's files pass over
// these names, and each writer clears the leftovers of its own target before it writes
// (app/Temporaries.h). A folder filled in place, a bulk capture's sound, is unfinished while
// it holds its marker (app/UnfinishedFolderMark.h), and collections pass over it too.

#include <string>
#include <string_view>

namespace kalvor::studio
{
    /** The name of a kit save's staging folder, before its 32 hexadecimal digits. */
    inline constexpr std::string_view kitSaveFolderPrefix = ".kalvor-kit-save-";

    /** The name of a legacy kit conversion's folder, before its 32 hexadecimal digits. */
    inline constexpr std::string_view kitConversionFolderPrefix = ".kit-conversion-";

    /** Whether the name is that of a kit save's staging folder or a conversion folder. */
    bool isKitWorkFolderName (std::string_view name);

    /** Whether an entry of a kit folder, by its name, is a writer's temporary file or
        folder: a kit save's staging folder, a conversion folder, a capture's staging folder,
        a folder's unfinished marker, a hidden temporary file (sound projects, pictures,
        archives) or the kit file's temporary file. */
    bool isWriterTemporaryName (const std::string& name);
} // namespace kalvor::studio
