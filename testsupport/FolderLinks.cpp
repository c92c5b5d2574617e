/*
 * Creates the link's parent folders and a directory symbolic link to the target. It then checks
 * through the platform entry query that a link really stands there, and throws otherwise.
 */
#include "testsupport/FolderLinks.h"

#include "app/Utf8Paths.h"
#include "app/platform/FileEntries.h"

#include <stdexcept>

namespace kalvor::testsupport
{
    void makeFolderLink (const std::filesystem::path& target, const std::filesystem::path& link)
    {
        std::filesystem::create_directories (link.parent_path());
        std::filesystem::create_directory_symlink (target, link);

        if (studio::platform::entryKind (link) != studio::platform::EntryKind::link)
            throw std::runtime_error ("no link was made at " + studio::utf8Of (link));
    }
} // namespace kalvor::testsupport
