#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace kalvor::studio
{
    /** Receives the progress of a kit folder save: a fraction from 0 to 1 and a short status
        text. Anything it throws ends the save, which is how a cancelled job stops it. */
    using KitSaveProgress = std::function<void (double fraction, const std::string& status)>;

    /** Saves the kit in `currentKitFile` (often a draft) as a new kit folder `targetFolder`,
        whose last component must be `kitName`, and returns the new kit file
        (<target>/<kitName>.k-studio-kit).

        Every linked file inside the current kit folder (a draft's other files as well) is
        copied to the same relative place, sound projects are written anew with their audio
        references rewritten, and every reference of the kit then points at the copy, or
        still at a file outside the folder where it is. The kit gets the new name. The folder
        is assembled in a hidden ".kalvor-kit-save-<uuid>" folder beside the target and
        published by one rename that never replaces anything; a file that another program
        changes meanwhile ends the save. The current kit folder is only read.

        Runs on the calling thread and throws on every failure, leaving nothing behind. */
    std::filesystem::path saveKitToFolder (const std::filesystem::path& currentKitFile,
                                           const std::filesystem::path& targetFolder,
                                           const std::string& kitName,
                                           KitSaveProgress progress);
} // namespace kalvor::studio
