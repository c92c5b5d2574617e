#pragma once

#include <filesystem>

namespace kalvor::testsupport
{
    /** Makes `link` a link to the folder `target` (which need not exist; the folder that
        holds the link is made when missing), the kind a user makes on the system the test
        runs on: a symbolic link on Linux; on Windows a directory symbolic link, or a
        junction where the user may not make symbolic links.

        Under Wine, whose CreateSymbolicLinkW reports success and makes nothing, it is a
        Unix symbolic link made by /bin/ln (through Wine's start.exe), which Wine shows as
        a folder that is a reparse point, as Windows shows a directory link. (Wine shows a
        Unix link to a file as a plain file, and a dangling one as nothing at all: links
        to files cannot be shown there.)

        Throws std::runtime_error when no link stands at `link` afterwards. */
    void makeFolderLink (const std::filesystem::path& target, const std::filesystem::path& link);
} // namespace kalvor::testsupport
