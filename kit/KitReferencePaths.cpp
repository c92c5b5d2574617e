/*
 * Turns a kit's stored references into absolute old locations before a kit folder save, and turns
 * new locations back into reference texts afterwards. resolveAssetReference and
 * resolveSoundReference both start from absoluteReference, which joins the text to the folder of
 * the file holding it. relocatedPath then maps each old location through a KitRelocation, and
 * referenceText writes the new location relative to a base folder.
 */
#include "kit/KitReferencePaths.h"

#include "app/StoredPaths.h"
#include "app/platform/FileEntries.h"
#include "kit/KitFileUtilities.h"

#include <stdexcept>

namespace kalvor::studio
{
    namespace
    {
        std::filesystem::path absoluteReference (const std::filesystem::path& holderFile, std::string_view reference)
        {
            // The base is the holder's folder, so the same text in the kit file and in a sound
            // project can lead to different places.
            const auto path = kitdocument::resolveStoredPath (reference, holderFile.parent_path());
            return std::filesystem::absolute (path).lexically_normal();
        }
    } // namespace

    std::filesystem::path resolveAssetReference (const std::filesystem::path& holderFile, std::string_view reference)
    {
        return platform::weaklyCanonical (absoluteReference (holderFile, reference));
    }

    std::string linkedSoundMessage (const std::filesystem::path& link)
    {
        return "Cannot relocate a linked sound file inside the kit folder: " + fileNameForMessage (link) + ". Use the actual sound project file instead.";
    }

    std::filesystem::path resolveSoundReference (const std::filesystem::path& kitFile,
                                                 std::string_view reference,
                                                 const std::filesystem::path& currentKitFolder)
    {
        const auto path = absoluteReference (kitFile, reference);
        // Only the parent is made canonical, so a project that is a symbolic link keeps its own
        // name and the link itself is checked below.
        const auto resolved = platform::weaklyCanonical (path.parent_path()) / path.filename();

        // The link is refused when it sits in the kit folder or when its resolved target does;
        // either case counts as inside the folder.
        if (platform::entryKind (resolved) == platform::EntryKind::link
            && (isWithinFolder (resolved, currentKitFolder)
                || isWithinFolder (platform::weaklyCanonical (resolved), currentKitFolder)))
            throw std::runtime_error (linkedSoundMessage (resolved));

        return resolved;
    }

    std::filesystem::path relocatedPath (const KitRelocation& relocation, const std::filesystem::path& oldPath)
    {
        if (oldPath == relocation.currentKitFile)
            return relocation.newKitFile;

        if (isWithinFolder (oldPath, relocation.currentKitFolder))
        {
            const auto relative = lexicallyRelative (oldPath, relocation.currentKitFolder);
            // The folder itself relates as ".", which maps to the target folder rather than to
            // target/".".
            return relative == "." ? relocation.targetFolder : relocation.targetFolder / relative;
        }

        return oldPath;
    }

    std::string referenceText (const std::filesystem::path& newPath, const std::filesystem::path& baseFolder)
    {
        const auto relative = lexicallyRelative (newPath, baseFolder);
        // With no relative path between the two, or an absolute result, the absolute newPath is
        // written instead.
        return genericUtf8Of (! relative.empty() && relative.is_relative() ? relative : newPath);
    }
} // namespace kalvor::studio
