#pragma once

// Where a kit's references lead before a kit folder save, and what they read afterwards.
// References are UTF-8 texts relative to the file that holds them (or absolute); a saved
// kit folder keeps every file inside it at the same relative place.

#include <filesystem>
#include <string>
#include <string_view>

namespace kalvor::studio
{
    /** The old location of a linked picture or audio file: the reference joined to the folder
        of `holderFile` (the kit file, or the sound project of an audio file), made absolute,
        normalised and then weakly canonical (symbolic links in the existing part resolved). */
    std::filesystem::path resolveAssetReference (const std::filesystem::path& holderFile, std::string_view reference);

    /** The old location of a linked sound project: as resolveAssetReference, except that the
        last component stays as written, so that a project that is a symbolic link stays the
        link. A link inside the kit folder, or one that leads into it, cannot be relocated:
        throws "Cannot relocate a linked sound file inside the kit folder: <name>. Use the
        actual sound project file instead." */
    std::filesystem::path resolveSoundReference (const std::filesystem::path& kitFile,
                                                 std::string_view reference,
                                                 const std::filesystem::path& currentKitFolder);

    /** The message that refuses to relocate the linked sound project at `link`. */
    std::string linkedSoundMessage (const std::filesystem::path& link);

    /** The places that a kit folder save moves: the current kit file and its folder, and the
        new folder and kit file. All absolute and canonical. */
    struct KitRelocation
    {
        std::filesystem::path currentKitFile;
        std::filesystem::path currentKitFolder;
        std::filesystem::path targetFolder;
        std::filesystem::path newKitFile;
    };

    /** The new location of a file: the current kit file becomes the new one, a file inside
        the current kit folder moves to the same relative place in the target folder, and
        anything else stays where it is. */
    std::filesystem::path relocatedPath (const KitRelocation& relocation, const std::filesystem::path& oldPath);

    /** The reference text for `newPath` as seen from `baseFolder`: relative where a relative
        path exists, absolute otherwise, always with "/" separators. */
    std::string referenceText (const std::filesystem::path& newPath, const std::filesystem::path& baseFolder);
} // namespace kalvor::studio
