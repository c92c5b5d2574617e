#pragma once

#include "app/CancellationToken.h"
#include "kit/ProjectShare.h"

#include <filesystem>
#include <functional>
#include <juce_core/juce_core.h>
#include <string>

namespace kalvor::studio
{
    /** The name of a kit's share folder: the kit file's name without extension and
        " shared", made a legal file name; "shared kit" when nothing is left of it. */
    std::string shareFolderName (const std::filesystem::path& kitFile);

    /** The first of "<name>", "<name> 2", "<name> 3", ... under which nothing exists in the
        parent folder. Throws std::filesystem::filesystem_error when a candidate cannot be
        inspected. */
    std::filesystem::path freeShareFolder (const std::filesystem::path& parent, const std::string& name);

    /** How a share ended: the result, or the sentence of its failure. */
    struct KitShareOutcome
    {
        ProjectShare::Result result;
        std::string error;
    };

    /** Copies the kit into the share folder on the calling thread. `showProgress` receives
        the fraction at most once per whole percent. Once the token is cancelled the copy
        stops with "Sharing cancelled". Never throws. */
    KitShareOutcome runKitShare (const std::filesystem::path& kitFile,
                                 const std::filesystem::path& shareFolder,
                                 const CancellationToken& token,
                                 const std::function<void (double)>& showProgress);

    /** The message of a finished share. */
    juce::String shareResultMessage (const ProjectShare::Result& result);
} // namespace kalvor::studio
